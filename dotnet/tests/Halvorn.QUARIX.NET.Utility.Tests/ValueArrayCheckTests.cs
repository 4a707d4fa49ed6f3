using System;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class ValueArrayCheckTests : RuntimeTest
{
    public enum BadValue { NullHandle, EmptyDense, SparseWithoutElement, Narrower }

    public static TheoryData<BadValue, Call, bool> BadValues()
    {
        var data = new TheoryData<BadValue, Call, bool>();
        foreach (BadValue bad in Enum.GetValues<BadValue>())
            foreach (Call call in new[] { Call.SetReal, Call.SetImaginary, Call.SetWhole })
                foreach (bool complex in new[] { false, true })
                    data.Add(bad, call, complex);
        return data;
    }

    private (IntPtr Handle, string Reason) Make(BadValue bad) => bad switch
    {
        BadValue.NullHandle => (IntPtr.Zero, "handle is null"),
        BadValue.EmptyDense => (Own(QxArray.CreateDense(QxClass.Double, 0, 3)).Handle, "has no element"),
        BadValue.SparseWithoutElement => (Own(QxArray.CreateSparse(QxClass.Double, 2, 2, 4)).Handle, "stores no element"),
        BadValue.Narrower => (Value(QxClass.Single, 7).Handle, "4 byte(s); the target needs 8"),
        _ => throw new ArgumentOutOfRangeException(nameof(bad)),
    };

    [Theory]
    [MemberData(nameof(BadValues))]
    public void Value_array_without_a_value_of_the_targets_width_raises_argument_exception_and_changes_nothing(
        BadValue bad, Call call, bool complex)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex);
        string before = Describe(array);
        (IntPtr value, string reason) = Make(bad);

        ArgumentException error = Assert.Throws<ArgumentException>(
            () => Invoke(new HVSparseMatrixUtil(array.Handle), call, [2, 3], value));

        Assert.Equal("pValueArray", error.ParamName);
        Assert.Contains(reason, error.Message, StringComparison.Ordinal);
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Logical_target_checks_its_value_array_too()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 2, false, [new(0, 0, 1)]);

        ArgumentException error = Assert.Throws<ArgumentException>(
            () => new HVSparseMatrixUtil(array.Handle).Set([1, 2], IntPtr.Zero));

        Assert.Equal("pValueArray", error.ParamName);
    }

    [Theory]
    [InlineData(Call.SetReal)]
    [InlineData(Call.SetWhole)]
    public void Value_array_is_checked_before_the_index_vector(Call call)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Int32, complex: false).Handle);

        ArgumentException error = Assert.Throws<ArgumentException>(() => Invoke(util, call, null!, IntPtr.Zero));

        Assert.Equal("pValueArray", error.ParamName);
    }
}
