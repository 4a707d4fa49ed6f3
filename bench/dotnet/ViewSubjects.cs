using System;
using System.Collections.Generic;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// The subjects that go through the bound read and edit views, beside the groups' other subjects. A view is a
/// <c>ref struct</c>, so each pass opens its own; where the figure is per read, write or entry, the pass's
/// timing starts once the view is open (<see cref="PairedRounds.Restart"/>), and the opening is measured on its
/// own (<see cref="ViewOpen"/>).
/// </summary>
internal static class ViewSubjects
{
    public static Subject[] Reads(QxArray array, int[] rows, int[] columns)
    {
        var util = new HVSparseMatrixUtil(array);
        return new Subject[]
        {
            new("HVReadViewGet", count =>
            {
                using SparseReadView<double> view = util.OpenRead<double>();
                PairedRounds.Restart();
                double sum = 0;
                for (int k = 0; k < count; k++)
                    sum += view[rows[k], columns[k]];
                return sum;
            }),
            new("HVReadViewTryGet", count =>
            {
                using SparseReadView<double> view = util.OpenRead<double>();
                PairedRounds.Restart();
                double sum = 0;
                for (int k = 0; k < count; k++)
                    if (view.TryGetValue(rows[k], columns[k], out double v))
                        sum += v;
                return sum;
            }),
        };
    }

    public static Subject[] Overwrites(QxArray array, int[] rows, int[] columns, double[] values, Action<int> check)
    {
        var util = new HVSparseMatrixUtil(array);
        return new Subject[]
        {
            new("HVEditViewSet", count =>
            {
                using SparseEditView<double> edit = util.OpenEdit<double>();
                PairedRounds.Restart();
                for (int k = 0; k < count; k++)
                    edit[rows[k], columns[k]] = values[k];
                return 0;
            }, Check: check),
        };
    }

    public static Subject[] Enumerations(QxArray array)
    {
        var util = new HVSparseMatrixUtil(array);
        return new Subject[]
        {
            new("HVReadViewEnumerate", _ =>
            {
                using SparseReadView<double> view = util.OpenRead<double>();
                PairedRounds.Restart();
                double sum = 0;
                long where = 0;
                foreach (StoredElement<double> e in view)
                {
                    sum += e.Value;
                    where += e.Row + e.Column;
                }
                return sum + where;
            }),
            new("HVReadViewSpans", _ =>
            {
                using SparseReadView<double> view = util.OpenRead<double>();
                PairedRounds.Restart();
                ReadOnlySpan<uint> starts = view.ColumnStarts;
                ReadOnlySpan<uint> rowIndices = view.RowIndices;
                ReadOnlySpan<double> values = view.Values;
                double sum = 0;
                long where = 0;
                for (int column = 0; column + 1 < starts.Length; column++)
                {
                    int end = (int)starts[column + 1];
                    for (int p = (int)starts[column]; p < end; p++)
                    {
                        sum += values[p];
                        where += rowIndices[p] + column;
                    }
                }
                return sum + where;
            }),
        };
    }

    /// <summary>W6 through an edit view of a new empty array, opened in the pass (its opening is timed: it is
    /// part of the assembly a caller does).</summary>
    public static Subject[] Assembly(uint dim, int[] rows, int[] columns, double[] values)
    {
        if (!NativeAddElements())
            return Array.Empty<Subject>();
        QxArray? target = null;
        HVSparseMatrixUtil util = null!;
        var distinct = new HashSet<(int, int)>();
        for (int k = 0; k < rows.Length; k++)
            distinct.Add((rows[k], columns[k]));
        return new Subject[]
        {
            new("HVEditViewAddElements", count =>
            {
                using SparseEditView<double> edit = util.OpenEdit<double>();
                edit.AddElements(rows.AsSpan(0, count), columns.AsSpan(0, count), values.AsSpan(0, count));
                return edit.Count;
            }, _ =>
            {
                target?.Dispose();
                target = QxArray.CreateSparse(QxClass.Double, dim, dim, 0);
                util = new HVSparseMatrixUtil(target);
            }, count =>
            {
                if (count == rows.Length && target!.Count != distinct.Count)
                    throw new InvalidOperationException("AddElements does not hold every position once");
            }),
        };
    }

    /// <summary>Whether the native library has the additive batch that <c>AddElements</c> calls (a library from
    /// before it lacks the entry).</summary>
    private static bool NativeAddElements()
    {
        using QxArray tiny = QxArray.CreateSparse(QxClass.Double, 2, 2, 0);
        try
        {
            using SparseEditView<double> edit = new HVSparseMatrixUtil(tiny).OpenEdit<double>();
            edit.AddElements([1, 1], [2, 2], [1.0, 2.0]);
            return true;
        }
        catch (EntryPointNotFoundException e)
        {
            Console.Error.WriteLine($"  W6 without AddElements: {e.Message}");
            return false;
        }
    }

    /// <summary>Opening a read view on W1's array (the whole structure validated) and disposing it, against one
    /// pass over the column starts and row indices the validation reads, through an open view's spans.</summary>
    public static PairedGroup ViewOpen(int rounds)
    {
        Element[] stored = ReadArrays.Stored();
        QxArray array = ReadArrays.Runtime(Workloads.ReadDim, stored, complex: false);
        var util = new HVSparseMatrixUtil(array);
        const int opens = 20;
        return new PairedGroup("ViewOpen", opens, rounds, new Subject[]
        {
            new("HVOpenRead", count =>
            {
                long stored = 0;
                for (int k = 0; k < count; k++)
                {
                    using SparseReadView<double> view = util.OpenRead<double>();
                    stored += view.Count;
                }
                return stored;
            }),
            new("HVBufferPass", count =>
            {
                using SparseReadView<double> view = util.OpenRead<double>();
                PairedRounds.Restart();
                long sum = 0;
                for (int k = 0; k < count; k++)
                {
                    foreach (uint start in view.ColumnStarts)
                        sum += start;
                    foreach (uint row in view.RowIndices)
                        sum += row;
                }
                return sum;
            }),
        });
    }
}
