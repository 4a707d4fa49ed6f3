using System;
using System.Globalization;
using System.IO;
using System.Linq;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// The peak memory of one W6 subject's assembly, in this (new) process: the peak resident memory
/// (<c>VmHWM</c>, reset through <c>/proc/self/clear_refs</c> just before the pass) above the resident memory
/// then, per triplet. The inputs are built first and one short pass compiles the code; before the reset, the
/// managed heap's free memory is decommitted (an aggressive collection); the run starts this process with
/// glibc's heap returning free memory at once and mapping large blocks afresh (bench/run-benchmarks.sh), so
/// that what the call allocates shows as new resident memory. Only the package's public types are called.
/// </summary>
internal static class PeakMemory
{
    public static string[] Subjects() => AssemblyGroups.W6Assembly(1).Subjects.Select(s => s.Name).ToArray();

    public static string Measure(string name)
    {
        PairedGroup group = AssemblyGroups.W6Assembly(1);
        Subject subject = group.Subjects.Single(s => s.Name == name);
        int warm = Math.Max(1, group.Operations / 64);
        subject.Prepare?.Invoke(warm);
        PairedRounds.Sink += subject.Pass(warm);
        subject.Prepare?.Invoke(group.Operations);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect(GC.MaxGeneration, GCCollectionMode.Aggressive, blocking: true, compacting: true);
        File.WriteAllText("/proc/self/clear_refs", "5");
        long before = StatusKilobytes("VmRSS");
        PairedRounds.Sink += subject.Pass(group.Operations);
        long peak = StatusKilobytes("VmHWM");
        subject.Check?.Invoke(group.Operations);
        double perTriplet = (peak - before) * 1024.0 / group.Operations;
        Console.WriteLine($"{name}: peak {peak - before:N0} kB above {before:N0} kB, {perTriplet:F1} bytes per triplet");
        return string.Create(CultureInfo.InvariantCulture,
            $"{{\"subject\": \"{name}\", \"triplets\": {group.Operations}, \"rss_before_kb\": {before}, " +
            $"\"peak_kb\": {peak}, \"bytes_per_triplet\": {perTriplet:R}}}\n");
    }

    private static long StatusKilobytes(string field)
    {
        string line = File.ReadLines("/proc/self/status").First(l => l.StartsWith(field + ":", StringComparison.Ordinal));
        return long.Parse(line.Split(' ', StringSplitOptions.RemoveEmptyEntries)[1], CultureInfo.InvariantCulture);
    }
}
