using System;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// The handle of an array for the length of one native call. For an array given as a <see cref="QxArray"/>
/// it holds a reference on the array's safe handle, so that neither its finalizer nor a
/// <see cref="QxArray.Dispose"/> on another thread destroys the array before the call returns; a raw
/// handle is passed on as it is. Disposing releases the reference.
/// </summary>
internal readonly ref struct ArrayLease
{
    private readonly SafeHandle? _reference;

    private ArrayLease(SafeHandle? reference, nint handle)
    {
        _reference = reference;
        Handle = handle;
    }

    /// <summary>The handle to pass to the native call.</summary>
    internal nint Handle { get; }

    /// <summary>A raw handle, unprotected.</summary>
    internal static ArrayLease Of(nint handle) => new(null, handle);

    /// <summary>A reference on the array's handle; the null handle for a null array.</summary>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    internal static ArrayLease Of(QxArray? array)
    {
        if (array is null)
            return new ArrayLease(null, IntPtr.Zero);
        SafeHandle handle = array.SafeHandle;
        ObjectDisposedException.ThrowIf(handle.IsClosed, array);
        bool added = false;
        handle.DangerousAddRef(ref added);
        return new ArrayLease(handle, handle.DangerousGetHandle());
    }

    public void Dispose() => _reference?.DangerousRelease();
}
