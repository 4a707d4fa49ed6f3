using System.Runtime.CompilerServices;
#if NET
using System.Runtime.Intrinsics.X86;
#endif

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>Hints to the processor that a line of memory is about to be read, so that its fetch overlaps the
/// work before the read. A hint never faults and never changes a result: an address outside the buffers is
/// harmless, and where the processor or the framework has no hint it does nothing.</summary>
internal static unsafe class CacheHints
{
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static void Prefetch(void* address)
    {
#if NET
        if (Sse.IsSupported)
            Sse.Prefetch0(address);
#endif
    }
}
