using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.Linq;
using System.Text;
using System.Threading;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// One subject of a paired group: <see cref="Pass"/> runs the first <c>count</c> operations of the workload
/// through the public API and returns a checksum; <see cref="Prepare"/> and <see cref="Check"/> run before
/// and after each pass, outside the timing.
/// </summary>
internal sealed record Subject(string Name, Func<int, double> Pass, Action<int>? Prepare = null,
                               Action<int>? Check = null);

/// <summary>Subjects timed side by side: every measured round runs each of them once, in a random order.</summary>
internal sealed record PairedGroup(string Name, int Operations, int Rounds, Subject[] Subjects);

/// <summary>
/// Runs paired groups in this process. Warm-up: bursts of short passes of every subject with a pause after each
/// (so that each pass method is called often enough to reach the optimising tier, with the profile the runtime
/// gathers on the way), then full passes until two rounds in a row, and a second, compile no method at all
/// (<c>JitInfo</c>'s count, the process's every thread; at least three full rounds, at most twenty or 30 s). Measured rounds: each subject once per round, in an order shuffled per round; per pass the time and
/// the bytes the thread allocated on the managed heap, per operation, and the names of the methods compiled
/// meanwhile (the runtime's JIT events). A ratio is taken within a round.
/// </summary>
internal static class PairedRounds
{
    private const int ShortPasses = 40;
    private const int ShortBursts = 3;
    // The runtime starts counting calls towards the optimising tier only once no new method has been compiled
    // for its delay (100 ms by default), and compiles the promoted methods in the background: a pause after each
    // burst of short passes lets both happen.
    private const int TieringPauseMs = 300;
    private const double SettledSeconds = 1.0;
    private const int SettledRounds = 2;
    private const int MaxWarmupRounds = 20;  // unless the warm-up has run for less than MinWarmupSeconds
    private const double MinWarmupSeconds = 3;
    private const double MaxWarmupSeconds = 30;
    private const int MinWarmupRounds = 3;

    public static double Sink;

    private static long _passStart;
    private static long _passAllocated;

    /// <summary>Starts the running pass's timing and allocation count anew: what came before in the pass is setup
    /// that cannot be done outside it (opening a view, a <c>ref struct</c> that lives on the pass's stack).</summary>
    public static void Restart()
    {
        _passAllocated = GC.GetAllocatedBytesForCurrentThread();
        _passStart = Stopwatch.GetTimestamp();
    }

    private static JitWatch? _jit;

    public static string Run(IEnumerable<PairedGroup> groups, int? rounds, ulong seed)
    {
        _jit = new JitWatch();
        WarmUpHarness();
        var json = new StringBuilder("{\n \"groups\": {");
        bool first = true;
        foreach (PairedGroup group in groups)
        {
            json.Append(first ? "\n" : ",\n");
            first = false;
            json.Append(RunGroup(group, rounds ?? group.Rounds, seed));
        }
        return json.Append("\n }\n}\n").ToString();
    }

    private static string RunGroup(PairedGroup group, int rounds, ulong seed)
    {
        Console.WriteLine($"=== {group.Name}: {group.Subjects.Length} subjects, {group.Operations:N0} operations a pass");
        bool smoke = Workloads.Smoke;
        var random = new Random(unchecked((int)seed) ^ group.Name.GetHashCode(StringComparison.Ordinal));
        var warmup = group.Subjects.ToDictionary(s => s.Name, _ => new List<double>());
        var time = group.Subjects.ToDictionary(s => s.Name, _ => new List<double>());
        var bytes = group.Subjects.ToDictionary(s => s.Name, _ => new List<double>());

        int shortCount = Math.Max(1, group.Operations / 64);
        long jitAtStart = System.Runtime.JitInfo.GetCompiledMethodCount();
        for (int burst = 0; burst < (smoke ? 1 : ShortBursts); burst++)
        {
            for (int k = 0; k < (smoke ? 1 : ShortPasses); k++)
                foreach (Subject s in Shuffled(group.Subjects, random))
                    Timed(s, shortCount);
            if (!smoke)
                Thread.Sleep(TieringPauseMs);
        }

        int warmupRounds = 0, quiet = 0;
        long warmupStart = Stopwatch.GetTimestamp(), lastCompile = warmupStart;
        bool Settled() => quiet >= SettledRounds && Stopwatch.GetElapsedTime(lastCompile).TotalSeconds >= SettledSeconds;
        bool Warming()
        {
            if (smoke)
                return warmupRounds < 1;
            if (Settled())
                return false;
            double elapsed = Stopwatch.GetElapsedTime(warmupStart).TotalSeconds;
            return warmupRounds < MinWarmupRounds ||
                   (elapsed < MaxWarmupSeconds && (warmupRounds < MaxWarmupRounds || elapsed < MinWarmupSeconds));
        }
        while (Warming())
        {
            long before = System.Runtime.JitInfo.GetCompiledMethodCount();
            foreach (Subject s in Shuffled(group.Subjects, random))
                warmup[s.Name].Add(Timed(s, group.Operations).Ns);
            if (System.Runtime.JitInfo.GetCompiledMethodCount() == before)
                quiet++;
            else
            {
                quiet = 0;
                lastCompile = Stopwatch.GetTimestamp();
            }
            warmupRounds++;
        }
        long jitAfterWarmup = System.Runtime.JitInfo.GetCompiledMethodCount();

        // Every round's order drawn and every slot allocated before the rounds, so that they run only the passes.
        int n = group.Subjects.Length;
        int[][] orders = new int[rounds][];
        for (int round = 0; round < rounds; round++)
        {
            orders[round] = new int[n];
            for (int k = 0; k < n; k++)
                orders[round][k] = k;
            random.Shuffle(orders[round]);
        }
        var ns = new double[n][];
        var allocated = new double[n][];
        for (int k = 0; k < n; k++)
        {
            ns[k] = new double[rounds];
            allocated[k] = new double[rounds];
        }
        DateTime roundsStart = DateTime.UtcNow;
        for (int round = 0; round < rounds; round++)
            foreach (int k in orders[round])
                (ns[k][round], allocated[k][round]) = Timed(group.Subjects[k], group.Operations);
        for (int k = 0; k < n; k++)
        {
            time[group.Subjects[k].Name].AddRange(ns[k]);
            bytes[group.Subjects[k].Name].AddRange(allocated[k]);
        }
        long jitAfterRounds = System.Runtime.JitInfo.GetCompiledMethodCount();
        string[] compiledInRounds = jitAfterRounds > jitAfterWarmup
            ? _jit!.Between(roundsStart, DateTime.UtcNow) : Array.Empty<string>();

        foreach (Subject s in group.Subjects)
            Console.WriteLine($"  {s.Name,-34} median {Median(time[s.Name]),10:F2} ns/op  " +
                              $"{Median(bytes[s.Name]),6:F1} B/op  warm-up {string.Join(" ", warmup[s.Name].Select(v => v.ToString("F1", CultureInfo.InvariantCulture)))}");
        Console.WriteLine($"  methods compiled: {jitAfterWarmup - jitAtStart} in the warm-up ({warmupRounds} full rounds), " +
                          $"{jitAfterRounds - jitAfterWarmup} in the {rounds} measured rounds: " +
                          string.Join(", ", compiledInRounds));

        var g = new StringBuilder();
        g.Append($"  \"{group.Name}\": {{\"operations\": {group.Operations}, \"rounds\": {rounds}, ");
        g.Append($"\"warmup_rounds\": {warmupRounds}, \"short_passes\": {(smoke ? 1 : ShortBursts * ShortPasses)}, ");
        g.Append($"\"settled\": {(Settled() ? "true" : "false")}, ");
        g.Append($"\"compiled_in_warmup\": {jitAfterWarmup - jitAtStart}, ");
        g.Append($"\"compiled_in_rounds\": {jitAfterRounds - jitAfterWarmup}, ");
        g.Append("\"compiled_in_rounds_names\": [" +
                 string.Join(", ", compiledInRounds.Select(n => $"\"{n.Replace("\\", "\\\\").Replace("\"", "\\\"")}\"")) + "], ");
        g.Append("\"subjects\": {");
        g.Append(string.Join(", ", group.Subjects.Select(s =>
            $"\n   \"{s.Name}\": {{\"ns\": {List(time[s.Name])}, \"bytes\": {List(bytes[s.Name])}, " +
            $"\"warmup_ns\": {List(warmup[s.Name])}}}")));
        g.Append("}, \"orders\": [");
        g.Append(string.Join(", ", orders.Select(o => "[" + string.Join(", ", o.Select(k => $"\"{group.Subjects[k].Name}\"")) + "]")));
        g.Append("]}");
        return g.ToString();
    }

    /// <summary>Brings the harness's own per-pass code to its optimised tier before any group runs, so that what
    /// compiles during a group's rounds is the group's.</summary>
    private static void WarmUpHarness()
    {
        var idle = new Subject("idle", count => count, _ => { }, _ => { });
        for (int k = 0; k < 200; k++)
            Timed(idle, 1);
        Thread.Sleep(500);
        for (int k = 0; k < 200; k++)
            Timed(idle, 1);
    }

    /// <summary>One pass: ns and managed bytes per operation.</summary>
    private static (double Ns, double Bytes) Timed(Subject s, int count)
    {
        s.Prepare?.Invoke(count);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        Restart();
        double checksum = s.Pass(count);
        long end = Stopwatch.GetTimestamp();
        long after = GC.GetAllocatedBytesForCurrentThread();
        Sink += checksum;
        s.Check?.Invoke(count);
        double ns = (end - _passStart) * (1e9 / Stopwatch.Frequency) / count;
        return (ns, (double)(after - _passAllocated) / count);
    }

    private static Subject[] Shuffled(Subject[] subjects, Random random)
    {
        var order = (Subject[])subjects.Clone();
        random.Shuffle(order);
        return order;
    }

    private static double Median(List<double> values)
    {
        var sorted = values.OrderBy(v => v).ToArray();
        return sorted.Length == 0 ? double.NaN : sorted[sorted.Length / 2];
    }

    private static string List(List<double> values)
        => "[" + string.Join(", ", values.Select(v => v.ToString("R", CultureInfo.InvariantCulture))) + "]";
}
