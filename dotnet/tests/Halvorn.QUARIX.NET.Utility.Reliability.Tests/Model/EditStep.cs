using System;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>What one step inside an open edit view does.</summary>
public enum EditKind
{
    /// <summary><c>view[row, column] = value</c>: overwrite, or insert.</summary>
    Set,
    /// <summary><c>SetValue(row, column, false, value)</c>: the imaginary part.</summary>
    SetImag,
    /// <summary><c>Add(row, column, value)</c>.</summary>
    Add,
    /// <summary><c>AddElements(rows, columns, values)</c>.</summary>
    AddElements,
    /// <summary><c>AddElements(rows, columns, realValues, imaginaryValues)</c>.</summary>
    AddComplexElements,
    /// <summary><c>TryGetValue</c> and <c>GetValue</c> of the real part.</summary>
    Read,
    /// <summary><c>GetValue(row, column, false)</c>.</summary>
    ReadImag,
    /// <summary>A <c>foreach</c> over the view.</summary>
    Walk,
    /// <summary><c>GetElements</c> of the real parts through the utility, which an edit view allows.</summary>
    UtilityRead,
}

/// <summary>
/// One step of an edit view: a 1-based position and the bytes of a value of the array's element type, or the
/// vectors of a batch (its value vectors of the array's element type). <paramref name="Form"/> picks the member
/// of a write or read that has several: 0 the indexer (and <c>TryGetValue</c>), 1 <c>SetValue(row, column, v)</c>
/// (<c>GetValue(row, column)</c>), 2 <c>SetValue(row, column, true, v)</c> (<c>GetValue(row, column, true)</c>).
/// </summary>
public sealed record EditStep(EditKind Kind, int Row = 0, int Column = 0, byte[]? Value = null, Batch? Batch = null, int Form = 0)
{
    public override string ToString() => Kind switch
    {
        EditKind.Set when Form == 1 => $"SetValue({Row}, {Column}, {Hex(Value)})",
        EditKind.Set when Form == 2 => $"SetValue({Row}, {Column}, true, {Hex(Value)})",
        EditKind.Set => $"[{Row}, {Column}] = {Hex(Value)}",
        EditKind.SetImag => $"SetValue({Row}, {Column}, false, {Hex(Value)})",
        EditKind.Add => $"Add({Row}, {Column}, {Hex(Value)})",
        EditKind.AddElements => $"AddElements({Batch!.Positions}, {Batch.Vector(Batch.Real)})",
        EditKind.AddComplexElements => $"AddElements({Batch!.Positions}, {Batch.Vector(Batch.Real)}, {Batch.Vector(Batch.Imag)})",
        EditKind.Read when Form == 1 => $"GetValue({Row}, {Column})",
        EditKind.Read when Form == 2 => $"GetValue({Row}, {Column}, true)",
        EditKind.Read => $"TryGetValue({Row}, {Column}) and [{Row}, {Column}]",
        EditKind.ReadImag => $"GetValue({Row}, {Column}, false)",
        EditKind.Walk => "foreach",
        _ => $"util.GetElements({Batch!.Positions}, true)",
    };

    private static string Hex(byte[]? bytes) => bytes is null ? "null" : BitConverter.ToString(bytes).Replace("-", "");
}

/// <summary>An element read through a view: whether it is stored and the bytes of the part read (a logical
/// value as 0 or 1).</summary>
public sealed record ElementRead(bool Stored, byte[] Value)
{
    public override string ToString() => $"{(Stored ? "stored" : "not stored")} {BitConverter.ToString(Value).Replace("-", "")}";
}
