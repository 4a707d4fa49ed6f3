using BenchmarkDotNet.Attributes;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W2 insert: distinct random positions written one at a time into an empty array. One invocation
/// is the whole run; the empty array is made before it and released after it, outside the timing.
/// W2b, the same elements written in one call, is in BatchInsertBenchmarks.cs.
/// </summary>
[Config(typeof(InsertConfig))]
public class W2Insert
{
    private Element[] _elements = null!;
    private readonly int[] _indices = new int[2];
    private QxArray? _target;
    private HVSparseMatrixUtil _targetUtil = null!;
    private Matrix<double>? _mathNet;

    [GlobalSetup]
    public void Setup()
    {
        uint dim = Workloads.InsertDim;
        _elements = Workloads.DistinctElements(dim, dim, Workloads.Inserts, Workloads.InsertSeed);
    }

    [IterationSetup(Targets = [nameof(HVSet), nameof(HVSetValue)])]
    public void EmptyTarget()
    {
        _target = QxArray.CreateSparse(QxClass.Double, Workloads.InsertDim, Workloads.InsertDim, 0);
        _targetUtil = new HVSparseMatrixUtil(_target);
    }

    [IterationCleanup(Targets = [nameof(HVSet), nameof(HVSetValue)])]
    public void ReleaseTarget()
    {
        if (_target!.Count != _elements.Length)
            throw new System.InvalidOperationException("the array does not hold every element written");
        _target.Dispose();
        _target = null;
    }

    [IterationSetup(Target = nameof(MathNetAtSet))]
    public void EmptyMathNet()
    {
        _mathNet = MathNet.Numerics.LinearAlgebra.Double.SparseMatrix.Create(
            (int)Workloads.InsertDim, (int)Workloads.InsertDim, 0.0);
    }

    [IterationCleanup(Target = nameof(MathNetAtSet))]
    public void ReleaseMathNet() => _mathNet = null;

    [Benchmark]
    public void HVSet()
    {
        int[] indices = _indices;
        HVSparseMatrixUtil util = _targetUtil;
        foreach (Element e in _elements)
        {
            indices[0] = (int)e.Row + 1;
            indices[1] = (int)e.Column + 1;
            using QxArray value = QxArray.CreateValue(e.Real);
            util.Set(indices, true, value);
        }
    }

    [Benchmark]
    public void HVSetValue()
    {
        HVSparseMatrixUtil util = _targetUtil;
        foreach (Element e in _elements)
            util.SetValue((int)e.Row + 1, (int)e.Column + 1, e.Real);
    }

    [Benchmark]
    public void MathNetAtSet()
    {
        Matrix<double> m = _mathNet!;
        foreach (Element e in _elements)
            m.At((int)e.Row, (int)e.Column, e.Real);
    }
}
