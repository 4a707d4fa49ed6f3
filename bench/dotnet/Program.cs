using System;
using System.IO;
using System.Linq;
using BenchmarkDotNet.Running;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// Runs the managed benchmarks with BenchmarkDotNet's command line, and two options of its own:
/// <c>--smoke</c> runs every benchmark once at a tiny size, in process; <c>--fingerprints FILE</c>
/// writes the fingerprints of the workloads' positions as JSON and exits.
/// </summary>
public static class Program
{
    public static int Main(string[] args)
    {
        if (args.Contains("--smoke"))
        {
            Environment.SetEnvironmentVariable("HV_BENCH_SIZE", "smoke");
            args = args.Where(a => a != "--smoke").ToArray();
        }
        int at = Array.IndexOf(args, "--fingerprints");
        if (at >= 0)
        {
            File.WriteAllText(args[at + 1], Fingerprints());
            return 0;
        }
        var summaries = BenchmarkSwitcher.FromAssembly(typeof(Program).Assembly).Run(args);
        bool failed = summaries.Any(s => s.HasCriticalValidationErrors || s.Reports.Any(r => !r.Success));
        return failed ? 1 : 0;
    }

    private static string Fingerprints()
    {
        uint dim = Workloads.ReadDim;
        Element[] stored = Workloads.DistinctElements(dim, dim, Workloads.ReadStored, Workloads.ReadStoredSeed);
        ulong read = Workloads.Fingerprint(Workloads.ReadOrder(stored, dim, dim, Workloads.Reads, Workloads.ReadOrderSeed));
        ulong insert = Workloads.Fingerprint(Workloads.PositionsOf(
            Workloads.DistinctElements(Workloads.InsertDim, Workloads.InsertDim, Workloads.Inserts, Workloads.InsertSeed)));
        var all = Workloads.ExportShapes.SelectMany((s, k) => Workloads.PositionsOf(Workloads.DistinctElements(
            s.Rows, s.Columns, (uint)((ulong)s.Rows * s.Columns / 100), Workloads.ExportSeed + (ulong)k)));
        ulong export = Workloads.Fingerprint(all);
        return $"{{\"w1_fingerprint\": \"{read}\", \"w2_fingerprint\": \"{insert}\", \"w3_fingerprint\": \"{export}\"}}\n";
    }
}
