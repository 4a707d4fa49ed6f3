// The type of the allocator callbacks' pointers in the native calls that take one (UtilityInterop):
// delegate* unmanaged[Cdecl] where the runtime passes function pointer types through a P/Invoke, a plain
// pointer-sized integer on netstandard2.0 (Mono's marshaller does not take function pointer types).
#if NET
global using unsafe AllocatorPointer = delegate* unmanaged[Cdecl]<nint, int, int, int, int, void**, int*, int>;
#else
global using AllocatorPointer = nint;
#endif
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// The allocator callbacks of the exports and batch reads, as the pointers their native calls take
/// (<see cref="PinnedAllocation.Allocate"/> and <see cref="DenseExport.HandOutDestination"/>; cdecl, as the
/// whole C interface). On .NET 10 each is an <c>[UnmanagedCallersOnly]</c> method taken by address; where
/// that attribute does not exist (the netstandard2.0 build on .NET Framework, Mono and older .NET), a cdecl
/// delegate of the same method, created once and kept for the life of the process, lends its native thunk.
/// </summary>
internal static unsafe class AllocatorCallbacks
{
#if NET
    internal static AllocatorPointer Allocate => &PinnedAllocation.Allocate;

    internal static AllocatorPointer HandOutDestination => &DenseExport.HandOutDestination;
#else
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate int Allocator(nint context, int elementClass, int rank, int rows, int columns, void** storage,
                                    int* zeroed);

    private static readonly Allocator s_allocate = PinnedAllocation.Allocate;
    private static readonly Allocator s_handOutDestination = DenseExport.HandOutDestination;
    private static readonly nint s_allocatePointer = Marshal.GetFunctionPointerForDelegate(s_allocate);
    private static readonly nint s_handOutDestinationPointer = Marshal.GetFunctionPointerForDelegate(s_handOutDestination);

    internal static AllocatorPointer Allocate => s_allocatePointer;

    internal static AllocatorPointer HandOutDestination => s_handOutDestinationPointer;
#endif
}
