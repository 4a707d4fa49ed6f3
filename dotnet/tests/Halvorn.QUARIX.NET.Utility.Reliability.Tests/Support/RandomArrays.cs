using System;
using System.Collections.Generic;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>One random array of the export tests: its shape, and whether about half its columns get rows out
/// of order, repeated, or at or past the row count.</summary>
public sealed record RandomArrayRecipe(string Name, uint Rows, uint Columns, bool MalformedRows, int PerColumn = 3)
{
    /// <summary>Shapes 0 x n, n x 0, 1 x 1, one row, one column, tall and wide, and a large one past the walk's
    /// streaming threshold in 8-byte elements, each well-formed and malformed.</summary>
    public static readonly RandomArrayRecipe[] All = Recipes();

    private static RandomArrayRecipe[] Recipes()
    {
        (string Name, uint Rows, uint Columns, int PerColumn)[] shapes =
        [
            ("zero rows", 0, 5, 3), ("zero columns", 6, 0, 3), ("1 x 1", 1, 1, 3), ("one row", 1, 40, 3),
            ("one column", 50, 1, 3), ("tall", 97, 7, 3), ("wide", 5, 131, 3), ("large", 24000, 48, 40),
        ];
        var recipes = new List<RandomArrayRecipe>();
        foreach ((string name, uint rows, uint columns, int perColumn) in shapes)
        {
            recipes.Add(new($"{name}, well-formed", rows, columns, false, perColumn));
            recipes.Add(new($"{name}, malformed rows", rows, columns, true, perColumn));
        }
        return recipes.ToArray();
    }

    public override string ToString() => Name;
}

/// <summary>A random sparse runtime array after a recipe, built directly in the runtime's buffers, with the
/// structure and value bytes it was given.</summary>
public sealed class RandomArray : IDisposable
{
    public required QxArray Array { get; init; }
    public required uint[] ColumnStarts { get; init; }
    public required uint[] RowIndices { get; init; }
    public required byte[] Real { get; init; }
    public byte[]? Imag { get; init; }
    public required int Width { get; init; }

    public static unsafe RandomArray Build(RandomArrayRecipe recipe, int classCode, bool complex, int seed)
    {
        var random = new Random(seed);
        var rows = new List<uint>();
        var starts = new uint[recipe.Columns + 1];
        for (uint k = 0; k < recipe.Columns; k++)
        {
            rows.AddRange(ColumnRows(random, recipe.Rows, recipe.PerColumn, recipe.MalformedRows));
            starts[k + 1] = (uint)rows.Count;
        }
        int width = (int)QxArray.ElementSizeOf((QxClass)classCode);
        byte[] real = Values(random, rows.Count, width);
        byte[]? imag = complex ? Values(random, rows.Count, width) : null;

        QxArray array = QxArray.CreateSparse((QxClass)classCode, recipe.Rows, recipe.Columns,
                                             (uint)Math.Max(rows.Count, 1), complex);
        nint handle = array.Handle;
        starts.CopyTo(new Span<uint>((void*)RuntimeInterop.GetJc(handle), starts.Length));
        rows.ToArray().CopyTo(new Span<uint>((void*)RuntimeInterop.GetIr(handle), rows.Count));
        real.CopyTo(new Span<byte>((void*)RuntimeInterop.GetData(handle), real.Length));
        imag?.CopyTo(new Span<byte>((void*)RuntimeInterop.GetImagData(handle), imag.Length));
        return new RandomArray { Array = array, ColumnStarts = starts, RowIndices = rows.ToArray(), Real = real, Imag = imag, Width = width };
    }

    /// <summary>The walk's bytes of one part (see <see cref="Model.LiteralWalk"/>).</summary>
    public byte[] Walk(bool real, bool logical)
        => Model.LiteralWalk.Bytes(Array.Rows, Array.Columns, ColumnStarts, RowIndices, real ? Real : Imag, Width, logical);

    public void Dispose() => Array.Dispose();

    /// <summary>About perColumn distinct ascending rows below rows, then, when malformed, in one column out of
    /// two, one disorder: a row below its predecessor, a repeated row, a row at or past the row count, or
    /// <see cref="uint.MaxValue"/>.</summary>
    private static List<uint> ColumnRows(Random random, uint rows, int perColumn, bool malformed)
    {
        var result = new List<uint>();
        for (uint r = 0; r < rows; r++)
            if (random.Next((int)rows) < perColumn)
                result.Add(r);
        if (!malformed || random.Next(2) == 0)
            return result;
        switch (random.Next(4))
        {
            case 0 when result.Count >= 2:
                int k = 1 + random.Next(result.Count - 1);
                (result[k - 1], result[k]) = (result[k], result[k - 1]);
                break;
            case 0 or 1 when result.Count >= 1:
                int at = random.Next(result.Count);
                result.Insert(at, result[at]);
                break;
            case 0 or 1 or 2:
                result.Insert(random.Next(result.Count + 1), rows + (uint)random.Next(3));
                break;
            default:
                result.Insert(random.Next(result.Count + 1), uint.MaxValue);
                break;
        }
        return result;
    }

    /// <summary>Value bytes: all zero, the sign bit alone (-0.0, the most negative integer), a NaN-like pattern
    /// with a payload, or random.</summary>
    private static byte[] Values(Random random, int count, int width)
    {
        var bytes = new byte[count * width];
        random.NextBytes(bytes);
        for (int p = 0; p < count; p++)
        {
            Span<byte> value = bytes.AsSpan(p * width, width);
            switch (random.Next(8))
            {
                case 0 or 1: value.Clear(); break;
                case 2: value.Clear(); value[^1] = 0x80; break;
                case 3:
                    value[^1] = 0x7F;
                    if (width > 1)
                        value[^2] |= 0xF0;
                    break;
            }
        }
        return bytes;
    }
}
