using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>What a caller of the public class does with a result handle: read its value, destroy it.</summary>
internal static unsafe partial class NativeRuntime
{
    private const string Library = "qclqcrrt79";

    [LibraryImport(Library, EntryPoint = "qxGetData_proxy")]
    internal static partial double* GetData(nint array);

    [LibraryImport(Library, EntryPoint = "qxGetImagData_proxy")]
    internal static partial double* GetImagData(nint array);

    [LibraryImport(Library, EntryPoint = "qxDestroyArray_proxy")]
    internal static partial void DestroyArray(nint array);
}
