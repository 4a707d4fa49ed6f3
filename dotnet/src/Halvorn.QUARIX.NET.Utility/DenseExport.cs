using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// One export in progress: the dense array that the native allocator callback created, its pin, and
/// the exception the callback caught, if any.
/// </summary>
internal sealed unsafe class DenseExport
{
    private GCHandle _pin;

    /// <summary>The created array, or null when the allocator has not been called.</summary>
    internal Array? Result { get; private set; }

    /// <summary>What made the allocator refuse, or null.</summary>
    internal ExceptionDispatchInfo? Failure { get; private set; }

    /// <summary>
    /// Runs one native export (the logical one, or the real or imaginary part of a numeric array) with a
    /// fresh state as the allocator's context, frees the pin afterwards on every path and maps the
    /// status. Returns the filled array, or null when the native side produced none.
    /// </summary>
    internal static Array? Run(nint target, bool logical, bool real)
    {
        var state = new DenseExport();
        GCHandle context = GCHandle.Alloc(state);
        int produced = 0;
        UtilityInterop.Status status;
        try
        {
            status = logical
                ? UtilityInterop.ToLogicalArray(target, &Allocate, GCHandle.ToIntPtr(context), &produced)
                : UtilityInterop.ToArray(target, real ? 1 : 0, &Allocate, GCHandle.ToIntPtr(context), &produced);
        }
        finally
        {
            state.Unpin();
            context.Free();
        }
        NativeErrors.ThrowIfFailed(status, state.Failure);
        return produced != 0 ? state.Result : null;
    }

    private void Unpin()
    {
        if (_pin.IsAllocated)
            _pin.Free();
    }

    /// <summary>
    /// Creates the <c>T[rows, columns]</c> of the class code, pins it and hands out its element [0, 0]
    /// (null for an empty array). Catches every exception into the state and then returns non-zero.
    /// </summary>
    [UnmanagedCallersOnly]
    private static int Allocate(nint context, int elementClass, int rows, int columns, void** storage)
    {
        var state = (DenseExport)GCHandle.FromIntPtr(context).Target!;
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
            state.Result = array;
            if (array.Length != 0)
            {
                state._pin = GCHandle.Alloc(array, GCHandleType.Pinned);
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
