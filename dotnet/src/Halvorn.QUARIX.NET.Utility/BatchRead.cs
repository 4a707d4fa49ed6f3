using System;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>A batch read: the native call into a vector that the shared allocator callback creates.</summary>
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
                                                    AllocatorCallbacks.Allocate, allocation.Context, &produced);
            }
        }
        NativeErrors.ThrowIfFailed(status, allocatorFailure: allocation.Failure);
        return produced != 0 ? allocation.Result : null;
    }
}
