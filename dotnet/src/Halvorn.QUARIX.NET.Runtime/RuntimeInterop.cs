using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>The imports of the runtime library, one signature per entry.</summary>
/// <remarks>
/// C <c>bool</c> results cross as <see cref="byte"/>, <c>size_t</c> as <see cref="nuint"/>,
/// handles and buffers as <see cref="nint"/>.
/// </remarks>
internal static partial class RuntimeInterop
{
    internal const string Library = "qclqcrrt79";

    [LibraryImport(Library, EntryPoint = "qxGetClassID_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial int GetClassId(nint array);

    [LibraryImport(Library, EntryPoint = "qxIsLogical_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial byte IsLogical(nint array);

    [LibraryImport(Library, EntryPoint = "qxIsComplex_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial byte IsComplex(nint array);

    [LibraryImport(Library, EntryPoint = "qxIsSparse_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial byte IsSparse(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetM_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial uint GetM(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetN_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial uint GetN(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetNzmax_730_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial uint GetNzmax(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetElementSize_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial uint GetElementSize(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetIr_730_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial nint GetIr(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetJc_730_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial nint GetJc(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetData_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial nint GetData(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetImagData_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial nint GetImagData(nint array);

    [LibraryImport(Library, EntryPoint = "qxSetNzmax_730_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void SetNzmax(nint array, uint nzmax);

    [LibraryImport(Library, EntryPoint = "qxSetIr_730_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void SetIr(nint array, nint ir);

    [LibraryImport(Library, EntryPoint = "qxSetData_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void SetData(nint array, nint data);

    [LibraryImport(Library, EntryPoint = "qxSetImagData_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void SetImagData(nint array, nint imagData);

    [LibraryImport(Library, EntryPoint = "qxCreateNumericMatrix_730_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial nint CreateNumericMatrix(uint m, uint n, int classId, int complexity);

    [LibraryImport(Library, EntryPoint = "qxCreateSparseMatrix")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial nint CreateSparseMatrix(uint m, uint n, uint nzmax, int classId, int complexity);

    [LibraryImport(Library, EntryPoint = "qxDestroyArray_proxy")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void DestroyArray(nint array);

    [LibraryImport(Library, EntryPoint = "qxClassElementSize")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial uint ClassElementSize(int classId);

    [LibraryImport(Library, EntryPoint = "qxFailAllocation")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void FailAllocation(long n);

    [LibraryImport(Library, EntryPoint = "qxAllocationPointCount")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial ulong AllocationPointCount();

    [LibraryImport(Library, EntryPoint = "qxResetAllocationPointCount")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void ResetAllocationPointCount();

    [LibraryImport(Library, EntryPoint = "qxSetMovingRealloc")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial void SetMovingRealloc(byte enabled);

    [LibraryImport(Library, EntryPoint = "qxLiveArrayCount")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial long LiveArrayCount();

    [LibraryImport(Library, EntryPoint = "qxLiveBlockCount")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial long LiveBlockCount();

    [LibraryImport(Library, EntryPoint = "qxIsLiveArray")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial byte IsLiveArray(nint array);

    /// <summary>The elements a sparse array's buffers hold where the runtime's allocator made them;
    /// <see cref="uint.MaxValue"/> where it did not.</summary>
    [LibraryImport(Library, EntryPoint = "qxSparseHeldCapacity")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial uint SparseHeldCapacity(nint array);

    [LibraryImport(Library, EntryPoint = "qxRefusedDestroyCount")]
    [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]
    internal static partial long RefusedDestroyCount();
}
