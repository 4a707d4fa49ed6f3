using System;
using BenchmarkDotNet.Attributes;
using BenchmarkDotNet.Configs;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;

namespace Halvorn.QUARIX.NET.Benchmarks;

internal sealed class BatchInsertConfig : ManualConfig
{
    public BatchInsertConfig() => AddJob(Jobs.For(warmups: 2, iterations: 15, invocations: 1));
}

/// <summary>
/// W2b batch insert: W2's elements written with one <c>SetElements</c> call into an empty array
/// (<see cref="HVSetElementsEmpty"/>), and as many further distinct positions, W2's generator drawn on,
/// merged into the array W2 leaves (<see cref="HVSetElementsMerge"/>), as the native harness does. One
/// invocation is one call; the target is made before it and released after it, outside the timing.
/// </summary>
[Config(typeof(BatchInsertConfig))]
public class W2bBatch
{
    private int[] _firstRows = null!, _firstColumns = null!, _secondRows = null!, _secondColumns = null!;
    private double[] _firstValues = null!, _secondValues = null!;
    private QxArray? _target;
    private HVSparseMatrixUtil _targetUtil = null!;
    private uint _expected;

    [GlobalSetup]
    public void Setup()
    {
        uint dim = Workloads.InsertDim;
        int half = (int)Workloads.Inserts;
        Element[] all = Workloads.DistinctElements(dim, dim, 2 * Workloads.Inserts, Workloads.InsertSeed);
        Element[] w2 = Workloads.DistinctElements(dim, dim, Workloads.Inserts, Workloads.InsertSeed);
        if (!all.AsSpan(0, half).SequenceEqual(w2))
            throw new InvalidOperationException("the first batch is not W2's elements");
        (_firstRows, _firstColumns, _firstValues) = Vectors(all.AsSpan(0, half));
        (_secondRows, _secondColumns, _secondValues) = Vectors(all.AsSpan(half));
    }

    private static (int[] Rows, int[] Columns, double[] Values) Vectors(ReadOnlySpan<Element> elements)
    {
        var rows = new int[elements.Length];
        var columns = new int[elements.Length];
        var values = new double[elements.Length];
        for (int k = 0; k < elements.Length; k++)
        {
            rows[k] = (int)elements[k].Row + 1;
            columns[k] = (int)elements[k].Column + 1;
            values[k] = elements[k].Real;
        }
        return (rows, columns, values);
    }

    private void NewTarget()
    {
        _target = QxArray.CreateSparse(QxClass.Double, Workloads.InsertDim, Workloads.InsertDim, 0);
        _targetUtil = new HVSparseMatrixUtil(_target.Handle);
    }

    [IterationSetup(Target = nameof(HVSetElementsEmpty))]
    public void EmptyTarget()
    {
        NewTarget();
        _expected = (uint)_firstRows.Length;
    }

    /// <summary>The array W2 leaves: the first batch stored, at the capacity W2 reaches.</summary>
    [IterationSetup(Target = nameof(HVSetElementsMerge))]
    public void TargetAfterW2()
    {
        NewTarget();
        _targetUtil.SetElements(_firstRows, _firstColumns, _firstValues);
        _expected = (uint)(_firstRows.Length + _secondRows.Length);
    }

    [IterationCleanup]
    public void ReleaseTarget()
    {
        if (_target!.Count != _expected)
            throw new InvalidOperationException("the array does not hold every element written");
        _target.Dispose();
        _target = null;
    }

    [Benchmark]
    public void HVSetElementsEmpty() => _targetUtil.SetElements(_firstRows, _firstColumns, _firstValues);

    [Benchmark]
    public void HVSetElementsMerge() => _targetUtil.SetElements(_secondRows, _secondColumns, _secondValues);
}
