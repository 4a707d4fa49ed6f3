using System;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class TargetAndIndexCheckTests : RuntimeTest
{
    private static readonly Call[] ElementCalls =
        [Call.GetReal, Call.GetImaginary, Call.GetWhole, Call.SetReal, Call.SetImaginary, Call.SetWhole];

    public static TheoryData<Call> AllCalls => new(Enum.GetValues<Call>());

    [Theory]
    [MemberData(nameof(AllCalls))]
    public void Null_handle_raises_argument_exception_before_anything_is_read(Call call)
    {
        var util = new HVSparseMatrixUtil(IntPtr.Zero);

        ArgumentException error = Assert.Throws<ArgumentException>(() => Invoke(util, call, null!, IntPtr.Zero));

        Assert.Contains("handle is null", error.Message, StringComparison.Ordinal);
    }

    [Theory]
    [MemberData(nameof(AllCalls))]
    public void Dense_target_raises_argument_exception_and_is_left_unchanged(Call call)
    {
        QxArray dense = Own(QxArray.CreateValue(4.0));
        string before = Describe(dense);
        var util = new HVSparseMatrixUtil(dense.Handle);

        ArgumentException error = Assert.Throws<ArgumentException>(() => Invoke(util, call, [1, 1], Value(QxClass.Double, 2).Handle));

        Assert.Contains("not a sparse array", error.Message, StringComparison.Ordinal);
        Assert.Equal(before, Describe(dense));
    }

    public static TheoryData<QxClass, bool, Call> CallsThatReadTheIndexVector()
    {
        var data = new TheoryData<QxClass, bool, Call>();
        foreach (QxClass c in Classes.Numeric)
            foreach (bool complex in new[] { false, true })
                foreach (Call call in ElementCalls)
                    data.Add(c, complex, call);
        data.Add(QxClass.Logical, false, Call.GetWhole);
        data.Add(QxClass.Logical, false, Call.SetWhole);
        return data;
    }

    [Theory]
    [MemberData(nameof(CallsThatReadTheIndexVector))]
    public void Null_or_short_index_vector_raises_the_platforms_exception_and_changes_nothing(QxClass classId, bool complex, Call call)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        IntPtr value = Value(classId, 7).Handle;

        NullReferenceException nullVector = Assert.Throws<NullReferenceException>(() => Invoke(util, call, null!, value));
        Assert.Equal(new NullReferenceException().Message, nullVector.Message);
        Assert.Throws<IndexOutOfRangeException>(() => Invoke(util, call, [], value));
        Assert.Throws<IndexOutOfRangeException>(() => Invoke(util, call, [1], value));
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [InlineData(Call.GetReal)]
    [InlineData(Call.GetImaginary)]
    [InlineData(Call.SetReal)]
    [InlineData(Call.SetImaginary)]
    public void Logical_array_ignores_the_index_vector_of_the_part_calls(Call call)
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(0, 0, 1)]);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        Assert.Equal(call is Call.GetReal or Call.GetImaginary ? IntPtr.Zero : null,
                     Invoke(util, call, null!, Value(QxClass.Logical, 1).Handle));
        Assert.Equal(before, Describe(array));
    }

    public static TheoryData<Call, int, int, string> IndicesOutside()
    {
        (int Row, int Column, string Named)[] cases =
        [
            (0, 1, "Row index 0 "), (-1, 1, "Row index -1 "), (int.MinValue, 1, $"Row index {int.MinValue} "),
            (int.MaxValue, 1, $"Row index {int.MaxValue} "), (4, 1, "Row index 4 "),
            (1, 0, "Column index 0 "), (1, int.MinValue, $"Column index {int.MinValue} "), (3, 5, "Column index 5 "),
        ];
        var data = new TheoryData<Call, int, int, string>();
        foreach (Call call in ElementCalls)
            foreach ((int row, int column, string named) in cases)
                data.Add(call, row, column, named);
        return data;
    }

    [Theory]
    [MemberData(nameof(IndicesOutside))]
    public void Index_outside_the_array_raises_argument_out_of_range_naming_index_and_size(Call call, int row, int column, string named)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        ArgumentOutOfRangeException error = Assert.Throws<ArgumentOutOfRangeException>(
            () => Invoke(util, call, [row, column], ComplexValue(QxClass.Double, 7, 9).Handle));

        Assert.Equal("indices", error.ParamName);
        Assert.Contains(named, error.Message, StringComparison.Ordinal);
        Assert.Contains("3-by-4", error.Message, StringComparison.Ordinal);
        Assert.Equal(before, Describe(array));
    }

    public static TheoryData<uint, int, string> RowsBelowOneOfVeryTallArrays()
    {
        var data = new TheoryData<uint, int, string>();
        foreach (uint rows in new[] { 1u << 31, uint.MaxValue })
            foreach (int row in new[] { 0, -1, int.MinValue })
                foreach (string call in new[] { "Get", "GetWhole", "Set", "SetWhole", "SetElements", "GetElements" })
                    data.Add(rows, row, call);
        return data;
    }

    [Theory]
    [MemberData(nameof(RowsBelowOneOfVeryTallArrays))]
    public void Row_below_one_of_a_very_tall_array_is_out_of_range(uint rows, int row, string call)
    {
        QxArray array = Own(QxArray.CreateSparse<double>(rows, 1, [new(rows - 1, 0, 5.0), new(0, 0, 3.0)]));
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        QxArray value = Value(QxClass.Double, 7);

        ArgumentOutOfRangeException error = Assert.Throws<ArgumentOutOfRangeException>(() =>
        {
            switch (call)
            {
                case "Get": util.Get([row, 1], true); break;
                case "GetWhole": util.Get([row, 1]); break;
                case "Set": util.Set([row, 1], true, value); break;
                case "SetWhole": util.Set([row, 1], value); break;
                case "SetElements": util.SetElements([1, row], [1, 1], [1.0, 2.0]); break;
                case "GetElements": util.GetElements([1, row], [1, 1], true); break;
            }
        });

        Assert.Contains($"Row index {row} ", error.Message, StringComparison.Ordinal);
        Assert.Equal(before, Describe(array));
    }
}
