using System;
using System.Collections.Generic;
using System.Linq;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>The public calls: the single-element reads and writes, the exports, and the batches.</summary>
public enum Call
{
    GetReal, GetImag, GetWhole, SetReal, SetImag, SetWhole, ToArrayReal, ToArrayImag, ToArrayLogical,
    SetElements, SetComplexElements, GetRealElements, GetImagElements,
    /// <summary>A read view opened, every span, column span and element read checked, and walked.</summary>
    ReadView,
    /// <summary>An edit view opened and the steps of <see cref="Operation.Steps"/> made through it.</summary>
    EditView,
}

/// <summary>What the utility object wraps for a call: the array under test, the null handle, or a dense array.</summary>
public enum TargetUse { Array, NullHandle, DenseHandle }

/// <summary>Where a write's value array comes from.</summary>
public enum ValueSource { NullHandle, Dense, Sparse, Target }

/// <summary>
/// A value array to create for one write: a dense array of the class and shape, its first element
/// given; a 2-by-2 sparse array storing its first element at (1, 1), or nothing when
/// <paramref name="Stored"/> is false; the target itself; or the null handle.
/// </summary>
public sealed record ValueRecipe(ValueSource Source, int ClassCode = 0, uint Rows = 1, uint Columns = 1, bool Complex = false,
                               byte[]? FirstReal = null, byte[]? FirstImag = null, bool Stored = true)
{
    public static readonly ValueRecipe Null = new(ValueSource.NullHandle);
    public static readonly ValueRecipe Target = new(ValueSource.Target);

    public static ValueRecipe Dense(int classCode, byte[] real, byte[]? imag = null, uint rows = 1, uint columns = 1)
        => new(ValueSource.Dense, classCode, rows, columns, imag is not null, real, imag);

    public static ValueRecipe Sparse(int classCode, byte[]? real, byte[]? imag = null)
        => new(ValueSource.Sparse, classCode, 2, 2, imag is not null, real, imag, Stored: real is not null);

    /// <summary>What the writes see of it; the target's first stored element for <see cref="ValueSource.Target"/>.</summary>
    public ValueInfo Info(DenseModel? target)
    {
        switch (Source)
        {
            case ValueSource.NullHandle:
                return new ValueInfo(true, false, 0, false, false, [], []);
            case ValueSource.Target when target is not null:
                (uint Row, uint Column)? first = target.FirstStored();
                byte[] re = first is { } f ? target.Real(f.Row, f.Column) : new byte[target.Width];
                byte[] im = first is { } g ? target.Imag(g.Row, g.Column) : new byte[target.Width];
                return new ValueInfo(false, true, (uint)target.Width, first is not null, target.Complex, re, im);
            default:
                int width = ClassCodes.Width(ClassCode);
                bool hasElement = Source == ValueSource.Sparse ? Stored : (ulong)Rows * Columns > 0;
                return new ValueInfo(false, Source == ValueSource.Sparse, (uint)width, hasElement, Complex,
                                     Padded(FirstReal, width), Padded(FirstImag, width));
        }
    }

    public override string ToString() => Source switch
    {
        ValueSource.NullHandle => "null",
        ValueSource.Target => "the target",
        ValueSource.Sparse when !Stored => $"sparse {ClassCodes.Name(ClassCode)} 2x2 storing nothing",
        _ => $"{(Source == ValueSource.Sparse ? "sparse" : "dense")} {ClassCodes.Name(ClassCode)} {Rows}x{Columns} " +
             $"re {Convert.ToHexString(FirstReal ?? [])}" + (Complex ? $" im {Convert.ToHexString(FirstImag ?? [])}" : ""),
    };

    private static byte[] Padded(byte[]? bytes, int width)
    {
        var result = new byte[width];
        bytes?.AsSpan(0, Math.Min(width, bytes.Length)).CopyTo(result);
        return result;
    }
}

/// <summary>What a write can read of its value array.</summary>
public sealed record ValueInfo(bool IsNull, bool Sparse, uint ElementSize, bool HasElement, bool Complex, byte[] FirstReal,
                               byte[] FirstImag);

/// <summary>
/// The vectors of a batch call: 1-based rows and columns, and for a write the value vectors as the bytes
/// of elements of <paramref name="ElementType"/> (the imaginary one only for the complex write). Null
/// stands for a null vector.
/// </summary>
public sealed record Batch(int[]? Rows, int[]? Columns, Type ElementType, byte[]? Real = null, byte[]? Imag = null)
{
    /// <summary>Every vector null.</summary>
    public static readonly Batch Null = new(null, null, typeof(double));

    /// <summary>Bytes per element of <see cref="ElementType"/>.</summary>
    public int Width => Buffer.ByteLength(Array.CreateInstance(ElementType, 1));

    /// <summary>The elements of a value vector, or -1 for a null one.</summary>
    public int LengthOf(byte[]? vector) => vector is null ? -1 : vector.Length / Width;

    /// <summary>The row and column vectors, as shown in a report.</summary>
    public string Positions => $"rows {Show(Rows)}, columns {Show(Columns)}";

    /// <summary>A value vector, as shown in a report.</summary>
    public string Vector(byte[]? bytes) => bytes is null ? $"null {ElementType.Name}[]"
        : $"{ElementType.Name}[{LengthOf(bytes)}] {Convert.ToHexString(bytes)}";

    private static string Show(int[]? indices) => indices is null ? "null" : $"[{string.Join(", ", indices)}]";
}

/// <summary>One public call with its arguments: the index vector and value array of a single-element call,
/// the vectors of a batch.</summary>
/// <remarks>A <see cref="Call.ReadView"/> reads the element at every position of <see cref="Batch"/>; a
/// <see cref="Call.EditView"/> makes its <see cref="Steps"/> in one open view.</remarks>
public sealed record Operation(Call Call, int[]? Indices, ValueRecipe? Value = null, TargetUse Target = TargetUse.Array,
                               Batch? Batch = null, IReadOnlyList<EditStep>? Steps = null)
{
    public bool IsWrite => IsWriteCall(Call);

    /// <summary>The vectors of a batch call; all null when none were given.</summary>
    public Batch Vectors => Batch ?? Batch.Null;

    public override string ToString()
    {
        string indices = Indices is null ? "null" : $"[{string.Join(", ", Indices)}]";
        string args = Call switch
        {
            Call.GetReal => $"Get({indices}, true)",
            Call.GetImag => $"Get({indices}, false)",
            Call.GetWhole => $"Get({indices})",
            Call.SetReal => $"Set({indices}, true, {Value})",
            Call.SetImag => $"Set({indices}, false, {Value})",
            Call.SetWhole => $"Set({indices}, {Value})",
            Call.ToArrayReal => "ToArray(true)",
            Call.ToArrayImag => "ToArray(false)",
            Call.ToArrayLogical => "ToArray()",
            Call.SetElements => $"SetElements({Vectors.Positions}, {Vectors.Vector(Vectors.Real)})",
            Call.SetComplexElements => $"SetElements({Vectors.Positions}, {Vectors.Vector(Vectors.Real)}, {Vectors.Vector(Vectors.Imag)})",
            Call.GetRealElements => $"GetElements({Vectors.Positions}, true)",
            Call.ReadView => $"OpenRead, reads at {Vectors.Positions}",
            Call.EditView => $"OpenEdit: {string.Join("; ", Steps ?? [])}",
            _ => $"GetElements({Vectors.Positions}, false)",
        };
        return Target == TargetUse.Array ? args : $"{args} on {(Target == TargetUse.NullHandle ? "the null handle" : "a dense array")}";
    }

    /// <summary>Whether the call reads an index vector: the single-element reads and writes.</summary>
    public static bool ReadsIndices(Call call) => call is Call.GetReal or Call.GetImag or Call.GetWhole or Call.SetReal or
                                                      Call.SetImag or Call.SetWhole;

    public static bool IsBatch(Call call) => call is Call.SetElements or Call.SetComplexElements or Call.GetRealElements or
                                                 Call.GetImagElements;

    public static bool IsWriteCall(Call call) => call is Call.SetReal or Call.SetImag or Call.SetWhole or Call.SetElements or
                                                     Call.SetComplexElements;

    public static bool IsView(Call call) => call is Call.ReadView or Call.EditView;

    /// <summary>The calls of the utility's methods that take a handle's arguments; the views apart.</summary>
    public static readonly Call[] All = Enum.GetValues<Call>().Where(c => !IsView(c)).ToArray();

    /// <summary>The single-element writes, which take a value array.</summary>
    public static readonly Call[] Writes = [Call.SetReal, Call.SetImag, Call.SetWhole];

    public static readonly Call[] Batches = All.Where(IsBatch).ToArray();

    public static readonly Call[] WithIndices = All.Where(ReadsIndices).ToArray();
}
