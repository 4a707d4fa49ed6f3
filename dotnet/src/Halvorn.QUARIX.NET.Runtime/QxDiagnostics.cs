namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// Process-wide diagnostics of the runtime: live counts, to find leaks, and the count of refused destroys,
/// to find double destroys.
/// </summary>
/// <remarks>
/// The counts are exact under any threading. The allocation fault injection and moving reallocation that
/// the test suites use are internal: the fault plan and the reallocation mode are shared by the whole
/// process, so only one test at a time may use them.
/// </remarks>
public static class QxDiagnostics
{
    /// <summary>Arrays created and not yet destroyed.</summary>
    public static long LiveArrayCount => RuntimeInterop.LiveArrayCount();

    /// <summary>Blocks of the runtime's allocator not yet freed (buffers of arrays among them).</summary>
    public static long LiveBlockCount => RuntimeInterop.LiveBlockCount();

    /// <summary>Destroys the runtime refused, by any caller, because the handle named no live array (one
    /// already destroyed, or one it never created); such a destroy frees nothing.</summary>
    public static long RefusedDestroyCount => RuntimeInterop.RefusedDestroyCount();

    /// <summary>Allocation points reached since the last <see cref="ResetAllocationPointCount"/>.</summary>
    /// <remarks>An allocation point is one call of the allocator or of an array creation function.</remarks>
    internal static ulong AllocationPointCount => RuntimeInterop.AllocationPointCount();

    /// <summary>Starts counting allocation points from zero.</summary>
    internal static void ResetAllocationPointCount() => RuntimeInterop.ResetAllocationPointCount();

    /// <summary>Makes the allocation point <paramref name="n"/> from now fail, once (0 = the next one).</summary>
    /// <param name="n">Allocation points to pass first; not negative.</param>
    /// <exception cref="System.ArgumentOutOfRangeException"><paramref name="n"/> is negative.</exception>
    internal static void FailAllocation(long n)
    {
        System.ArgumentOutOfRangeException.ThrowIfNegative(n);
        RuntimeInterop.FailAllocation(n);
    }

    /// <summary>Cancels a failure planned by <see cref="FailAllocation"/> that has not happened yet.</summary>
    internal static void CancelAllocationFailure() => RuntimeInterop.FailAllocation(-1);

    /// <summary>
    /// Switches moving reallocation: while on, every successful reallocation returns a new block and
    /// poisons the released one, so that a stale buffer address shows at once.
    /// </summary>
    /// <param name="enabled">Whether reallocations move.</param>
    internal static void SetMovingRealloc(bool enabled) => RuntimeInterop.SetMovingRealloc(enabled ? (byte)1 : (byte)0);
}
