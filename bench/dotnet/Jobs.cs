using BenchmarkDotNet.Configs;
using BenchmarkDotNet.Engines;
using BenchmarkDotNet.Jobs;
using BenchmarkDotNet.Toolchains.InProcess.Emit;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// The first export of a process: one measured invocation in each of several new processes (the smoke size
/// runs one in-process iteration). Every other managed figure comes from paired rounds (PairedRounds.cs).
/// </summary>
internal sealed class FirstExportConfig : ManualConfig
{
    private const int Launches = 8;

    public FirstExportConfig()
    {
        if (Workloads.Smoke)
        {
            AddJob(Job.Dry.WithToolchain(InProcessEmitToolchain.Instance).WithId("smoke"));
            return;
        }
        AddJob(Job.Default
            .WithStrategy(RunStrategy.ColdStart)
            .WithLaunchCount(Launches)
            .WithWarmupCount(0)
            .WithIterationCount(1)
            .WithInvocationCount(1)
            .WithUnrollFactor(1)
            .WithId("first"));
    }
}
