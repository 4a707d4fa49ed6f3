using System;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class NativeErrorMappingTests : Support.RuntimeTest
{
    public static TheoryData<int, Type, string> NativeErrors => new()
    {
        { 0, typeof(OutOfMemoryException), "bad_alloc" },
        { 1, typeof(OutOfMemoryException), "diagnostic length error" },
        { 2, typeof(OverflowException), "overflow" },
        { 3, typeof(InvalidOperationException), "diagnostic runtime error" },
        { 4, typeof(InvalidOperationException), "unknown native error" },
    };

    [Theory]
    [MemberData(nameof(NativeErrors))]
    public void Native_error_becomes_its_managed_exception_with_the_native_message(int kind, Type expected, string message)
    {
        Exception error = Assert.Throws(expected, () => Utility.NativeErrors.RaiseForTest(kind));

        Assert.Contains(message, error.Message, StringComparison.OrdinalIgnoreCase);
    }
}
