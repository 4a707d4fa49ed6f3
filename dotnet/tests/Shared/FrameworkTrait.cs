namespace Halvorn.QUARIX.NET.Utility.TestSupport;

/// <summary>
/// The trait of the tests that need .NET 10 or its runtime: a feature that .NET Framework and Mono lack, or
/// a behaviour of its garbage collector that Mono does not share:
/// <c>[Trait(FrameworkTrait.Name, FrameworkTrait.Net10)]</c>. The run of the net48 build under Mono
/// (ci/stages/32-managed-mono.sh) leaves them out.
/// </summary>
internal static class FrameworkTrait
{
    public const string Name = "Framework";
    public const string Net10 = "net10";
}
