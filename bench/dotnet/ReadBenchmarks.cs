using System.Numerics;
using BenchmarkDotNet.Attributes;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W1 read: a million reads, half at stored positions, half at random ones, in random order. Every read
/// through the public class creates a 1-by-1 runtime array, which is read and destroyed in the loop, as a
/// caller does. Figures are per read.
/// </summary>
[Config(typeof(ReadConfig))]
public unsafe class W1Read
{
    private QxArray _real = null!;
    private QxArray _complex = null!;
    private HVSparseMatrixUtil _realUtil = null!;
    private HVSparseMatrixUtil _complexUtil = null!;
    private Matrix<double> _mathNetReal = null!;
    private Matrix<Complex> _mathNetComplex = null!;
    private (uint Row, uint Column)[] _order = null!;
    private readonly int[] _indices = new int[2];

    public static int ReadsPerInvocation => Workloads.Reads;

    [GlobalSetup]
    public void Setup()
    {
        uint dim = Workloads.ReadDim;
        Element[] stored = Workloads.DistinctElements(dim, dim, Workloads.ReadStored, Workloads.ReadStoredSeed);
        _order = Workloads.ReadOrder(stored, dim, dim, Workloads.Reads, Workloads.ReadOrderSeed);
        var realEntries = new SparseEntry<double>[stored.Length];
        var complexEntries = new SparseEntry<double>[stored.Length];
        for (int k = 0; k < stored.Length; k++)
        {
            realEntries[k] = new SparseEntry<double>(stored[k].Row, stored[k].Column, stored[k].Real);
            complexEntries[k] = new SparseEntry<double>(stored[k].Row, stored[k].Column, stored[k].Real, stored[k].Imag);
        }
        _real = QxArray.CreateSparse(dim, dim, realEntries);
        _complex = QxArray.CreateSparse(dim, dim, complexEntries, complex: true);
        _realUtil = new HVSparseMatrixUtil(_real.Handle);
        _complexUtil = new HVSparseMatrixUtil(_complex.Handle);

        var (rowPointers, columnIndices, order) = Workloads.Csr(stored, dim);
        var values = new double[stored.Length];
        var complexValues = new Complex[stored.Length];
        for (int p = 0; p < order.Length; p++)
        {
            values[p] = stored[order[p]].Real;
            complexValues[p] = new Complex(stored[order[p]].Real, stored[order[p]].Imag);
        }
        _mathNetReal = Matrix<double>.Build.SparseFromCompressedSparseRowFormat(
            (int)dim, (int)dim, stored.Length, rowPointers, columnIndices, values);
        _mathNetComplex = Matrix<Complex>.Build.SparseFromCompressedSparseRowFormat(
            (int)dim, (int)dim, stored.Length, rowPointers, (int[])columnIndices.Clone(), complexValues);
    }

    [GlobalCleanup]
    public void Cleanup()
    {
        _real.Dispose();
        _complex.Dispose();
    }

    [Benchmark(OperationsPerInvoke = 1)]
    public double HVGetReal()
    {
        double sum = 0;
        int[] indices = _indices;
        foreach (var (row, column) in _order)
        {
            indices[0] = (int)row + 1;
            indices[1] = (int)column + 1;
            nint result = _realUtil.Get(indices, true);
            sum += *(double*)RuntimeInterop.GetData(result);
            RuntimeInterop.DestroyArray(result);
        }
        return sum;
    }

    [Benchmark]
    public double HVGetWholeComplex()
    {
        double sum = 0;
        int[] indices = _indices;
        foreach (var (row, column) in _order)
        {
            indices[0] = (int)row + 1;
            indices[1] = (int)column + 1;
            nint result = _complexUtil.Get(indices);
            sum += *(double*)RuntimeInterop.GetData(result) + *(double*)RuntimeInterop.GetImagData(result);
            RuntimeInterop.DestroyArray(result);
        }
        return sum;
    }

    [Benchmark]
    public double MathNetAtReal()
    {
        double sum = 0;
        Matrix<double> m = _mathNetReal;
        foreach (var (row, column) in _order)
            sum += m.At((int)row, (int)column);
        return sum;
    }

    [Benchmark]
    public double MathNetAtComplex()
    {
        double sum = 0;
        Matrix<Complex> m = _mathNetComplex;
        foreach (var (row, column) in _order)
        {
            Complex v = m.At((int)row, (int)column);
            sum += v.Real + v.Imaginary;
        }
        return sum;
    }
}
