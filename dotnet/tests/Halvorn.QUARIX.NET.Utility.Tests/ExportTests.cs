using System;
using System.Runtime.CompilerServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class ExportTests : RuntimeTest
{
    [Fact]
    public void Two_by_three_double_array_exports_its_rows_and_a_zero_imaginary_part()
    {
        QxArray array = Own(QxArray.CreateSparse<double>(2, 3, [new(0, 2, 5), new(1, 0, -1)]));
        var util = new HVSparseMatrixUtil(array.Handle);

        Assert.Equal(new double[,] { { 0, 0, 5 }, { -1, 0, 0 } }, Assert.IsType<double[,]>(util.ToArray(true)));
        Assert.Equal(new double[2, 3], Assert.IsType<double[,]>(util.ToArray(false)));
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Numeric_array_exports_each_part_as_a_rank_2_array_of_its_element_type(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        Array real = util.ToArray(true)!;
        Array imag = util.ToArray(false)!;

        Assert.IsType(ElementKind.Of(classId).DenseType!, real);
        Assert.IsType(ElementKind.Of(classId).DenseType!, imag);
        Assert.Equal(DenseModel(3, 4, ThreeByFourEntries, real: true), Doubles(real));
        Assert.Equal(complex ? DenseModel(3, 4, ThreeByFourEntries, real: false) : new double[3, 4], Doubles(imag));
        Assert.Null(util.ToArray());
        Assert.Equal(before, Describe(array));
    }

    public static TheoryData<QxClass, int, int> EmptyShapes()
    {
        var data = new TheoryData<QxClass, int, int>();
        foreach (QxClass c in (QxClass[])[.. Classes.Numeric, QxClass.Logical])
            foreach ((int rows, int columns) in new[] { (0, 3), (4, 0), (0, 0), (2, 5) })
                data.Add(c, rows, columns);
        return data;
    }

    [Theory]
    [MemberData(nameof(EmptyShapes))]
    public void Array_without_stored_elements_exports_zeros_of_its_exact_shape(QxClass classId, int rows, int columns)
    {
        var util = new HVSparseMatrixUtil(Sparse(classId, (uint)rows, (uint)columns, false, []).Handle);

        Array dense = (classId == QxClass.Logical ? util.ToArray() : util.ToArray(true))!;

        Assert.IsType(ElementKind.Of(classId).DenseType!, dense);
        Assert.Equal((rows, columns), (dense.GetLength(0), dense.GetLength(1)));
        Assert.Equal(new double[rows, columns], Doubles(dense));
    }

    [Fact]
    public void Logical_array_exports_canonical_booleans_and_no_numeric_part()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 3, false, [new(0, 0, 7), new(1, 1, 1), new(0, 2, 0), new(1, 2, 255)]);
        var util = new HVSparseMatrixUtil(array.Handle);

        bool[,] dense = Assert.IsType<bool[,]>(util.ToArray());

        Assert.Equal(new[,] { { true, false, false }, { false, true, true } }, dense);
        Assert.True(dense[0, 0] == true);
        Assert.True((bool)dense.GetValue(0, 0)!);
        Assert.Equal(1, Unsafe.As<bool, byte>(ref dense[0, 0]));
        Assert.Equal(1, Unsafe.As<bool, byte>(ref dense[1, 2]));
        Assert.Null(util.ToArray(true));
        Assert.Null(util.ToArray(false));
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_exports_null(QxClass classId, bool complex)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex).Handle);

        Assert.Null(util.ToArray(true));
        Assert.Null(util.ToArray(false));
        Assert.Null(util.ToArray());
    }

    [Theory]
    [InlineData(QxClass.UInt8)]
    [InlineData(QxClass.Logical)]
    public void Dimension_above_int_max_raises_the_platforms_overflow_exception(QxClass classId)
    {
        QxArray array = Own(QxArray.CreateSparse(classId, 2147483648u, 1, 0));
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        OverflowException error = Assert.Throws<OverflowException>(
            () => classId == QxClass.Logical ? util.ToArray() : util.ToArray(true));

        Assert.Contains("PinnedAllocation.Allocate", error.StackTrace, StringComparison.Ordinal); // rethrown as raised
        Assert.Equal(before, Describe(array));
    }
}
