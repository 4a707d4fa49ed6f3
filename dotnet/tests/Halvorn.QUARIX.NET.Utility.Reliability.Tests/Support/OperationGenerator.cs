using System;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>
/// Random starting arrays and operations for the differential run, mostly valid calls on stored and
/// unstored elements, some with bad arguments.
/// </summary>
public sealed class OperationGenerator(Random random)
{
    /// <summary>No rows, no columns, neither, 1 × 1, one row, one column, tall, wide, square, and two large
    /// enough for the linear steps of growth.</summary>
    public static readonly (uint Rows, uint Columns)[] Shapes =
        [(0, 5), (6, 0), (0, 0), (1, 1), (1, 9), (9, 1), (40, 3), (3, 40), (7, 9), (2000, 3), (1, 1500)];

    public enum Start { Empty, Random, Full }

    /// <summary>
    /// The starting array of case <paramref name="index"/>: cases cycle through the seven supported
    /// classes, real and complex, then one unsupported code, and through the shapes; the start is random.
    /// </summary>
    public DenseModel StartingArray(int index, out Start start)
    {
        int combination = index % 15;
        (int code, bool complex) = combination < 14
            ? (ClassCodes.Supported[combination / 2], combination % 2 == 1)
            : (ClassCodes.Unsupported[random.Next(ClassCodes.Unsupported.Length)], random.Next(2) == 0);
        (uint rows, uint columns) = Shapes[index % Shapes.Length];
        start = (Start)random.Next(3);
        int width = ClassCodes.Width(code);
        var model = new DenseModel(code, rows, columns, complex, 0);
        double density = start switch { Start.Empty => 0, Start.Full => 1, _ => random.NextDouble() * 0.4 };
        for (uint c = 0; c < columns; c++)
            for (uint r = 0; r < rows; r++)
                if (random.NextDouble() < density)
                    model.Put(r, c, Value(width), Value(width));
        uint count = (uint)model.Count;
        uint capacity = random.Next(3) switch { 0 => count, 1 => count + (uint)random.Next(1, 5), _ => 2 * count };
        var sized = new DenseModel(code, rows, columns, complex, capacity);
        for (uint c = 0; c < columns; c++)
            for (uint r = 0; r < rows; r++)
                if (model.IsStored(r, c))
                    sized.Put(r, c, model.Real(r, c), model.Imag(r, c));
        return sized;
    }

    public Operation Next(DenseModel m)
    {
        double t = random.NextDouble();
        TargetUse target = t < 0.015 ? TargetUse.NullHandle : t < 0.03 ? TargetUse.DenseHandle : TargetUse.Array;
        double k = random.NextDouble();
        Call call = k switch
        {
            < 0.12 => Call.GetReal,
            < 0.20 => Call.GetImag,
            < 0.32 => Call.GetWhole,
            < 0.46 => Call.SetReal,
            < 0.56 => Call.SetImag,
            < 0.84 => Call.SetWhole,
            < 0.90 => Call.ToArrayReal,
            < 0.94 => Call.ToArrayImag,
            _ => Call.ToArrayLogical,
        };
        int[]? indices = Operation.ReadsIndices(call) ? Indices(m) : null;
        ValueRecipe? value = call is Call.SetReal or Call.SetImag or Call.SetWhole ? ValueArray(m, target) : null;
        return new Operation(call, indices, value, target);
    }

    private int[]? Indices(DenseModel m)
    {
        double p = random.NextDouble();
        if (p < 0.03)
            return null;
        if (p < 0.06)
            return random.Next(2) == 0 ? [] : [random.Next(1, 3)];
        if (m.Rows == 0 || m.Columns == 0)
            return [random.Next(-1, 3), random.Next(-1, 3)];
        (uint row, uint column) = random.Next(2) == 0 && m.RandomStored(random) is { } stored
            ? stored
            : ((uint)random.Next((int)m.Rows), (uint)random.Next((int)m.Columns));
        int[] indices = [(int)row + 1, (int)column + 1];
        if (p < 0.12)
        {
            int which = random.Next(3); // row, column, or both
            if (which != 1)
                indices[0] = OutOfRange(m.Rows);
            if (which != 0)
                indices[1] = OutOfRange(m.Columns);
        }
        else if (p > 0.97)
        {
            indices = [.. indices, random.Next(), -1];
        }
        return indices;
    }

    private int OutOfRange(uint size) => random.Next(6) switch
    {
        0 => 0,
        1 => -random.Next(1, 5),
        2 => int.MinValue,
        3 => int.MaxValue,
        4 => (int)size + 1,
        _ => (int)size + random.Next(2, 100),
    };

    private ValueRecipe ValueArray(DenseModel m, TargetUse target)
    {
        int code = m.ClassCode, width = m.Width;
        double p = random.NextDouble();
        if (p < 0.03)
            return ValueRecipe.Null;
        if (p < 0.05)
        {
            (uint rows, uint columns) = random.Next(3) switch { 0 => (0u, 1u), 1 => (1u, 0u), _ => (0u, 0u) };
            return ValueRecipe.Dense(code, [], random.Next(2) == 0 ? null : [], rows, columns);
        }
        if (p < 0.07)
            return ValueRecipe.Sparse(code, null);
        if (p < 0.09 && width > 1)
            return ValueRecipe.Dense(width == 8 ? 12 : width == 4 ? 10 : 9, Value(width / 2));
        if (p < 0.14 && target == TargetUse.Array)
            return ValueRecipe.Target;
        bool complex = random.NextDouble() < 0.45;
        if (p < 0.18)
            return ValueRecipe.Sparse(code, Value(width), complex ? Value(width) : null);
        if (p < 0.23)
        {
            // Wider or equally wide elements of another class: the first bytes are taken.
            int wider = random.Next(3) switch { 0 => 14, 1 => 6, _ => width <= 4 ? 12 : 15 };
            int w = ClassCodes.Width(wider);
            return ValueRecipe.Dense(wider, Value(w), complex ? Value(w) : null);
        }
        if (p < 0.27)
            return ValueRecipe.Dense(code, Value(width), complex ? Value(width) : null, 2, 3);
        return ValueRecipe.Dense(code, Value(width), complex ? Value(width) : null);
    }

    /// <summary>Zero (an explicit zero is stored), a small value, or random bytes.</summary>
    private byte[] Value(int width)
    {
        var bytes = new byte[width];
        switch (random.Next(4))
        {
            case 0:
                break;
            case 1:
                bytes[0] = (byte)random.Next(1, 10);
                break;
            default:
                random.NextBytes(bytes);
                break;
        }
        return bytes;
    }
}
