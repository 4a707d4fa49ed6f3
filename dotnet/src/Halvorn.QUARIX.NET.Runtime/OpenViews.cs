using System;
using System.Collections.Generic;
using System.Threading;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// The process-wide record of the arrays that have an open view, for writers that reach an array by its raw
/// handle and so cannot reach its gate: they read <see cref="Count"/> first, which costs next to nothing while
/// no view is open, and look the array up only when one is.
/// </summary>
internal static class OpenViews
{
    private static readonly Dictionary<nint, int> s_views = [];
    private static int s_count;

    /// <summary>Views open in the process.</summary>
    internal static int Count => Volatile.Read(ref s_count);

    /// <summary>A test hook: when set, <see cref="Add"/> on this thread raises its exception before recording
    /// anything, as a failed dictionary insertion would.</summary>
    [ThreadStatic]
    internal static Func<Exception>? AddFailureForTests;

    /// <summary>Records a view of the array; when it throws, nothing is recorded.</summary>
    internal static void Add(nint array)
    {
        if (AddFailureForTests is { } failure)
            throw failure();
        lock (s_views)
        {
            s_views.TryGetValue(array, out int views);
            s_views[array] = views + 1;
            s_count++;
        }
    }

    internal static void Remove(nint array)
    {
        lock (s_views)
        {
            int views = s_views[array];
            if (views == 1)
                s_views.Remove(array);
            else
                s_views[array] = views - 1;
            s_count--;
        }
    }

    /// <summary>Refuses a write through a raw handle to an array that has an open view.</summary>
    /// <exception cref="InvalidOperationException">A view of the array is open.</exception>
    internal static void ThrowIfViewed(nint array)
    {
        if (Count != 0)
            ThrowIfViewedSlowly(array);
    }

    private static void ThrowIfViewedSlowly(nint array)
    {
        bool viewed;
        lock (s_views)
            viewed = s_views.ContainsKey(array);
        if (viewed)
            throw new InvalidOperationException(
                $"Cannot write to the array 0x{QxArrayHandle.Hex(array)}: a view of it is open (write through its edit view, or dispose the view first).");
    }
}
