using System;
using System.Collections.Generic;
using System.Linq;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W6 assembly: (row, column, value) triplets, about a quarter at a position drawn before, summed into an empty square
/// array (Workloads.Triplets). A pass assembles the first <c>count</c> triplets into a new array.
/// </summary>
internal static class AssemblyGroups
{
    public static PairedGroup W6Assembly(int rounds)
    {
        uint dim = Workloads.AssemblyDim;
        Element[] triplets = Workloads.Triplets(dim, Workloads.TripletCount, Workloads.AssemblySeed);
        var (rows, columns, values) = Workloads.Vectors(triplets);
        int[] rows0 = rows.Select(r => r - 1).ToArray();
        int[] columns0 = columns.Select(c => c - 1).ToArray();
        var tuples = new Tuple<int, int, double>[triplets.Length];
        for (int k = 0; k < triplets.Length; k++)
            tuples[k] = Tuple.Create(rows0[k], columns0[k], values[k]);
        if (Workloads.Smoke)
            RequireSums(dim, rows0, columns0, values, tuples);

        var subjects = new List<Subject>
        {
            new("MathNetSparseOfIndexed", count => Stored(
                Matrix<double>.Build.SparseOfIndexed((int)dim, (int)dim, new ArraySegment<Tuple<int, int, double>>(tuples, 0, count)))),
            new("MathNetFromCoordinateFormat", count => Stored(
                Matrix<double>.Build.SparseFromCoordinateFormat((int)dim, (int)dim, count, rows0, columns0, values))),
        };
        subjects.AddRange(ViewSubjects.Assembly(dim, rows, columns, values));
        return new PairedGroup("W6Assembly", triplets.Length, rounds, subjects.ToArray());
    }

    private static double Stored(Matrix<double> m)
        => ((MathNet.Numerics.LinearAlgebra.Storage.SparseCompressedRowMatrixStorage<double>)m.Storage).ValueCount;

    /// <summary>At the smoke size: <c>SparseFromCoordinateFormat</c>, the judged peer, sums repeated positions
    /// (else the run fails); whether <c>SparseOfIndexed</c> does is printed.</summary>
    private static void RequireSums(uint dim, int[] rows0, int[] columns0, double[] values, Tuple<int, int, double>[] tuples)
    {
        var sums = new Dictionary<(int, int), double>();
        for (int k = 0; k < rows0.Length; k++)
            sums[(rows0[k], columns0[k])] = sums.GetValueOrDefault((rows0[k], columns0[k])) + values[k];
        bool Sums(Matrix<double> m)
            => sums.All(p => Math.Abs(m.At(p.Key.Item1, p.Key.Item2) - p.Value) <= 1e-12 * Math.Abs(p.Value));
        if (!Sums(Matrix<double>.Build.SparseFromCoordinateFormat((int)dim, (int)dim, rows0.Length, rows0, columns0, values)))
            throw new InvalidOperationException("SparseFromCoordinateFormat does not sum repeated positions");
        bool indexed = Sums(Matrix<double>.Build.SparseOfIndexed((int)dim, (int)dim, tuples));
        Console.Error.WriteLine($"  SparseOfIndexed sums repeated positions: {(indexed ? "yes" : "no")}");
    }
}
