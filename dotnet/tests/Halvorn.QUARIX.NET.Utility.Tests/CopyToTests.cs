using System;
using System.Linq;
using System.Numerics;
using System.Reflection;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;
using static Halvorn.QUARIX.NET.Utility.TestSupport.DenseDestinations;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class CopyToTests : RuntimeTest
{
    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Numeric_array_fills_a_destination_full_of_garbage_with_what_ToArray_gives(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        foreach (bool real in new[] { true, false })
        {
            Array destination = Garbage(classId, 3, 4);
            Assert.True(CopyTo(util, destination, real));
            Assert.Equal(complex || real ? DenseModel(3, 4, ThreeByFourEntries, real) : new double[3, 4], Doubles(destination));
            Assert.Equal(util.ToArray(real), destination);
        }
        var logical = (bool[,])Garbage(QxClass.Logical, 3, 4);
        Assert.Equal("destination", Assert.Throws<ArgumentException>(() => util.CopyTo(logical)).ParamName);
        Assert.True(BytesOf(logical).IndexOfAnyExcept((byte)0xA5) < 0, "the destination is untouched");
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Logical_array_fills_a_destination_full_of_garbage_with_canonical_booleans()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 3, false, [new(0, 0, 7), new(1, 1, 1), new(0, 2, 0), new(1, 2, 255)]);
        var util = new HVSparseMatrixUtil(array.Handle);
        var destination = (bool[,])Garbage(QxClass.Logical, 2, 3);

        Assert.True(util.CopyTo(destination));

        Assert.Equal(new byte[] { 1, 0, 0, 0, 1, 1 }, BytesOf(destination).ToArray());
        var numeric = (double[,])Garbage(QxClass.Double, 2, 3);
        Assert.Equal("destination", Assert.Throws<ArgumentException>(() => util.CopyTo(numeric, true)).ParamName);
        Assert.Equal("destination", Assert.Throws<ArgumentException>(() => util.CopyTo(numeric, false)).ParamName);
        Assert.Equal("real", Assert.Throws<ArgumentException>(() => util.CopyTo(destination, false)).ParamName);
        Assert.True(BytesOf(numeric).IndexOfAnyExcept((byte)0xA5) < 0, "the destination is untouched");
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_raises_not_supported_exception_and_leaves_the_destination_untouched(QxClass classId, bool complex)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex).Handle);
        var numeric = (double[,])Garbage(QxClass.Double, 3, 4);
        var logical = (bool[,])Garbage(QxClass.Logical, 3, 4);

        Assert.Throws<NotSupportedException>(() => util.CopyTo(numeric, true));
        Assert.Throws<NotSupportedException>(() => util.CopyTo(numeric, false));
        Assert.Throws<NotSupportedException>(() => util.CopyTo(logical));

        Assert.True(BytesOf(numeric).IndexOfAnyExcept((byte)0xA5) < 0);
        Assert.True(BytesOf(logical).IndexOfAnyExcept((byte)0xA5) < 0);
    }

    [Fact]
    public void Repeated_copies_into_one_destination_follow_the_arrays_changes()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        var util = new HVSparseMatrixUtil(array.Handle);
        var destination = new double[3, 4];

        Assert.True(util.CopyTo(destination));
        util.Set([2, 3], true, Value(QxClass.Double, 9).Handle);
        util.Set([1, 1], true, Value(QxClass.Double, 0).Handle);
        Assert.True(util.CopyTo(destination));

        Assert.Equal(new double[,] { { 0, 0, 0, 4 }, { 0, 3, 9, 0 }, { 2, 0, 0, 5 } }, destination);
    }

    public static TheoryData<QxClass, int, int> EmptyShapes()
    {
        var data = new TheoryData<QxClass, int, int>();
        foreach (QxClass c in (QxClass[])[.. Classes.Numeric, QxClass.Logical])
            foreach ((int rows, int columns) in new[] { (0, 3), (4, 0), (0, 0) })
                data.Add(c, rows, columns);
        return data;
    }

    [Theory]
    [MemberData(nameof(EmptyShapes))]
    public void Array_without_elements_fills_an_empty_destination_of_its_shape(QxClass classId, int rows, int columns)
    {
        var util = new HVSparseMatrixUtil(Sparse(classId, (uint)rows, (uint)columns, false, []).Handle);

        Assert.True(CopyTo(util, Garbage(classId, rows, columns), real: true));
    }

    public static TheoryData<QxClass, int, int> WrongShapes()
    {
        var data = new TheoryData<QxClass, int, int>();
        foreach (QxClass c in (QxClass[])[QxClass.Double, QxClass.UInt8, QxClass.Logical])
            foreach ((int rows, int columns) in new[] { (4, 3), (2, 4), (3, 5), (12, 1), (0, 0), (1, 12) })
                data.Add(c, rows, columns);
        return data;
    }

    [Theory]
    [MemberData(nameof(WrongShapes))]
    public void Destination_of_another_shape_raises_argument_exception_and_stays_untouched(QxClass classId, int rows, int columns)
    {
        QxArray array = ThreeByFour(classId, complex: false);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        Array destination = Garbage(classId, rows, columns);

        ArgumentException error = Assert.Throws<ArgumentException>(() => CopyTo(util, destination, real: true));

        Assert.Equal("destination", error.ParamName);
        Assert.Contains($"{rows}-by-{columns}", error.Message, StringComparison.Ordinal);
        Assert.Contains("3-by-4", error.Message, StringComparison.Ordinal);
        Assert.True(BytesOf(destination).IndexOfAnyExcept((byte)0xA5) < 0);
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [InlineData(QxClass.UInt8)]
    [InlineData(QxClass.Logical)]
    public void Array_with_a_dimension_above_int_max_fits_no_destination(QxClass classId)
    {
        QxArray array = Own(QxArray.CreateSparse(classId, 2147483648u, 1, 0));
        var util = new HVSparseMatrixUtil(array.Handle);
        Array destination = Garbage(classId, 1, 1);

        ArgumentException error = Assert.Throws<ArgumentException>(() => CopyTo(util, destination, real: true));

        Assert.Equal("destination", error.ParamName);
        Assert.Contains("2147483648-by-1", error.Message, StringComparison.Ordinal);
        Assert.True(BytesOf(destination).IndexOfAnyExcept((byte)0xA5) < 0);
    }

    public static TheoryData<QxClass, Type> WrongElementTypes()
    {
        Type[] candidates =
        [
            typeof(double), typeof(float), typeof(byte), typeof(short), typeof(int), typeof(long), typeof(bool),
            typeof(sbyte), typeof(ushort), typeof(uint), typeof(ulong), typeof(char), typeof(decimal), typeof(Complex),
        ];
        var data = new TheoryData<QxClass, Type>();
        foreach (QxClass c in Classes.Numeric)
            foreach (Type t in candidates)
                if (t != ElementKind.Of(c).DenseType!.GetElementType())
                    data.Add(c, t);
        return data;
    }

    [Theory]
    [MemberData(nameof(WrongElementTypes))]
    public void Destination_of_another_element_type_raises_argument_exception_and_stays_untouched(QxClass classId, Type elementType)
    {
        QxArray array = ThreeByFour(classId, complex: true);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        Array destination = Array.CreateInstance(elementType, 3, 4);
        BytesOf(destination).Fill(0xA5);

        var call = GenericCopyTo(elementType);
        var error = Assert.IsType<ArgumentException>(
            Assert.Throws<System.Reflection.TargetInvocationException>(() => call.Invoke(util, [destination, true])).InnerException);

        Assert.Equal("destination", error.ParamName);
        Assert.Contains(elementType.Name, error.Message, StringComparison.Ordinal);
        Assert.True(BytesOf(destination).IndexOfAnyExcept((byte)0xA5) < 0);
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [InlineData(true)]
    [InlineData(false)]
    public void Null_destination_raises_argument_null_exception_before_the_handle_is_checked(bool logical)
    {
        var util = new HVSparseMatrixUtil(IntPtr.Zero);

        ArgumentNullException error = Assert.Throws<ArgumentNullException>(
            () => logical ? util.CopyTo(null!) : util.CopyTo<double>(null!, true));

        Assert.Equal("destination", error.ParamName);
    }

    private static readonly Type[] ElementTypeCandidates =
    [
        typeof(double), typeof(float), typeof(byte), typeof(short), typeof(int), typeof(long), typeof(bool),
        typeof(sbyte), typeof(ushort), typeof(decimal), typeof(Complex),
    ];

    public static TheoryData<QxClass, bool, Type, bool> EveryClassTypeAndPart()
    {
        var data = new TheoryData<QxClass, bool, Type, bool>();
        foreach (QxClass c in (QxClass[])[.. Classes.Numeric, QxClass.Logical, QxClass.UInt16, (QxClass)100])
            foreach (bool complex in new[] { false, true })
                foreach (Type t in ElementTypeCandidates)
                    foreach (bool real in new[] { true, false })
                        if (!(c == QxClass.Logical && complex))
                            data.Add(c, complex, t, real);
        return data;
    }

    [Theory]
    [MemberData(nameof(EveryClassTypeAndPart))]
    public void Refuses_exactly_where_ToArray_of_the_same_type_refuses_and_otherwise_gives_what_it_gives(
        QxClass classId, bool complex, Type elementType, bool real)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        Array destination = Array.CreateInstance(elementType, 3, 4);
        BytesOf(destination).Fill(0xA5);
        MethodInfo toArray = GenericToArray(elementType);
        MethodInfo copyTo = GenericCopyTo(elementType);

        Exception? exported = Refusal(() => toArray.Invoke(util, [real]), out object? dense);
        Exception? copied = Refusal(() => copyTo.Invoke(util, [destination, real]), out object? filled);

        if (exported is null)
        {
            Assert.Null(copied);
            Assert.Equal(true, filled);
            Assert.Equal((Array)dense!, destination);
        }
        else
        {
            Assert.NotNull(copied);
            Assert.Equal(exported.GetType(), copied.GetType());
            Assert.Equal(MessageOf(exported), MessageOf(copied));
            Assert.True(BytesOf(destination).IndexOfAnyExcept((byte)0xA5) < 0, "the destination is untouched");
        }
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [InlineData(QxClass.Double)]
    [InlineData(QxClass.Int16)]
    [InlineData(QxClass.Logical)]
    public void Copies_allocate_nothing_on_the_managed_heap(QxClass classId)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex: false));
        Array destination = Garbage(classId, 3, 4);

        CopyTo(util, destination, real: true);
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int k = 0; k < 1000; k++)
            CopyTo(util, destination, real: true);

        Assert.Equal(0, GC.GetAllocatedBytesForCurrentThread() - before);
    }

    /// <summary>The exception a reflected call raised, or null with its result.</summary>
    private static Exception? Refusal(Func<object?> call, out object? result)
    {
        result = null;
        try
        {
            result = call();
            return null;
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException;
        }
    }

    /// <summary>The message without the parameter name an <see cref="ArgumentException"/> appends.</summary>
    // Without the parameter's name, as the framework appends it to the message.
    private static string MessageOf(Exception e) => e is ArgumentException a && a.ParamName is { } name
        ? a.Message.Replace(new ArgumentException("m", name).Message.Substring(1), "", StringComparison.Ordinal)
        : e.Message;

    private static Array Garbage(QxClass classId, int rows, int columns)
        => TestSupport.DenseDestinations.Garbage(ElementKind.Of(classId).DenseType!.GetElementType()!, rows, columns);

    /// <summary><c>CopyTo&lt;T&gt;(T[,] destination, bool real)</c> for an element type chosen at run time.</summary>
    private static MethodInfo GenericCopyTo(Type elementType)
        => typeof(HVSparseMatrixUtil).GetMethods()
            .Single(m => m.Name == nameof(HVSparseMatrixUtil.CopyTo) && m.IsGenericMethodDefinition &&
                         m.GetParameters() is [{ ParameterType: { IsArray: true } d }, { ParameterType: var r }] &&
                         d.GetArrayRank() == 2 && d.GetElementType()!.IsGenericParameter && r == typeof(bool))
            .MakeGenericMethod(elementType);

    /// <summary><c>ToArray&lt;T&gt;(bool real)</c> for an element type chosen at run time.</summary>
    private static MethodInfo GenericToArray(Type elementType)
        => typeof(HVSparseMatrixUtil).GetMethods()
            .Single(m => m.Name == nameof(HVSparseMatrixUtil.ToArray) && m.IsGenericMethodDefinition &&
                         m.GetParameters() is [{ ParameterType: var r }] && r == typeof(bool))
            .MakeGenericMethod(elementType);
}
