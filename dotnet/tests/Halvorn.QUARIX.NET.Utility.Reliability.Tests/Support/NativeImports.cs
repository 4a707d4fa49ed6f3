using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>
/// The runtime's buffer getters, for reading an array bit for bit (addresses and bytes up to its
/// capacity). Same library file as the runtime bindings load, so the same loaded copy.
/// </summary>
internal static partial class RuntimeBuffers
{
    private const string Library = "qclqcrrt79";

    [LibraryImport(Library, EntryPoint = "qxGetJc_730_proxy")]
    internal static partial nint GetJc(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetIr_730_proxy")]
    internal static partial nint GetIr(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetData_proxy")]
    internal static partial nint GetData(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetImagData_proxy")]
    internal static partial nint GetImagData(nint array);
}

/// <summary>Test-only entries of the native module.</summary>
internal static unsafe partial class ModuleDiagnostics
{
    private const string Library = "HVSparseMatrixUtil";

    /// <summary>The status for an allocation failure of the C interface.</summary>
    internal const int OutOfMemoryStatus = 1;

    /// <summary>Raises a native exception inside the module's guard: 0 is <c>std::bad_alloc</c>.</summary>
    [LibraryImport(Library, EntryPoint = "hvsmu_diagnostic_raise")]
    internal static partial int Raise(int kind);

    [LibraryImport(Library, EntryPoint = "hvsmu_get_element")]
    internal static partial int GetElement(nint target, int* indices, int indexCount, int realComponent, nint* result);

    [LibraryImport(Library, EntryPoint = "hvsmu_last_error_message")]
    private static partial byte* LastErrorMessagePointer();

    internal static string LastErrorMessage() => Marshal.PtrToStringUTF8((nint)LastErrorMessagePointer()) ?? "";
}
