using System;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Threading;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;
using Halvorn.QUARIX.NET.Utility.TestSupport;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// Lifetimes through the public managed types only: arrays collected or disposed while calls use them,
/// handles of destroyed arrays, pointers the runtime never made, and a second owner.
/// </summary>
public sealed class LifetimeTests : RuntimeTest
{
    private static readonly Call[] EveryCall = Enum.GetValues<Call>();

    /// <summary>Runs body while another thread collects garbage and runs finalizers without pause.</summary>
    internal static void WhileCollecting(Action body)
    {
        using var stop = new CancellationTokenSource();
        var collector = new Thread(() =>
        {
            while (!stop.IsCancellationRequested)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        });
        collector.Start();
        try
        {
            body();
        }
        finally
        {
            stop.Cancel();
            collector.Join();
        }
    }

    /// <summary>Finalizes every array that nothing references any more, so that the leak check sees none.</summary>
    internal static void CollectUnreferencedArrays()
    {
        for (int i = 0; i < 3; i++)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }

    internal static readonly SparseEntry<double>[] DiagonalBand =
        Enumerable.Range(0, 1000).SelectMany(j => new[] { j, (j * 7 + 3) % 1000 }.Distinct()
            .Select(i => new SparseEntry<double>((uint)i, (uint)j, i + 0.5 * j))).ToArray();

    internal static readonly double DiagonalBandSum = DiagonalBand.Sum(e => e.Real);

    // Not inlined, so that the array is referenced only by the object returned.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private static HVSparseMatrixUtil OverUnreferencedArray()
        => new(QxArray.CreateSparse<double>(1000, 1000, DiagonalBand));

    [Fact]
    public void Exports_over_arrays_nothing_else_references_are_exact_while_a_thread_collects()
    {
        int wrong = 0;
        WhileCollecting(() =>
        {
            for (int n = 0; n < 40; n++)
            {
                var dense = (double[,])OverUnreferencedArray().ToArray(true)!;
                double sum = 0;
                foreach (double v in dense)
                    sum += v;
                if (sum != DiagonalBandSum)
                    wrong++;
            }
        });
        CollectUnreferencedArrays();
        Assert.Equal(0, wrong);
    }

    [Fact]
    public void Element_reads_over_arrays_nothing_else_references_are_exact_while_a_thread_collects()
    {
        int wrong = 0;
        WhileCollecting(() =>
        {
            for (int n = 0; n < 40; n++)
                if (!BandCallIsExact(OverUnreferencedArray(), "GetValue"))
                    wrong++;
        });
        CollectUnreferencedArrays();
        Assert.Equal(0, wrong);
    }

    [Fact]
    public void Writes_from_value_arrays_nothing_else_references_are_exact_while_a_thread_collects()
    {
        QxArray target = Own(QxArray.CreateSparse(QxClass.Double, 50, 50, 0));
        var util = new HVSparseMatrixUtil(target);
        WhileCollecting(() =>
        {
            for (int k = 0; k < 2500; k++)
            {
                util.Set([k % 50 + 1, k / 50 + 1], QxArray.CreateValue((double)k));
                util.Set([k % 50 + 1, k / 50 + 1], false, QxArray.CreateValue(-(double)k));
            }
        });
        CollectUnreferencedArrays();

        double[] expected = Enumerable.Range(0, 2500).Select(k => (double)k).ToArray();
        Assert.Equal(expected, target.GetRealValues<double>());
        Assert.Equal(expected.Select(v => -v), target.GetImaginaryValues<double>()!);
    }

    /// <remarks>Left out under Mono: its conservative stack scanning keeps the array alive anyway, and 200
    /// copies of 8 MB under constant collection take minutes there.</remarks>
    [Fact]
    [Trait(FrameworkTrait.Name, FrameworkTrait.Net10)]
    public void Buffer_copies_of_arrays_nothing_else_references_are_complete_while_a_thread_collects()
    {
        int wrong = 0;
        WhileCollecting(() =>
        {
            // Enough calls for the copy to be compiled at full optimization, where the array's last use is the
            // handle read.
            for (int n = 0; n < 200; n++)
            {
                uint[] starts = QxArray.CreateSparse(QxClass.Double, 10, 2_000_000, 1).GetColumnStarts();
                if (starts.Length != 2_000_001 || starts.Any(s => s != 0))
                    wrong++;
            }
        });
        CollectUnreferencedArrays();
        Assert.Equal(0, wrong);
    }

    /// <summary>One call over the diagonal band, whether its result was exact. The single-element calls run
    /// in bursts, so that the array is disposed in the middle of many.</summary>
    private static bool BandCallIsExact(HVSparseMatrixUtil util, string call)
    {
        switch (call)
        {
            case "ToArray":
                var dense = (double[,])util.ToArray(true)!;
                double sum = 0;
                foreach (double v in dense)
                    sum += v;
                return sum == DiagonalBandSum;
            case "GetValue":
                bool exact = true;
                foreach (SparseEntry<double> e in DiagonalBand)
                    exact &= util.GetValue<double>((int)e.Row + 1, (int)e.Column + 1) == e.Real;
                return exact;
            case "SetValue":
                foreach (SparseEntry<double> e in DiagonalBand)
                    util.SetValue((int)e.Row + 1, (int)e.Column + 1, e.Real);
                return true;
            default:
                throw new ArgumentOutOfRangeException(nameof(call), call, null);
        }
    }

    [Theory]
    [InlineData("ToArray")]
    [InlineData("GetValue")]
    [InlineData("SetValue")]
    public void Disposing_on_another_thread_during_calls_gives_exact_results_or_object_disposed(string call)
    {
        for (int round = 0; round < 20; round++)
        {
            QxArray array = QxArray.CreateSparse<double>(1000, 1000, DiagonalBand);
            var util = new HVSparseMatrixUtil(array);
            int wrong = 0, refused = 0;
            var caller = new Thread(() =>
            {
                while (true)
                {
                    try
                    {
                        if (!BandCallIsExact(util, call))
                            wrong++;
                    }
                    catch (ObjectDisposedException)
                    {
                        refused++;
                        return;
                    }
                }
            });
            caller.Start();
            Thread.Sleep(round % 5);
            array.Dispose();
            caller.Join();
            Assert.Equal((0, 1), (wrong, refused));
        }
    }

    public static TheoryData<Call> AllCalls => new(EveryCall);

    [Theory]
    [MemberData(nameof(AllCalls))]
    public void Call_after_the_wrapped_array_is_disposed_raises_object_disposed(Call call)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        var util = new HVSparseMatrixUtil(array);
        array.Dispose();

        Assert.Throws<ObjectDisposedException>(() => Invoke(util, call, [1, 1], Value(QxClass.Double, 2).Handle));
    }

    [Fact]
    public void Batch_and_copy_calls_after_the_wrapped_array_is_disposed_raise_object_disposed()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        var util = new HVSparseMatrixUtil(array);
        array.Dispose();

        Assert.Throws<ObjectDisposedException>(() => util.SetElements([1], [1], [1.0]));
        Assert.Throws<ObjectDisposedException>(() => util.SetElements([1], [1], [1.0], [2.0]));
        Assert.Throws<ObjectDisposedException>(() => util.GetElements([1], [1], true));
        Assert.Throws<ObjectDisposedException>(() => util.CopyTo(new double[3, 4]));
        Assert.Throws<ObjectDisposedException>(() => new HVSparseMatrixUtil(array));
        Assert.Throws<ArgumentNullException>(() => new HVSparseMatrixUtil((QxArray)null!));
    }

    [Theory]
    [InlineData(true)]
    [InlineData(false)]
    public void Write_from_a_disposed_value_array_raises_object_disposed_and_changes_nothing(bool whole)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        QxArray value = QxArray.CreateValue(9.0);
        value.Dispose();

        Assert.Throws<ObjectDisposedException>(() =>
        {
            if (whole)
                util.Set([1, 1], value);
            else
                util.Set([1, 1], true, value);
        });
        Assert.Equal(before, Describe(array));
    }

    [Theory]
    [InlineData(true)]
    [InlineData(false)]
    public void Write_from_a_null_value_array_raises_argument_exception(bool whole)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: false));

        ArgumentException error = Assert.Throws<ArgumentException>(() =>
        {
            if (whole)
                util.Set([1, 1], (QxArray?)null);
            else
                util.Set([1, 1], true, (QxArray?)null);
        });
        Assert.Equal("pValueArray", error.ParamName);
    }

    [Theory]
    [MemberData(nameof(AllCalls))]
    public void Handle_of_a_destroyed_array_raises_argument_exception_naming_it(Call call)
    {
        QxArray array = QxArray.CreateSparse(QxClass.Double, 3, 4, 2, complex: true);
        IntPtr stale = array.Handle;
        array.Dispose();
        var util = new HVSparseMatrixUtil(stale);

        ArgumentException error = Assert.Throws<ArgumentException>(() => Invoke(util, call, [1, 1], Value(QxClass.Double, 2).Handle));

        Assert.Contains("names no live array", error.Message, StringComparison.Ordinal);
    }

    [Theory]
    [MemberData(nameof(AllCalls))]
    public unsafe void Pointer_the_runtime_never_created_raises_argument_exception(Call call)
    {
        long[] memory = new long[16];
        fixed (long* pointer = memory)
        {
            var foreign = (IntPtr)pointer;
            var util = new HVSparseMatrixUtil(foreign);

            Assert.Throws<ArgumentException>(() => Invoke(util, call, [1, 1], Value(QxClass.Double, 2).Handle));
            ArgumentException adopt = Assert.Throws<ArgumentException>(() => QxArray.Adopt(foreign));
            // The handle in hexadecimal, on every framework.
            Assert.Contains($"0x{((ulong)(nuint)(nint)foreign).ToString("X")} ", adopt.Message, StringComparison.Ordinal);
        }
        Assert.All(memory, word => Assert.Equal(0, word));
    }

    [Theory]
    [InlineData(Call.SetReal)]
    [InlineData(Call.SetImaginary)]
    [InlineData(Call.SetWhole)]
    public void Value_handle_of_a_destroyed_array_raises_argument_exception_and_changes_nothing(Call call)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        string before = Describe(array);
        QxArray value = QxArray.CreateComplexValue(5.0, 6.0);
        IntPtr stale = value.Handle;
        value.Dispose();

        ArgumentException error = Assert.Throws<ArgumentException>(
            () => Invoke(new HVSparseMatrixUtil(array), call, [1, 1], stale));

        Assert.Equal("pValueArray", error.ParamName);
        Assert.Contains("names no live array", error.Message, StringComparison.Ordinal);
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Adopting_an_owned_array_raises_invalid_operation_and_leaves_one_owner()
    {
        QxArray owner = ThreeByFour(QxClass.Double, complex: false);
        long refused = QxDiagnostics.RefusedDestroyCount;

        Assert.Throws<InvalidOperationException>(() => QxArray.Adopt(owner.Handle));

        Assert.Equal(3u, owner.Rows);
        owner.Dispose();
        owner.Dispose();
        Assert.Equal(refused, QxDiagnostics.RefusedDestroyCount);
    }

    [Fact]
    public void Adopting_a_destroyed_array_is_refused_and_a_new_array_reusing_its_record_keeps_its_owner()
    {
        QxArray first = QxArray.CreateSparse(QxClass.Double, 3, 4, 2);
        IntPtr stale = first.Handle;
        first.Dispose();

        ArgumentException refused = Assert.Throws<ArgumentException>(() => QxArray.Adopt(stale));
        Assert.Equal("array", refused.ParamName);

        // The runtime reuses records: the next array may well take the stale one's.
        QxArray second = ThreeByFour(QxClass.Int32, complex: false);
        string before = Describe(second);
        Exception error = Assert.ThrowsAny<Exception>(() => QxArray.Adopt(stale));
        Assert.True(error is InvalidOperationException or ArgumentException, error.GetType().Name);
        Assert.Equal(before, Describe(second));
    }

    [Fact]
    public void Runtime_refuses_and_counts_the_destroy_of_an_array_already_destroyed()
    {
        QxArray array = QxArray.CreateSparse(QxClass.Double, 3, 4, 2);
        IntPtr handle = array.Handle;
        array.Dispose();
        long refused = QxDiagnostics.RefusedDestroyCount;

        RuntimeInterop.DestroyArray(handle);

        Assert.Equal(refused + 1, QxDiagnostics.RefusedDestroyCount);
    }

    [Fact]
    public void Logical_export_of_two_gibibytes_is_complete()
    {
        const uint rows = 65536, columns = 32768;
        QxArray array = Own(QxArray.CreateSparse<bool>(rows, columns,
            [new(0, 0, true), new(rows - 1, columns - 1, true), new(12345, 20000, true)]));

        var dense = (bool[,])new HVSparseMatrixUtil(array).ToArray()!;

        Assert.Equal(1L << 31, dense.LongLength);
        Assert.Equal((true, true, true, false, false),
                     (dense[0, 0], dense[rows - 1, columns - 1], dense[12345, 20000], dense[12345, 20001], dense[rows - 1, 0]));
    }
}
