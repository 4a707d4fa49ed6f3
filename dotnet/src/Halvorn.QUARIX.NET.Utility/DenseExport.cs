using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>An export: the native call, and the allocator callback that hands out the caller's destination.</summary>
internal static unsafe class DenseExport
{
    /// <summary>
    /// Runs one native export (the logical one, or the real or imaginary part of a numeric array) into a new
    /// array. Returns the filled array, or null when the native side produced none.
    /// </summary>
    internal static Array? Run(nint target, bool logical, bool real)
    {
        var allocation = new PinnedAllocation();
        return Export(target, logical, real, allocation, AllocatorCallbacks.Allocate) ? allocation.Result : null;
    }

    /// <summary>
    /// Runs one native typed export of the real or imaginary part into a new array of the element type of
    /// <paramref name="valueClass"/>, which must be the array's class.
    /// </summary>
    internal static Array RunTyped(nint target, int valueClass, bool real, Type valueType)
    {
        var allocation = new PinnedAllocation();
        Export(target, logical: false, real, allocation, AllocatorCallbacks.Allocate, valueClass, valueType);
        return allocation.Result!;
    }

    /// <summary>
    /// Runs one native export into the caller's <paramref name="destination"/>, which the allocator callback
    /// checks against the class and shape the native side asks for. Returns false, the destination untouched,
    /// when the native side produced no array.
    /// </summary>
    internal static bool Into(nint target, Array destination, bool logical, bool real)
        => Export(target, logical, real, new PinnedAllocation(destination), AllocatorCallbacks.HandOutDestination);

    /// <summary>
    /// Makes the native call with <paramref name="allocation"/> as the allocator's context, frees the pin
    /// afterwards on every path and maps the status. Returns whether an array was produced. With
    /// <paramref name="typedClass"/> the call is the typed export, of elements of <paramref name="valueType"/>.
    /// </summary>
    private static bool Export(nint target, bool logical, bool real, PinnedAllocation allocation,
                               AllocatorPointer allocate,
                               int? typedClass = null, Type? valueType = null)
    {
        int produced = 0;
        UtilityInterop.Status status;
        using (allocation)
        {
            status = typedClass is { } valueClass
                ? UtilityInterop.ToTypedArray(target, valueClass, real ? 1 : 0, allocate, allocation.Context, &produced)
                : logical
                    ? UtilityInterop.ToLogicalArray(target, allocate, allocation.Context, &produced)
                    : UtilityInterop.ToArray(target, real ? 1 : 0, allocate, allocation.Context, &produced);
        }
        NativeErrors.ThrowIfFailed(status, valueType, allocation.Failure, partParameter: "real");
        return produced != 0;
    }

    /// <summary>
    /// Pins the caller's destination and hands out its first element, when it is a
    /// <c>T[rows, columns]</c> of the class code's element type; its contents are unknown. Otherwise, or on
    /// any exception, keeps the exception (an <see cref="ArgumentException"/> naming the destination) and
    /// returns non-zero.
    /// </summary>
#if NET
    [UnmanagedCallersOnly(CallConvs = [typeof(CallConvCdecl)])]
#endif
    internal static int HandOutDestination(nint context, int elementClass, int rank, int rows, int columns,
                                          void** storage, int* zeroed)
    {
        PinnedAllocation allocation = PinnedAllocation.Of(context);
        try
        {
            *storage = null;
            *zeroed = 0;
            Array destination = allocation.Destination!;
            Type? wanted = QxElementTypes.SupportedTypeOf(elementClass);
            Type given = destination.GetType().GetElementType()!;
            if (given != wanted)
                throw new ArgumentException(
                    $"The destination holds {given.Name} elements; the array exports {wanted?.Name ?? $"class {elementClass}"} elements.",
                    "destination");
            if (destination.GetLength(0) != rows || destination.GetLength(1) != columns)
                throw new ArgumentException(
                    $"The destination is {destination.GetLength(0)}-by-{destination.GetLength(1)}; the array is " +
                    $"{(uint)rows}-by-{(uint)columns}.", "destination");
            return allocation.Provide(destination, storage);
        }
        catch (Exception e)
        {
            return allocation.Refuse(e);
        }
    }
}
