using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics.Tracing;
using System.Linq;
using System.Threading;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>The names of the methods the runtime compiles (its JIT events), with their times.</summary>
internal sealed class JitWatch : EventListener
{
    private const EventKeywords JitKeyword = (EventKeywords)0x10;
    private readonly ConcurrentQueue<(DateTime When, string Name)> _compiled = new();

    protected override void OnEventSourceCreated(EventSource source)
    {
        if (source.Name == "Microsoft-Windows-DotNETRuntime")
            EnableEvents(source, EventLevel.Verbose, JitKeyword);
    }

    protected override void OnEventWritten(EventWrittenEventArgs e)
    {
        if (e.EventName is null || !e.EventName.StartsWith("MethodLoadVerbose", StringComparison.Ordinal) ||
            e.PayloadNames is null)
            return;
        string Field(string name)
        {
            int at = e.PayloadNames!.IndexOf(name);
            return at >= 0 ? e.Payload![at]?.ToString() ?? "" : "";
        }
        _compiled.Enqueue((e.TimeStamp.ToUniversalTime(), $"{Field("MethodNamespace")}::{Field("MethodName")}"));
    }

    /// <summary>The methods compiled between two times, once their events have arrived.</summary>
    public string[] Between(DateTime from, DateTime to)
    {
        Thread.Sleep(1500);
        return _compiled.Where(c => c.When >= from && c.When <= to).Select(c => c.Name).ToArray();
    }
}
