using System;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W2 insert: distinct random positions written one at a time into an empty array, the array new before
/// each pass (outside the timing). W2b batch: W2's elements in one <c>SetElements</c> call into an empty
/// array, and as many further distinct positions (W2's generator drawn on) merged into the array W2 leaves,
/// as the native harness does.
/// </summary>
internal static class InsertGroups
{
    public static PairedGroup W2Insert(int rounds)
    {
        uint dim = Workloads.InsertDim;
        Element[] elements = Workloads.DistinctElements(dim, dim, Workloads.Inserts, Workloads.InsertSeed);
        var (rows, columns, values) = Workloads.Vectors(elements);
        var indices = new int[2];
        QxArray? target = null;
        HVSparseMatrixUtil util = null!;
        Matrix<double> mathNet = null!;

        void NewTarget(int _)
        {
            target?.Dispose();
            target = QxArray.CreateSparse(QxClass.Double, dim, dim, 0);
            util = new HVSparseMatrixUtil(target);
        }
        void HoldsAll(int count)
        {
            if (target!.Count != count)
                throw new InvalidOperationException("the array does not hold every element written");
        }

        return new PairedGroup("W2Insert", elements.Length, rounds, new Subject[]
        {
            new("HVSet", count =>
            {
                for (int k = 0; k < count; k++)
                {
                    indices[0] = rows[k];
                    indices[1] = columns[k];
                    using QxArray value = QxArray.CreateValue(values[k]);
                    util.Set(indices, true, value);
                }
                return 0;
            }, NewTarget, HoldsAll),
            new("HVSetValue", count =>
            {
                for (int k = 0; k < count; k++)
                    util.SetValue(rows[k], columns[k], values[k]);
                return 0;
            }, NewTarget, HoldsAll),
            new("MathNetAtSet", count =>
            {
                for (int k = 0; k < count; k++)
                    mathNet.At(rows[k] - 1, columns[k] - 1, values[k]);
                return 0;
            }, _ => mathNet = MathNet.Numerics.LinearAlgebra.Double.SparseMatrix.Create((int)dim, (int)dim, 0.0)),
        });
    }

    public static PairedGroup W2bBatch(int rounds)
    {
        uint dim = Workloads.InsertDim;
        int half = (int)Workloads.Inserts;
        Element[] all = Workloads.DistinctElements(dim, dim, 2 * Workloads.Inserts, Workloads.InsertSeed);
        Element[] w2 = Workloads.DistinctElements(dim, dim, Workloads.Inserts, Workloads.InsertSeed);
        if (!all.AsSpan(0, half).SequenceEqual(w2))
            throw new InvalidOperationException("the first batch is not W2's elements");
        var (firstRows, firstColumns, firstValues) = Workloads.Vectors(all.AsSpan(0, half));
        var (secondRows, secondColumns, secondValues) = Workloads.Vectors(all.AsSpan(half));
        QxArray? target = null;
        HVSparseMatrixUtil util = null!;
        uint expected = 0;

        void NewTarget(int count, bool afterW2)
        {
            target?.Dispose();
            target = QxArray.CreateSparse(QxClass.Double, dim, dim, 0);
            util = new HVSparseMatrixUtil(target);
            expected = (uint)count;
            if (afterW2)
            {
                util.SetElements(firstRows, firstColumns, firstValues);
                expected += (uint)half;
            }
        }
        void HoldsAll(int _)
        {
            if (target!.Count != expected)
                throw new InvalidOperationException("the array does not hold every element written");
        }

        return new PairedGroup("W2bBatch", half, rounds, new Subject[]
        {
            new("HVSetElementsEmpty", count =>
            {
                util.SetElements<double>(firstRows.AsSpan(0, count), firstColumns.AsSpan(0, count),
                                         firstValues.AsSpan(0, count));
                return 0;
            }, count => NewTarget(count, afterW2: false), HoldsAll),
            new("HVSetElementsMerge", count =>
            {
                util.SetElements<double>(secondRows.AsSpan(0, count), secondColumns.AsSpan(0, count),
                                         secondValues.AsSpan(0, count));
                return 0;
            }, count => NewTarget(count, afterW2: true), HoldsAll),
        });
    }
}
