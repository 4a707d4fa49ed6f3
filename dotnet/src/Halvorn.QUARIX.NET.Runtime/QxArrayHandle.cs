using System;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>An owned runtime array; releasing it destroys the array with its buffers.</summary>
internal sealed class QxArrayHandle : SafeHandle
{
    internal QxArrayHandle(nint array) : base(IntPtr.Zero, ownsHandle: true) => SetHandle(array);

    public override bool IsInvalid => handle == IntPtr.Zero;

    protected override bool ReleaseHandle()
    {
        RuntimeInterop.DestroyArray(handle);
        return true;
    }
}
