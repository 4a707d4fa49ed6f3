using System;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>An export: the native call, and the allocator callback that creates its dense array.</summary>
internal static unsafe class DenseExport
{
    /// <summary>
    /// Runs one native export (the logical one, or the real or imaginary part of a numeric array) with a
    /// fresh <see cref="PinnedAllocation"/> as the allocator's context, frees the pin afterwards on every
    /// path and maps the status. Returns the filled array, or null when the native side produced none.
    /// </summary>
    internal static Array? Run(nint target, bool logical, bool real)
    {
        var allocation = new PinnedAllocation();
        int produced = 0;
        UtilityInterop.Status status;
        using (allocation)
        {
            status = logical
                ? UtilityInterop.ToLogicalArray(target, &Allocate, allocation.Context, &produced)
                : UtilityInterop.ToArray(target, real ? 1 : 0, &Allocate, allocation.Context, &produced);
        }
        NativeErrors.ThrowIfFailed(status, allocatorFailure: allocation.Failure);
        return produced != 0 ? allocation.Result : null;
    }

    /// <summary>
    /// Creates the <c>T[rows, columns]</c> of the class code, pins it and hands out its element [0, 0]
    /// (null for an empty array). Catches every exception into the state and then returns non-zero.
    /// </summary>
    [UnmanagedCallersOnly]
    private static int Allocate(nint context, int elementClass, int rows, int columns, void** storage)
    {
        PinnedAllocation allocation = PinnedAllocation.Of(context);
        try
        {
            *storage = null;
            Array array = elementClass switch
            {
                3 => new bool[rows, columns],
                6 => new double[rows, columns],
                7 => new float[rows, columns],
                9 => new byte[rows, columns],
                10 => new short[rows, columns],
                12 => new int[rows, columns],
                14 => new long[rows, columns],
                _ => throw new InvalidOperationException($"The native module asked for a dense array of class {elementClass}."),
            };
            return allocation.Provide(array, storage);
        }
        catch (Exception e)
        {
            return allocation.Refuse(e);
        }
    }
}
