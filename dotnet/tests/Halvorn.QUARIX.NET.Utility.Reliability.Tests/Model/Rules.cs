using System;
using System.Collections.Generic;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>A 1-by-1 read result: class, complexity and the bytes of its parts.</summary>
public sealed record Scalar(int ClassCode, bool Complex, byte[] Real, byte[] Imag)
{
    public override string ToString()
        => $"1x1 {ClassCodes.Name(ClassCode)} re {Convert.ToHexString(Real)}" + (Complex ? $" im {Convert.ToHexString(Imag)}" : "");
}

/// <summary>A dense export: its run-time type, dimensions and row-major bytes.</summary>
public sealed record Dense(Type Type, int Rows, int Columns, byte[] Bytes)
{
    public override string ToString() => $"{Type.Name.Replace("[,]", "")}[{Rows}, {Columns}]";
}

/// <summary>A batch read's result: the element type and the bytes of its elements.</summary>
public sealed record Vector(Type ElementType, byte[] Bytes)
{
    public override string ToString() => $"{ElementType.Name}[] {Convert.ToHexString(Bytes)}";
}

/// <summary>What a call should do: raise <see cref="Error"/>, or return <see cref="Result"/> (a
/// <see cref="Scalar"/>, a <see cref="Dense"/>, a <see cref="Vector"/>, or null for a null handle, a null
/// array or a write).</summary>
public sealed record Outcome(Exception? Error, object? Result, int AllocationPoints, IReadOnlyList<GrownBuffer> Moved)
{
    public override string ToString()
        => Error is not null ? $"{Error.GetType().Name}: {Error.Message}" : Result?.ToString() ?? "null / no result";
}

/// <summary>
/// The documented behaviour of the public calls, applied to a <see cref="DenseModel"/>: checks in the
/// order target, class, value array, index vector, range; then the read, write or export. The batch calls
/// follow in <c>BatchRules.cs</c>.
/// </summary>
public static partial class Rules
{
    /// <summary>Whether a 1-based index names a row or column of a dimension of <paramref name="size"/>: the
    /// one range rule of every call.</summary>
    public static bool InRange(int index, uint size) => index >= 1 && (uint)index <= size;

    /// <summary>Applies the call to the model (which a failed write leaves as the array must be) and
    /// returns what the caller should see. <paramref name="failAt"/> plans an allocation failure.</summary>
    public static Outcome Apply(DenseModel model, Operation op, ValueInfo? value, long failAt = -1)
    {
        var allocations = new Allocations(failAt);
        try
        {
            object? result = op.Target switch
            {
                TargetUse.NullHandle => throw new ExpectedFailure(new ArgumentException("The sparse array handle is null.")),
                TargetUse.DenseHandle => throw new ExpectedFailure(new ArgumentException("The array is not a sparse array.")),
                _ => Run(model, op, value, allocations),
            };
            return new Outcome(null, result, allocations.Points, allocations.Moved);
        }
        catch (ExpectedFailure failure)
        {
            return new Outcome(failure.Expected, null, allocations.Points, allocations.Moved);
        }
    }

    private static object? Run(DenseModel m, Operation op, ValueInfo? value, Allocations allocations)
    {
        int code = m.ClassCode;
        bool numeric = ClassCodes.IsNumeric(code);
        switch (op.Call)
        {
            case Call.GetReal:
            case Call.GetImag:
                return numeric ? ReadPart(m, op.Indices, op.Call == Call.GetReal, allocations) : null;

            case Call.GetWhole:
            {
                if (code == ClassCodes.Logical)
                    return ReadPart(m, op.Indices, true, allocations);
                if (!numeric)
                    return null;
                Scalar real = ReadPart(m, op.Indices, true, allocations);
                if (!m.Complex)
                    return real;
                Scalar imag = ReadPart(m, op.Indices, false, allocations);
                allocations.Next("The element could not be read: the runtime could not create the complex result array.");
                return new Scalar(code, true, real.Real, imag.Real);
            }

            case Call.SetReal:
            case Call.SetImag:
                if (numeric)
                    WritePart(m, op.Indices, op.Call == Call.SetReal, value!, value!.FirstReal, allocations);
                return null;

            case Call.SetWhole:
                if (code == ClassCodes.Logical)
                {
                    WritePart(m, op.Indices, true, value!, value!.FirstReal, allocations);
                    return null;
                }
                if (!numeric)
                    return null;
                WritePart(m, op.Indices, true, value!, value!.FirstReal, allocations);
                if (m.Complex && value.Complex)
                {
                    const string realWritten = " The real part has been written; the imaginary part has not.";
                    allocations.Next("The runtime could not create the temporary array for the imaginary part." + realWritten);
                    // The temporary is a real 1-by-1 array of the target's class holding the imaginary value.
                    var temporary = new ValueInfo(false, false, (uint)m.Width, true, false, value.FirstImag, []);
                    try
                    {
                        WritePart(m, op.Indices, false, temporary, value.FirstImag, allocations);
                    }
                    catch (ExpectedFailure failure) when (failure.Expected is OutOfMemoryException)
                    {
                        throw new ExpectedFailure(new OutOfMemoryException(failure.Message + realWritten));
                    }
                }
                return null;

            case Call.ToArrayReal:
            case Call.ToArrayImag:
                return numeric ? Export(m, op.Call == Call.ToArrayReal) : null;

            case Call.ToArrayLogical:
                return code == ClassCodes.Logical ? Export(m, true) : null;

            default:
                return RunBatch(m, op.Call, op.Vectors, allocations);
        }
    }

    private static Scalar ReadPart(DenseModel m, int[]? indices, bool real, Allocations allocations)
    {
        (uint row, uint column) = IndexVector(m, indices, out _);
        allocations.Next("The element could not be read: the runtime could not create the result array.");
        RequireWithin(m, indices!);
        return new Scalar(m.ClassCode, false, real ? m.Real(row, column) : m.Imag(row, column), []);
    }

    private static void WritePart(DenseModel m, int[]? indices, bool real, ValueInfo value, byte[] bytes, Allocations allocations)
    {
        RequireValue(value, (uint)m.Width);
        (uint row, uint column) = IndexVector(m, indices, out string element);
        RequireWithin(m, indices!);
        m.Write(row, column, real, bytes, allocations, element);
    }

    private static void RequireValue(ValueInfo value, uint width)
    {
        string? fault = value.IsNull ? "handle is null."
            : value.ElementSize < width ? $"holds elements of {value.ElementSize} byte(s); the target needs {width}."
            : value.HasElement ? null
            : value.Sparse ? "is sparse and stores no element."
            : "has no element.";
        if (fault is not null)
            throw new ExpectedFailure(new ArgumentException("The value array " + fault, "pValueArray"));
    }

    private static (uint Row, uint Column) IndexVector(DenseModel m, int[]? indices, out string element)
    {
        if (indices is null)
            throw new ExpectedFailure(new NullReferenceException());
        if (indices.Length < 2)
            throw new ExpectedFailure(new IndexOutOfRangeException());
        element = $"element ({indices[0]}, {indices[1]})";
        return (unchecked((uint)indices[0] - 1u), unchecked((uint)indices[1] - 1u));
    }

    private static void RequireWithin(DenseModel m, int[] indices)
    {
        if (InRange(indices[0], m.Rows) && InRange(indices[1], m.Columns))
            return;
        string message = !InRange(indices[0], m.Rows)
            ? $"Row index {indices[0]} is outside the {m.Rows}-by-{m.Columns} array; valid rows are 1 to {m.Rows}."
            : $"Column index {indices[1]} is outside the {m.Rows}-by-{m.Columns} array; valid columns are 1 to {m.Columns}.";
        throw new ExpectedFailure(new ArgumentOutOfRangeException("indices", message));
    }

    private static Dense Export(DenseModel m, bool real)
    {
        byte[] bytes = m.RowMajor(real);
        if (m.ClassCode == ClassCodes.Logical)
            for (int k = 0; k < bytes.Length; k++)
                bytes[k] = bytes[k] != 0 ? (byte)1 : (byte)0;
        return new Dense(ClassCodes.DenseType(m.ClassCode), (int)m.Rows, (int)m.Columns, bytes);
    }
}
