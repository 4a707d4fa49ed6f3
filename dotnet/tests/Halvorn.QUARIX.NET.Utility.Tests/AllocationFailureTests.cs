using System;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>Every allocation point of a call is made to fail in turn, until the call succeeds.</summary>
public sealed class AllocationFailureTests : RuntimeTest
{
    private const int MaxPoints = 16;

    public static TheoryData<QxClass, bool, Call> InsertingWrites()
    {
        var data = new TheoryData<QxClass, bool, Call>();
        foreach (QxClass c in Classes.Numeric)
        {
            data.Add(c, false, Call.SetReal);
            data.Add(c, true, Call.SetReal);
            data.Add(c, false, Call.SetImaginary); // also creates the imaginary buffer
            data.Add(c, true, Call.SetImaginary);
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(InsertingWrites))]
    public void Failed_allocation_in_an_inserting_write_raises_out_of_memory_and_loses_nothing(QxClass classId, bool complex, Call call)
    {
        QxDiagnostics.SetMovingRealloc(true);
        Entry[] entries = [new(0, 0, 1, 2), new(5, 3, 3, 4), new(9, 9, 5, 6)];
        int failures = 0;
        for (int point = 0; ; point++)
        {
            Assert.True(point < MaxPoints, "the write never succeeded");
            QxArray array = Sparse(classId, 10, 10, complex, entries, capacity: 3);
            string before = Describe(array, withCapacity: false);
            IntPtr value = Value(classId, 7).Handle;
            var util = new HVSparseMatrixUtil(array.Handle);

            QxDiagnostics.FailAllocation(point);
            Exception? error = Record.Exception(() => Invoke(util, call, [5, 5], value));
            QxDiagnostics.CancelAllocationFailure();

            if (error is null)
            {
                // Growth of the row indices and each value buffer, or the new imaginary buffer.
                Assert.Equal(complex || call == Call.SetImaginary ? 3 : 2, failures);
                Assert.Equal(call == Call.SetImaginary || complex, array.IsComplex);
                break;
            }
            failures++;
            Assert.IsType<OutOfMemoryException>(error);
            Assert.Contains("element (5, 5) could not be", error.Message, StringComparison.Ordinal);
            AssertWellFormed(array);
            Assert.Equal(before, Describe(array, withCapacity: false)); // growth that succeeded may be kept
        }
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    public void Whole_write_whose_temporary_cannot_be_created_says_the_real_part_was_written(QxClass classId)
    {
        QxArray array = ThreeByFour(classId, complex: true, capacity: 6);
        var util = new HVSparseMatrixUtil(array.Handle);
        QxArray value = ComplexValue(classId, 7, 9);

        // Neither write needs an allocation before the temporary: one overwrites, one inserts with room.
        foreach (int[] indices in new[] { new[] { 3, 1 }, [2, 3] })
        {
            QxDiagnostics.FailAllocation(0);
            OutOfMemoryException error = Assert.Throws<OutOfMemoryException>(() => util.Set(indices, value.Handle));
            Assert.Contains("The real part has been written; the imaginary part has not.", error.Message, StringComparison.Ordinal);
        }

        AssertWellFormed(array);
        AssertHolds(array, true, [.. With(ThreeByFourEntries, new(2, 0, 7, 12)), new(1, 2, 7, 0)], capacity: 6);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Read_whose_result_cannot_be_created_raises_out_of_memory_and_leaves_no_array(QxClass classId, bool complex)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex).Handle);
        foreach (Call call in new[] { Call.GetReal, Call.GetWhole })
        {
            for (int point = 0; ; point++)
            {
                Assert.True(point < MaxPoints, "the read never succeeded");
                long arrays = QxDiagnostics.LiveArrayCount;
                long blocks = QxDiagnostics.LiveBlockCount;

                QxDiagnostics.FailAllocation(point);
                Exception? error = Record.Exception(() => Invoke(util, call, [3, 1], IntPtr.Zero));
                QxDiagnostics.CancelAllocationFailure();

                if (error is null)
                    break;
                Assert.IsType<OutOfMemoryException>(error);
                Assert.Equal((arrays, blocks), (QxDiagnostics.LiveArrayCount, QxDiagnostics.LiveBlockCount));
            }
        }
    }
}
