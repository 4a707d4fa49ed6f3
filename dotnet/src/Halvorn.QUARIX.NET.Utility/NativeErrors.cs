using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>Turns the statuses of the native module into exceptions, in one place.</summary>
internal static class NativeErrors
{
    /// <summary>The class code that value vectors of an element type without a class cross as; the native
    /// side refuses it for every class it writes.</summary>
    internal const int NoClass = -1;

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
        UtilityInterop.Status.MalformedArray => new ArgumentException(message),
        _ => new InvalidOperationException(message),
    };

    /// <summary>
    /// Returns for <see cref="UtilityInterop.Status.Ok"/>; throws the exception of a failed batch call otherwise,
    /// its parameter name the managed parameter of the vector that the native message names.
    /// </summary>
    /// <param name="status">What the native call returned.</param>
    /// <param name="classlessValues">The element type of the value vectors when it stands for no supported
    /// class (they crossed as <see cref="NoClass"/>); a refusal of the value vectors then says so.</param>
    /// <param name="allocatorFailure">The exception that the vector allocator captured, if any; rethrown for
    /// <see cref="UtilityInterop.Status.DenseArrayFailed"/>.</param>
    internal static void ThrowIfBatchFailed(UtilityInterop.Status status, Type? classlessValues = null,
                                            ExceptionDispatchInfo? allocatorFailure = null)
    {
        if (status == UtilityInterop.Status.Ok)
            return;
        if (status == UtilityInterop.Status.DenseArrayFailed && allocatorFailure is not null)
            allocatorFailure.Throw();
        throw ToBatchException(status, LastMessage(), classlessValues);
    }

    internal static Exception ToBatchException(UtilityInterop.Status status, string message, Type? classlessValues = null)
    {
        string? parameter = BatchParameterOf(message);
        return status switch
        {
            UtilityInterop.Status.NullVector => new ArgumentNullException(parameter, message),
            UtilityInterop.Status.LengthMismatch => new ArgumentException(message, parameter),
            UtilityInterop.Status.IndexOutOfRange => new ArgumentOutOfRangeException(parameter, message),
            UtilityInterop.Status.InvalidValueArray when classlessValues is not null && RefusesValueClass(message) => new ArgumentException(
                $"{classlessValues.Name} values are the elements of no supported class; a value vector holds the " +
                "array's element type: double, float, byte, short, int, long or bool.", parameter),
            UtilityInterop.Status.InvalidValueArray => new ArgumentException(message, parameter),
            _ => ToException(status, message),
        };
    }

    /// <summary>How the native messages of a batch begin, with the managed parameter each one is about.</summary>
    private static readonly (string Start, string Parameter)[] BatchMessageParameters =
    [
        ("The row vector ", "rows"),
        ("The column vector ", "columns"),
        ("The value vector ", "values"),
        ("The real value vector ", "realValues"),
        ("The imaginary value vector ", "imaginaryValues"),
        ("A logical array takes no imaginary values", "imaginaryValues"),
        ("Row index ", "rows"),
        ("Column index ", "columns"),
    ];

    /// <summary>Whether a refusal names the class of a value vector ("The ... value vector holds ..."), not the
    /// array's own refusal of imaginary values, which comes first and stands whatever the element type.</summary>
    private static bool RefusesValueClass(string message) => message.StartsWith("The ", StringComparison.Ordinal);

    private static string? BatchParameterOf(string message)
    {
        foreach ((string start, string parameter) in BatchMessageParameters)
        {
            if (message.StartsWith(start, StringComparison.Ordinal))
                return parameter;
        }
        return null;
    }

    private static unsafe string LastMessage()
        => Marshal.PtrToStringUTF8((nint)UtilityInterop.LastErrorMessage()) ?? string.Empty;

    /// <summary>Raises a native error of the given kind inside the module's guard and maps its status, to
    /// test the mapping: 0 bad_alloc, 1 length_error, 2 bad_numeric_cast, 3 runtime_error, 4 a
    /// non-standard exception.</summary>
    internal static void RaiseForTest(int kind) => ThrowIfFailed(UtilityInterop.DiagnosticRaise(kind));
}
