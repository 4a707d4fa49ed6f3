using System;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;
using static Halvorn.QUARIX.NET.Utility.Tests.EditViewTests;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>The edit view's additive batch against a dense model that sums, its checks, and allocation failures
/// leaving the array exactly as it was.</summary>
public sealed class AddElementsTests : RuntimeTest
{
    public static TheoryData<QxClass, bool, bool> AddElementsCases()
    {
        var data = new TheoryData<QxClass, bool, bool>();
        foreach (QxClass c in Classes.Numeric)
        {
            data.Add(c, false, false);
            data.Add(c, true, false);
            data.Add(c, false, true); // a real array made complex
            data.Add(c, true, true);
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(AddElementsCases))]
    public void AddElements_sums_duplicates_and_stored_values_as_a_dense_model_does(QxClass classId, bool complex,
                                                                                    bool withImaginary)
    {
        var random = new Random(71 + (int)classId * 4 + (complex ? 2 : 0) + (withImaginary ? 1 : 0));
        TypedCalls typed = TypedCalls.Of(classId);
        foreach ((uint rows, uint columns, int count) in new (uint, uint, int)[] { (1, 1, 5), (10, 13, 0), (10, 13, 150), (60, 3, 40) })
        {
            Entry[] entries = RandomEntries.Of(random, classId, rows, columns, complex, 0.2);
            QxArray array = Sparse(classId, rows, columns, complex, entries);
            var util = new HVSparseMatrixUtil(array);
            int[] r = Enumerable.Range(0, count).Select(_ => random.Next(1, (int)rows + 1)).ToArray();
            int[] c = Enumerable.Range(0, count).Select(_ => random.Next(1, (int)columns + 1)).ToArray();
            double[] re = Enumerable.Range(0, count).Select(_ => (double)random.Next(0, 4)).ToArray();
            double[]? im = withImaginary ? Enumerable.Range(0, count).Select(_ => (double)random.Next(0, 4)).ToArray() : null;

            ViewCalls.Of(classId).AddElements(util, r, c, re, im);

            // As the batch write: an empty batch leaves a real array real.
            Assert.Equal(complex || (withImaginary && count > 0), array.IsComplex);
            AssertModel(util, typed, Summed(rows, columns, entries, r, c, re, im), array.IsComplex);
            AssertWellFormed(array);
        }
    }

    [Fact]
    public void Integer_sums_wrap_as_unchecked_arithmetic_does()
    {
        QxArray array = Sparse(QxClass.Int32, 2, 2, false, [new(0, 0, int.MaxValue)]);
        QxArray bytes = Sparse(QxClass.UInt8, 2, 2, false, [new(0, 0, 250)]);
        var util = new HVSparseMatrixUtil(array);
        var byteUtil = new HVSparseMatrixUtil(bytes);
        using (SparseEditView<int> edit = util.OpenEdit<int>())
        {
            edit.Add(1, 1, 1);
            edit.AddElements([2, 2], [2, 2], [int.MaxValue, 2]);
        }
        using (SparseEditView<byte> edit = byteUtil.OpenEdit<byte>())
        {
            edit.Add(1, 1, 10);
            edit.AddElements([1], [1], [byte.MaxValue]);
        }
        Assert.Equal(int.MinValue, util.GetValue<int>(1, 1));
        Assert.Equal(int.MinValue + 1, util.GetValue<int>(2, 2));
        Assert.Equal((byte)3, byteUtil.GetValue<byte>(1, 1));
    }

    [Fact]
    public void Bad_batches_raise_the_typed_methods_exceptions_and_change_nothing()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        string before = Describe(array);
        using SparseEditView<double> edit = new HVSparseMatrixUtil(array).OpenEdit<double>();
        Assert.Equal("rows", ViewAssert.Throws<ArgumentOutOfRangeException, double>(
            edit, e => e.AddElements([1, 9], [1, 1], [1.0, 2.0])).ParamName);
        Assert.Equal("columns", ViewAssert.Throws<ArgumentException, double>(
            edit, e => e.AddElements([1, 2], [1], [1.0, 2.0])).ParamName);
        Assert.Equal("values", ViewAssert.Throws<ArgumentException, double>(
            edit, e => e.AddElements([1, 2], [1, 1], [1.0])).ParamName);
        Assert.Equal("imaginaryValues", ViewAssert.Throws<ArgumentException, double>(
            edit, e => e.AddElements([1, 2], [1, 1], [1.0, 2.0], [1.0])).ParamName);
        Assert.Equal(before, Describe(array));
        edit.SetValue(2, 3, 6.0); // still open and usable
        Assert.Equal(6.0, edit[2, 3]);
    }

    [Fact]
    public void Logical_array_refuses_AddElements_with_not_supported_and_stays_unchanged()
    {
        QxArray array = Sparse(QxClass.Logical, 3, 3, false, [new(0, 0, 1)]);
        string before = Describe(array);
        using SparseEditView<bool> edit = new HVSparseMatrixUtil(array).OpenEdit<bool>();
        ViewAssert.Throws<NotSupportedException, bool>(edit, e => e.AddElements([1], [1], [true]));
        ViewAssert.Throws<NotSupportedException, bool>(edit, e => e.AddElements([1], [1], [true], [false]));
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [MemberData(nameof(AddElementsCases))]
    public void Failed_allocation_in_AddElements_raises_out_of_memory_and_leaves_the_array_exactly_as_it_was(
        QxClass classId, bool complex, bool withImaginary)
    {
        QxDiagnostics.SetMovingRealloc(true);
        Entry[] entries = [new(0, 0, 1, complex ? 2 : 0), new(5, 3, 3, complex ? 4 : 0), new(9, 9, 5, complex ? 6 : 0)];
        QxArray array = Sparse(classId, 10, 10, complex, entries, capacity: 3);
        var util = new HVSparseMatrixUtil(array);
        int[] r = [5, 1, 5, 10], c = [5, 1, 5, 2];
        double[] re = [1, 2, 3, 4];
        double[]? im = withImaginary ? [4, 3, 2, 1] : null;
        int failures = 0;
        for (int point = 0; ; point++)
        {
            Assert.True(point < 32, "the batch never succeeded");
            string before = Describe(array);
            QxDiagnostics.FailAllocation(point);
            Exception? error = Record.Exception(() => ViewCalls.Of(classId).AddElements(util, r, c, re, im));
            QxDiagnostics.CancelAllocationFailure();
            if (error is null)
                break;
            failures++;
            Assert.IsType<OutOfMemoryException>(error);
            Assert.Equal(before, Describe(array));
        }
        Assert.True(failures > 0);
        AssertModel(util, TypedCalls.Of(classId), Summed(10, 10, entries, r, c, re, im), complex || withImaginary);
    }
}
