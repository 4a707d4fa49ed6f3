using System;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class ElementReadTests : RuntimeTest
{
    private static readonly Entry Unstored = new(1, 2, 0, 0);

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Part_read_gives_a_real_1_by_1_array_of_the_class_holding_the_value_or_zero(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        foreach (Entry e in ThreeByFourEntries.Append(Unstored))
        {
            int[] indices = [(int)e.Row + 1, (int)e.Column + 1];
            AssertScalar(Result(util.Get(indices, true)), classId, e.Re, null);
            AssertScalar(Result(util.Get(indices, false)), classId, complex ? e.Im : 0, null);
        }
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Whole_read_is_complex_exactly_for_a_complex_array(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        foreach (Entry e in ThreeByFourEntries.Append(Unstored))
            AssertScalar(Result(util.Get([(int)e.Row + 1, (int)e.Column + 1])), classId, e.Re, complex ? e.Im : null);
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Read_uses_the_first_two_indices_only()
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: true).Handle);

        AssertScalar(Result(util.Get([3, 1, 99, -7])), QxClass.Double, 2, 12);
        AssertScalar(Result(util.Get([3, 1, 0], false)), QxClass.Double, 12, null);
    }

    [Fact]
    public void Logical_read_copies_the_stored_byte_and_only_the_whole_read_serves_it()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(0, 1, 5), new(1, 1, 1)]);
        var util = new HVSparseMatrixUtil(array.Handle);

        AssertScalar(Result(util.Get([1, 2])), QxClass.Logical, 5, null);
        AssertScalar(Result(util.Get([2, 2])), QxClass.Logical, 1, null);
        AssertScalar(Result(util.Get([1, 1])), QxClass.Logical, 0, null);
        Assert.Equal(IntPtr.Zero, util.Get([1, 2], true));
        Assert.Equal(IntPtr.Zero, util.Get([1, 2], false));
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_reads_as_the_null_handle_without_reading_the_index_vector(QxClass classId, bool complex)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex).Handle);

        foreach (int[]? indices in new int[]?[] { [1, 1], null, [], [1] })
        {
            Assert.Equal(IntPtr.Zero, util.Get(indices!, true));
            Assert.Equal(IntPtr.Zero, util.Get(indices!, false));
            Assert.Equal(IntPtr.Zero, util.Get(indices!));
        }
    }
}
