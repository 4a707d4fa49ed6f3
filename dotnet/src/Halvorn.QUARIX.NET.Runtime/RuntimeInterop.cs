using System;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>The imports of the runtime library, one signature per entry.</summary>
/// <remarks>
/// C <c>bool</c> results cross as <see cref="byte"/>, <c>size_t</c> as <see cref="nuint"/>,
/// handles and buffers as <see cref="nint"/>.
/// </remarks>
internal static class RuntimeInterop
{
    internal const string Library = "qclqcrrt79";

    [DllImport(Library, EntryPoint = "qxGetClassID_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int GetClassId(nint array);

    [DllImport(Library, EntryPoint = "qxIsLogical_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern byte IsLogical(nint array);

    [DllImport(Library, EntryPoint = "qxIsComplex_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern byte IsComplex(nint array);

    [DllImport(Library, EntryPoint = "qxIsSparse_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern byte IsSparse(nint array);

    [DllImport(Library, EntryPoint = "qxGetM_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern uint GetM(nint array);

    [DllImport(Library, EntryPoint = "qxGetN_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern uint GetN(nint array);

    [DllImport(Library, EntryPoint = "qxGetNzmax_730_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern uint GetNzmax(nint array);

    [DllImport(Library, EntryPoint = "qxGetElementSize_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern uint GetElementSize(nint array);

    [DllImport(Library, EntryPoint = "qxGetIr_730_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern nint GetIr(nint array);

    [DllImport(Library, EntryPoint = "qxGetJc_730_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern nint GetJc(nint array);

    [DllImport(Library, EntryPoint = "qxGetData_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern nint GetData(nint array);

    [DllImport(Library, EntryPoint = "qxGetImagData_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern nint GetImagData(nint array);

    [DllImport(Library, EntryPoint = "qxSetNzmax_730_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void SetNzmax(nint array, uint nzmax);

    [DllImport(Library, EntryPoint = "qxSetIr_730_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void SetIr(nint array, nint ir);

    [DllImport(Library, EntryPoint = "qxSetData_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void SetData(nint array, nint data);

    [DllImport(Library, EntryPoint = "qxSetImagData_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void SetImagData(nint array, nint imagData);

    [DllImport(Library, EntryPoint = "qxCreateNumericMatrix_730_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern nint CreateNumericMatrix(uint m, uint n, int classId, int complexity);

    [DllImport(Library, EntryPoint = "qxCreateSparseMatrix", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern nint CreateSparseMatrix(uint m, uint n, uint nzmax, int classId, int complexity);

    [DllImport(Library, EntryPoint = "qxDestroyArray_proxy", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void DestroyArray(nint array);

    [DllImport(Library, EntryPoint = "qxClassElementSize", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern uint ClassElementSize(int classId);

    [DllImport(Library, EntryPoint = "qxFailAllocation", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void FailAllocation(long n);

    [DllImport(Library, EntryPoint = "qxAllocationPointCount", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern ulong AllocationPointCount();

    [DllImport(Library, EntryPoint = "qxResetAllocationPointCount", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void ResetAllocationPointCount();

    [DllImport(Library, EntryPoint = "qxSetMovingRealloc", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void SetMovingRealloc(byte enabled);

    [DllImport(Library, EntryPoint = "qxTraceEnable", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void TraceEnable(byte enabled);

    [DllImport(Library, EntryPoint = "qxTraceClear", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void TraceClear();

    [DllImport(Library, EntryPoint = "qxLiveArrayCount", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern long LiveArrayCount();

    [DllImport(Library, EntryPoint = "qxLiveBlockCount", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern long LiveBlockCount();

    [DllImport(Library, EntryPoint = "qxIsLiveArray", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern byte IsLiveArray(nint array);

    /// <summary>The elements a sparse array's buffers hold where the runtime's allocator made them;
    /// <see cref="uint.MaxValue"/> where it did not.</summary>
    [DllImport(Library, EntryPoint = "qxSparseHeldCapacity", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern uint SparseHeldCapacity(nint array);

    [DllImport(Library, EntryPoint = "qxRefusedDestroyCount", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern long RefusedDestroyCount();
}
