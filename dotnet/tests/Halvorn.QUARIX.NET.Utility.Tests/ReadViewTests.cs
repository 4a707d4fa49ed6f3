using System;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// Read views against the typed methods and the array's own buffers: every class, real and complex, random
/// arrays of several shapes; and the refusals of their opening.
/// </summary>
public sealed class ReadViewTests : RuntimeTest
{
    [Theory]
    [MemberData(nameof(RandomEntries.SupportedRealAndComplex), MemberType = typeof(RandomEntries))]
    public void Read_view_shows_what_the_typed_methods_and_the_buffers_hold(QxClass classId, bool complex)
    {
        var random = new Random(17 + (int)classId * 2 + (complex ? 1 : 0));
        ElementKind kind = ElementKind.Of(classId);
        TypedCalls typed = TypedCalls.Of(classId);
        foreach ((uint rows, uint columns, double density) in RandomEntries.Shapes)
        {
            Entry[] entries = RandomEntries.Of(random, classId, rows, columns, complex, density);
            QxArray array = Sparse(classId, rows, columns, complex, entries, capacity: (uint)entries.Length + 3);
            var util = new HVSparseMatrixUtil(array);
            string before = Describe(array);

            ReadViewContents view = ViewCalls.Of(classId).Read(util);

            Assert.Equal(((int)rows, (int)columns, entries.Length, entries.Length + 3, complex),
                         (view.Rows, view.Columns, view.Count, view.Capacity, view.IsComplex));
            Assert.Equal(array.GetColumnStarts(), view.ColumnStarts);
            Assert.Equal(array.GetRowIndices(), view.RowIndices);
            Assert.Equal(kind.Values(array, true), view.Values);
            Assert.Equal(kind.Values(array, false) ?? [], view.ImaginaryValues);
            Assert.Equal(view.RowIndices, view.RowsByColumn);
            Assert.Equal(view.Values, view.ValuesByColumn);
            Assert.Equal(view.ImaginaryValues, view.ImaginaryValuesByColumn);
            for (int r = 1; r <= rows; r++)
            {
                for (int c = 1; c <= columns; c++)
                {
                    (bool stored, double value) = typed.TryGet(util, r, c);
                    Assert.Equal((stored, value), (view.Stored[r - 1, c - 1], view.Real[r - 1, c - 1]));
                    if (classId != QxClass.Logical)
                        Assert.Equal(typed.Get(util, r, c, false), view.Imaginary[r - 1, c - 1]);
                }
            }
            // The walk: storage order, 1-based positions, values as the element reads give them.
            var expected = entries.OrderBy(e => e.Column).ThenBy(e => e.Row)
                .Select(e => ((int)e.Row + 1, (int)e.Column + 1, classId == QxClass.Logical ? (e.Re != 0 ? 1.0 : 0.0) : e.Re,
                              complex ? e.Im : 0.0))
                .ToArray();
            Assert.Equal(expected, view.Walk);
            Assert.Equal(before, Describe(array));
        }
    }

    [Fact]
    public unsafe void Spans_are_the_runtime_buffers_themselves_exactly_as_long_as_the_stored_data()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true, capacity: 9);
        using SparseReadView<double> view = new HVSparseMatrixUtil(array).OpenRead<double>();

        fixed (uint* jc = view.ColumnStarts)
        fixed (uint* ir = view.RowIndices)
        fixed (double* pr = view.Values)
        fixed (double* pi = view.ImaginaryValues)
        {
            Assert.Equal(RuntimeInterop.GetJc(array.Handle), (nint)jc);
            Assert.Equal(RuntimeInterop.GetIr(array.Handle), (nint)ir);
            Assert.Equal(RuntimeInterop.GetData(array.Handle), (nint)pr);
            Assert.Equal(RuntimeInterop.GetImagData(array.Handle), (nint)pi);
        }
        Assert.Equal((5, 5, 5, 5), (view.ColumnStarts.Length, view.RowIndices.Length, view.Values.Length,
                                    view.ImaginaryValues.Length));
        Assert.True(view.ColumnRows(3).IsEmpty);
        Assert.Equal([0u, 2u], view.ColumnRows(4).ToArray());
        Assert.Equal([4.0, 5.0], view.ColumnValues(4).ToArray());
        Assert.Equal([14.0, 15.0], view.ColumnImaginaryValues(4).ToArray());
    }

    [Fact]
    public void Real_array_has_no_imaginary_values_and_reads_its_imaginary_parts_as_zero()
    {
        using SparseReadView<double> view = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: false)).OpenRead<double>();
        Assert.False(view.IsComplex);
        Assert.True(view.ImaginaryValues.IsEmpty);
        Assert.True(view.ColumnImaginaryValues(1).IsEmpty);
        Assert.Equal(0.0, view.GetValue(1, 1, false));
        foreach (StoredElement<double> e in view)
            Assert.Equal(0.0, e.Imaginary);
    }

    public static TheoryData<int, int, string> OutsidePositions => new()
    {
        { 0, 1, "row" }, { 4, 1, "row" }, { -1, 1, "row" }, { int.MinValue, 1, "row" }, { 1, 0, "column" },
        { 1, 5, "column" }, { 3, int.MaxValue, "column" },
    };

    [Theory]
    [MemberData(nameof(OutsidePositions))]
    public void Element_read_outside_the_array_raises_argument_out_of_range(int row, int column, string parameter)
    {
        using SparseReadView<double> view = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: true)).OpenRead<double>();
        Assert.Equal(parameter, ViewAssert.Throws<ArgumentOutOfRangeException, double>(view, v => v.GetValue(row, column)).ParamName);
        Assert.Equal(parameter, ViewAssert.Throws<ArgumentOutOfRangeException, double>(view, v => v.TryGetValue(row, column, out _)).ParamName);
        Assert.Equal(parameter, ViewAssert.Throws<ArgumentOutOfRangeException, double>(view, v => _ = v[row, column]).ParamName);
        if (parameter == "column")
            Assert.Equal("column", ViewAssert.Throws<ArgumentOutOfRangeException, double>(view, v => v.ColumnRows(column)).ParamName);
    }

    [Fact]
    public void Logical_view_normalises_reads_refuses_the_imaginary_part_and_shows_raw_bytes_in_its_span()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(0, 0, 2), new(1, 1, 0)]);
        using SparseReadView<bool> view = new HVSparseMatrixUtil(array).OpenRead<bool>();
        Assert.True(view[1, 1]);
        Assert.False(view[2, 2]);
        Assert.True(view.TryGetValue(2, 2, out bool zero) && !zero);
        Assert.Equal("realComponent", ViewAssert.Throws<ArgumentException, bool>(view, v => v.GetValue(1, 1, false)).ParamName);
        Assert.Equal([2, 0], System.Runtime.InteropServices.MemoryMarshal.AsBytes(view.Values).ToArray());
        Assert.Equal([true, false], view.ToWalk());
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Opening_with_another_element_type_raises_argument_exception_naming_both(bool edit)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Int32, complex: false));
        ArgumentException error = Assert.Throws<ArgumentException>(() => ViewCalls.Of(typeof(long)).OpenAndClose(util, edit));
        Assert.Contains("Int64", error.Message, StringComparison.Ordinal);
        Assert.Contains("Int32", error.Message, StringComparison.Ordinal);
        Assert.Throws<ArgumentException>(() => ViewCalls.Of(typeof(uint)).OpenAndClose(util, edit));
        ViewCalls.Of(typeof(int)).OpenAndClose(util, edit); // nothing left held
        util.SetValue(1, 1, 5);
    }

    public static TheoryData<QxClass, bool> UnsupportedClassesBothViews()
    {
        var data = new TheoryData<QxClass, bool>();
        foreach (QxClass c in Classes.Unsupported)
        {
            data.Add(c, false);
            data.Add(c, true);
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(UnsupportedClassesBothViews))]
    public void Opening_a_view_of_an_unsupported_class_raises_not_supported(QxClass classId, bool edit)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex: false));
        Assert.Throws<NotSupportedException>(() => ViewCalls.Of(classId).OpenAndClose(util, edit));
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Utility_over_a_raw_handle_refuses_to_open_a_view_and_says_why(bool edit)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: false).Handle);
        InvalidOperationException error =
            Assert.Throws<InvalidOperationException>(() => ViewCalls.Of(typeof(double)).OpenAndClose(util, edit));
        Assert.Contains("raw handle", error.Message, StringComparison.Ordinal);
    }

    [Fact]
    public void Dense_array_is_refused_by_the_open_with_argument_exception()
    {
        var util = new HVSparseMatrixUtil(Own(QxArray.CreateDense(QxClass.Double, 2, 2)));
        Assert.Throws<ArgumentException>(() => ViewCalls.Of(typeof(double)).OpenAndClose(util, false));
        Assert.Throws<ArgumentException>(() => ViewCalls.Of(typeof(double)).OpenAndClose(util, true));
    }
}

internal static class ReadViewWalks
{
    /// <summary>The values of a walk, in order.</summary>
    public static bool[] ToWalk(this SparseReadView<bool> view)
    {
        var values = new System.Collections.Generic.List<bool>();
        foreach (StoredElement<bool> e in view)
            values.Add(e.Value);
        return values.ToArray();
    }
}
