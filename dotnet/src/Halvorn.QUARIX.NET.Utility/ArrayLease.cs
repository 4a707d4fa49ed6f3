using System;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// The handle of an array for the length of one native call. For an array given as a <see cref="QxArray"/> it
/// is a hold on the array's access gate (<see cref="QxArrayHandle"/>): shared by the calls that only read, the
/// array alone for a call that may move its buffers. The hold keeps the array alive, so that neither the
/// garbage collector nor a <see cref="QxArray.Dispose"/> on another thread destroys it before the call
/// returns, and a call that finds the gate held in a conflicting way raises
/// <see cref="InvalidOperationException"/> before touching anything. A raw handle has no gate: it is passed on
/// as it is, and a write through it is refused only while a view of the array is open
/// (<see cref="OpenViews"/>). Disposing hands the hold back.
/// </summary>
internal readonly ref struct ArrayLease
{
    private readonly QxArrayHandle? _gate;
    private readonly int _unit;

    private ArrayLease(QxArrayHandle? gate, int unit, nint handle)
    {
        _gate = gate;
        _unit = unit;
        Handle = handle;
    }

    /// <summary>The handle to pass to the native call.</summary>
    internal nint Handle { get; }

    /// <summary>A raw handle that the call reads, unprotected.</summary>
    internal static ArrayLease Of(nint handle) => new(null, 0, handle);

    /// <summary>A raw handle that the call may write, unprotected.</summary>
    /// <exception cref="InvalidOperationException">A view of the array is open.</exception>
    internal static ArrayLease ForWrite(nint handle)
    {
        OpenViews.ThrowIfViewed(handle);
        return new(null, 0, handle);
    }

    /// <summary>A shared hold on an array that the call reads; the null handle for a null array.</summary>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="InvalidOperationException">A write that may move the buffers holds the array.</exception>
    internal static ArrayLease Of(QxArray? array)
    {
        if (array is null)
            return new ArrayLease(null, 0, IntPtr.Zero);
        QxArrayHandle gate = array.Gate;
        return new ArrayLease(gate, gate.EnterShared(), gate.Handle);
    }

    /// <summary>The array alone, for a call that may move its buffers.</summary>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="InvalidOperationException">Another call or a view holds the array.</exception>
    internal static ArrayLease ForWrite(QxArray array)
    {
        QxArrayHandle gate = array.Gate;
        return new ArrayLease(gate, gate.EnterExclusive(), gate.Handle);
    }

    /// <summary>The value array of a write to <paramref name="target"/>: shared, unless it is the target itself,
    /// which the write's own hold covers.</summary>
    /// <exception cref="ObjectDisposedException">The value array has been disposed.</exception>
    internal static ArrayLease OfValue(QxArray? value, QxArray? target)
        => value is not null && ReferenceEquals(value, target) ? new ArrayLease(null, 0, value.Handle) : Of(value);

    public void Dispose() => _gate?.Leave(_unit);
}
