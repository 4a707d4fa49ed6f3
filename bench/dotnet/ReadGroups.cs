using System;
using System.Linq;
using System.Numerics;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W1 read: reads in random order, half at stored positions, through the public types only, on W1's array
/// (100,000², a million stored: three cache misses a read) and on a small one that fits in cache (2,000²,
/// 40,000 stored, the same number of reads). A read through <c>Get</c> creates a 1-by-1 runtime array, which
/// the loop adopts as a <see cref="QxArray"/>, reads and disposes, as a caller does; the typed reads create
/// nothing. W4 overwrite: stored elements of W1's array drawn at random, written with new values (no insertion).
/// </summary>
internal static class ReadGroups
{
    public static PairedGroup W1Read(int rounds)
    {
        uint dim = Workloads.ReadDim;
        Element[] stored = ReadArrays.Stored();
        return Reads("W1Read", dim, stored, rounds, withElementMethods: true);
    }

    public static PairedGroup W1ReadHot(int rounds)
    {
        uint dim = Workloads.HotDim;
        Element[] stored = Workloads.DistinctElements(dim, dim, Workloads.HotStored, Workloads.HotStoredSeed);
        return Reads("W1ReadHot", dim, stored, rounds, withElementMethods: false);
    }

    private static PairedGroup Reads(string name, uint dim, Element[] stored, int rounds, bool withElementMethods)
    {
        (uint Row, uint Column)[] order = Workloads.ReadOrder(stored, dim, dim, Workloads.Reads, Workloads.ReadOrderSeed);
        int[] rows = order.Select(p => (int)p.Row + 1).ToArray();
        int[] columns = order.Select(p => (int)p.Column + 1).ToArray();
        int[] rows0 = order.Select(p => (int)p.Row).ToArray();
        int[] columns0 = order.Select(p => (int)p.Column).ToArray();
        var values = new double[order.Length];
        QxArray real = ReadArrays.Runtime(dim, stored, complex: false);
        var realUtil = new HVSparseMatrixUtil(real);
        Matrix<double> mathNet = ReadArrays.MathNetReal(dim, stored);

        var subjects = new System.Collections.Generic.List<Subject>
        {
            new("HVGetValueReal", count =>
            {
                double sum = 0;
                for (int k = 0; k < count; k++)
                    sum += realUtil.GetValue<double>(rows[k], columns[k]);
                return sum;
            }),
            new("HVTryGetValueReal", count =>
            {
                double sum = 0;
                for (int k = 0; k < count; k++)
                    if (realUtil.TryGetValue(rows[k], columns[k], out double v))
                        sum += v;
                return sum;
            }),
            new("HVGetElementsSpan", count =>
            {
                Span<double> into = values.AsSpan(0, count);
                realUtil.GetElements<double>(rows.AsSpan(0, count), columns.AsSpan(0, count), into);
                double sum = 0;
                foreach (double v in into)
                    sum += v;
                return sum;
            }),
            new("MathNetAtReal", count =>
            {
                double sum = 0;
                for (int k = 0; k < count; k++)
                    sum += mathNet.At(rows0[k], columns0[k]);
                return sum;
            }),
            new("MathNetIndexerReal", count =>
            {
                double sum = 0;
                for (int k = 0; k < count; k++)
                    sum += mathNet[rows0[k], columns0[k]];
                return sum;
            }),
        };
        subjects.AddRange(ViewSubjects.Reads(real, rows, columns));
        if (withElementMethods)
        {
            QxArray complex = ReadArrays.Runtime(dim, stored, complex: true);
            var complexUtil = new HVSparseMatrixUtil(complex);
            Matrix<Complex> mathNetComplex = ReadArrays.MathNetComplex(dim, stored);
            var indices = new int[2];
            subjects.AddRange(new Subject[]
            {
                new("HVGetReal", count =>
                {
                    double sum = 0;
                    for (int k = 0; k < count; k++)
                    {
                        indices[0] = rows[k];
                        indices[1] = columns[k];
                        using QxArray result = QxArray.Adopt(realUtil.Get(indices, true))!;
                        sum += result.GetValue<double>();
                    }
                    return sum;
                }),
                new("HVGetWholeComplex", count =>
                {
                    double sum = 0;
                    for (int k = 0; k < count; k++)
                    {
                        indices[0] = rows[k];
                        indices[1] = columns[k];
                        using QxArray result = QxArray.Adopt(complexUtil.Get(indices))!;
                        sum += result.GetValue<double>() + result.GetImaginaryValue<double>();
                    }
                    return sum;
                }),
                new("HVGetComplex", count =>
                {
                    double sum = 0;
                    for (int k = 0; k < count; k++)
                    {
                        Complex v = complexUtil.GetComplex(rows[k], columns[k]);
                        sum += v.Real + v.Imaginary;
                    }
                    return sum;
                }),
                new("MathNetAtComplex", count =>
                {
                    double sum = 0;
                    for (int k = 0; k < count; k++)
                    {
                        Complex v = mathNetComplex.At(rows0[k], columns0[k]);
                        sum += v.Real + v.Imaginary;
                    }
                    return sum;
                }),
            });
        }
        return new PairedGroup(name, order.Length, rounds, subjects.ToArray());
    }

    public static PairedGroup W4Overwrite(int rounds)
    {
        Element[] stored = ReadArrays.Stored();
        Element[] writes = Workloads.OverwriteOrder(stored, Workloads.Reads, Workloads.OverwriteSeed);
        int[] rows = writes.Select(e => (int)e.Row + 1).ToArray();
        int[] columns = writes.Select(e => (int)e.Column + 1).ToArray();
        int[] rows0 = writes.Select(e => (int)e.Row).ToArray();
        int[] columns0 = writes.Select(e => (int)e.Column).ToArray();
        double[] values = writes.Select(e => e.Real).ToArray();
        QxArray array = ReadArrays.Runtime(Workloads.ReadDim, stored, complex: false);
        var util = new HVSparseMatrixUtil(array);
        Matrix<double> mathNet = ReadArrays.MathNetReal(Workloads.ReadDim, stored);
        void NothingInserted(int _)
        {
            if (array.Count != stored.Length)
                throw new InvalidOperationException("an overwrite inserted an element");
        }

        var subjects = new System.Collections.Generic.List<Subject>
        {
            new("HVSetValue", count =>
            {
                for (int k = 0; k < count; k++)
                    util.SetValue(rows[k], columns[k], values[k]);
                return 0;
            }, Check: NothingInserted),
            new("MathNetAtSet", count =>
            {
                for (int k = 0; k < count; k++)
                    mathNet.At(rows0[k], columns0[k], values[k]);
                return 0;
            }),
        };
        subjects.AddRange(ViewSubjects.Overwrites(array, rows, columns, values, NothingInserted));
        return new PairedGroup("W4Overwrite", writes.Length, rounds, subjects.ToArray());
    }

    /// <summary>W5: every stored entry of W1's array enumerated, its value summed (and its row and column, so
    /// that every subject reads all three).</summary>
    public static PairedGroup W5Enumerate(int rounds)
    {
        Element[] stored = ReadArrays.Stored();
        QxArray array = ReadArrays.Runtime(Workloads.ReadDim, stored, complex: false);
        Matrix<double> mathNet = ReadArrays.MathNetReal(Workloads.ReadDim, stored);
        var storage = (MathNet.Numerics.LinearAlgebra.Storage.SparseCompressedRowMatrixStorage<double>)mathNet.Storage;

        var subjects = new System.Collections.Generic.List<Subject>
        {
            new("MathNetEnumerateIndexed", _ =>
            {
                double sum = 0;
                long where = 0;
                foreach ((int row, int column, double value) in mathNet.EnumerateIndexed(Zeros.AllowSkip))
                {
                    sum += value;
                    where += row + column;
                }
                return sum + where;
            }),
            new("MathNetStorageLoop", _ =>
            {
                int[] rowPointers = storage.RowPointers;
                int[] columnIndices = storage.ColumnIndices;
                double[] values = storage.Values;
                int rowCount = storage.RowCount;
                double sum = 0;
                long where = 0;
                for (int row = 0; row < rowCount; row++)
                {
                    int end = rowPointers[row + 1];
                    for (int p = rowPointers[row]; p < end; p++)
                    {
                        sum += values[p];
                        where += row + columnIndices[p];
                    }
                }
                return sum + where;
            }),
        };
        subjects.AddRange(ViewSubjects.Enumerations(array));
        return new PairedGroup("W5Enumerate", stored.Length, rounds, subjects.ToArray());
    }
}
