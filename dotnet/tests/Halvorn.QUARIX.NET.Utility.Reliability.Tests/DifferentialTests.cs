using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Text;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;
using Xunit.Abstractions;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests;

/// <summary>
/// Random operations through the public class, each checked against the dense model. A failure is
/// reported with its seed and the shortest operation sequence found to reproduce it.
/// </summary>
public sealed class DifferentialTests(ITestOutputHelper output) : Utility.Tests.Support.RuntimeTest
{
    private const int OperationsPerRun = 50_000;
    private const string SeedVariable = "HV_RELIABILITY_SEED";
    private const string OperationsVariable = "HV_RELIABILITY_OPERATIONS"; // a longer run, locally

    [Fact]
    public void Random_operations_agree_with_the_dense_model()
    {
        int seed = Environment.GetEnvironmentVariable(SeedVariable) is { } text ? int.Parse(text) : Random.Shared.Next();
        output.WriteLine($"seed {seed} ({SeedVariable} repeats it)");
        int total = Environment.GetEnvironmentVariable(OperationsVariable) is { } count ? int.Parse(count) : OperationsPerRun;
        var random = new Random(seed);
        var clock = Stopwatch.StartNew();
        var calls = new Dictionary<string, int>();
        int operations = 0, cases = 0, growths = 0, madeComplex = 0;

        while (operations < total)
        {
            var generator = new OperationGenerator(new Random(random.Next()));
            DenseModel start = generator.StartingArray(cases, out OperationGenerator.Start how);
            int length = start.Rows * start.Columns == 0 ? random.Next(10, 31) : random.Next(40, 111);
            var ops = new List<Operation>(length);

            DenseModel model = start.Clone();
            using (QxArray target = Harness.Build(model))
            {
                for (int i = 0; i < length; i++)
                {
                    Operation op = generator.Next(model);
                    ops.Add(op);
                    (uint capacity, bool complex) = (model.Capacity, model.Complex);
                    if (Step.Run(target, model, op, out Outcome expected) is not null)
                        Assert.Fail(Report(seed, cases, how, start, ops));
                    string kind = expected.Error is { } error ? $"{op.Call} raising {error.GetType().Name}" : op.Call.ToString();
                    calls[kind] = calls.GetValueOrDefault(kind) + 1;
                    if (op.Call == Call.EditView && expected.Result is List<string> steps)
                        foreach (string step in steps)
                            calls[$"{kind}: {step}"] = calls.GetValueOrDefault($"{kind}: {step}") + 1;
                    growths += model.Capacity != capacity ? 1 : 0;
                    madeComplex += model.Complex != complex ? 1 : 0;
                }
            }
            operations += length;
            cases++;
        }

        output.WriteLine($"{operations} operations checked in {cases} cases, {clock.Elapsed.TotalSeconds:F1} s; " +
                         $"{growths} grew the capacity, {madeComplex} made a real array complex");
        foreach ((string kind, int n) in calls.OrderBy(c => c.Key, StringComparer.Ordinal))
            output.WriteLine($"  {kind}: {n}");
    }

    public static TheoryData<int, bool> StreamingClasses => new()
    {
        { 6, false }, { 6, true }, { 7, false }, { 7, true }, { 12, false }, { 12, true }, { 14, false }, { 14, true },
    };

    /// <summary>
    /// Exports of at least 8 MiB of 4- or 8-byte elements take the export's streaming-store path, which the
    /// small shapes of the random run never reach.
    /// </summary>
    [Theory]
    [MemberData(nameof(StreamingClasses))]
    public void Exports_large_enough_for_streaming_stores_agree_with_the_dense_model(int classCode, bool complex)
    {
        int width = ClassCodes.Width(classCode);
        uint rows = 1024, columns = (uint)(8 << 20) / 1024 / (uint)width;
        var random = new Random(classCode * 2 + (complex ? 1 : 0));
        var model = new DenseModel(classCode, rows, columns, complex, 3000);
        for (int k = 0; k < 2500; k++)
        {
            var bytes = new byte[width];
            random.NextBytes(bytes);
            model.Put((uint)random.Next((int)rows), (uint)random.Next((int)columns), bytes, Enumerable.Reverse(bytes).ToArray());
        }
        using QxArray target = Harness.Build(model);
        ValueRecipe value = ValueRecipe.Dense(classCode, Fixtures.Bytes(classCode, 0x5A), Fixtures.Bytes(classCode, 0xA5));
        Operation[] ops =
        [
            new(Call.ToArrayReal, null), new(Call.ToArrayImag, null),
            new(Call.SetWhole, [1, 1], value), new(Call.SetWhole, [(int)rows, (int)columns], value),
            new(Call.SetImag, [(int)rows / 2, 1], value), new(Call.ToArrayReal, null), new(Call.ToArrayImag, null),
        ];
        foreach (Operation op in ops)
            if (Step.Run(target, model, op) is { } failure)
                Assert.Fail($"{model.Rows}x{model.Columns} {ClassCodes.Name(classCode)}, {op}: {failure}");
    }

    /// <summary>Runs the operations on a fresh array; the first failure and its position, or null.</summary>
    private static (string Failure, int At)? Replay(DenseModel start, IReadOnlyList<Operation> ops)
    {
        DenseModel model = start.Clone();
        using QxArray target = Harness.Build(model);
        for (int i = 0; i < ops.Count; i++)
            if (Step.Run(target, model, ops[i]) is { } failure)
                return (failure, i);
        return null;
    }

    /// <summary>
    /// Removes ever smaller runs of operations while the rest still fails, down to single operations:
    /// the shortest failing sequence this search finds.
    /// </summary>
    private static List<Operation> Shrink(DenseModel start, List<Operation> ops)
    {
        int parts = 2, budget = 3000;
        while (ops.Count > 1 && budget > 0)
        {
            int chunk = (ops.Count + parts - 1) / parts;
            bool reduced = false;
            for (int s = 0; s < ops.Count && budget-- > 0; s += chunk)
            {
                List<Operation> candidate = [.. ops.Take(s), .. ops.Skip(s + chunk)];
                if (Replay(start, candidate) is { } failed)
                {
                    ops = candidate.Take(failed.At + 1).ToList();
                    parts = Math.Max(parts - 1, 2);
                    reduced = true;
                    break;
                }
            }
            if (!reduced)
            {
                if (chunk == 1)
                    break;
                parts = Math.Min(parts * 2, ops.Count);
            }
        }
        return ops;
    }

    private static string Report(int seed, int index, OperationGenerator.Start how, DenseModel start, List<Operation> ops)
    {
        int original = ops.Count;
        List<Operation> shortest = Shrink(start, ops);
        (string failure, int _) = Replay(start, shortest) ?? ("(the shrunk sequence no longer fails)", 0);
        var report = new StringBuilder()
            .AppendLine($"Differential run failed: seed {seed} ({SeedVariable}={seed} repeats it), case {index}, start {how}:")
            .AppendLine($"  {start}")
            .AppendLine($"Shortest failing sequence, {shortest.Count} of {original} operations (indices 1-based):");
        for (int i = 0; i < shortest.Count; i++)
            report.AppendLine($"  {i + 1}. {shortest[i]}");
        return report.Append($"Last operation: {failure}").ToString();
    }
}
