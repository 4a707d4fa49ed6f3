using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.ConstrainedExecution;
using System.Threading;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// An owned runtime array and its access gate: one state word that says who holds the array, so that no
/// call reads buffers another call is moving and the array is destroyed only once nothing holds it.
/// </summary>
/// <remarks>
/// <para>At most one handle owns an array: every owned array is in one process-wide set from the moment it
/// is owned until it has been destroyed, so that a second owner is refused.</para>
/// <para>The state word (<see cref="_state"/>) holds, and is only changed by interlocked operations:</para>
/// <list type="bullet">
/// <item>the number of calls that read the array (<see cref="Shared"/> each), which share it;</item>
/// <item>the number of open read views (<see cref="ReadView"/> each), which share it for their lifetime;</item>
/// <item><see cref="Exclusive"/>: a call that may move the buffers holds it alone (no reader, no read view);</item>
/// <item><see cref="EditView"/>: an edit view is open; reading calls still share the array, every write
/// but the view's own is refused, and the view takes <see cref="Exclusive"/> for each insertion;</item>
/// <item><see cref="DisposeRequested"/>: disposed while held; the last holder to leave destroys the array;</item>
/// <item><see cref="Closed"/>: destroyed, or about to be; set exactly once.</item>
/// </list>
/// <para>A call enters with one compare-exchange and leaves with one interlocked add. An entry that finds
/// the gate held in a conflicting way throws <see cref="InvalidOperationException"/> naming the conflict and
/// changes nothing; the gate never waits.</para>
/// </remarks>
internal sealed class QxArrayHandle : CriticalFinalizerObject
{
    internal const int Shared = 1;
    internal const int SharedMask = 0xFFFF;
    internal const int ReadView = 1 << 16;
    internal const int ReadViewMask = 0x7FF << 16;
    internal const int Exclusive = 1 << 27;
    internal const int EditView = 1 << 28;
    internal const int DisposeRequested = 1 << 29;
    internal const int Closed = 1 << 30;

    private const int Holders = SharedMask | ReadViewMask | Exclusive | EditView;

    private static readonly HashSet<nint> s_owned = [];

    private readonly nint _handle;
    private int _state;

    private QxArrayHandle(nint array) => _handle = array;

    ~QxArrayHandle()
    {
        // Unreachable, so nothing can enter any more. A view that was never disposed left its bits: its spans
        // may still be on a stack, so the array is left alive rather than destroyed under them.
        if ((_state & (ReadViewMask | EditView)) == 0)
            Destroy();
    }

    /// <summary>The array's <c>qxArray_tag*</c>, whatever the state.</summary>
    internal nint Handle => _handle;

    /// <summary>Whether the array has been disposed (destroyed, or to be destroyed by its last holder).</summary>
    internal bool IsDisposed => (Volatile.Read(ref _state) & (DisposeRequested | Closed)) != 0;

    /// <summary>Takes ownership of a live array that no handle owns yet.</summary>
    /// <exception cref="ArgumentException"><paramref name="array"/> names no live array.</exception>
    /// <exception cref="InvalidOperationException">Another handle owns the array.</exception>
    internal static QxArrayHandle Own(nint array)
    {
        lock (s_owned)
        {
            // Tested under the lock that a release destroys under, so that a dying array cannot be owned.
            if (RuntimeInterop.IsLiveArray(array) == 0)
                throw new ArgumentException(
                    $"The handle 0x{Hex(array)} names no live array of the runtime: it was destroyed, or the runtime never created it.",
                    nameof(array));
            if (!s_owned.Add(array))
                throw new InvalidOperationException(
                    $"The array 0x{Hex(array)} is already owned by a QxArray that has not been disposed; an array has one owner.");
        }
        try
        {
            return new QxArrayHandle(array);
        }
        catch
        {
            lock (s_owned)
                s_owned.Remove(array);
            throw;
        }
    }

    /// <summary>Shares the array with other readers for the length of one call.</summary>
    /// <returns>The unit to hand back to <see cref="Leave"/>.</returns>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="InvalidOperationException">A call that may move the buffers holds the array.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal int EnterShared()
    {
        int state = Volatile.Read(ref _state);
        if ((state & (Exclusive | DisposeRequested | Closed)) != 0 || (state & SharedMask) == SharedMask ||
            Interlocked.CompareExchange(ref _state, state + Shared, state) != state)
            EnterSlowly(Shared, Exclusive | DisposeRequested | Closed, "read");
        return Shared;
    }

    /// <summary>Holds the array alone for the length of one call that may move its buffers.</summary>
    /// <returns>The unit to hand back to <see cref="Leave"/>.</returns>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="InvalidOperationException">Another call, or a view, holds the array.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal int EnterExclusive()
    {
        if (Interlocked.CompareExchange(ref _state, Exclusive, 0) != 0)
            EnterSlowly(Exclusive, Holders | DisposeRequested | Closed, "write to");
        return Exclusive;
    }

    /// <summary>Opens a read view: shares the array for the view's lifetime.</summary>
    internal void EnterReadView() => EnterSlowly(ReadView, Exclusive | EditView | DisposeRequested | Closed, "open a read view of");

    /// <summary>Opens an edit view: keeps every other write and view out for the view's lifetime; calls that
    /// read may still share the array.</summary>
    internal void EnterEditView()
        => EnterSlowly(EditView, ReadViewMask | Exclusive | EditView | DisposeRequested | Closed, "open an edit view of");

    /// <summary>Holds the array alone, beside its open edit view, for one insertion of that view.</summary>
    /// <exception cref="InvalidOperationException">A call on another thread is reading the array.</exception>
    internal void EnterViewInsertion()
    {
        if (Interlocked.CompareExchange(ref _state, EditView | Exclusive, EditView) != EditView)
            EnterSlowly(Exclusive, SharedMask | ReadViewMask | Exclusive | DisposeRequested | Closed, "insert into");
    }

    /// <summary>Hands back a unit taken by one of the entries; the last holder to leave an array disposed
    /// meanwhile destroys it.</summary>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal void Leave(int unit)
    {
        int state = Interlocked.Add(ref _state, -unit);
        if ((state & (DisposeRequested | Holders)) == DisposeRequested)
            DestroyOnce(state);
    }

    /// <summary>Destroys the array now when nothing holds it, or lets its last holder do it.</summary>
    /// <exception cref="InvalidOperationException">A view of the array is open.</exception>
    internal void Dispose()
    {
        while (true)
        {
            int state = Volatile.Read(ref _state);
            if ((state & (DisposeRequested | Closed)) != 0)
                return;
            if ((state & (ReadViewMask | EditView)) != 0)
                throw new InvalidOperationException(
                    $"The array cannot be disposed while {Describe(state & (ReadViewMask | EditView))} open; dispose the view first.");
            if (Interlocked.CompareExchange(ref _state, state | DisposeRequested, state) != state)
                continue;
            GC.SuppressFinalize(this);
            if ((state & Holders) == 0)
                DestroyOnce(state | DisposeRequested);
            return;
        }
    }

    /// <summary>The entry's loop: adds <paramref name="unit"/> unless a bit of <paramref name="refusedBy"/>
    /// is set.</summary>
    [MethodImpl(MethodImplOptions.NoInlining)]
    private void EnterSlowly(int unit, int refusedBy, string what)
    {
        while (true)
        {
            int state = Volatile.Read(ref _state);
            int conflict = state & refusedBy;
            if ((conflict & (DisposeRequested | Closed)) != 0)
                throw new ObjectDisposedException(nameof(QxArray), "The array has been disposed.");
            if (conflict != 0)
                throw new InvalidOperationException($"Cannot {what} the array: {Describe(conflict)}.");
            if ((unit == Shared && (state & SharedMask) == SharedMask) ||
                (unit == ReadView && (state & ReadViewMask) == ReadViewMask))
                throw new InvalidOperationException($"Cannot {what} the array: too many calls and views hold it at once.");
            if (Interlocked.CompareExchange(ref _state, state + unit, state) == state)
                return;
        }
    }

    /// <summary>Names what holds the array, for the message of a refused entry.</summary>
    private static string Describe(int conflict)
    {
        if ((conflict & EditView) != 0)
            return "an edit view of it is open (write through that view, or dispose it first)";
        if ((conflict & ReadViewMask) != 0)
            return "a read view of it is open (dispose the view first)";
        if ((conflict & Exclusive) != 0)
            return "a write that may move its buffers is in progress on another thread";
        return "a call is reading it on another thread";
    }

    private void DestroyOnce(int state)
    {
        while ((state & Closed) == 0)
        {
            if (Interlocked.CompareExchange(ref _state, state | Closed, state) == state)
            {
                Destroy();
                return;
            }
            state = Volatile.Read(ref _state);
        }
    }

    // An address in hexadecimal on every framework (.NET Framework's IntPtr takes no format string).
    internal static string Hex(nint address) => ((ulong)(nuint)address).ToString("X");

    private void Destroy()
    {
        // Destroyed and forgotten in one step, so that a new array reusing the record cannot be owned in between.
        lock (s_owned)
        {
            RuntimeInterop.DestroyArray(_handle);
            s_owned.Remove(_handle);
        }
    }
}
