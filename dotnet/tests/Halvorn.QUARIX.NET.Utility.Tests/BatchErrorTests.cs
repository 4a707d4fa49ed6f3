using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class BatchErrorTests : RuntimeTest
{
    /// <summary>The inputs of one case: a 3-by-2 array of the class with no room to spare, a dense array of
    /// the class, the element type of the class and one of another class, as wide where there is one.</summary>
    public sealed class Inputs(QxArray target, QxArray dense, Type elementType, Type otherType)
    {
        public HVSparseMatrixUtil Util { get; } = new(target.Handle);
        public HVSparseMatrixUtil Dense { get; } = new(dense.Handle);
        public HVSparseMatrixUtil Null { get; } = new(IntPtr.Zero);
        public Type T { get; } = elementType;
        public Type Other { get; } = otherType;
        public int[] Rows { get; } = [1, 3, 2];
        public int[] Columns { get; } = [1, 2, 2];

        public Array Values(params double[] values) => Batches.Vector(T, values);

        public Array Three => Values(5, 6, 7);

        public void Set(int[]? rows, int[]? columns, Array? values) => Batches.Set(Util, T, rows, columns, values);

        public void Set(int[]? rows, int[]? columns, Array? re, Array? im) => Batches.Set(Util, T, rows, columns, re, im);
    }

    private enum For { Every, Numeric, Logical }

    /// <summary>A bad call, the exception it raises, its parameter name and what its message contains
    /// ({0} the array's class, {1} that of <see cref="Inputs.Other"/>).</summary>
    private sealed record Case(For Classes, Action<Inputs> Call, Type Exception, string? Parameter, string Message);

    private const string RowRange = "of the row vector is outside the 3-by-2 array; valid rows are 1 to 3.";
    private const string ColumnRange = "of the column vector is outside the 3-by-2 array; valid columns are 1 to 2.";

    private static readonly Dictionary<string, Case> Cases = new()
    {
        // The target, before everything else.
        ["NullHandleOfAWrite"] = new(For.Every, i => Batches.Set(i.Null, i.Other, null, null, null), typeof(ArgumentException), null,
                                     "The sparse array handle is null."),
        ["NullHandleOfAComplexWrite"] = new(For.Every, i => Batches.Set(i.Null, i.Other, null, null, null, null),
                                            typeof(ArgumentException), null, "The sparse array handle is null."),
        ["NullHandleOfARead"] = new(For.Every, i => i.Null.GetElements(null!, null!, false), typeof(ArgumentException), null,
                                    "The sparse array handle is null."),
        ["DenseTargetOfAWrite"] = new(For.Every, i => Batches.Set(i.Dense, i.T, i.Rows, i.Columns, i.Three), typeof(ArgumentException),
                                      null, "The array is not a sparse array."),
        ["DenseTargetOfAComplexWrite"] = new(For.Every, i => Batches.Set(i.Dense, i.T, i.Rows, i.Columns, i.Three, i.Three),
                                             typeof(ArgumentException), null, "The array is not a sparse array."),
        ["DenseTargetOfARead"] = new(For.Every, i => i.Dense.GetElements(i.Rows, i.Columns, true), typeof(ArgumentException), null,
                                     "The array is not a sparse array."),

        // The value vectors, before the positions.
        ["NullValuesBeforeNullPositions"] = new(For.Every, i => i.Set(null, null, null), typeof(ArgumentNullException), "values",
                                                "The value vector is null."),
        ["ValuesOfAnotherClassBeforeNullPositions"] = new(For.Every, i => Batches.Set(i.Util, i.Other, null, null, Batches.Vector(i.Other, [5])),
                                                          typeof(ArgumentException), "values", "The value vector holds {1} values; the array is {0}."),
        ["ValuesOfAnotherClassAndWidth"] = new(For.Every, i => Batches.Set(i.Util, typeof(short) == i.T ? typeof(long) : typeof(short), i.Rows,
                                                                           i.Columns, Batches.Vector(typeof(short) == i.T ? typeof(long) : typeof(short), [5, 6, 7])),
                                               typeof(ArgumentException), "values", "values; the array is {0}."),
        ["ValuesOfARuntimeClassWithoutSupport"] = new(For.Every, i => Batches.Set(i.Util, typeof(sbyte), i.Rows, i.Columns, Batches.Vector(typeof(sbyte), [5, 6, 7])),
                                                      typeof(ArgumentException), "values", "SByte values are the elements of no supported class"),
        ["ValuesOfNoRuntimeClassBeforeNullPositions"] = new(For.Every, i => Batches.Set(i.Util, typeof(decimal), null, null, new decimal[1]),
                                                            typeof(ArgumentException), "values", "Decimal values are the elements of no supported class"),
        ["NullRealValues"] = new(For.Numeric, i => i.Set(i.Rows, i.Columns, null, i.Three), typeof(ArgumentNullException), "realValues",
                                 "The real value vector is null."),
        ["NullImaginaryValuesBeforeNullPositions"] = new(For.Numeric, i => i.Set(null, null, i.Three, null), typeof(ArgumentNullException),
                                                         "imaginaryValues", "The imaginary value vector is null."),
        ["ComplexValuesOfAnotherClass"] = new(For.Numeric, i => Batches.Set(i.Util, i.Other, i.Rows, i.Columns, Batches.Vector(i.Other, [5, 6, 7]),
                                                                            Batches.Vector(i.Other, [5, 6, 7])),
                                              typeof(ArgumentException), "realValues", "The real value vector holds {1} values; the array is {0}."),
        ["ComplexValuesOfNoRuntimeClass"] = new(For.Numeric, i => Batches.Set(i.Util, typeof(decimal), i.Rows, i.Columns, new decimal[3], new decimal[3]),
                                                typeof(ArgumentException), "realValues", "Decimal values are the elements of no supported class"),
        ["ImaginaryValuesIntoALogicalArray"] = new(For.Logical, i => i.Set(null, null, null, null), typeof(ArgumentException),
                                                   "imaginaryValues", "A logical array takes no imaginary values."),
        ["ImaginaryValuesOfNoRuntimeClassIntoALogicalArray"] = new(For.Logical, i => Batches.Set(i.Util, typeof(sbyte), i.Rows, i.Columns,
                                                                                                 new sbyte[3], new sbyte[3]),
                                                                   typeof(ArgumentException), "imaginaryValues",
                                                                   "A logical array takes no imaginary values."),

        // The row and column vectors, then their lengths.
        ["NullRows"] = new(For.Every, i => i.Set(null, i.Columns, i.Three), typeof(ArgumentNullException), "rows", "The row vector is null."),
        ["NullColumns"] = new(For.Every, i => i.Set(i.Rows, null, i.Three), typeof(ArgumentNullException), "columns", "The column vector is null."),
        ["NullRowsBeforeTheLengths"] = new(For.Every, i => i.Set(null, [1], i.Values(5, 6)), typeof(ArgumentNullException), "rows",
                                           "The row vector is null."),
        ["NullColumnsOfAComplexWrite"] = new(For.Numeric, i => i.Set(i.Rows, null, i.Three, i.Three), typeof(ArgumentNullException),
                                             "columns", "The column vector is null."),
        ["NullRowsOfARead"] = new(For.Every, i => i.Util.GetElements(null!, i.Columns, true), typeof(ArgumentNullException), "rows",
                                  "The row vector is null."),
        ["NullColumnsOfARead"] = new(For.Every, i => i.Util.GetElements(i.Rows, null!, true), typeof(ArgumentNullException), "columns",
                                     "The column vector is null."),
        ["ShorterColumnsBeforeTheRange"] = new(For.Every, i => i.Set([0, 9, 9], [1, 2], i.Three), typeof(ArgumentException), "columns",
                                               "The column vector has 2 element(s); the row vector has 3."),
        ["LongerValuesBeforeTheRange"] = new(For.Every, i => i.Set([0, 9, 9], [0, 9, 9], i.Values(5, 6, 7, 8)), typeof(ArgumentException),
                                             "values", "The value vector has 4 element(s); the row vector has 3."),
        ["ShorterRealValues"] = new(For.Numeric, i => i.Set(i.Rows, i.Columns, i.Values(5, 6), i.Three), typeof(ArgumentException),
                                    "realValues", "The real value vector has 2 element(s); the row vector has 3."),
        ["EmptyImaginaryValues"] = new(For.Numeric, i => i.Set(i.Rows, i.Columns, i.Three, i.Values()), typeof(ArgumentException),
                                       "imaginaryValues", "The imaginary value vector has 0 element(s); the row vector has 3."),
        ["LongerColumnsOfARead"] = new(For.Every, i => i.Util.GetElements([0], [1, 1], true), typeof(ArgumentException), "columns",
                                       "The column vector has 2 element(s); the row vector has 1."),

        // Every index within the array, position by position, the row first.
        ["RowZeroAfterGoodPositions"] = new(For.Every, i => i.Set([1, 3, 0], [1, 1, 1], i.Three), typeof(ArgumentOutOfRangeException),
                                            "rows", $"Row index 0 at element 2 {RowRange}"),
        ["RowPastTheLast"] = new(For.Every, i => i.Set([4, 1, 1], [1, 1, 1], i.Three), typeof(ArgumentOutOfRangeException), "rows",
                                 $"Row index 4 at element 0 {RowRange}"),
        ["MostNegativeRow"] = new(For.Every, i => i.Set([1, int.MinValue, 1], [1, 1, 1], i.Three), typeof(ArgumentOutOfRangeException),
                                  "rows", $"Row index {int.MinValue} at element 1 {RowRange}"),
        ["MostPositiveRowOfAComplexWrite"] = new(For.Numeric, i => i.Set([1, 1, int.MaxValue], [1, 1, 1], i.Three, i.Three),
                                                 typeof(ArgumentOutOfRangeException), "rows", $"Row index {int.MaxValue} at element 2 {RowRange}"),
        ["ColumnZero"] = new(For.Every, i => i.Set([1, 1, 1], [1, 0, 1], i.Three), typeof(ArgumentOutOfRangeException), "columns",
                             $"Column index 0 at element 1 {ColumnRange}"),
        ["ColumnPastTheLastOfAComplexWrite"] = new(For.Numeric, i => i.Set([1, 1, 1], [1, 2, 3], i.Three, i.Three),
                                                   typeof(ArgumentOutOfRangeException), "columns", $"Column index 3 at element 2 {ColumnRange}"),
        ["EarlierPositionFirst"] = new(For.Every, i => i.Set([1, 4], [3, 1], i.Values(5, 6)), typeof(ArgumentOutOfRangeException), "columns",
                                       $"Column index 3 at element 0 {ColumnRange}"),
        ["RowBeforeColumnOfOnePosition"] = new(For.Every, i => i.Set([0], [0], i.Values(5)), typeof(ArgumentOutOfRangeException), "rows",
                                               $"Row index 0 at element 0 {RowRange}"),
        ["RowPastTheLastOfARead"] = new(For.Every, i => i.Util.GetElements([1, 4], [1, 1], true), typeof(ArgumentOutOfRangeException), "rows",
                                        $"Row index 4 at element 1 {RowRange}"),
        ["ColumnZeroOfARead"] = new(For.Every, i => i.Util.GetElements([1], [0], true), typeof(ArgumentOutOfRangeException), "columns",
                                    $"Column index 0 at element 0 {ColumnRange}"),
    };

    public static TheoryData<string, QxClass, bool> BadCalls()
    {
        var data = new TheoryData<string, QxClass, bool>();
        foreach ((string name, Case c) in Cases)
        {
            if (c.Classes != For.Logical)
                foreach (QxClass classId in Classes.Numeric)
                    foreach (bool complex in new[] { false, true })
                        data.Add(name, classId, complex);
            if (c.Classes != For.Numeric)
                data.Add(name, QxClass.Logical, false);
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(BadCalls))]
    public void Bad_batch_raises_its_argument_exception_and_changes_nothing(string name, QxClass classId, bool complex)
    {
        Case c = Cases[name];
        QxArray target = Sparse(classId, 3, 2, complex, [new(0, 0, 1, 2), new(2, 1, 3, 4)], capacity: 2);
        QxArray dense = Own(QxArray.CreateDense(classId, 3, 2, complex));
        string targetBefore = Describe(target);
        string denseBefore = Describe(dense);
        var inputs = new Inputs(target, dense, Batches.ElementType(classId), OtherType(classId));

        Exception error = Assert.Throws(c.Exception, () => c.Call(inputs));

        Assert.Equal(c.Parameter, ((ArgumentException)error).ParamName);
        Assert.Contains(string.Format(c.Message, NativeName(classId), NativeName(ClassOf(inputs.Other))), error.Message,
                        StringComparison.Ordinal);
        Assert.Equal(targetBefore, Describe(target));
        Assert.Equal(denseBefore, Describe(dense));
    }

    /// <summary>Class, complex array, complex values: every combination whose write grows the buffers, plus
    /// the real arrays that only gain an imaginary buffer.</summary>
    public static TheoryData<QxClass, bool, bool, bool> FailingWrites()
    {
        var data = new TheoryData<QxClass, bool, bool, bool>();
        foreach (QxClass c in Classes.Numeric)
        {
            foreach (bool complexArray in new[] { false, true })
                foreach (bool complexValues in new[] { false, true })
                    data.Add(c, complexArray, complexValues, true);
            data.Add(c, false, true, false);
        }
        data.Add(QxClass.Logical, false, false, true);
        return data;
    }

    [Theory]
    [MemberData(nameof(FailingWrites))]
    public void Failed_allocation_of_a_batch_write_raises_out_of_memory_and_leaves_the_array_exactly_as_it_was(
        QxClass classId, bool complexArray, bool complexValues, bool grows)
    {
        QxDiagnostics.SetMovingRealloc(true);
        Type t = Batches.ElementType(classId);
        Entry[] entries = [new(0, 0, 1, 2), new(5, 3, 3, 4), new(9, 9, 5, 6)];
        int[] rows = [5, 10, 1, 3, 5, 7];
        int[] columns = [5, 10, 1, 2, 5, 9];
        Array re = Batches.Vector(t, [1, 0, 1, 1, 0, 1]);
        Array im = Batches.Vector(t, [8, 9, 0, 7, 6, 5]);
        QxArray Sample() => Sparse(classId, 10, 10, complexArray, entries, capacity: grows ? 3u : 20u);
        void Write(QxArray array)
        {
            var util = new HVSparseMatrixUtil(array.Handle);
            if (complexValues)
                Batches.Set(util, t, rows, columns, re, im);
            else
                Batches.Set(util, t, rows, columns, re);
        }
        QxArray written = Sample();
        Write(written);
        int expectedFailures = (grows ? 2 : 0) + ((grows && complexArray) || (complexValues && !complexArray) ? 1 : 0);

        int failures = 0;
        for (int point = 0; point <= expectedFailures; point++)
        {
            QxArray array = Sample();
            string before = Describe(array);

            QxDiagnostics.FailAllocation(point);
            Exception? error = Record.Exception(() => Write(array));
            QxDiagnostics.CancelAllocationFailure();

            if (error is null)
            {
                Assert.Equal(Describe(written), Describe(array));
                break;
            }
            failures++;
            OutOfMemoryException outOfMemory = Assert.IsType<OutOfMemoryException>(error);
            Assert.Contains("The batch of 6 element(s) could not be written", outOfMemory.Message, StringComparison.Ordinal);
            Assert.Contains("The array is unchanged.", outOfMemory.Message, StringComparison.Ordinal);
            Assert.Equal(before, Describe(array));
        }
        Assert.Equal(expectedFailures, failures);
    }

    private static Type OtherType(QxClass classId) => classId switch
    {
        QxClass.Double => typeof(long),
        QxClass.Single => typeof(int),
        QxClass.UInt8 => typeof(bool),
        QxClass.Int16 => typeof(byte),
        QxClass.Int32 => typeof(float),
        QxClass.Int64 => typeof(double),
        _ => typeof(byte),
    };

    private static QxClass ClassOf(Type elementType)
        => ((QxClass[])[.. Classes.Numeric, QxClass.Logical]).Single(c => Batches.ElementType(c) == elementType);

    private static string NativeName(QxClass classId) => classId switch
    {
        QxClass.Logical => "logical",
        QxClass.Double => "double",
        QxClass.Single => "single",
        QxClass.UInt8 => "uint8",
        QxClass.Int16 => "int16",
        QxClass.Int32 => "int32",
        QxClass.Int64 => "int64",
        _ => throw new ArgumentOutOfRangeException(nameof(classId)),
    };
}
