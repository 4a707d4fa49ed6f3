using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// Readers and inserters racing on one array through the public class: element, span and batch reads, read
/// views, single and batch insertions and edit views on several threads at once. Every call gives an exact
/// result or the conflict exception; run with the native libraries under AddressSanitizer, no call reads
/// freed memory.
/// </summary>
public sealed class RacingCallsTests : RuntimeTest
{
    private const int Size = 300;

    /// <summary>The only value the element at the 1-based (row, column) is ever given.</summary>
    private static double ValueAt(int row, int column) => row * 1000 + column;

    private sealed class Tally
    {
        public int Exact, Conflicts, Wrong;
        public readonly List<string> Unexpected = [];

        public void Run(Func<bool> call)
        {
            try
            {
                if (call())
                    Interlocked.Increment(ref Exact);
                else
                    Interlocked.Increment(ref Wrong);
            }
            catch (InvalidOperationException e) when (e.Message.StartsWith("Cannot ", StringComparison.Ordinal))
            {
                Interlocked.Increment(ref Conflicts);
            }
            catch (Exception e)
            {
                lock (Unexpected)
                    Unexpected.Add(e.ToString());
            }
        }
    }

    /// <summary>A read of a position is exact when it is zero (not inserted yet) or its one value; the diagonal
    /// is stored from the start.</summary>
    private static bool Exact(int row, int column, double value)
        => value == ValueAt(row, column) || (value == 0 && row != column);

    private static bool ReadView(HVSparseMatrixUtil util)
    {
        using SparseReadView<double> view = util.OpenRead<double>();
        ReadOnlySpan<uint> starts = view.ColumnStarts, rows = view.RowIndices;
        ReadOnlySpan<double> values = view.Values;
        bool exact = starts[Size] == (uint)view.Count;
        for (int c = 0; c < Size; c++)
            for (uint k = starts[c]; k < starts[c + 1]; k++)
                exact &= Exact((int)rows[(int)k] + 1, c + 1, values[(int)k]);
        return exact;
    }

    [Fact]
    public void Readers_and_inserters_racing_on_one_array_get_exact_results_or_the_conflict_exception()
    {
        QxArray array = Own(QxArray.CreateSparse<double>(Size, Size,
            Enumerable.Range(0, Size).Select(i => new SparseEntry<double>((uint)i, (uint)i, ValueAt(i + 1, i + 1)))));
        var util = new HVSparseMatrixUtil(array);
        var tally = new Tally();
        var clock = Stopwatch.StartNew();
        bool Going(int round) => round < 200 || clock.ElapsedMilliseconds < 600;

        void Reader(int seed)
        {
            var random = new Random(seed);
            int[] r = new int[16], c = new int[16];
            var into = new double[16];
            for (int round = 0; Going(round); round++)
            {
                for (int n = 0; n < 16; n++)
                    (r[n], c[n]) = (random.Next(1, Size + 1), random.Next(1, Size + 1));
                switch (round % 6)
                {
                    case 0: tally.Run(() => Exact(r[0], c[0], util.GetValue<double>(r[0], c[0]))); break;
                    case 1:
                        tally.Run(() => util.TryGetValue(r[0], r[0], out double d) && d == ValueAt(r[0], r[0]));
                        break;
                    case 2:
                        tally.Run(() =>
                        {
                            util.GetElements<double>(r, c, into);
                            return Enumerable.Range(0, 16).All(n => Exact(r[n], c[n], into[n]));
                        });
                        break;
                    case 3:
                        tally.Run(() =>
                        {
                            var got = (double[])util.GetElements(r, c, true)!;
                            return Enumerable.Range(0, 16).All(n => Exact(r[n], c[n], got[n]));
                        });
                        break;
                    case 4: tally.Run(() => ReadView(util)); break;
                    case 5:
                        tally.Run(() =>
                        {
                            double[,] dense = util.ToArray<double>();
                            return Exact(r[0], c[0], dense[r[0] - 1, c[0] - 1]) && dense[4, 4] == ValueAt(5, 5);
                        });
                        break;
                }
            }
        }

        void Inserter(int seed)
        {
            var random = new Random(seed);
            for (int round = 0; Going(round); round++)
            {
                int row = random.Next(1, Size + 1), column = random.Next(1, Size + 1);
                switch (round % 3)
                {
                    case 0:
                        tally.Run(() =>
                        {
                            util.SetValue(row, column, ValueAt(row, column));
                            return true;
                        });
                        break;
                    case 1:
                        int[] rows = Enumerable.Range(0, 8).Select(_ => random.Next(1, Size + 1)).ToArray();
                        int[] columns = Enumerable.Range(0, 8).Select(_ => random.Next(1, Size + 1)).ToArray();
                        tally.Run(() =>
                        {
                            util.SetElements(rows, columns, rows.Select((x, n) => ValueAt(x, columns[n])).ToArray());
                            return true;
                        });
                        break;
                    case 2:
                        tally.Run(() =>
                        {
                            using SparseEditView<double> edit = util.OpenEdit<double>();
                            for (int n = 0; n < 4; n++)
                            {
                                int er = random.Next(1, Size + 1), ec = random.Next(1, Size + 1);
                                edit[er, ec] = ValueAt(er, ec);
                                if (edit[er, ec] != ValueAt(er, ec))
                                    return false;
                            }
                            // Adding zero leaves a stored value as it was and stores a zero elsewhere.
                            int ar = random.Next(1, Size + 1), ac = random.Next(1, Size + 1);
                            edit.AddElements([ar, ar], [ac, ac], [0.0, 0.0]);
                            return Exact(ar, ac, edit[ar, ac]);
                        });
                        break;
                }
            }
        }

        Thread[] threads =
        [
            new(() => Reader(1)), new(() => Reader(2)), new(() => Reader(3)), new(() => Inserter(4)), new(() => Inserter(5)),
        ];
        foreach (Thread t in threads)
            t.Start();
        foreach (Thread t in threads)
            t.Join();

        Assert.Empty(tally.Unexpected);
        Assert.Equal(0, tally.Wrong);
        Assert.True(tally.Exact > 0);
        AssertWellFormed(array);
        Assert.True(ReadView(util));
    }
}
