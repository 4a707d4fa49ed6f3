using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class ElementWriteTests : RuntimeTest
{
    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Overwriting_a_stored_part_changes_only_that_value(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([3, 1], true, Value(classId, 7).Handle);
        Entry[] expected = With(ThreeByFourEntries, new(2, 0, 7, 12));
        if (complex)
        {
            util.Set([2, 2], false, Value(classId, 9).Handle);
            expected = With(expected, new(1, 1, 3, 9));
        }
        AssertHolds(array, complex, expected, capacity: 5);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Writing_an_unstored_element_inserts_it_into_its_column(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex, capacity: 8);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([2, 3], true, Value(classId, 6).Handle);   // the empty column
        util.Set([2, 1], true, Value(classId, 8).Handle);   // between two stored rows

        AssertHolds(array, complex, [.. ThreeByFourEntries, new(1, 2, 6), new(1, 0, 8)], capacity: 8);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Inserting_into_a_full_array_grows_its_capacity_and_keeps_every_element(QxClass classId, bool complex)
    {
        QxDiagnostics.SetMovingRealloc(true);
        Entry[] entries = [new(0, 0, 1, 2), new(99, 99, 3, 4)];
        QxArray array = Sparse(classId, 100, 100, complex, entries, capacity: 2);

        new HVSparseMatrixUtil(array.Handle).Set([50, 50], true, Value(classId, 5).Handle);

        AssertHolds(array, complex, [.. entries, new(49, 49, 5)], capacity: 64);
    }

    [Fact]
    public void Growth_never_exceeds_the_number_of_positions()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);

        new HVSparseMatrixUtil(array.Handle).Set([2, 3], true, Value(QxClass.Double, 6).Handle);

        AssertHolds(array, false, [.. ThreeByFourEntries, new(1, 2, 6)], capacity: 12);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Writing_zero_stores_an_explicit_zero_and_removes_nothing(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex, capacity: 6);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([2, 3], Value(classId, 0).Handle);
        util.Set([1, 1], true, Value(classId, 0).Handle);

        AssertHolds(array, complex, [.. With(ThreeByFourEntries, new(0, 0, 0, 11)), new(1, 2, 0)], capacity: 6);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    public void Writing_the_imaginary_part_of_a_real_array_makes_it_complex(QxClass classId)
    {
        QxArray array = ThreeByFour(classId, complex: false, capacity: 6);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([2, 3], false, Value(classId, 6).Handle);  // not stored: real part zero
        util.Set([3, 1], false, Value(classId, 9).Handle);  // stored: real part kept

        Entry[] expected = [.. With(RealParts(ThreeByFourEntries), new(2, 0, 2, 9)), new(1, 2, 0, 6)];
        AssertHolds(array, complex: true, expected, capacity: 6);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    public void Whole_write_of_a_complex_value_into_a_complex_array_writes_both_parts(QxClass classId)
    {
        QxArray array = ThreeByFour(classId, complex: true, capacity: 6);
        QxArray value = ComplexValue(classId, 7, 9);
        string valueBefore = Describe(value);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([2, 3], value.Handle);  // inserted once, not twice
        util.Set([1, 4], value.Handle);

        AssertHolds(array, true, [.. With(ThreeByFourEntries, new(0, 3, 7, 9)), new(1, 2, 7, 9)], capacity: 6);
        Assert.Equal(valueBefore, Describe(value));
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    public void Whole_write_of_a_real_value_into_a_complex_array_writes_the_real_part_only(QxClass classId)
    {
        QxArray array = ThreeByFour(classId, complex: true, capacity: 6);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([2, 3], Value(classId, 7).Handle);
        util.Set([1, 4], Value(classId, 8).Handle);

        AssertHolds(array, true, [.. With(ThreeByFourEntries, new(0, 3, 8, 14)), new(1, 2, 7, 0)], capacity: 6);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    public void Whole_write_of_a_complex_value_into_a_real_array_keeps_it_real(QxClass classId)
    {
        QxArray array = ThreeByFour(classId, complex: false, capacity: 6);
        QxArray value = ComplexValue(classId, 7, 9);
        string valueBefore = Describe(value);

        new HVSparseMatrixUtil(array.Handle).Set([2, 3], value.Handle);

        AssertHolds(array, false, [.. RealParts(ThreeByFourEntries), new(1, 2, 7)], capacity: 6);
        Assert.Equal(valueBefore, Describe(value));
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Value_array_may_be_the_target_itself(QxClass classId, bool complex)
    {
        // The target's first stored element, (1, 1) = 1 + 11i, is the value.
        QxArray array = ThreeByFour(classId, complex);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([2, 3], array.Handle);
        util.Set([3, 4], true, array.Handle);

        Entry[] expected = [.. With(ThreeByFourEntries, new(2, 3, 1, 15)), new(1, 2, 1, 11)];
        AssertHolds(array, complex, complex ? expected : RealParts(expected), capacity: 12);
    }

    [Fact]
    public void Wider_value_is_taken_byte_for_byte_as_the_target_type()
    {
        QxArray array = ThreeByFour(QxClass.Int32, complex: false);
        QxArray value = Own(QxArray.CreateValue(0x0000_0001_0000_0007L));

        new HVSparseMatrixUtil(array.Handle).Set([1, 1], true, value.Handle);

        AssertHolds(array, false, With(RealParts(ThreeByFourEntries), new(0, 0, 7)), capacity: 5);
    }

    [Fact]
    public void Logical_whole_write_stores_the_first_byte_and_part_writes_do_nothing()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(1, 1, 1)], capacity: 4);
        var util = new HVSparseMatrixUtil(array.Handle);

        util.Set([1, 2], Value(QxClass.Logical, 7).Handle);
        util.Set([2, 2], Value(QxClass.Logical, 0).Handle);
        util.Set([1, 1], true, Value(QxClass.Logical, 1).Handle);
        util.Set([1, 1], false, Value(QxClass.Logical, 1).Handle);

        AssertHolds(array, false, [new(0, 1, 7), new(1, 1, 0)], capacity: 4);
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_is_left_unchanged_without_checking_the_arguments(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex, capacity: 6);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        QxArray value = complex ? ComplexValue(classId, 7, 9) : Value(classId, 7);

        foreach ((int[]? indices, System.IntPtr pValue) in new (int[]?, System.IntPtr)[] { ([2, 3], value.Handle), (null, System.IntPtr.Zero), ([1], value.Handle) })
        {
            util.Set(indices!, true, pValue);
            util.Set(indices!, false, pValue);
            util.Set(indices!, pValue);
        }
        Assert.Equal(before, Describe(array));
    }
}
