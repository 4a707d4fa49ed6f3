using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>An export into a new array: the native call with the allocator callback that creates it.</summary>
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
}
