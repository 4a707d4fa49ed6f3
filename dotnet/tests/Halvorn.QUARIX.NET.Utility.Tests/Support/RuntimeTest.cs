using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

/// <summary>The public calls, for tables that run one check over each of them.</summary>
public enum Call
{
    GetReal, GetImaginary, GetWhole, SetReal, SetImaginary, SetWhole, ToArrayReal, ToArrayImaginary, ToArrayLogical,
    CopyToReal, CopyToImaginary, CopyToLogical,
}

/// <summary>
/// Base of every test: destroys the arrays the test made or adopted, then checks that the runtime holds
/// exactly the arrays and blocks it held before the test, so that no call leaks. It also cancels a
/// pending allocation failure and switches moving reallocation off.
/// </summary>
public abstract class RuntimeTest : IDisposable
{
    /// <summary>3 rows, 4 columns, column 3 (1-based) empty, the last row and column stored.</summary>
    protected static readonly Entry[] ThreeByFourEntries =
        [new(0, 0, 1, 11), new(2, 0, 2, 12), new(1, 1, 3, 13), new(0, 3, 4, 14), new(2, 3, 5, 15)];

    private readonly long _liveArrays;
    private readonly long _liveBlocks;
    private readonly List<QxArray> _owned = [];

    protected RuntimeTest()
    {
        QxDiagnostics.CancelAllocationFailure();
        _liveArrays = QxDiagnostics.LiveArrayCount;
        _liveBlocks = QxDiagnostics.LiveBlockCount;
    }

    public void Dispose()
    {
        QxDiagnostics.CancelAllocationFailure();
        QxDiagnostics.SetMovingRealloc(false);
        foreach (QxArray array in _owned)
            array.Dispose();
        Assert.True(_liveArrays == QxDiagnostics.LiveArrayCount,
                    $"runtime arrays leaked: {QxDiagnostics.LiveArrayCount - _liveArrays}");
        Assert.True(_liveBlocks == QxDiagnostics.LiveBlockCount,
                    $"runtime blocks leaked: {QxDiagnostics.LiveBlockCount - _liveBlocks}");
        GC.SuppressFinalize(this);
    }

    /// <summary>Destroys the array at the end of the test.</summary>
    protected QxArray Own(QxArray array)
    {
        _owned.Add(array);
        return array;
    }

    /// <summary>Adopts a result handle, which must not be null.</summary>
    protected QxArray Result(IntPtr handle)
    {
        Assert.NotEqual(IntPtr.Zero, handle);
        return Own(QxArray.Adopt(handle)!);
    }

    protected QxArray Sparse(QxClass classId, uint rows, uint columns, bool complex, IEnumerable<Entry> entries,
                             uint? capacity = null)
        => Own(ElementKind.Of(classId).Sparse(rows, columns, complex, complex ? entries : RealParts(entries), capacity));

    protected QxArray ThreeByFour(QxClass classId, bool complex, uint? capacity = null)
        => Sparse(classId, 3, 4, complex, ThreeByFourEntries, capacity);

    protected QxArray Value(QxClass classId, double re) => Own(ElementKind.Of(classId).Value(re));

    protected QxArray ComplexValue(QxClass classId, double re, double im) => Own(ElementKind.Of(classId).ComplexValue(re, im));

    protected static IEnumerable<Entry> RealParts(IEnumerable<Entry> entries) => entries.Select(e => e with { Im = 0 });

    /// <summary>Entries with the element at (row, column) replaced or added.</summary>
    protected static Entry[] With(IEnumerable<Entry> entries, Entry entry)
        => entries.Where(e => (e.Row, e.Column) != (entry.Row, entry.Column)).Append(entry).ToArray();

    /// <summary>Everything an array holds: shape, class, capacity (unless left out), column starts, row
    /// indices and values.</summary>
    protected static string Describe(QxArray array, bool withCapacity = true)
    {
        ElementKind kind = ElementKind.Of(array.ClassId);
        string structure = array.IsSparse
            ? $"{(withCapacity ? $"capacity {array.Capacity} " : "")}jc [{string.Join(' ', array.GetColumnStarts())}] ir [{string.Join(' ', array.GetRowIndices())}]"
            : "dense";
        string imag = kind.Values(array, false) is { } im ? string.Join(' ', im) : "none";
        return $"{array.Rows}x{array.Columns} {array.ClassId} {structure} re [{string.Join(' ', kind.Values(array, true)!)}] im [{imag}]";
    }

    /// <summary>Asserts that the sparse array holds exactly the entries, with the given capacity.</summary>
    protected void AssertHolds(QxArray actual, bool complex, IEnumerable<Entry> entries, uint capacity)
    {
        QxArray expected = Sparse(actual.ClassId, actual.Rows, actual.Columns, complex, entries, capacity);
        Assert.Equal(Describe(expected), Describe(actual));
    }

    /// <summary>Asserts the layout invariants of a compressed-sparse-column array.</summary>
    protected static void AssertWellFormed(QxArray array)
    {
        uint[] jc = array.GetColumnStarts();
        uint[] ir = array.GetRowIndices();
        Assert.Equal(0u, jc[0]);
        Assert.True(jc[^1] <= array.Capacity, "more elements than capacity");
        for (int j = 0; j + 1 < jc.Length; j++)
        {
            Assert.True(jc[j] <= jc[j + 1], $"column starts decrease at {j}");
            for (uint k = jc[j]; k < jc[j + 1]; k++)
            {
                Assert.True(ir[k] < array.Rows, $"row index {ir[k]} outside the array");
                Assert.True(k == jc[j] || ir[k - 1] < ir[k], $"rows not ascending in column {j}");
            }
        }
    }

    /// <summary>A 1-by-1 result: its class, complexity and parts.</summary>
    protected static void AssertScalar(QxArray result, QxClass classId, double re, double? im)
    {
        ElementKind kind = ElementKind.Of(classId);
        Assert.False(result.IsSparse);
        Assert.Equal((1u, 1u), (result.Rows, result.Columns));
        Assert.Equal(classId, result.ClassId);
        Assert.Equal(im.HasValue, result.IsComplex);
        Assert.Equal(re, kind.Values(result, true)![0]);
        if (im.HasValue)
            Assert.Equal(im.Value, kind.Values(result, false)![0]);
    }

    /// <summary>Makes one public call; results are adopted and destroyed at the end of the test. CopyTo goes
    /// into a new 1-by-1 double (or bool) array.</summary>
    protected object? Invoke(HVSparseMatrixUtil util, Call call, int[] indices, IntPtr value)
    {
        IntPtr read;
        switch (call)
        {
            case Call.GetReal: read = util.Get(indices, true); break;
            case Call.GetImaginary: read = util.Get(indices, false); break;
            case Call.GetWhole: read = util.Get(indices); break;
            case Call.SetReal: util.Set(indices, true, value); return null;
            case Call.SetImaginary: util.Set(indices, false, value); return null;
            case Call.SetWhole: util.Set(indices, value); return null;
            case Call.ToArrayReal: return util.ToArray(true);
            case Call.ToArrayImaginary: return util.ToArray(false);
            case Call.ToArrayLogical: return util.ToArray();
            case Call.CopyToReal: return util.CopyTo(new double[1, 1], true);
            case Call.CopyToImaginary: return util.CopyTo(new double[1, 1], false);
            case Call.CopyToLogical: return util.CopyTo(new bool[1, 1]);
            default: throw new ArgumentOutOfRangeException(nameof(call));
        }
        if (read != IntPtr.Zero)
            Own(QxArray.Adopt(read)!);
        return read;
    }

    /// <summary>An exported array as doubles.</summary>
    protected static double[,] Doubles(Array dense)
    {
        var result = new double[dense.GetLength(0), dense.GetLength(1)];
        for (int r = 0; r < result.GetLength(0); r++)
            for (int c = 0; c < result.GetLength(1); c++)
                result[r, c] = Convert.ToDouble(dense.GetValue(r, c));
        return result;
    }

    /// <summary>The dense model of one part of the entries.</summary>
    protected static double[,] DenseModel(int rows, int columns, IEnumerable<Entry> entries, bool real)
    {
        var result = new double[rows, columns];
        foreach (Entry e in entries)
            result[e.Row, e.Column] = real ? e.Re : e.Im;
        return result;
    }
}

/// <summary>Class tables for theories.</summary>
public static class Classes
{
    public static readonly QxClass[] Numeric =
        [QxClass.Double, QxClass.Single, QxClass.UInt8, QxClass.Int16, QxClass.Int32, QxClass.Int64];

    /// <summary>Codes without support: int8, uint16, uint32, 0, uint64 and one far outside the table.</summary>
    public static readonly QxClass[] Unsupported =
        [QxClass.Int8, QxClass.UInt16, QxClass.UInt32, QxClass.Unknown, QxClass.UInt64, (QxClass)100];

    public static TheoryData<QxClass> NumericOnly => new(Numeric);

    public static TheoryData<QxClass, bool> NumericRealAndComplex => RealAndComplex(Numeric);

    public static TheoryData<QxClass, bool> UnsupportedRealAndComplex => RealAndComplex(Unsupported);

    private static TheoryData<QxClass, bool> RealAndComplex(QxClass[] classes)
    {
        var data = new TheoryData<QxClass, bool>();
        foreach (QxClass c in classes)
        {
            data.Add(c, false);
            data.Add(c, true);
        }
        return data;
    }
}
