using System.Numerics;
using Halvorn.QUARIX.NET.Runtime;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>A square array of the read workloads, as a runtime array and as a Math.NET matrix.</summary>
internal static class ReadArrays
{
    public static Element[] Stored()
        => Workloads.DistinctElements(Workloads.ReadDim, Workloads.ReadDim, Workloads.ReadStored, Workloads.ReadStoredSeed);

    public static QxArray Runtime(uint dim, Element[] stored, bool complex)
    {
        var entries = new SparseEntry<double>[stored.Length];
        for (int k = 0; k < stored.Length; k++)
            entries[k] = new SparseEntry<double>(stored[k].Row, stored[k].Column, stored[k].Real,
                                                 complex ? stored[k].Imag : 0);
        return QxArray.CreateSparse(dim, dim, entries, complex);
    }

    public static Matrix<double> MathNetReal(uint dim, Element[] stored)
    {
        var (rowPointers, columnIndices, order) = Workloads.Csr(stored, dim);
        var values = new double[stored.Length];
        for (int p = 0; p < order.Length; p++)
            values[p] = stored[order[p]].Real;
        return Matrix<double>.Build.SparseFromCompressedSparseRowFormat(
            (int)dim, (int)dim, stored.Length, rowPointers, columnIndices, values);
    }

    public static Matrix<Complex> MathNetComplex(uint dim, Element[] stored)
    {
        var (rowPointers, columnIndices, order) = Workloads.Csr(stored, dim);
        var values = new Complex[stored.Length];
        for (int p = 0; p < order.Length; p++)
            values[p] = new Complex(stored[order[p]].Real, stored[order[p]].Imag);
        return Matrix<Complex>.Build.SparseFromCompressedSparseRowFormat(
            (int)dim, (int)dim, stored.Length, rowPointers, columnIndices, values);
    }
}
