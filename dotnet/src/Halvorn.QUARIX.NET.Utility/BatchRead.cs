using System;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>A batch read: the native call, and the allocator callback that creates its vector.</summary>
internal static unsafe class BatchRead
{
    /// <summary>
    /// Runs one native batch read of the real or imaginary part at the given positions with a fresh
    /// <see cref="PinnedAllocation"/> as the allocator's context, frees the pin afterwards on every path and
    /// maps the status. Returns the filled vector, or null when the native side produced none.
    /// </summary>
    internal static Array? Run(nint target, int[]? rows, int[]? columns, bool realComponent)
    {
        var allocation = new PinnedAllocation();
        int produced = 0;
        UtilityInterop.Status status;
        using (allocation)
        {
            fixed (int* r = rows)
            fixed (int* c = columns)
            {
                status = UtilityInterop.GetElements(target, r, rows is null ? -1 : rows.Length, c,
                                                    columns is null ? -1 : columns.Length, realComponent ? 1 : 0,
                                                    &Allocate, allocation.Context, &produced);
            }
        }
        NativeErrors.ThrowIfFailed(status, allocatorFailure: allocation.Failure);
        return produced != 0 ? allocation.Result : null;
    }

    /// <summary>
    /// Creates the <c>T[count]</c> of the class code, pins it and hands out its element 0 (null for an
    /// empty vector). Catches every exception into the state and then returns non-zero.
    /// </summary>
    [UnmanagedCallersOnly]
    private static int Allocate(nint context, int elementClass, int count, void** storage)
    {
        PinnedAllocation allocation = PinnedAllocation.Of(context);
        try
        {
            *storage = null;
            Type elementType = QxElementTypes.IsSupported((QxClass)elementClass)
                ? QxElementTypes.TypeOf((QxClass)elementClass)!
                : throw new InvalidOperationException($"The native module asked for a vector of class {elementClass}.");
            Array vector = Array.CreateInstance(elementType, count);
            return allocation.Provide(vector, storage);
        }
        catch (Exception e)
        {
            return allocation.Refuse(e);
        }
    }
}
