using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>
/// Random starting arrays and operations for the differential run, mostly valid calls on stored and
/// unstored elements, some with bad arguments; one call in five a batch, and on an array of a supported class
/// about one in twelve a read view or an edit view making a few steps.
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
        if (random.NextDouble() < 0.2)
            return NextBatch(m, target);
        if (target == TargetUse.Array && ClassCodes.Supported.Contains(m.ClassCode) && random.NextDouble() < 0.1)
            return random.Next(3) == 0 ? NextReadView(m) : NextEditView(m);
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

    /// <summary>Element types without a class, for value vectors that no array takes.</summary>
    private static readonly Type[] Classless = [typeof(sbyte), typeof(ushort), typeof(uint), typeof(ulong), typeof(char)];

    /// <summary>
    /// A batch read or write of mostly up to eight positions, sometimes dozens or hundreds: stored ones,
    /// others, and repeats of earlier ones. About one in six has a bad argument: a position out of range,
    /// a null vector, a vector of another length, or values of another element type.
    /// </summary>
    private Operation NextBatch(DenseModel m, TargetUse target)
    {
        Call call = random.NextDouble() switch
        {
            < 0.40 => Call.SetElements,
            < 0.65 => Call.SetComplexElements,
            < 0.85 => Call.GetRealElements,
            _ => Call.GetImagElements,
        };
        int count = BatchLength(m);
        (int[]? rows, int[]? columns) = Positions(m, count);

        bool write = Operation.IsWriteCall(call), complex = call == Call.SetComplexElements;
        Type type = ClassCodes.Supported.Contains(m.ClassCode) ? ClassCodes.ElementType(m.ClassCode) : OtherType(m.ClassCode);
        int realLength = count, imagLength = count;
        double p = random.NextDouble();
        switch (p)
        {
            case < 0.05 when count > 0:
            {
                int n = random.Next(count), which = random.Next(3); // row, column, or both
                if (which != 1)
                    rows[n] = OutOfRange(m.Rows);
                if (which != 0)
                    columns[n] = OutOfRange(m.Columns);
                break;
            }
            case >= 0.05 and < 0.065:
                rows = null;
                break;
            case >= 0.065 and < 0.08:
                columns = null;
                break;
            case >= 0.08 and < 0.10:
                columns = count > 0 && random.Next(2) == 0 ? [.. columns.Take(columns.Length - 1)] : [.. columns, random.Next(1, 3)];
                break;
            case >= 0.10 and < 0.115:
                realLength = -1;
                break;
            case >= 0.115 and < 0.125 when complex:
                imagLength = -1;
                break;
            case >= 0.125 and < 0.145:
                int changed = count == 0 || random.Next(2) == 0 ? count + 1 : count - 1;
                if (complex && random.Next(2) == 0)
                    imagLength = changed;
                else
                    realLength = changed;
                break;
            case >= 0.145 and < 0.175:
                type = OtherType(m.ClassCode);
                break;
        }
        int width = Buffer.ByteLength(Array.CreateInstance(type, 1));
        byte[]? Values(int length)
        {
            if (length < 0)
                return null;
            var bytes = new byte[length * width];
            for (int n = 0; n < length; n++)
                Value(width).CopyTo(bytes, n * width);
            return bytes;
        }
        var batch = write ? new Batch(rows, columns, type, Values(realLength), complex ? Values(imagLength) : null)
                          : new Batch(rows, columns, type);
        return new Operation(call, null, null, target, batch);
    }

    /// <summary>Mostly up to eight, sometimes none, dozens or hundreds; none or a few for an empty shape.</summary>
    private int BatchLength(DenseModel m)
    {
        bool empty = m.Rows == 0 || m.Columns == 0;
        return empty && random.Next(2) == 0 ? 0 : random.Next(10) switch
        {
            0 => 0,
            < 8 => random.Next(1, 9),
            8 => random.Next(9, 40),
            _ => random.Next(40, 300),
        };
    }

    /// <summary>The positions of a batch: stored ones, others, and repeats of earlier ones.</summary>
    private (int[] Rows, int[] Columns) Positions(DenseModel m, int count)
    {
        bool empty = m.Rows == 0 || m.Columns == 0;
        int[] rows = new int[count], columns = new int[count];
        for (int n = 0; n < count; n++)
        {
            (int row, int column) position;
            if (empty)
                position = (random.Next(-1, 3), random.Next(-1, 3));
            else if (n > 0 && random.Next(5) == 0)
            {
                int earlier = random.Next(n);
                position = (rows[earlier], columns[earlier]);
            }
            else if (random.Next(2) == 0 && m.RandomStored(random) is { } stored)
                position = ((int)stored.Row + 1, (int)stored.Column + 1);
            else
                position = (random.Next((int)m.Rows) + 1, random.Next((int)m.Columns) + 1);
            (rows[n], columns[n]) = position;
        }

        return (rows, columns);
    }

    /// <summary>A read view over the array, reading about eight positions, some outside it.</summary>
    private Operation NextReadView(DenseModel m)
    {
        (int[] rows, int[] columns) = Positions(m, random.Next(0, 9));
        for (int n = 0; n < rows.Length; n++)
            if (random.Next(10) == 0)
                (rows[n], columns[n]) = random.Next(2) == 0 ? (OutOfRange(m.Rows), columns[n]) : (rows[n], OutOfRange(m.Columns));
        return new Operation(Call.ReadView, null, Batch: new Batch(rows, columns, ClassCodes.ElementType(m.ClassCode)));
    }

    /// <summary>
    /// An edit view making up to a dozen steps: writes of either part and additions at stored and other
    /// positions (some outside the array), additive batches with duplicates (some of mismatched lengths or with
    /// a position outside), reads, walks, and reads through the utility. Added floating values are never NaN, so
    /// that a sum has one result whatever the operand order.
    /// </summary>
    private Operation NextEditView(DenseModel m)
    {
        int length = random.Next(1, 13), width = m.Width;
        Type type = ClassCodes.ElementType(m.ClassCode);
        var steps = new List<EditStep>(length);
        for (int i = 0; i < length; i++)
        {
            EditKind kind = random.NextDouble() switch
            {
                < 0.22 => EditKind.Set,
                < 0.30 => EditKind.SetImag,
                < 0.50 => EditKind.Add,
                < 0.64 => EditKind.AddElements,
                < 0.72 => EditKind.AddComplexElements,
                < 0.84 => EditKind.Read,
                < 0.89 => EditKind.ReadImag,
                < 0.94 => EditKind.Walk,
                _ => EditKind.UtilityRead,
            };
            switch (kind)
            {
                case EditKind.AddElements or EditKind.AddComplexElements or EditKind.UtilityRead:
                {
                    int count = BatchLength(m);
                    (int[] rows, int[] columns) = Positions(m, count);
                    int realLength = count, imagLength = count;
                    double p = random.NextDouble();
                    if (p < 0.05 && count > 0)
                        (rows[random.Next(count)], columns[random.Next(count)]) = (OutOfRange(m.Rows), OutOfRange(m.Columns));
                    else if (p < 0.08 && kind != EditKind.UtilityRead)
                        columns = count > 0 && random.Next(2) == 0 ? [.. columns.Take(columns.Length - 1)] : [.. columns, random.Next(1, 3)];
                    else if (p < 0.11)
                        (realLength, imagLength) = random.Next(2) == 0 ? (count + 1, count) : (count, Math.Max(count - 1, 0));
                    byte[] Values(int n) => Enumerable.Range(0, n).SelectMany(_ => Addend(m.ClassCode, width)).ToArray();
                    Batch batch = kind == EditKind.UtilityRead ? new Batch(rows, columns, type)
                        : new Batch(rows, columns, type, Values(realLength), kind == EditKind.AddComplexElements ? Values(imagLength) : null);
                    steps.Add(new EditStep(kind, Batch: batch));
                    break;
                }
                case EditKind.Walk:
                    steps.Add(new EditStep(kind));
                    break;
                default:
                {
                    int[] at = Indices(m) is { Length: >= 2 } indices ? indices : [1, 1];
                    steps.Add(new EditStep(kind, at[0], at[1], kind == EditKind.Add ? Addend(m.ClassCode, width) : Value(width),
                                           Form: random.Next(3)));
                    break;
                }
            }
        }
        return new Operation(Call.EditView, null, Steps: steps);
    }

    /// <summary>A value to add: as <see cref="Value"/>, a NaN made a small value; for the floating classes
    /// sometimes a negative zero, which a sum that starts from zero turns into a positive one.</summary>
    private byte[] Addend(int classCode, int width)
    {
        byte[] bytes = Value(width);
        if (classCode is 6 or 7 && random.Next(8) == 0)
        {
            Array.Clear(bytes, 0, width);
            bytes[width - 1] = 0x80;
        }
        bool nan = classCode switch
        {
            6 => double.IsNaN(BitConverter.ToDouble(bytes, 0)),
            7 => float.IsNaN(BitConverter.ToSingle(bytes, 0)),
            _ => false,
        };
        if (nan)
        {
            Array.Clear(bytes, 0, width);
            bytes[width - 1] = 0x3F;
        }
        return bytes;
    }

    /// <summary>The element type of another supported class, or of none.</summary>
    private Type OtherType(int classCode)
    {
        int[] others = ClassCodes.Supported.Where(c => c != classCode).ToArray();
        return random.Next(3) == 0 ? Classless[random.Next(Classless.Length)] : ClassCodes.ElementType(others[random.Next(others.Length)]);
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
