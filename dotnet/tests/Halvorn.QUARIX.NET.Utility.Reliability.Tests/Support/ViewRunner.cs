using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>Runs the view operations on a live array, <typeparamref name="T"/> the element type of its
/// class: every view is opened inside the run, since a view cannot outlive the method that holds it.</summary>
public static class ViewRunner<T> where T : unmanaged
{
    /// <summary>Opens a read view and compares everything it shows with the model: extents, the four spans,
    /// every column's spans, the walk, and the element reads at the operation's positions.</summary>
    public static string? Read(QxArray target, DenseModel model, Operation op)
    {
        using SparseReadView<T> view = new HVSparseMatrixUtil(target).OpenRead<T>();
        var faults = new List<string>();
        Check(faults, "extents", (view.Rows, view.Columns, view.Count, view.Capacity, view.IsComplex),
              ((int)model.Rows, (int)model.Columns, model.Count, (int)model.Capacity, model.Complex));
        Check(faults, "ColumnStarts", Hex(view.ColumnStarts), Hex<uint>(model.ColumnStarts()));
        Check(faults, "RowIndices", Hex(view.RowIndices), Hex<uint>(model.RowIndices()));
        Check(faults, "Values", Hex(view.Values), Hex(model.RealValues()));
        Check(faults, "ImaginaryValues", Hex(view.ImaginaryValues), Hex(model.ImagValues() ?? []));

        uint[] starts = model.ColumnStarts(), rows = model.RowIndices();
        byte[] real = model.RealValues(), imag = model.ImagValues() ?? [];
        int width = model.Width;
        for (int c = 1; c <= view.Columns; c++)
        {
            int start = (int)starts[c - 1], length = (int)(starts[c] - starts[c - 1]);
            Check(faults, $"ColumnRows({c})", Hex(view.ColumnRows(c)), Hex<uint>(rows.Skip(start).Take(length).ToArray()));
            Check(faults, $"ColumnValues({c})", Hex(view.ColumnValues(c)), Hex(real.AsSpan(start * width, length * width).ToArray()));
            Check(faults, $"ColumnImaginaryValues({c})", Hex(view.ColumnImaginaryValues(c)),
                  imag.Length == 0 ? "" : Hex(imag.AsSpan(start * width, length * width).ToArray()));
        }
        var walked = new List<string>();
        foreach (StoredElement<T> e in view)
            walked.Add(Show(e));
        CheckWalk(faults, walked, model);

        Batch positions = op.Vectors;
        for (int n = 0; n < (positions.Rows?.Length ?? 0); n++)
        {
            int row = positions.Rows![n], column = positions.Columns![n];
            foreach (EditKind kind in new[] { EditKind.Read, EditKind.ReadImag })
            {
                var step = new EditStep(kind, row, column);
                Outcome expected = ViewRules.Apply(model.Clone(), step);
                Exception? error = null;
                ElementRead? result = null, byIndexer = null;
                try
                {
                    if (kind == EditKind.Read)
                    {
                        bool stored = view.TryGetValue(row, column, out T value);
                        result = new ElementRead(stored, BytesOf(value));
                        byIndexer = new ElementRead(stored, BytesOf(view[row, column]));
                        Check(faults, $"GetValue({row}, {column})", Hex(BytesOf(view.GetValue(row, column))), Hex(result.Value));
                    }
                    else
                        result = new ElementRead(expected.Result is ElementRead { Stored: true }, BytesOf(view.GetValue(row, column, false)));
                }
                catch (Exception e)
                {
                    error = e;
                }
                if (StepDifference(expected, error, result) is { } fault)
                    faults.Add($"{step}: {fault}");
                if (byIndexer is not null && StepDifference(expected, null, byIndexer) is { } indexed)
                    faults.Add($"view[{row}, {column}]: {indexed}");
            }
        }
        return faults.Count == 0 ? null : string.Join("\n  ", faults);
    }

    /// <summary>Opens an edit view and makes the steps through it, each checked against the model as it goes:
    /// the step's exception or read, the array's buffers, and the view's extents.</summary>
    /// <param name="made">Receives each step made, with the exception the model expected of it.</param>
    public static string? Edit(QxArray target, DenseModel model, Operation op, List<string> made)
    {
        var util = new HVSparseMatrixUtil(target);
        using SparseEditView<T> view = util.OpenEdit<T>();
        IReadOnlyList<EditStep> steps = op.Steps ?? [];
        for (int i = 0; i < steps.Count; i++)
        {
            EditStep step = steps[i];
            string? fault = step.Kind switch
            {
                EditKind.Walk => WalkDifference(view, model),
                EditKind.UtilityRead => UtilityReadDifference(util, model, step.Batch!),
                _ => RunStep(view, model, step, -1, out Outcome expected)
                     ?? Made(made, expected.Error is { } error ? $"{step.Kind} raising {error.GetType().Name}" : step.Kind.ToString()),
            };
            if (step.Kind is EditKind.Walk or EditKind.UtilityRead)
                made.Add(step.Kind.ToString());
            fault ??= ViewDispatch.ArrayDifference(target, model);
            fault ??= Extents(view, model);
            if (fault is not null)
                return $"step {i + 1}, {step}: {fault}";
        }
        return null;
    }

    /// <summary>
    /// Opens an edit view, makes allocation point <paramref name="failAt"/> fail (none when negative; reallocations
    /// moving), makes the step, and checks it against the model with the same failure: the step's exception, the
    /// array, and the view's extents and a read at the step's first position, the view staying usable.
    /// </summary>
    public static SweepPoint StepWithFailure(QxArray target, DenseModel model, EditStep step, long failAt)
    {
        using SparseEditView<T> view = new HVSparseMatrixUtil(target).OpenEdit<T>();
        QxDiagnostics.SetMovingRealloc(true);
        QxDiagnostics.ResetAllocationPointCount();
        if (failAt >= 0)
            QxDiagnostics.FailAllocation(failAt);
        string? fault;
        Outcome expected;
        long points;
        try
        {
            fault = RunStep(view, model, step, failAt, out expected);
            points = (long)QxDiagnostics.AllocationPointCount;
        }
        finally
        {
            QxDiagnostics.CancelAllocationFailure();
            QxDiagnostics.SetMovingRealloc(false);
        }
        fault ??= ViewDispatch.ArrayDifference(target, model);
        fault ??= Extents(view, model);
        (int row, int column) = step.Batch is { Rows.Length: > 0 } b ? (b.Rows[0], b.Columns![0]) : (step.Row, step.Column);
        fault ??= RunStep(view, model, new EditStep(EditKind.Read, row, column), -1, out _);
        return new SweepPoint(fault, expected, points);
    }

    private static string? Made(List<string> made, string step)
    {
        made.Add(step);
        return null;
    }

    /// <summary>One element or batch step in the open view, applied to the model with the planned allocation
    /// failure; how the step's exception or result differs from the model's outcome, or null.</summary>
    public static string? RunStep(SparseEditView<T> view, DenseModel model, EditStep step, long failAt, out Outcome expected)
    {
        expected = ViewRules.Apply(model, step, failAt);
        Exception? error = null;
        ElementRead? result = null;
        try
        {
            result = Make(view, step, expected);
        }
        catch (Exception e)
        {
            error = e;
        }
        return StepDifference(expected, error, result);
    }

    /// <summary>The view's extents against the model, or null.</summary>
    public static string? Extents(SparseEditView<T> view, DenseModel model)
    {
        var mine = (view.Rows, view.Columns, view.Count, view.Capacity, view.IsComplex);
        var theirs = ((int)model.Rows, (int)model.Columns, model.Count, (int)model.Capacity, model.Complex);
        return mine.Equals(theirs) ? null : $"the view shows (rows, columns, count, capacity, complex) {mine}, expected {theirs}";
    }

    private static ElementRead? Make(SparseEditView<T> view, EditStep step, Outcome expected)
    {
        switch (step.Kind)
        {
            case EditKind.Set:
                if (step.Form == 1)
                    view.SetValue(step.Row, step.Column, ValueOf(step.Value!));
                else if (step.Form == 2)
                    view.SetValue(step.Row, step.Column, true, ValueOf(step.Value!));
                else
                    view[step.Row, step.Column] = ValueOf(step.Value!);
                return null;
            case EditKind.SetImag:
                view.SetValue(step.Row, step.Column, false, ValueOf(step.Value!));
                return null;
            case EditKind.Add:
                view.Add(step.Row, step.Column, ValueOf(step.Value!));
                return null;
            case EditKind.AddElements:
                view.AddElements(step.Batch!.Rows, step.Batch.Columns, ValuesOf(step.Batch.Real!));
                return null;
            case EditKind.AddComplexElements:
                view.AddElements(step.Batch!.Rows, step.Batch.Columns, ValuesOf(step.Batch.Real!), ValuesOf(step.Batch.Imag!));
                return null;
            case EditKind.Read when step.Form != 0:
            {
                T value = step.Form == 1 ? view.GetValue(step.Row, step.Column) : view.GetValue(step.Row, step.Column, true);
                return new ElementRead(expected.Result is ElementRead { Stored: true }, BytesOf(value));
            }
            case EditKind.Read:
            {
                bool stored = view.TryGetValue(step.Row, step.Column, out T value);
                T read = view[step.Row, step.Column];
                // Both reads must give the model's value: a difference between them shows as a longer value.
                return BytesOf(read).AsSpan().SequenceEqual(BytesOf(value))
                    ? new ElementRead(stored, BytesOf(value))
                    : new ElementRead(stored, [.. BytesOf(value), .. BytesOf(read)]);
            }
            default:
                return new ElementRead(expected.Result is ElementRead { Stored: true },
                                       BytesOf(view.GetValue(step.Row, step.Column, false)));
        }
    }

    private static string? WalkDifference(SparseEditView<T> view, DenseModel model)
    {
        var walked = new List<string>();
        foreach (StoredElement<T> e in view)
            walked.Add(Show(e));
        var faults = new List<string>();
        CheckWalk(faults, walked, model);
        return faults.Count == 0 ? null : faults[0];
    }

    /// <summary>A batch read through the utility while the edit view is open, against the model.</summary>
    private static string? UtilityReadDifference(HVSparseMatrixUtil util, DenseModel model, Batch batch)
    {
        var op = new Operation(Call.GetRealElements, null, Batch: batch);
        Outcome expected = Rules.Apply(model.Clone(), op, null);
        Exception? error = null;
        object? result = null;
        try
        {
            result = Harness.Invoke(util, op, IntPtr.Zero);
        }
        catch (Exception e)
        {
            error = e;
        }
        return Harness.Difference(expected, error, result);
    }

    private static string? StepDifference(Outcome expected, Exception? error, ElementRead? result)
    {
        if (expected.Error is not null || error is not null)
            return Harness.Difference(expected, error, null);
        if (expected.Result is ElementRead want)
            return result is not null && result.Stored == want.Stored && result.Value.AsSpan().SequenceEqual(want.Value)
                ? null : $"expected {want}, got {result?.ToString() ?? "nothing"}";
        return null;
    }

    /// <summary>The walk in storage order: (row, column, real, imaginary), 1-based, logical values as 0 or 1.</summary>
    private static void CheckWalk(List<string> faults, List<string> walked, DenseModel model)
    {
        var expected = new List<string>();
        for (uint c = 0; c < model.Columns; c++)
            for (uint r = 0; r < model.Rows; r++)
                if (model.IsStored(r, c))
                {
                    byte[] re = model.Real(r, c), im = model.Imag(r, c);
                    // A logical array made with an imaginary buffer walks it too, as true for a non-zero byte.
                    if (model.ClassCode == ClassCodes.Logical)
                        (re, im) = ([re[0] != 0 ? (byte)1 : (byte)0], [im[0] != 0 ? (byte)1 : (byte)0]);
                    expected.Add($"({r + 1}, {c + 1}, {Hex(re)}, {Hex(im)})");
                }
        if (!walked.SequenceEqual(expected))
            faults.Add($"walk [{string.Join(" ", walked)}], expected [{string.Join(" ", expected)}]");
    }

    private static string Show(StoredElement<T> e) => $"({e.Row}, {e.Column}, {Hex(BytesOf(e.Value))}, {Hex(BytesOf(e.Imaginary))})";

    private static void Check<TValue>(List<string> faults, string what, TValue mine, TValue theirs)
    {
        if (!EqualityComparer<TValue>.Default.Equals(mine, theirs))
            faults.Add($"{what} {mine}, expected {theirs}");
    }

    /// <summary>A value of <typeparamref name="T"/> from its bytes; a logical one true for a non-zero byte.</summary>
    public static T ValueOf(byte[] bytes)
    {
        if (typeof(T) == typeof(bool))
        {
            bool b = bytes[0] != 0;
            return (T)(object)b;
        }
        return MemoryMarshal.Read<T>(bytes);
    }

    private static T[] ValuesOf(byte[] bytes)
    {
        int width = Unsafe.SizeOf<T>();
        var values = new T[bytes.Length / width];
        for (int n = 0; n < values.Length; n++)
            values[n] = ValueOf(bytes.AsSpan(n * width, width).ToArray());
        return values;
    }

    private static byte[] BytesOf(T value) => MemoryMarshal.AsBytes(new ReadOnlySpan<T>(new[] { value })).ToArray();

    private static string Hex<TElement>(ReadOnlySpan<TElement> values) where TElement : unmanaged
        => BitConverter.ToString(MemoryMarshal.AsBytes(values).ToArray());

    private static string Hex<TElement>(TElement[] values) where TElement : unmanaged => Hex(new ReadOnlySpan<TElement>(values));

    private static string Hex(byte[] values) => Hex(new ReadOnlySpan<byte>(values));
}

/// <summary>One run of an allocation sweep: what went wrong or null, the model's outcome, and the allocation points
/// the step reached.</summary>
public sealed record SweepPoint(string? Fault, Outcome Expected, long Points);

/// <summary>The view operations dispatched to <see cref="ViewRunner{T}"/> by the array's class.</summary>
public static class ViewDispatch
{
    /// <param name="made">Receives the edit view's steps (<see cref="ViewRunner{T}.Edit"/>).</param>
    public static string? Run(QxArray target, DenseModel model, Operation op, List<string> made) => model.ClassCode switch
    {
        3 => Run<bool>(target, model, op, made),
        6 => Run<double>(target, model, op, made),
        7 => Run<float>(target, model, op, made),
        9 => Run<byte>(target, model, op, made),
        10 => Run<short>(target, model, op, made),
        12 => Run<int>(target, model, op, made),
        14 => Run<long>(target, model, op, made),
        _ => throw new ArgumentOutOfRangeException(nameof(model), model.ClassCode, "views open on the supported classes"),
    };

    /// <summary>The layout of the array and its contents against the model, or null.</summary>
    public static string? ArrayDifference(QxArray target, DenseModel model)
    {
        ArraySnapshot after = ArraySnapshot.Of(target);
        return after.LayoutFault() is { } layout ? "layout: " + layout
            : after.DifferenceFrom(model) is { } contents ? "contents: " + contents
            : null;
    }

    /// <inheritdoc cref="ViewRunner{T}.StepWithFailure"/>
    public static SweepPoint StepWithFailure(QxArray target, DenseModel model, EditStep step, long failAt) => model.ClassCode switch
    {
        3 => ViewRunner<bool>.StepWithFailure(target, model, step, failAt),
        6 => ViewRunner<double>.StepWithFailure(target, model, step, failAt),
        7 => ViewRunner<float>.StepWithFailure(target, model, step, failAt),
        9 => ViewRunner<byte>.StepWithFailure(target, model, step, failAt),
        10 => ViewRunner<short>.StepWithFailure(target, model, step, failAt),
        12 => ViewRunner<int>.StepWithFailure(target, model, step, failAt),
        14 => ViewRunner<long>.StepWithFailure(target, model, step, failAt),
        _ => throw new ArgumentOutOfRangeException(nameof(model), model.ClassCode, "views open on the supported classes"),
    };

    private static string? Run<T>(QxArray target, DenseModel model, Operation op, List<string> made) where T : unmanaged
        => op.Call == Call.ReadView ? ViewRunner<T>.Read(target, model, op) : ViewRunner<T>.Edit(target, model, op, made);
}
