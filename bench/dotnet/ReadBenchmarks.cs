using System.Linq;
using System.Numerics;
using BenchmarkDotNet.Attributes;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W1 read: a million reads, half at stored positions, half at random ones, in random order, through the
/// public types only. A read through <c>Get</c> creates a 1-by-1 runtime array, which the loop adopts as a
/// <see cref="QxArray"/>, reads and disposes, as a caller does; the typed reads create nothing. Figures are
/// per read.
/// </summary>
[Config(typeof(ReadConfig))]
[MemoryDiagnoser]
public class W1Read
{
    private QxArray _real = null!;
    private QxArray _complex = null!;
    private HVSparseMatrixUtil _realUtil = null!;
    private HVSparseMatrixUtil _complexUtil = null!;
    private Matrix<double> _mathNetReal = null!;
    private Matrix<Complex> _mathNetComplex = null!;
    private (uint Row, uint Column)[] _order = null!;
    private readonly int[] _indices = new int[2];
    private int[] _rows = null!;
    private int[] _columns = null!;
    private double[] _values = null!;

    public static int ReadsPerInvocation => Workloads.Reads;

    [GlobalSetup]
    public void Setup()
    {
        uint dim = Workloads.ReadDim;
        Element[] stored = ReadArrays.Stored();
        _order = Workloads.ReadOrder(stored, dim, dim, Workloads.Reads, Workloads.ReadOrderSeed);
        _real = ReadArrays.Runtime(stored, complex: false);
        _complex = ReadArrays.Runtime(stored, complex: true);
        _realUtil = new HVSparseMatrixUtil(_real);
        _complexUtil = new HVSparseMatrixUtil(_complex);
        _rows = _order.Select(p => (int)p.Row + 1).ToArray();
        _columns = _order.Select(p => (int)p.Column + 1).ToArray();
        _values = new double[_order.Length];
        _mathNetReal = ReadArrays.MathNetReal(stored);
        _mathNetComplex = ReadArrays.MathNetComplex(stored);
    }

    [GlobalCleanup]
    public void Cleanup()
    {
        _real.Dispose();
        _complex.Dispose();
    }

    [Benchmark]
    public double HVGetReal()
    {
        double sum = 0;
        int[] indices = _indices;
        HVSparseMatrixUtil util = _realUtil;
        foreach (var (row, column) in _order)
        {
            indices[0] = (int)row + 1;
            indices[1] = (int)column + 1;
            using QxArray result = QxArray.Adopt(util.Get(indices, true))!;
            sum += result.GetValue<double>();
        }
        return sum;
    }

    [Benchmark]
    public double HVGetWholeComplex()
    {
        double sum = 0;
        int[] indices = _indices;
        HVSparseMatrixUtil util = _complexUtil;
        foreach (var (row, column) in _order)
        {
            indices[0] = (int)row + 1;
            indices[1] = (int)column + 1;
            using QxArray result = QxArray.Adopt(util.Get(indices))!;
            sum += result.GetValue<double>() + result.GetImaginaryValue<double>();
        }
        return sum;
    }

    [Benchmark]
    public double HVGetValueReal()
    {
        double sum = 0;
        HVSparseMatrixUtil util = _realUtil;
        foreach (var (row, column) in _order)
            sum += util.GetValue<double>((int)row + 1, (int)column + 1);
        return sum;
    }

    [Benchmark]
    public double HVTryGetValueReal()
    {
        double sum = 0;
        HVSparseMatrixUtil util = _realUtil;
        foreach (var (row, column) in _order)
        {
            if (util.TryGetValue((int)row + 1, (int)column + 1, out double value))
                sum += value;
        }
        return sum;
    }

    [Benchmark]
    public double HVGetComplex()
    {
        double sum = 0;
        HVSparseMatrixUtil util = _complexUtil;
        foreach (var (row, column) in _order)
        {
            Complex v = util.GetComplex((int)row + 1, (int)column + 1);
            sum += v.Real + v.Imaginary;
        }
        return sum;
    }

    /// <summary>All reads in one call into a buffer the caller keeps (made once, outside the timing).</summary>
    [Benchmark]
    public double HVGetElementsSpan()
    {
        _realUtil.GetElements<double>(_rows, _columns, _values);
        double sum = 0;
        foreach (double v in _values)
            sum += v;
        return sum;
    }

    [Benchmark]
    public double MathNetIndexerReal()
    {
        double sum = 0;
        Matrix<double> m = _mathNetReal;
        foreach (var (row, column) in _order)
            sum += m[(int)row, (int)column];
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
