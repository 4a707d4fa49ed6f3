using System;
using System.Collections.Generic;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>One operation on a live array and its model, with every check that follows it.</summary>
public static class Step
{
    /// <summary>
    /// Makes the call on <paramref name="target"/>, applies it to <paramref name="model"/>, and returns
    /// what went wrong, or null: the exception or result against the model's outcome; the layout of the
    /// array; its contents and capacity against the model; a dense array wrapped by mistake unchanged;
    /// the live array and block counts as before, but for the imaginary buffer a write may add.
    /// </summary>
    public static string? Run(QxArray target, DenseModel model, Operation op) => Run(target, model, op, out _);

    /// <inheritdoc cref="Run(QxArray, DenseModel, Operation)"/>
    /// <param name="expected">What the model expected of the call.</param>
    public static string? Run(QxArray target, DenseModel model, Operation op, out Outcome expected)
    {
        if (Operation.IsView(op.Call))
            return RunView(target, model, op, out expected);
        ValueInfo? info = op.Value?.Info(model);
        using QxArray? value = op.Value is { } recipe ? Harness.BuildValue(recipe) : null;
        using QxArray? dense = op.Target == TargetUse.DenseHandle ? QxArray.CreateDense(QxClass.Double, 2, 2, complex: true) : null;
        ArraySnapshot? denseBefore = dense is null ? null : ArraySnapshot.Of(dense);
        IntPtr handle = op.Target switch
        {
            TargetUse.Array => target.Handle,
            TargetUse.DenseHandle => dense!.Handle,
            _ => IntPtr.Zero,
        };
        IntPtr valueHandle = Harness.ValueHandle(op, target, value);
        bool wasComplex = model.Complex;
        long arrays = QxDiagnostics.LiveArrayCount, blocks = QxDiagnostics.LiveBlockCount;

        expected = Rules.Apply(model, op, info);
        Exception? error = null;
        object? result = null;
        try
        {
            result = Harness.Invoke(new HVSparseMatrixUtil(handle), op, valueHandle);
        }
        catch (Exception e)
        {
            error = e;
        }

        var faults = new List<string>();
        if (Harness.Difference(expected, error, result) is { } outcome)
            faults.Add(outcome);
        ArraySnapshot after = ArraySnapshot.Of(target);
        if (after.LayoutFault() is { } layout)
            faults.Add("layout: " + layout);
        else if (after.DifferenceFrom(model) is { } contents)
            faults.Add("contents: " + contents);
        if (denseBefore is not null && ArraySnapshot.Of(dense!).DifferenceFrom(denseBefore) is { } changed)
            faults.Add("the dense array changed: " + changed);
        long addedBlocks = model.Complex && !wasComplex ? 1 : 0;
        if (QxDiagnostics.LiveArrayCount != arrays || QxDiagnostics.LiveBlockCount != blocks + addedBlocks)
            faults.Add($"live arrays {QxDiagnostics.LiveArrayCount - arrays:+0;-0;0}, live blocks " +
                       $"{QxDiagnostics.LiveBlockCount - blocks:+0;-0;0} (expected {addedBlocks:+0;-0;0})");
        return faults.Count == 0 ? null : string.Join("\n  ", faults);
    }

    /// <summary>A view operation (<see cref="ViewDispatch"/>), then the checks of every call: the array against the
    /// model, and the live arrays and blocks (an imaginary buffer the view's writes may add). The outcome's result
    /// lists the edit view's steps.</summary>
    private static string? RunView(QxArray target, DenseModel model, Operation op, out Outcome expected)
    {
        var made = new List<string>();
        expected = new Outcome(null, made, 0, []);
        bool wasComplex = model.Complex;
        long arrays = QxDiagnostics.LiveArrayCount, blocks = QxDiagnostics.LiveBlockCount;
        var faults = new List<string>();
        try
        {
            if (ViewDispatch.Run(target, model, op, made) is { } fault)
                faults.Add(fault);
        }
        catch (Exception e)
        {
            faults.Add($"the view raised {e.GetType().Name} \"{e.Message}\"");
        }
        if (ViewDispatch.ArrayDifference(target, model) is { } contents)
            faults.Add(contents);
        long addedBlocks = model.Complex && !wasComplex ? 1 : 0;
        if (QxDiagnostics.LiveArrayCount != arrays || QxDiagnostics.LiveBlockCount != blocks + addedBlocks)
            faults.Add($"live arrays {QxDiagnostics.LiveArrayCount - arrays:+0;-0;0}, live blocks " +
                       $"{QxDiagnostics.LiveBlockCount - blocks:+0;-0;0} (expected {addedBlocks:+0;-0;0})");
        return faults.Count == 0 ? null : string.Join("\n  ", faults);
    }
}
