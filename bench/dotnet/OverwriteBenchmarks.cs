using BenchmarkDotNet.Attributes;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W4 overwrite: a million writes of new values to stored elements of W1's array, drawn at random, through
/// the public types only: no element is inserted, so the figure is the cost of one write call. Figures are
/// per write.
/// </summary>
[Config(typeof(ReadConfig))]
[MemoryDiagnoser]
public class W4Overwrite
{
    private QxArray _array = null!;
    private HVSparseMatrixUtil _util = null!;
    private Matrix<double> _mathNet = null!;
    private Element[] _writes = null!;

    [GlobalSetup]
    public void Setup()
    {
        Element[] stored = ReadArrays.Stored();
        _writes = Workloads.OverwriteOrder(stored, Workloads.Reads, Workloads.OverwriteSeed);
        _array = ReadArrays.Runtime(stored, complex: false);
        _util = new HVSparseMatrixUtil(_array);
        _mathNet = ReadArrays.MathNetReal(stored);
    }

    [GlobalCleanup]
    public void Cleanup()
    {
        if (_array.Count != Workloads.ReadStored)
            throw new System.InvalidOperationException("an overwrite inserted an element");
        _array.Dispose();
    }

    [Benchmark]
    public void HVSetValue()
    {
        HVSparseMatrixUtil util = _util;
        foreach (Element e in _writes)
            util.SetValue((int)e.Row + 1, (int)e.Column + 1, e.Real);
    }

    [Benchmark]
    public void MathNetAtSet()
    {
        Matrix<double> m = _mathNet;
        foreach (Element e in _writes)
            m.At((int)e.Row, (int)e.Column, e.Real);
    }
}
