// Uses the package: a sparse array made through the runtime bindings, one read, one inserting
// write and one export through HVSparseMatrixUtil, each result checked. Exits 1 on a failed check.
using System;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;

int failures = 0;
void Check(bool condition, string what)
{
    if (!condition)
    {
        Console.Error.WriteLine($"FAILED: {what}");
        failures++;
    }
}

#if NET
// The native libraries come from the package's runtimes/<rid>/native: the host finds them as it finds
// those of every call into them, beside the application or by the runtime identifier of the machine.
// (.NET Framework and Mono load them from beside the application, with the first call.)
foreach (string library in new[] { "HVSparseMatrixUtil", "qclqcrrt79" })
    Check(NativeLibrary.TryLoad(library, typeof(HVSparseMatrixUtil).Assembly, null, out _),
          $"the native library {library} loads");
#endif

long liveArrays = QxDiagnostics.LiveArrayCount;
long liveBlocks = QxDiagnostics.LiveBlockCount;

// A 3-by-4 double array storing 1.5 at (0, 1) and -2 at (2, 3), 0-based, with no spare room.
using (QxArray array = QxArray.CreateSparse<double>(3, 4, [new(0, 1, 1.5), new(2, 3, -2.0)]))
{
    var util = new HVSparseMatrixUtil(array);

    using (QxArray element = QxArray.Adopt(util.Get([1, 2]))!)
        Check(element.GetValue<double>() == 1.5, "the read of (1, 2) gives 1.5");

    using (QxArray nine = QxArray.CreateValue(9.0))
        util.Set([2, 1], nine);
    Check(array.Count == 3, "the write of (2, 1) inserts a third stored element");
    Check(array.Capacity >= 3, "the insertion grows the capacity");

    double[,] dense = (double[,])util.ToArray(true)!;
    double[,] expected =
    {
        { 0, 1.5, 0, 0 },
        { 9, 0, 0, 0 },
        { 0, 0, 0, -2 },
    };
    bool same = dense.GetLength(0) == 3 && dense.GetLength(1) == 4;
    for (int r = 0; same && r < 3; r++)
        for (int c = 0; c < 4; c++)
            same &= dense[r, c] == expected[r, c];
    Check(same, "the export gives the dense real part with the inserted element");
}

Check(QxDiagnostics.LiveArrayCount == liveArrays && QxDiagnostics.LiveBlockCount == liveBlocks,
      "no runtime array or block is left alive");

Console.WriteLine(failures == 0 ? "nuget consumer: all checks passed" : $"nuget consumer: {failures} check(s) failed");
return failures == 0 ? 0 : 1;
