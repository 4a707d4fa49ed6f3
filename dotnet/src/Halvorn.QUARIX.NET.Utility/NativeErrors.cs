using System;
using System.Diagnostics.CodeAnalysis;
using System.Runtime.CompilerServices;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>Turns the statuses of the native module into exceptions, in one place: the exception type from the
/// status, its parameter name from the argument the native side names, its message the native one.</summary>
internal static class NativeErrors
{
    /// <summary>The class code that value vectors of an element type without a class cross as; the native
    /// side refuses it for every class it writes.</summary>
    internal const int NoClass = -1;

    /// <summary>Returns for <see cref="UtilityInterop.Status.Ok"/>; throws the status's exception otherwise.</summary>
    /// <param name="status">What the native call returned.</param>
    /// <param name="valueType">The element type of a batch's value vectors, named when the native side
    /// refuses them as holding <see cref="NoClass"/>.</param>
    /// <param name="allocatorFailure">The exception that the allocator callback captured, if any; it is
    /// rethrown, with its own stack, for <see cref="UtilityInterop.Status.DenseArrayFailed"/>.</param>
    /// <param name="partParameter">The managed parameter that names the part, when it is not
    /// <c>realComponent</c>.</param>
    /// <param name="elementTypeParameter">The managed parameter whose element type a wrong element type is
    /// of, when there is one (a destination).</param>
    internal static void ThrowIfFailed(UtilityInterop.Status status, Type? valueType = null,
                                       ExceptionDispatchInfo? allocatorFailure = null, string? partParameter = null,
                                       string? elementTypeParameter = null)
    {
        if (status != UtilityInterop.Status.Ok)
            Throw(status, valueType, allocatorFailure, partParameter, elementTypeParameter);
    }

    /// <summary>Throws the exception of a failed status (see <see cref="ThrowIfFailed"/>).</summary>
    [DoesNotReturn, MethodImpl(MethodImplOptions.NoInlining)]
    internal static void Throw(UtilityInterop.Status status, Type? valueType = null,
                               ExceptionDispatchInfo? allocatorFailure = null, string? partParameter = null,
                               string? elementTypeParameter = null)
    {
        if (status == UtilityInterop.Status.DenseArrayFailed && allocatorFailure is not null)
            allocatorFailure.Throw();
        throw ToException(status, LastMessage(), LastDetail(), valueType, partParameter, elementTypeParameter);
    }

    internal static Exception ToException(UtilityInterop.Status status, string message, UtilityInterop.ErrorDetail detail,
                                          Type? valueType = null, string? partParameter = null,
                                          string? elementTypeParameter = null)
    {
        string? parameter = detail.Parameter == UtilityInterop.Parameter.Part && partParameter is not null
            ? partParameter
            : NameOf(detail.Parameter);
        return status switch
        {
            UtilityInterop.Status.OutOfMemory => new OutOfMemoryException(message),
            UtilityInterop.Status.Overflow => new OverflowException(message),
            UtilityInterop.Status.NullIndexVector => new NullReferenceException(),
            UtilityInterop.Status.ShortIndexVector => new IndexOutOfRangeException(),
            UtilityInterop.Status.InvalidTarget => new ArgumentException(message),
            UtilityInterop.Status.MalformedArray => new ArgumentException(message),
            UtilityInterop.Status.InvalidValueArray when detail.Index == NoClass && valueType is not null => new ArgumentException(
                $"{valueType.Name} values are the elements of no supported class; a value vector holds the " +
                "array's element type: double, float, byte, short, int, long or bool.", parameter),
            UtilityInterop.Status.InvalidValueArray => new ArgumentException(message, parameter),
            UtilityInterop.Status.IndexOutOfRange => new ArgumentOutOfRangeException(parameter, message),
            UtilityInterop.Status.NullVector => new ArgumentNullException(parameter, message),
            UtilityInterop.Status.LengthMismatch => new ArgumentException(message, parameter),
            UtilityInterop.Status.UnsupportedClass => new NotSupportedException(message),
            UtilityInterop.Status.WrongElementType => new ArgumentException(WrongElementType(valueType, (QxClass)detail.Index),
                                                                            elementTypeParameter),
            _ => new InvalidOperationException(message),
        };
    }

    /// <summary>The managed parameter of the argument the native side names, or null for none.</summary>
    private static string? NameOf(UtilityInterop.Parameter parameter) => parameter switch
    {
        UtilityInterop.Parameter.Indices => "indices",
        UtilityInterop.Parameter.Value => "pValueArray",
        UtilityInterop.Parameter.Rows => "rows",
        UtilityInterop.Parameter.Columns => "columns",
        UtilityInterop.Parameter.Values => "values",
        UtilityInterop.Parameter.RealValues => "realValues",
        UtilityInterop.Parameter.ImaginaryValues => "imaginaryValues",
        UtilityInterop.Parameter.Row => "row",
        UtilityInterop.Parameter.Column => "column",
        UtilityInterop.Parameter.Part => "realComponent",
        UtilityInterop.Parameter.Destination => "destination",
        UtilityInterop.Parameter.Binding => "binding",
        _ => null,
    };

    /// <summary>What a typed call says when its type argument is not the element type of the array's
    /// class: the one wording of that refusal on the managed side. The native message names class codes
    /// only; the managed element type is known here alone.</summary>
    private static string WrongElementType(Type? valueType, QxClass arrayClass)
    {
        string className = arrayClass.ToString().ToLowerInvariant();
        string elements = QxElementTypes.TypeOf(arrayClass) is { } t ? t.Name : "none";
        return $"{valueType?.Name ?? "The type argument"} is not the element type of this {className} array; its " +
               $"elements are {elements}.";
    }

    internal static unsafe string LastMessage()
        => Marshal.PtrToStringUTF8((nint)UtilityInterop.LastErrorMessage()) ?? string.Empty;

    private static unsafe UtilityInterop.ErrorDetail LastDetail()
    {
        UtilityInterop.ErrorDetail detail;
        UtilityInterop.LastErrorDetail(&detail);
        return detail;
    }

    /// <summary>Raises a native error of the given kind inside the module's guard and maps its status, to
    /// test the mapping: 0 bad_alloc, 1 length_error, 2 bad_numeric_cast, 3 runtime_error, 4 a
    /// non-standard exception.</summary>
    internal static void RaiseForTest(int kind) => ThrowIfFailed(UtilityInterop.DiagnosticRaise(kind));
}
