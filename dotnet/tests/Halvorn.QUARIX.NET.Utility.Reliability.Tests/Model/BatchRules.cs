using System;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>
/// The batch calls: checks in the order class, value vectors (writes), row and column vectors, lengths,
/// every index in order; a write then has the result of the single writes of its positions in order,
/// reaches the capacity they reach, and allocates its new buffers all before it changes anything.
/// </summary>
public static partial class Rules
{
    private static object? RunBatch(DenseModel m, Call call, Batch batch, Allocations allocations)
    {
        int code = m.ClassCode;
        bool numeric = ClassCodes.IsNumeric(code), logical = code == ClassCodes.Logical;
        switch (call)
        {
            case Call.SetElements:
                if (numeric || logical)
                    WriteBatch(m, batch, complex: false, allocations);
                return null;

            case Call.SetComplexElements:
                if (logical)
                    throw new ExpectedFailure(new ArgumentException("A logical array takes no imaginary values.", "imaginaryValues"));
                if (numeric)
                    WriteBatch(m, batch, complex: true, allocations);
                return null;

            case Call.GetRealElements:
                return numeric || logical ? ReadBatch(m, batch, real: true) : null;

            case Call.GetImagElements:
                return numeric ? ReadBatch(m, batch, real: false) : null;

            default:
                throw new ArgumentOutOfRangeException(nameof(call), call, "not a batch call");
        }
    }

    /// <summary>
    /// The edit view's additive batch: a logical array refused first, then the checks of the batch write; each
    /// position's values added to the element (zero when not stored) in the positions' order, with the growth,
    /// allocations and failures of the batch write.
    /// </summary>
    public static void AddBatch(DenseModel m, Batch batch, bool complex, Allocations allocations)
    {
        if (m.ClassCode == ClassCodes.Logical)
            throw new ExpectedFailure(Sums.LogicalRefusal());
        WriteBatch(m, batch, complex, allocations, add: true);
    }

    private static void WriteBatch(DenseModel m, Batch batch, bool complex, Allocations allocations, bool add = false)
    {
        string realName = complex ? "real value vector" : "value vector", realParameter = complex ? "realValues" : "values";
        RequireVector(m, batch, batch.Real, realName, realParameter);
        if (complex)
            RequireVector(m, batch, batch.Imag, "imaginary value vector", "imaginaryValues");
        int count = RequirePositions(batch);
        RequireLength(batch.LengthOf(batch.Real), count, realName, realParameter);
        if (complex)
            RequireLength(batch.LengthOf(batch.Imag), count, "imaginary value vector", "imaginaryValues");
        RequireBatchWithin(m, batch, count);

        string failed = $"The batch of {count} element(s) could not be written: ";
        DenseModel after = m.Clone();
        try
        {
            var unlimited = new Allocations();
            int width = m.Width, code = m.ClassCode;
            for (int n = 0; n < count; n++)
            {
                (uint row, uint column) = ((uint)batch.Rows![n] - 1u, (uint)batch.Columns![n] - 1u);
                string element = $"element ({batch.Rows[n]}, {batch.Columns[n]})";
                byte[] real = batch.Real.AsSpan(n * width, width).ToArray();
                after.Write(row, column, true, add ? Sums.Add(code, after.Real(row, column), real) : real, unlimited, element);
                if (complex)
                {
                    byte[] imag = batch.Imag!.AsSpan(n * width, width).ToArray();
                    after.Write(row, column, false, add ? Sums.Add(code, after.Imag(row, column), imag) : imag, unlimited, element);
                }
            }
        }
        catch (ExpectedFailure)
        {
            throw new ExpectedFailure(new OutOfMemoryException(failed + "the array would exceed its largest capacity of " +
                                                               $"{GrowthPolicy.Limit(m.Rows, m.Columns)} elements. The array is unchanged."));
        }

        // New real, imaginary and row buffers of the grown capacity, a zero-filled imaginary buffer for a real
        // array made complex: all allocated, in this order, before the first is installed.
        bool grow = after.Capacity != m.Capacity, createImag = after.Complex && !m.Complex;
        string outOfMemory = failed + "the runtime could not allocate memory. The array is unchanged.";
        if (grow)
            allocations.Next(outOfMemory);
        if ((grow && m.Complex) || createImag)
            allocations.Next(outOfMemory);
        if (grow)
            allocations.Next(outOfMemory);
        if (grow)
            allocations.Moved.AddRange(m.Complex ? [GrownBuffer.Real, GrownBuffer.Imag, GrownBuffer.Rows] : [GrownBuffer.Real, GrownBuffer.Rows]);
        m.Assign(after);
    }

    /// <summary>The part at every position; logical values as 0 or 1. No runtime array is created.</summary>
    private static Vector ReadBatch(DenseModel m, Batch batch, bool real)
    {
        int count = RequirePositions(batch);
        RequireBatchWithin(m, batch, count);
        int width = m.Width;
        var bytes = new byte[count * width];
        for (int n = 0; n < count; n++)
        {
            (uint row, uint column) = ((uint)batch.Rows![n] - 1u, (uint)batch.Columns![n] - 1u);
            (real ? m.Real(row, column) : m.Imag(row, column)).CopyTo(bytes, n * width);
        }
        if (m.ClassCode == ClassCodes.Logical)
            for (int k = 0; k < bytes.Length; k++)
                bytes[k] = bytes[k] != 0 ? (byte)1 : (byte)0;
        return new Vector(ClassCodes.ElementType(m.ClassCode), bytes);
    }

    /// <summary>A value vector is present and holds the array's element type.</summary>
    private static void RequireVector(DenseModel m, Batch batch, byte[]? vector, string name, string parameter)
    {
        if (vector is null)
            throw new ExpectedFailure(new ArgumentNullException(parameter, $"The {name} is null."));
        int? code = ClassCodes.OfElementType(batch.ElementType);
        if (code is null)
            throw new ExpectedFailure(new ArgumentException(
                $"{batch.ElementType.Name} values are the elements of no supported class; a value vector holds the " +
                "array's element type: double, float, byte, short, int, long or bool.", parameter));
        if (code != m.ClassCode)
            throw new ExpectedFailure(new ArgumentException(
                $"The {name} holds {ClassCodes.NativeName(code.Value)} values; the array is {ClassCodes.NativeName(m.ClassCode)}.",
                parameter));
    }

    /// <summary>The row and column vectors are present and as long as each other; their length.</summary>
    private static int RequirePositions(Batch batch)
    {
        if (batch.Rows is null)
            throw new ExpectedFailure(new ArgumentNullException("rows", "The row vector is null."));
        if (batch.Columns is null)
            throw new ExpectedFailure(new ArgumentNullException("columns", "The column vector is null."));
        RequireLength(batch.Columns.Length, batch.Rows.Length, "column vector", "columns");
        return batch.Rows.Length;
    }

    private static void RequireLength(int length, int expected, string name, string parameter)
    {
        if (length != expected)
            throw new ExpectedFailure(new ArgumentException(
                $"The {name} has {length} element(s); the row vector has {expected}.", parameter));
    }

    /// <summary>Every position within the array, checked in order, the row of each before its column.</summary>
    private static void RequireBatchWithin(DenseModel m, Batch batch, int count)
    {
        for (int n = 0; n < count; n++)
        {
            int row = batch.Rows![n], column = batch.Columns![n];
            if (!InRange(row, m.Rows))
                throw new ExpectedFailure(new ArgumentOutOfRangeException("rows",
                    $"Row index {row} at element {n} of the row vector is outside the {m.Rows}-by-{m.Columns} array; " +
                    $"valid rows are 1 to {m.Rows}."));
            if (!InRange(column, m.Columns))
                throw new ExpectedFailure(new ArgumentOutOfRangeException("columns",
                    $"Column index {column} at element {n} of the column vector is outside the {m.Rows}-by-{m.Columns} " +
                    $"array; valid columns are 1 to {m.Columns}."));
        }
    }
}
