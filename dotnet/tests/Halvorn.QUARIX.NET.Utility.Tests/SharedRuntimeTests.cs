using System;
using System.IO;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class SharedRuntimeTests : RuntimeTest
{
    [Fact]
    public void Module_and_bindings_use_one_runtime_loaded_beside_the_assemblies()
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: false).Handle);
        long arrays = QxDiagnostics.LiveArrayCount;

        QxArray result = Result(util.Get([1, 1]));
        Assert.Equal(arrays + 1, QxDiagnostics.LiveArrayCount);
        result.Dispose();
        Assert.Equal(arrays, QxDiagnostics.LiveArrayCount);

        string[] runtimes = File.ReadLines("/proc/self/maps")
            .Select(line => line.Split(' ', StringSplitOptions.RemoveEmptyEntries).Last())
            .Where(path => path.EndsWith("/libqclqcrrt79.so", StringComparison.Ordinal))
            .Distinct()
            .ToArray();
        string beside = Path.Combine(Path.GetDirectoryName(typeof(HVSparseMatrixUtil).Assembly.Location)!, "libqclqcrrt79.so");
        Assert.Equal([Path.GetFullPath(beside)], runtimes);
    }
}
