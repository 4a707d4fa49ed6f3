// The type of the allocator callback's pointer in the native calls that take one (UtilityInterop):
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
/// The allocator callback of the exports and batch reads (<see cref="PinnedAllocation.Allocate"/>), as the
/// pointer their native calls take; cdecl, as the whole C interface. On .NET 10 it is an
/// <c>[UnmanagedCallersOnly]</c> method taken by address; where that attribute does not exist (the
/// netstandard2.0 build on .NET Framework, Mono and older .NET), a cdecl delegate of the same method,
/// created once and kept for the life of the process, lends its native thunk.
/// </summary>
internal static unsafe class AllocatorCallbacks
{
#if NET
    internal static AllocatorPointer Allocate => &PinnedAllocation.Allocate;
#else
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate int Allocator(nint context, int elementClass, int rank, int rows, int columns, void** storage,
                                    int* zeroed);

    private static readonly Allocator s_allocate = PinnedAllocation.Allocate;
    private static readonly nint s_allocatePointer = Marshal.GetFunctionPointerForDelegate(s_allocate);

    internal static AllocatorPointer Allocate => s_allocatePointer;
#endif
}
