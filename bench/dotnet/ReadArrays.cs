using System.Numerics;
using Halvorn.QUARIX.NET.Runtime;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>W1's array, the elements W1 and W4 read and write, as a runtime array and as a Math.NET matrix.</summary>
internal static class ReadArrays
{
    public static Element[] Stored()
        => Workloads.DistinctElements(Workloads.ReadDim, Workloads.ReadDim, Workloads.ReadStored, Workloads.ReadStoredSeed);

    public static QxArray Runtime(Element[] stored, bool complex)
    {
        var entries = new SparseEntry<double>[stored.Length];
        for (int k = 0; k < stored.Length; k++)
            entries[k] = new SparseEntry<double>(stored[k].Row, stored[k].Column, stored[k].Real,
                                                 complex ? stored[k].Imag : 0);
        return QxArray.CreateSparse(Workloads.ReadDim, Workloads.ReadDim, entries, complex);
    }

    public static Matrix<double> MathNetReal(Element[] stored)
    {
        var (rowPointers, columnIndices, order) = Workloads.Csr(stored, Workloads.ReadDim);
        var values = new double[stored.Length];
        for (int p = 0; p < order.Length; p++)
            values[p] = stored[order[p]].Real;
        return Matrix<double>.Build.SparseFromCompressedSparseRowFormat(
            (int)Workloads.ReadDim, (int)Workloads.ReadDim, stored.Length, rowPointers, columnIndices, values);
    }

    public static Matrix<Complex> MathNetComplex(Element[] stored)
    {
        var (rowPointers, columnIndices, order) = Workloads.Csr(stored, Workloads.ReadDim);
        var values = new Complex[stored.Length];
        for (int p = 0; p < order.Length; p++)
            values[p] = new Complex(stored[order[p]].Real, stored[order[p]].Imag);
        return Matrix<Complex>.Build.SparseFromCompressedSparseRowFormat(
            (int)Workloads.ReadDim, (int)Workloads.ReadDim, stored.Length, rowPointers, columnIndices, values);
    }
}
