using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>Turns the statuses of the native module into exceptions, in one place.</summary>
internal static class NativeErrors
{
    /// <summary>Returns for <see cref="UtilityInterop.Status.Ok"/>; throws the status's exception otherwise.</summary>
    /// <param name="status">What the native call returned.</param>
    /// <param name="allocatorFailure">The exception that the dense array allocator captured, if any; it is
    /// rethrown, with its own stack, for <see cref="UtilityInterop.Status.DenseArrayFailed"/>.</param>
    internal static void ThrowIfFailed(UtilityInterop.Status status, ExceptionDispatchInfo? allocatorFailure = null)
    {
        if (status == UtilityInterop.Status.Ok)
            return;
        if (status == UtilityInterop.Status.DenseArrayFailed && allocatorFailure is not null)
            allocatorFailure.Throw();
        throw ToException(status, LastMessage());
    }

    internal static Exception ToException(UtilityInterop.Status status, string message) => status switch
    {
        UtilityInterop.Status.OutOfMemory => new OutOfMemoryException(message),
        UtilityInterop.Status.Overflow => new OverflowException(message),
        UtilityInterop.Status.NullIndexVector => new NullReferenceException(),
        UtilityInterop.Status.ShortIndexVector => new IndexOutOfRangeException(),
        UtilityInterop.Status.InvalidTarget => new ArgumentException(message),
        UtilityInterop.Status.InvalidValueArray => new ArgumentException(message, "pValueArray"),
        UtilityInterop.Status.IndexOutOfRange => new ArgumentOutOfRangeException("indices", message),
        _ => new InvalidOperationException(message),
    };

    private static unsafe string LastMessage()
        => Marshal.PtrToStringUTF8((nint)UtilityInterop.LastErrorMessage()) ?? string.Empty;

    /// <summary>Raises a native error of the given kind inside the module's guard and maps its status, to
    /// test the mapping: 0 bad_alloc, 1 length_error, 2 bad_numeric_cast, 3 runtime_error, 4 a
    /// non-standard exception.</summary>
    internal static void RaiseForTest(int kind) => ThrowIfFailed(UtilityInterop.DiagnosticRaise(kind));
}
