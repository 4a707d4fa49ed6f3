using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using BenchmarkDotNet.Running;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// The managed benchmarks. <c>--paired FILE</c> runs the paired groups in this process and writes their rounds
/// as JSON (<c>--rounds N</c> for every group, <c>--groups A,B</c> for some); <c>--fingerprints FILE</c>
/// writes the fingerprints of the workloads' positions; <c>--peak SUBJECT FILE</c> measures the peak memory of
/// one W6 subject (<c>--peak-subjects</c> lists them); otherwise BenchmarkDotNet's command line runs the
/// first-export benchmark. <c>--smoke</c> runs everything at a tiny size, once.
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
        string? Option(string name)
        {
            int at = Array.IndexOf(args, name);
            return at >= 0 ? args[at + 1] : null;
        }
        if (Option("--fingerprints") is string fingerprints)
        {
            File.WriteAllText(fingerprints, Fingerprints());
            return 0;
        }
        if (args.Contains("--peak-subjects"))
        {
            Console.WriteLine(string.Join(" ", PeakMemory.Subjects()));
            return 0;
        }
        if (Option("--peak") is string peakSubject)
        {
            File.WriteAllText(args[Array.IndexOf(args, "--peak") + 2], PeakMemory.Measure(peakSubject));
            return 0;
        }
        if (Option("--paired") is string paired)
        {
            int? rounds = Option("--rounds") is string r ? int.Parse(r) : null;
            string[]? only = Option("--groups")?.Split(',');
            IEnumerable<PairedGroup> groups = Groups()
                .Where(g => only is null || only.Contains(g.Name))
                .Select(g => g.Make(Workloads.Smoke ? 1 : g.Rounds));
            File.WriteAllText(paired, PairedRounds.Run(groups, Workloads.Smoke ? 1 : rounds, seed: 18));
            return 0;
        }
        var summaries = BenchmarkSwitcher.FromAssembly(typeof(Program).Assembly).Run(args);
        bool failed = summaries.Any(s => s.HasCriticalValidationErrors || s.Reports.Any(r => !r.Success));
        return failed ? 1 : 0;
    }

    /// <summary>Every paired group with its rounds, made only when it runs, so that one group's inputs are
    /// garbage by the time the next one is built.</summary>
    private static IEnumerable<(string Name, int Rounds, Func<int, PairedGroup> Make)> Groups()
    {
        yield return ("W1Read", 21, ReadGroups.W1Read);
        yield return ("W1ReadHot", 31, ReadGroups.W1ReadHot);
        yield return ("W4Overwrite", 31, ReadGroups.W4Overwrite);
        yield return ("W5Enumerate", 31, ReadGroups.W5Enumerate);
        yield return ("ViewOpen", 31, ViewSubjects.ViewOpen);
        yield return ("W6Assembly", 11, AssemblyGroups.W6Assembly);
        yield return ("W2Insert", 9, InsertGroups.W2Insert);
        yield return ("W2bBatch", 21, InsertGroups.W2bBatch);
        for (int k = 0; k < Workloads.ExportShapes.Length; k++)
        {
            int shape = k;
            (uint rows, uint columns) = Workloads.ExportShapes[k];
            yield return ($"W3Export/{rows}x{columns}", 15, n => ExportGroups.W3Export(shape, n));
        }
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
        ulong assembly = Workloads.Fingerprint(Workloads.PositionsOf(
            Workloads.Triplets(Workloads.AssemblyDim, Workloads.TripletCount, Workloads.AssemblySeed)));
        return $"{{\"w1_fingerprint\": \"{read}\", \"w2_fingerprint\": \"{insert}\", \"w3_fingerprint\": \"{export}\", " +
               $"\"w6_fingerprint\": \"{assembly}\"}}\n";
    }
}
