using System;
using BenchmarkDotNet.Attributes;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W3 export, the first of a process: a whole double array, 1 % stored, to a new <c>double[rows, columns]</c>,
/// beside Math.NET's <c>ToArray()</c> and the managed floor, the new array alone, one export in each of many
/// new processes (BenchmarkDotNet's cold start). The exports after the first are paired rounds
/// (ExportGroups.cs). Figures are per export.
/// </summary>
public abstract class ExportWorkload
{
    private QxArray _array = null!;
    private HVSparseMatrixUtil _util = null!;
    private Matrix<double> _mathNet = null!;
    private int _rows;
    private int _columns;

    public static string[] Shapes()
    {
        (uint Rows, uint Columns)[] shapes = Workloads.ExportShapes;
        var names = new string[shapes.Length];
        for (int k = 0; k < shapes.Length; k++)
            names[k] = $"{shapes[k].Rows}x{shapes[k].Columns}";
        return names;
    }

    [ParamsSource(nameof(Shapes))]
    public string Shape { get; set; } = "";

    [GlobalSetup]
    public void Setup()
    {
        string[] names = Shapes();
        int index = Array.IndexOf(names, Shape);
        (uint rows, uint columns) = Workloads.ExportShapes[index];
        _rows = (int)rows;
        _columns = (int)columns;
        uint count = (uint)((ulong)rows * columns / 100);
        Element[] elements = Workloads.DistinctElements(rows, columns, count, Workloads.ExportSeed + (ulong)index);
        var entries = new SparseEntry<double>[elements.Length];
        for (int k = 0; k < elements.Length; k++)
            entries[k] = new SparseEntry<double>(elements[k].Row, elements[k].Column, elements[k].Real);
        _array = QxArray.CreateSparse(rows, columns, entries);
        _util = new HVSparseMatrixUtil(_array);

        var (rowPointers, columnIndices, order) = Workloads.Csr(elements, rows);
        var values = new double[elements.Length];
        for (int p = 0; p < order.Length; p++)
            values[p] = elements[order[p]].Real;
        _mathNet = Matrix<double>.Build.SparseFromCompressedSparseRowFormat(
            _rows, _columns, elements.Length, rowPointers, columnIndices, values);

        if (Workloads.Smoke)
            RequireSameExports();
        else
            WarmUpCode();
    }

    // Both exports give the same array (at the smoke size only: at full size the arrays it makes would
    // be the memory the first export gets).
    private void RequireSameExports()
    {
        var ours = (double[,])_util.ToArray(true)!;
        var copied = new double[_rows, _columns];
        copied[0, 0] = double.NaN;
        if (!_util.CopyTo(copied))
            throw new InvalidOperationException("CopyTo refused the double array.");
        double[,] theirs = _mathNet.ToArray();
        for (int r = 0; r < _rows; r++)
            for (int c = 0; c < _columns; c++)
                if (ours[r, c] != theirs[r, c] || copied[r, c] != theirs[r, c])
                    throw new InvalidOperationException($"The exports differ at ({r}, {c}).");
    }

    // Compiles every path an export takes on a 2-by-2 array, so that a first export pays no JIT.
    private static void WarmUpCode()
    {
        using QxArray tiny = QxArray.CreateSparse(2, 2, new[] { new SparseEntry<double>(1, 0, 1.0) });
        _ = new HVSparseMatrixUtil(tiny).ToArray(true);
        _ = Matrix<double>.Build.Sparse(2, 2).ToArray();
        _ = new double[2, 2];
    }

    [GlobalCleanup]
    public void Cleanup() => _array.Dispose();

    [Benchmark]
    public Array? HVToArray() => _util.ToArray(true);

    [Benchmark]
    public double[,] MathNetToArray() => _mathNet.ToArray();

    [Benchmark]
    public double[,] FloorNewArray() => new double[_rows, _columns];
}

/// <summary>The first export of a process, into memory new from the system: one per launch.</summary>
[Config(typeof(FirstExportConfig))]
public class W3ExportFirst : ExportWorkload
{
}
