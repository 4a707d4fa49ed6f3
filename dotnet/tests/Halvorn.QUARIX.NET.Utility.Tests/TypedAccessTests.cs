using System;
using System.Linq;
using System.Numerics;
using System.Runtime.CompilerServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>The typed methods against the element calls they stand for: the same values, the same arrays
/// afterwards, the same errors.</summary>
public sealed class TypedAccessTests : RuntimeTest
{
    private static readonly (int Row, int Column)[] EveryPosition =
        [.. from c in Enumerable.Range(1, 4) from r in Enumerable.Range(1, 3) select (r, c)];

    private static readonly Type[] ElementTypes =
        [typeof(double), typeof(float), typeof(byte), typeof(short), typeof(int), typeof(long), typeof(bool),
         typeof(sbyte), typeof(ulong), typeof(decimal)];

    public static TheoryData<QxClass> SupportedClasses => new([.. Classes.Numeric, QxClass.Logical]);

    private double ElementRead(HVSparseMatrixUtil util, QxClass classId, int row, int column, bool real)
    {
        QxArray result = classId == QxClass.Logical ? Result(util.Get([row, column])) : Result(util.Get([row, column], real));
        double value = ElementKind.Of(classId).Values(result, true)![0];
        return classId == QxClass.Logical ? (value != 0 ? 1 : 0) : value;
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Typed_reads_give_what_the_element_reads_give_at_every_position(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        TypedCalls typed = TypedCalls.Of(classId);

        foreach ((int row, int column) in EveryPosition)
        {
            double re = ElementRead(util, classId, row, column, true);
            double im = ElementRead(util, classId, row, column, false);
            bool stored = ThreeByFourEntries.Any(e => (e.Row + 1, e.Column + 1) == (row, column));
            Assert.Equal(re, typed.Get(util, row, column));
            Assert.Equal(re, typed.Get(util, row, column, true));
            Assert.Equal(im, typed.Get(util, row, column, false));
            Assert.Equal((stored, re), typed.TryGet(util, row, column));
            if (classId == QxClass.Double)
                Assert.Equal(new Complex(re, im), util.GetComplex(row, column));
        }

        int[] rows = [.. EveryPosition.Select(p => p.Row)];
        int[] columns = [.. EveryPosition.Select(p => p.Column)];
        foreach (bool real in new[] { true, false })
        {
            Assert.Equal(Batches.Doubles(util.GetElements(rows, columns, real)!), typed.GetElements(util, rows, columns, real));
            Assert.Equal(util.ToArray(real), typed.ToArray(util, real));
        }
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Logical_typed_reads_give_canonical_booleans_and_count_a_stored_false_as_stored()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(0, 1, 5), new(1, 1, 1), new(1, 0, 0)]);
        var util = new HVSparseMatrixUtil(array);

        bool five = util.GetValue<bool>(1, 2);
        Assert.True(five);
        Assert.Equal(1, Unsafe.As<bool, byte>(ref five));
        Assert.True(util.TryGetValue(2, 1, out bool storedFalse));
        Assert.False(storedFalse);
        Assert.False(util.TryGetValue(1, 1, out bool unstored));
        Assert.False(unstored);

        bool[] read = new bool[4];
        util.GetElements<bool>([1, 2, 1, 2], [1, 1, 2, 2], read);
        Assert.Equal([false, false, true, true], read);
        Assert.All(read, b => Assert.True(Unsafe.As<bool, byte>(ref b) <= 1));
        Assert.Equal(util.ToArray(), util.ToArray<bool>());
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Typed_writes_leave_the_array_as_the_element_writes_do(QxClass classId, bool complex)
    {
        // Every position in turn, overwriting or inserting (growing from capacity 5), each part and the
        // three-argument form; a real array becomes complex at the first imaginary write.
        QxArray typedArray = ThreeByFour(classId, complex);
        QxArray elementArray = ThreeByFour(classId, complex);
        var typed = new HVSparseMatrixUtil(typedArray);
        var element = new HVSparseMatrixUtil(elementArray);
        TypedCalls calls = TypedCalls.Of(classId);

        int step = 0;
        foreach ((int row, int column) in EveryPosition.Concat(Enumerable.Reverse(EveryPosition)))
        {
            double v = 20 + step;
            switch (step++ % 3)
            {
                case 0:
                    calls.Set(typed, row, column, v);
                    element.Set([row, column], Value(classId, v));
                    break;
                case 1:
                    calls.Set(typed, row, column, true, v);
                    element.Set([row, column], true, Value(classId, v));
                    break;
                default:
                    calls.Set(typed, row, column, false, v);
                    element.Set([row, column], false, Value(classId, v));
                    break;
            }
            Assert.Equal(Describe(elementArray), Describe(typedArray));
        }
    }

    [Fact]
    public void Logical_typed_write_stores_the_boolean_as_the_whole_element_write_does()
    {
        QxArray typedArray = Sparse(QxClass.Logical, 2, 2, false, [new(0, 1, 5)]);
        QxArray elementArray = Sparse(QxClass.Logical, 2, 2, false, [new(0, 1, 5)]);
        var typed = new HVSparseMatrixUtil(typedArray);
        var element = new HVSparseMatrixUtil(elementArray);

        foreach ((int row, int column, bool value) in new[] { (1, 2, false), (2, 2, true), (1, 1, false), (2, 1, true) })
        {
            typed.SetValue(row, column, value);
            element.Set([row, column], Value(QxClass.Logical, value ? 1 : 0));
            Assert.Equal(Describe(elementArray), Describe(typedArray));
        }
        typed.SetValue(1, 1, true, true);
        element.Set([1, 1], Value(QxClass.Logical, 1));
        Assert.Equal(Describe(elementArray), Describe(typedArray));
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Complex_write_is_the_real_then_the_imaginary_element_write(bool complex)
    {
        QxArray typedArray = ThreeByFour(QxClass.Double, complex);
        QxArray elementArray = ThreeByFour(QxClass.Double, complex);
        var typed = new HVSparseMatrixUtil(typedArray);
        var element = new HVSparseMatrixUtil(elementArray);

        foreach ((int row, int column, Complex value) in new[] { (1, 1, new Complex(7, 0)), (2, 3, new Complex(8, 9)), (3, 4, new Complex(0, 0)) })
        {
            typed.SetComplex(row, column, value);
            element.Set([row, column], true, Value(QxClass.Double, value.Real));
            element.Set([row, column], false, Value(QxClass.Double, value.Imaginary));
            Assert.Equal(Describe(elementArray), Describe(typedArray));
            Assert.Equal(value, typed.GetComplex(row, column));
        }
        Assert.True(typedArray.IsComplex);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Span_batch_writes_leave_the_array_as_the_array_batch_writes_do(QxClass classId, bool complex)
    {
        int[] rows = [3, 1, 2, 3, 1];
        int[] columns = [1, 3, 3, 4, 3];
        double[] re = [7, 0, 9, 10, 11];
        double[] im = [1, 2, 0, 4, 5];
        TypedCalls typed = TypedCalls.Of(classId);

        foreach (bool withImaginary in new[] { false, true })
        {
            QxArray spanArray = ThreeByFour(classId, complex);
            QxArray arrayArray = ThreeByFour(classId, complex);
            typed.SetElements(new HVSparseMatrixUtil(spanArray), rows, columns, re, withImaginary ? im : null);
            var util = new HVSparseMatrixUtil(arrayArray);
            if (withImaginary)
                Batches.Set(util, typed.Type, rows, columns, Batches.Vector(classId, re), Batches.Vector(classId, im));
            else
                Batches.Set(util, typed.Type, rows, columns, Batches.Vector(classId, re));
            Assert.Equal(Describe(arrayArray), Describe(spanArray));
        }
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Stored_zeros_count_as_stored_in_both_parts_and_unstored_positions_read_zero(QxClass classId, bool complex)
    {
        QxArray array = Sparse(classId, 2, 2, complex, [new(0, 0, 0, 0), new(1, 1, 0, 3)]);
        var util = new HVSparseMatrixUtil(array);
        TypedCalls typed = TypedCalls.Of(classId);

        Assert.Equal((true, 0.0), typed.TryGet(util, 1, 1));
        Assert.Equal((true, 0.0), typed.TryGet(util, 2, 2));
        Assert.Equal(complex ? 3 : 0, typed.Get(util, 2, 2, false));
        Assert.Equal((false, 0.0), typed.TryGet(util, 2, 1));
        Assert.Equal(0, typed.Get(util, 1, 2, false));
    }

    [Theory]
    [MemberData(nameof(SupportedClasses))]
    public void Type_argument_other_than_the_element_type_raises_argument_exception_naming_both(QxClass classId)
    {
        QxArray array = ThreeByFour(classId, complex: false);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        Type right = Batches.ElementType(classId);

        foreach (Type wrong in ElementTypes.Where(t => t != right))
        {
            foreach (Action call in TypedCalls.Of(wrong).Every(util, 1, 1))
            {
                ArgumentException error = Assert.Throws<ArgumentException>(call);
                Assert.Contains($"{wrong.Name} is not the element type of this {classId.ToString().ToLowerInvariant()} array",
                                error.Message, StringComparison.Ordinal);
                Assert.Contains($"its elements are {right.Name}.", error.Message, StringComparison.Ordinal);
            }
        }
        if (classId != QxClass.Double)
        {
            Assert.Contains("Complex is not", Assert.Throws<ArgumentException>(() => util.GetComplex(1, 1)).Message,
                            StringComparison.Ordinal);
            Assert.Contains("Complex is not", Assert.Throws<ArgumentException>(() => util.SetComplex(1, 1, 1)).Message,
                            StringComparison.Ordinal);
        }
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [InlineData(0, 1)]
    [InlineData(4, 1)]
    [InlineData(-1, 5)]
    [InlineData(int.MinValue, 2)]
    [InlineData(1, 0)]
    [InlineData(3, 5)]
    [InlineData(2, int.MaxValue)]
    public void Row_or_column_outside_the_array_raises_the_message_of_the_element_calls(int row, int column)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        // The same message, but for the parameter it names, as the framework appends it.
        static string Naming(string parameter) => new ArgumentOutOfRangeException(parameter, "m").Message.Substring(1);
        string expected = Assert.Throws<ArgumentOutOfRangeException>(() => util.Get([row, column], true)).Message
            .Replace(Naming("indices"), Naming(row is >= 1 and <= 3 ? "column" : "row"), StringComparison.Ordinal);

        Action[] calls = [.. TypedCalls.Of(typeof(double)).Every(util, row, column).Take(5),
                          () => util.GetComplex(row, column), () => util.SetComplex(row, column, new Complex(1, 2))];
        foreach (Action call in calls)
        {
            ArgumentOutOfRangeException error = Assert.Throws<ArgumentOutOfRangeException>(call);
            Assert.Equal(expected, error.Message);
        }
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_raises_not_supported_from_every_typed_method(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);

        foreach (Type type in new[] { Batches.ElementType(classId), typeof(double) })
        {
            foreach (Action call in TypedCalls.Of(type).Every(util, 1, 1))
                Assert.Contains("typed access reads and writes logical, double", Assert.Throws<NotSupportedException>(call).Message,
                                StringComparison.Ordinal);
        }
        Assert.Throws<NotSupportedException>(() => util.GetComplex(1, 1));
        Assert.Throws<NotSupportedException>(() => util.SetComplex(1, 1, 1));
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Imaginary_part_of_a_logical_array_is_refused_naming_the_part_argument()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(0, 1, 1)]);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);

        Assert.Equal("realComponent", Assert.Throws<ArgumentException>(() => util.GetValue<bool>(1, 2, false)).ParamName);
        Assert.Equal("realComponent", Assert.Throws<ArgumentException>(() => util.SetValue(1, 2, false, true)).ParamName);
        Assert.Equal("realComponent", Assert.Throws<ArgumentException>(() => util.GetElements<bool>([1], [2], new bool[1], false)).ParamName);
        Assert.Equal("real", Assert.Throws<ArgumentException>(() => util.ToArray<bool>(false)).ParamName);
        Assert.Equal("imaginaryValues", Assert.Throws<ArgumentException>(
            () => util.SetElements<bool>([1], [2], new bool[1], new bool[1])).ParamName);
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Destination_shorter_than_the_positions_is_refused_and_a_longer_one_keeps_its_tail()
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: false));
        TypedCalls typed = TypedCalls.Of(typeof(double));
        double[] shorter = [-1];

        ArgumentException error = Assert.Throws<ArgumentException>(() => util.GetElements<double>([1, 3], [1, 1], shorter));
        Assert.Equal("destination", error.ParamName);
        Assert.Equal([-1.0], shorter);
        Assert.Equal([1, 2, -1, -1], typed.GetElements(util, [1, 3], [1, 1], true, extra: 2, fill: -1));
        Assert.Equal([-1.0], typed.GetElements(util, [], [], true, extra: 1, fill: -1));
        Assert.Equal("columns", Assert.Throws<ArgumentException>(() => util.GetElements<double>([1, 3], [1], new double[2])).ParamName);
    }

    public static TheoryData<QxClass, bool, bool> InsertingTypedWrites()
    {
        var data = new TheoryData<QxClass, bool, bool>();
        foreach (QxClass c in Classes.Numeric)
        {
            foreach (bool complex in new[] { false, true })
            {
                data.Add(c, complex, true);
                data.Add(c, complex, false);
            }
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(InsertingTypedWrites))]
    public void Failed_allocation_in_a_typed_write_fails_as_the_element_write_does(QxClass classId, bool complex, bool real)
    {
        QxDiagnostics.SetMovingRealloc(true);
        Entry[] entries = [new(0, 0, 1, 2), new(5, 3, 3, 4), new(9, 9, 5, 6)];
        TypedCalls typed = TypedCalls.Of(classId);
        for (int point = 0; ; point++)
        {
            Assert.True(point < 16, "the write never succeeded");
            QxArray typedArray = Sparse(classId, 10, 10, complex, entries, capacity: 3);
            QxArray elementArray = Sparse(classId, 10, 10, complex, entries, capacity: 3);
            QxArray value = Value(classId, 7);

            QxDiagnostics.FailAllocation(point);
            Exception? elementError = Record.Exception(() => new HVSparseMatrixUtil(elementArray).Set([5, 5], real, value));
            QxDiagnostics.FailAllocation(point);
            Exception? typedError = Record.Exception(() => typed.Set(new HVSparseMatrixUtil(typedArray), 5, 5, real, 7));
            QxDiagnostics.CancelAllocationFailure();

            Assert.Equal(elementError?.GetType(), typedError?.GetType());
            Assert.Equal(elementError?.Message, typedError?.Message);
            Assert.Equal(Describe(elementArray), Describe(typedArray));
            if (typedError is null)
                break;
        }
    }

    [Theory]
    [InlineData(false, 3, 1)] // stored: the real array's imaginary buffer cannot be created
    [InlineData(false, 2, 3)] // not stored: the insertion cannot grow the buffers either
    [InlineData(true, 2, 3)]
    public void Complex_write_that_cannot_allocate_changes_no_element(bool complex, int row, int column)
    {
        QxDiagnostics.SetMovingRealloc(true);
        for (int point = 0; ; point++)
        {
            Assert.True(point < 16, "the write never succeeded");
            QxArray array = ThreeByFour(QxClass.Double, complex);
            string before = Describe(array, withCapacity: false);
            var util = new HVSparseMatrixUtil(array);

            QxDiagnostics.FailAllocation(point);
            Exception? error = Record.Exception(() => util.SetComplex(row, column, new Complex(7, 9)));
            QxDiagnostics.CancelAllocationFailure();

            if (error is null)
            {
                Assert.Equal(new Complex(7, 9), util.GetComplex(row, column));
                break;
            }
            Assert.IsType<OutOfMemoryException>(error);
            AssertWellFormed(array);
            Assert.Equal(before, Describe(array, withCapacity: false)); // growth that succeeded may be kept
        }
    }

    [Fact]
    public void Typed_reads_and_overwrites_allocate_nothing_on_the_managed_heap()
    {
        var real = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: true));
        int[] rows = [1, 2, 3];
        int[] columns = [1, 1, 4];
        double[] destination = new double[3];
        void Calls()
        {
            double sum = real.GetValue<double>(1, 1) + real.GetValue<double>(2, 2, false) + real.GetComplex(3, 4).Real;
            if (real.TryGetValue(1, 2, out double unstored))
                sum += unstored;
            real.SetValue(3, 1, sum);
            real.SetValue(3, 1, false, 1.0);
            real.SetComplex(1, 1, new Complex(1, 2));
            real.GetElements<double>(rows, columns, destination);
        }

        Calls();
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int k = 0; k < 1000; k++)
            Calls();
        Assert.Equal(0, GC.GetAllocatedBytesForCurrentThread() - before);
    }

    [Fact]
    public void Typed_calls_check_the_handle_as_every_call_does()
    {
        QxArray disposed = ThreeByFour(QxClass.Double, complex: true);
        var afterDispose = new HVSparseMatrixUtil(disposed);
        disposed.Dispose();
        QxArray destroyed = QxArray.CreateSparse(QxClass.Double, 3, 4, 2);
        var stale = new HVSparseMatrixUtil(destroyed.Handle);
        destroyed.Dispose();
        TypedCalls typed = TypedCalls.Of(typeof(double));

        foreach (Action call in typed.Every(afterDispose, 1, 1).Append(() => afterDispose.GetComplex(1, 1)))
            Assert.Throws<ObjectDisposedException>(call);
        foreach (Action call in typed.Every(stale, 1, 1).Append(() => stale.SetComplex(1, 1, 1)))
            Assert.Contains("names no live array", Assert.Throws<ArgumentException>(call).Message, StringComparison.Ordinal);
        foreach (Action call in typed.Every(new HVSparseMatrixUtil(IntPtr.Zero), 1, 1))
            Assert.Equal("The sparse array handle is null.", Assert.Throws<ArgumentException>(call).Message);
    }
}
