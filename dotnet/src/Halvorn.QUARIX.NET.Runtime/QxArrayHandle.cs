using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>An owned runtime array; releasing it destroys the array with its buffers.</summary>
/// <remarks>At most one handle owns an array: every owned array is in one process-wide set from the
/// moment it is owned until it has been destroyed, so that a second owner is refused.</remarks>
internal sealed class QxArrayHandle : SafeHandle
{
    private static readonly HashSet<nint> s_owned = [];

    private QxArrayHandle(nint array) : base(IntPtr.Zero, ownsHandle: true) => SetHandle(array);

    public override bool IsInvalid => handle == IntPtr.Zero;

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

    // An address in hexadecimal on every framework (.NET Framework's IntPtr takes no format string).
    private static string Hex(nint address) => ((ulong)(nuint)address).ToString("X");

    protected override bool ReleaseHandle()
    {
        // Destroyed and forgotten in one step, so that a new array reusing the record cannot be owned in between.
        lock (s_owned)
        {
            RuntimeInterop.DestroyArray(handle);
            s_owned.Remove(handle);
        }
        return true;
    }
}
