using BenchmarkDotNet.Configs;
using BenchmarkDotNet.Engines;
using BenchmarkDotNet.Jobs;
using BenchmarkDotNet.Toolchains.InProcess.Emit;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// The jobs of the workloads. Each invocation is one whole workload run (a million reads, all
/// insertions, one export), timed alone; the smoke size runs one in-process iteration of each.
/// </summary>
internal static class Jobs
{
    /// <summary>One measured invocation in each of <paramref name="launches"/> new processes.</summary>
    public static Job FirstInProcess(int launches)
    {
        if (Workloads.Smoke)
            return Job.Dry.WithToolchain(InProcessEmitToolchain.Instance).WithId("smoke");
        return Job.Default
            .WithStrategy(RunStrategy.ColdStart)
            .WithLaunchCount(launches)
            .WithWarmupCount(0)
            .WithIterationCount(1)
            .WithInvocationCount(1)
            .WithUnrollFactor(1)
            .WithId("first");
    }

    public static Job For(int warmups, int iterations, int invocations)
    {
        if (Workloads.Smoke)
            return Job.Dry.WithToolchain(InProcessEmitToolchain.Instance).WithId("smoke");
        return Job.Default
            .WithStrategy(RunStrategy.Monitoring)
            .WithLaunchCount(1)
            .WithWarmupCount(warmups)
            .WithIterationCount(iterations)
            .WithInvocationCount(invocations)
            .WithUnrollFactor(1)
            .WithId("full");
    }
}

internal sealed class ReadConfig : ManualConfig
{
    public ReadConfig() => AddJob(Jobs.For(warmups: 2, iterations: 10, invocations: 1));
}

internal sealed class InsertConfig : ManualConfig
{
    public InsertConfig() => AddJob(Jobs.For(warmups: 1, iterations: 5, invocations: 1));
}

internal sealed class ExportConfig : ManualConfig
{
    public ExportConfig() => AddJob(Jobs.For(warmups: 2, iterations: 10, invocations: 4));
}

internal sealed class FirstExportConfig : ManualConfig
{
    public FirstExportConfig() => AddJob(Jobs.FirstInProcess(launches: 8));
}
