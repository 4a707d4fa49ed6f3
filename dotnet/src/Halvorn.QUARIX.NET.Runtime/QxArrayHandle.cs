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
    /// <exception cref="InvalidOperationException">Another handle owns the array.</exception>
    internal static QxArrayHandle Own(nint array)
    {
        lock (s_owned)
        {
            if (!s_owned.Add(array))
                throw new InvalidOperationException(
                    $"The array 0x{array:X} is already owned by a QxArray that has not been disposed; an array has one owner.");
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
