using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

/// <summary>What a read view showed of an array, in doubles (a logical span's raw bytes; element reads as the
/// typed reads give them, true is 1).</summary>
public sealed record ReadViewContents(
    int Rows, int Columns, int Count, int Capacity, bool IsComplex, uint[] ColumnStarts, uint[] RowIndices,
    double[] Values, double[] ImaginaryValues, double[,] Real, double[,] Imaginary, bool[,] Stored,
    (int Row, int Column, double Re, double Im)[] Walk, uint[] RowsByColumn, double[] ValuesByColumn,
    double[] ImaginaryValuesByColumn);

/// <summary>The kinds of write an edit view makes, one step of a sequence.</summary>
public enum EditKind { SetReal, SetImaginary, Indexer, Add }

public readonly record struct EditStep(EditKind Kind, int Row, int Column, double Value);

/// <summary>
/// The views opened with an element type chosen at run time, so that one test serves every class (a ref
/// struct cannot cross reflection, so each call opens and closes its own view); values cross as doubles.
/// </summary>
public abstract class ViewCalls
{
    public abstract Type Type { get; }

    /// <summary>Opens a read view and reads everything it offers.</summary>
    public abstract ReadViewContents Read(HVSparseMatrixUtil util);

    /// <summary>Opens an edit view, makes the steps through it, calling <paramref name="after"/> after each with
    /// the view still open.</summary>
    public abstract void Edit(HVSparseMatrixUtil util, IReadOnlyList<EditStep> steps, Action<int> after);

    /// <summary>The same step through the typed methods: an addition as a read and a write of the sum.</summary>
    public abstract void EditTyped(HVSparseMatrixUtil util, EditStep step);

    /// <summary>Opens an edit view and adds the batch; the real form when <paramref name="imaginaryValues"/> is
    /// null.</summary>
    public abstract void AddElements(HVSparseMatrixUtil util, int[] rows, int[] columns, double[] realValues,
                                     double[]? imaginaryValues);

    /// <summary>Opens a view of each kind and disposes it.</summary>
    public abstract void OpenAndClose(HVSparseMatrixUtil util, bool edit);

    public static ViewCalls Of(Type type) => (ViewCalls)Activator.CreateInstance(typeof(Calls<>).MakeGenericType(type))!;

    public static ViewCalls Of(QxClass classId) => Of(Batches.ElementType(classId));

    public override string ToString() => Type.Name;

    private sealed class Calls<T> : ViewCalls where T : unmanaged
    {
        public override Type Type => typeof(T);

        private static T From(double value)
            => typeof(T) == typeof(bool) ? (T)(object)(value != 0) : (T)Convert.ChangeType(value, typeof(T));

        /// <summary>A whole-number sum as the element type holds it: integers modulo their width.</summary>
        private static T Wrap(double sum)
        {
            long whole = (long)sum;
            object wrapped = typeof(T) == typeof(byte) ? (object)unchecked((byte)whole)
                : typeof(T) == typeof(short) ? (object)unchecked((short)whole)
                : typeof(T) == typeof(int) ? (object)unchecked((int)whole)
                : typeof(T) == typeof(long) ? (object)whole
                : typeof(T) == typeof(float) ? (object)(float)sum
                : (object)sum;
            return (T)wrapped;
        }

        private static double To(T value) => value is bool b ? (b ? 1 : 0) : Convert.ToDouble(value);

        private static double[] Raw(ReadOnlySpan<T> span)
            => typeof(T) == typeof(bool)
                ? MemoryMarshal.AsBytes(span).ToArray().Select(b => (double)b).ToArray()
                : span.ToArray().Select(To).ToArray();

        public override ReadViewContents Read(HVSparseMatrixUtil util)
        {
            using SparseReadView<T> view = util.OpenRead<T>();
            int rows = view.Rows, columns = view.Columns;
            var real = new double[rows, columns];
            var imag = new double[rows, columns];
            var stored = new bool[rows, columns];
            for (int r = 1; r <= rows; r++)
            {
                for (int c = 1; c <= columns; c++)
                {
                    stored[r - 1, c - 1] = view.TryGetValue(r, c, out T value);
                    real[r - 1, c - 1] = To(value);
                    Assert.Equal(value, view[r, c]);
                    Assert.Equal(value, view.GetValue(r, c));
                    Assert.Equal(value, view.GetValue(r, c, true));
                    if (typeof(T) != typeof(bool))
                        imag[r - 1, c - 1] = To(view.GetValue(r, c, false));
                }
            }
            var walk = new List<(int, int, double, double)>();
            foreach (StoredElement<T> e in view)
                walk.Add((e.Row, e.Column, To(e.Value), To(e.Imaginary)));
            var byColumnRows = new List<uint>();
            var byColumnValues = new List<double>();
            var byColumnImag = new List<double>();
            for (int c = 1; c <= columns; c++)
            {
                byColumnRows.AddRange(view.ColumnRows(c).ToArray());
                byColumnValues.AddRange(Raw(view.ColumnValues(c)));
                byColumnImag.AddRange(Raw(view.ColumnImaginaryValues(c)));
            }
            return new ReadViewContents(rows, columns, view.Count, view.Capacity, view.IsComplex,
                                        view.ColumnStarts.ToArray(), view.RowIndices.ToArray(), Raw(view.Values),
                                        Raw(view.ImaginaryValues), real, imag, stored, walk.ToArray(),
                                        byColumnRows.ToArray(), byColumnValues.ToArray(), byColumnImag.ToArray());
        }

        public override void Edit(HVSparseMatrixUtil util, IReadOnlyList<EditStep> steps, Action<int> after)
        {
            using SparseEditView<T> view = util.OpenEdit<T>();
            for (int n = 0; n < steps.Count; n++)
            {
                EditStep s = steps[n];
                T value = From(s.Value);
                switch (s.Kind)
                {
                    case EditKind.SetReal: view.SetValue(s.Row, s.Column, value); break;
                    case EditKind.SetImaginary: view.SetValue(s.Row, s.Column, false, value); break;
                    case EditKind.Indexer: view[s.Row, s.Column] = value; break;
                    case EditKind.Add: view.Add(s.Row, s.Column, value); break;
                }
                if (s.Kind is EditKind.SetReal or EditKind.Indexer)
                    Assert.Equal(value, view[s.Row, s.Column]);
                else if (s.Kind == EditKind.SetImaginary)
                    Assert.Equal(value, view.GetValue(s.Row, s.Column, false));
                after(n);
            }
        }

        public override void EditTyped(HVSparseMatrixUtil util, EditStep s)
        {
            switch (s.Kind)
            {
                case EditKind.SetReal or EditKind.Indexer: util.SetValue(s.Row, s.Column, From(s.Value)); break;
                case EditKind.SetImaginary: util.SetValue(s.Row, s.Column, false, From(s.Value)); break;
                case EditKind.Add:
                    util.SetValue(s.Row, s.Column, Wrap(To(util.GetValue<T>(s.Row, s.Column)) + s.Value));
                    break;
            }
        }

        public override void AddElements(HVSparseMatrixUtil util, int[] rows, int[] columns, double[] realValues,
                                         double[]? imaginaryValues)
        {
            using SparseEditView<T> view = util.OpenEdit<T>();
            T[] re = realValues.Select(From).ToArray();
            if (imaginaryValues is null)
                view.AddElements(rows, columns, re);
            else
                view.AddElements(rows, columns, re, imaginaryValues.Select(From).ToArray());
        }

        public override void OpenAndClose(HVSparseMatrixUtil util, bool edit)
        {
            if (edit)
                util.OpenEdit<T>().Dispose();
            else
                util.OpenRead<T>().Dispose();
        }
    }
}
