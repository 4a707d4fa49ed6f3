using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// One batch read in progress: the vector that the native allocator callback created, its pin, and the
/// exception the callback caught, if any.
/// </summary>
internal sealed unsafe class BatchRead
{
    private GCHandle _pin;

    /// <summary>The created vector, or null when the allocator has not been called.</summary>
    internal Array? Result { get; private set; }

    /// <summary>What made the allocator refuse, or null.</summary>
    internal ExceptionDispatchInfo? Failure { get; private set; }

    /// <summary>
    /// Runs one native batch read of the real or imaginary part at the given positions with a fresh state
    /// as the allocator's context, frees the pin afterwards on every path and maps the status. Returns the
    /// filled vector, or null when the native side produced none.
    /// </summary>
    internal static Array? Run(nint target, int[]? rows, int[]? columns, bool realComponent)
    {
        var state = new BatchRead();
        GCHandle context = GCHandle.Alloc(state);
        int produced = 0;
        UtilityInterop.Status status;
        try
        {
            fixed (int* r = rows)
            fixed (int* c = columns)
            {
                status = UtilityInterop.GetElements(target, r, rows is null ? -1 : rows.Length, c,
                                                    columns is null ? -1 : columns.Length, realComponent ? 1 : 0,
                                                    &Allocate, GCHandle.ToIntPtr(context), &produced);
            }
        }
        finally
        {
            state.Unpin();
            context.Free();
        }
        NativeErrors.ThrowIfBatchFailed(status, allocatorFailure: state.Failure);
        return produced != 0 ? state.Result : null;
    }

    private void Unpin()
    {
        if (_pin.IsAllocated)
            _pin.Free();
    }

    /// <summary>
    /// Creates the <c>T[count]</c> of the class code, pins it and hands out its element 0 (null for an
    /// empty vector). Catches every exception into the state and then returns non-zero.
    /// </summary>
    [UnmanagedCallersOnly]
    private static int Allocate(nint context, int elementClass, int count, void** storage)
    {
        var state = (BatchRead)GCHandle.FromIntPtr(context).Target!;
        try
        {
            *storage = null;
            Array vector = elementClass switch
            {
                3 => new bool[count],
                6 => new double[count],
                7 => new float[count],
                9 => new byte[count],
                10 => new short[count],
                12 => new int[count],
                14 => new long[count],
                _ => throw new InvalidOperationException($"The native module asked for a vector of class {elementClass}."),
            };
            state.Result = vector;
            if (vector.Length != 0)
            {
                state._pin = GCHandle.Alloc(vector, GCHandleType.Pinned);
                *storage = (void*)state._pin.AddrOfPinnedObject();
            }
            return 0;
        }
        catch (Exception e)
        {
            state.Failure = ExceptionDispatchInfo.Capture(e);
            return 1;
        }
    }
}
