using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// With the runtime's call trace on (it locks and allocates), the entries called without a GC transition do
/// nothing and refuse, and the typed methods get the same results from the full entries.
/// </summary>
public sealed class TraceModeTests : RuntimeTest
{
    private static void TraceEnable(bool enabled) => RuntimeInterop.TraceEnable(enabled ? (byte)1 : (byte)0);

    private static void TraceClear() => RuntimeInterop.TraceClear();

    [Fact]
    public void Typed_reads_and_overwrites_with_the_trace_on_give_what_they_give_with_it_off()
    {
        QxArray traced = ThreeByFour(QxClass.Double, complex: true);
        QxArray plain = ThreeByFour(QxClass.Double, complex: true);
        var withTrace = new HVSparseMatrixUtil(traced);
        var without = new HVSparseMatrixUtil(plain);

        TraceClear();
        TraceEnable(true);
        try
        {
            withTrace.SetValue(2, 2, 7.5);
            withTrace.SetValue(3, 4, false, -2.0);
            bool stored = withTrace.TryGetValue(2, 2, out double read);
            Assert.True(stored);
            Assert.Equal(7.5, read);
            Assert.Equal(-2.0, withTrace.GetValue<double>(3, 4, false));
        }
        finally
        {
            TraceEnable(false);
            TraceClear();
        }
        without.SetValue(2, 2, 7.5);
        without.SetValue(3, 4, false, -2.0);

        Assert.Equal(Describe(plain), Describe(traced));
    }
}
