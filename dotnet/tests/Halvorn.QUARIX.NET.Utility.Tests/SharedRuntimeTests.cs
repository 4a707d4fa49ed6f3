using System;
using System.Diagnostics;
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

        // Windows file names compare without case.
        (string name, StringComparison comparison) = OperatingSystem.IsWindows()
            ? ("qclqcrrt79.dll", StringComparison.OrdinalIgnoreCase)
            : ("libqclqcrrt79.so", StringComparison.Ordinal);
        string[] runtimes = LoadedLibraries()
            .Select(Path.GetFullPath)
            .Where(path => string.Equals(Path.GetFileName(path), name, comparison))
            .Distinct(OperatingSystem.IsWindows() ? StringComparer.OrdinalIgnoreCase : StringComparer.Ordinal)
            .ToArray();
        string beside = Path.Combine(Path.GetDirectoryName(typeof(HVSparseMatrixUtil).Assembly.Location)!, name);
        Assert.Single(runtimes);
        Assert.Equal(Path.GetFullPath(beside), runtimes[0], ignoreCase: OperatingSystem.IsWindows());
    }

    /// <summary>The files of the libraries mapped into the process: the modules of the process on Windows, the
    /// file mappings of /proc/self/maps elsewhere (Mono lists no native library among the modules).</summary>
    private static string[] LoadedLibraries()
    {
        if (OperatingSystem.IsWindows())
        {
            using Process process = Process.GetCurrentProcess();
            return process.Modules.Cast<ProcessModule>().Select(module => module.FileName).ToArray();
        }
        // "address perms offset dev inode path", the path absent for anonymous mappings.
        return File.ReadAllLines("/proc/self/maps")
            .Select(line => line.Split([' '], 6, StringSplitOptions.RemoveEmptyEntries))
            .Where(fields => fields.Length == 6 && fields[5].StartsWith("/", StringComparison.Ordinal))
            .Select(fields => fields[5])
            .ToArray();
    }
}
