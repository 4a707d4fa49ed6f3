using System;
using System.Collections.Generic;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>SplitMix64, drawn exactly as the native harness draws it (bench/native/Workloads.h).</summary>
internal struct SplitMix64
{
    private ulong _state;

    public SplitMix64(ulong seed) => _state = seed;

    public ulong Next()
    {
        ulong z = _state += 0x9E3779B97F4A7C15ul;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ul;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBul;
        return z ^ (z >> 31);
    }

    public ulong Below(ulong n) => Next() % n;

    /// <summary>A value in [0.5, 1.5).</summary>
    public double Value() => 0.5 + (Next() >> 11) * (1.0 / (1ul << 53));
}

/// <summary>One element of a workload, 0-based.</summary>
internal readonly record struct Element(uint Row, uint Column, double Real, double Imag);

/// <summary>The inputs of the workloads, the same positions, values and read order as the native harness.</summary>
internal static class Workloads
{
    public const ulong ReadStoredSeed = 1;
    public const ulong ReadOrderSeed = 2;
    public const ulong InsertSeed = 3;
    public const ulong ExportSeed = 4; // + index of the shape
    public const ulong OverwriteSeed = 5;
    public const ulong AssemblySeed = 6;
    public const ulong HotStoredSeed = 7;

    public static bool Smoke => Environment.GetEnvironmentVariable("HV_BENCH_SIZE") == "smoke";

    public static uint ReadDim => Smoke ? 1000u : 100000u;
    public static uint ReadStored => Smoke ? 10000u : 1000000u;
    public static int Reads => Smoke ? 10000 : 1000000;
    public static uint HotDim => Smoke ? 200u : 2000u;
    public static uint HotStored => Smoke ? 400u : 40000u;
    public static uint InsertDim => Smoke ? 200u : 2000u;
    public static uint Inserts => Smoke ? 2000u : 200000u;

    public static uint AssemblyDim => Smoke ? 1000u : 100000u;
    public static int TripletCount => Smoke ? 20000 : 2000000;

    public static (uint Rows, uint Columns)[] ExportShapes =>
        Smoke ? new[] { (100u, 100u), (200u, 50u) } : new[] { (1000u, 1000u), (4000u, 4000u), (10000u, 2000u) };

    public static Element[] DistinctElements(uint rows, uint columns, uint count, ulong seed)
    {
        var positions = new SplitMix64(seed);
        var values = new SplitMix64(seed ^ 0x5DEECE66Dul);
        ulong cells = (ulong)rows * columns;
        var seen = new HashSet<ulong>((int)count * 2);
        var elements = new Element[count];
        for (int k = 0; k < count;)
        {
            ulong key = positions.Below(cells);
            if (!seen.Add(key))
                continue;
            double real = values.Value();
            double imag = values.Value();
            elements[k++] = new Element((uint)(key % rows), (uint)(key / rows), real, imag);
        }
        return elements;
    }

    public static (uint Row, uint Column)[] ReadOrder(Element[] stored, uint rows, uint columns, int reads, ulong seed)
    {
        var rng = new SplitMix64(seed);
        var order = new (uint Row, uint Column)[reads];
        int half = reads / 2;
        for (int k = 0; k < half; k++)
        {
            Element e = stored[rng.Below((ulong)stored.Length)];
            order[k] = (e.Row, e.Column);
        }
        for (int k = half; k < reads; k++)
        {
            uint row = (uint)rng.Below(rows);
            uint column = (uint)rng.Below(columns);
            order[k] = (row, column);
        }
        for (int i = order.Length - 1; i >= 1; i--)
        {
            int j = (int)rng.Below((ulong)i + 1);
            (order[i], order[j]) = (order[j], order[i]);
        }
        return order;
    }

    /// <summary>W4: <paramref name="writes"/> stored elements drawn at random (repeats allowed), each with a
    /// new value.</summary>
    public static Element[] OverwriteOrder(Element[] stored, int writes, ulong seed)
    {
        var rng = new SplitMix64(seed);
        var order = new Element[writes];
        for (int k = 0; k < writes; k++)
        {
            Element e = stored[rng.Below((ulong)stored.Length)];
            order[k] = e with { Real = rng.Value() };
        }
        return order;
    }

    /// <summary>W6: <paramref name="count"/> triplets of a square array with repeated positions, drawn as the native
    /// harness draws them (repeatingTriplets, bench/native/Workloads.h): triplet n (n &gt; 0) repeats the position
    /// of triplet <c>Below(n)</c> when <c>Below(4) == 0</c> (about a quarter of them), else takes a position drawn
    /// from all cells; every triplet draws its value from a second generator.</summary>
    public static Element[] Triplets(uint dim, int count, ulong seed)
    {
        var positions = new SplitMix64(seed);
        var values = new SplitMix64(seed ^ 0x5DEECE66Dul);
        ulong cells = (ulong)dim * dim;
        var triplets = new Element[count];
        for (int n = 0; n < count; n++)
        {
            uint row, column;
            if (n > 0 && positions.Below(4) == 0)
            {
                Element earlier = triplets[positions.Below((ulong)n)];
                (row, column) = (earlier.Row, earlier.Column);
            }
            else
            {
                ulong key = positions.Below(cells);
                (row, column) = ((uint)(key % dim), (uint)(key / dim));
            }
            triplets[n] = new Element(row, column, values.Value(), 0);
        }
        return triplets;
    }

    /// <summary>1-based row and column vectors and the real values of the elements.</summary>
    public static (int[] Rows, int[] Columns, double[] Values) Vectors(ReadOnlySpan<Element> elements)
    {
        var rows = new int[elements.Length];
        var columns = new int[elements.Length];
        var values = new double[elements.Length];
        for (int k = 0; k < elements.Length; k++)
        {
            rows[k] = (int)elements[k].Row + 1;
            columns[k] = (int)elements[k].Column + 1;
            values[k] = elements[k].Real;
        }
        return (rows, columns, values);
    }

    /// <summary>FNV-1a over the positions, as the native harness computes it.</summary>
    public static ulong Fingerprint(IEnumerable<(uint Row, uint Column)> positions)
    {
        ulong h = 0xCBF29CE484222325ul;
        void Mix(uint word)
        {
            for (int b = 0; b < 4; b++)
            {
                h ^= (word >> (8 * b)) & 0xFFu;
                h *= 0x100000001B3ul;
            }
        }
        foreach (var (row, column) in positions)
        {
            Mix(row);
            Mix(column);
        }
        return h;
    }

    public static IEnumerable<(uint Row, uint Column)> PositionsOf(Element[] elements)
    {
        foreach (Element e in elements)
            yield return (e.Row, e.Column);
    }

    /// <summary>Compressed-row buffers of the elements, for Math.NET.</summary>
    public static (int[] RowPointers, int[] ColumnIndices, int[] Order) Csr(Element[] elements, uint rows)
    {
        var rowPointers = new int[rows + 1];
        foreach (Element e in elements)
            rowPointers[e.Row + 1]++;
        for (int r = 0; r < rows; r++)
            rowPointers[r + 1] += rowPointers[r];
        var fill = (int[])rowPointers.Clone();
        var order = new int[elements.Length];
        for (int p = 0; p < elements.Length; p++)
            order[fill[elements[p].Row]++] = p;
        var columnIndices = new int[elements.Length];
        for (int r = 0; r < rows; r++)
        {
            Array.Sort(order, rowPointers[r], rowPointers[r + 1] - rowPointers[r],
                       Comparer<int>.Create((a, b) => elements[a].Column.CompareTo(elements[b].Column)));
        }
        for (int p = 0; p < order.Length; p++)
            columnIndices[p] = (int)elements[order[p]].Column;
        return (rowPointers, columnIndices, order);
    }
}
