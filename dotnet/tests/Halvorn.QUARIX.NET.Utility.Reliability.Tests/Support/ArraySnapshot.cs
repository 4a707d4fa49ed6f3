using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>
/// Everything a runtime array holds, read bit for bit: class, shape, flags, capacity, the addresses of
/// its buffers and their bytes up to the capacity (up to rows × columns for a dense array).
/// </summary>
public sealed class ArraySnapshot
{
    public int ClassCode { get; private init; }
    public uint Rows { get; private init; }
    public uint Columns { get; private init; }
    public bool Sparse { get; private init; }
    public bool Complex { get; private init; }
    public uint ElementSize { get; private init; }
    public uint Capacity { get; private init; }
    public nint ColumnStartsAddress { get; private init; }
    public nint RowIndicesAddress { get; private init; }
    public nint RealAddress { get; private init; }
    public nint ImagAddress { get; private init; }
    public uint[] ColumnStarts { get; private init; } = [];
    public uint[] RowIndices { get; private init; } = [];
    public byte[] Real { get; private init; } = [];
    public byte[]? Imag { get; private init; }

    /// <summary>Stored elements of a sparse array (the last column start), all elements of a dense one.</summary>
    public int Count => Sparse ? (int)ColumnStarts[^1] : (int)(Rows * Columns);

    public static unsafe ArraySnapshot Of(QxArray array)
    {
        nint handle = array.Handle;
        bool sparse = array.IsSparse;
        uint width = array.ElementSize;
        int elements = sparse ? (int)array.Capacity : checked((int)(array.Rows * array.Columns));
        nint jc = RuntimeInterop.GetJc(handle), ir = RuntimeInterop.GetIr(handle);
        nint pr = RuntimeInterop.GetData(handle), pi = RuntimeInterop.GetImagData(handle);
        return new ArraySnapshot
        {
            ClassCode = (int)array.ClassId,
            Rows = array.Rows,
            Columns = array.Columns,
            Sparse = sparse,
            Complex = array.IsComplex,
            ElementSize = width,
            Capacity = array.Capacity,
            ColumnStartsAddress = jc,
            RowIndicesAddress = ir,
            RealAddress = pr,
            ImagAddress = pi,
            ColumnStarts = sparse ? new ReadOnlySpan<uint>((void*)jc, (int)array.Columns + 1).ToArray() : [],
            RowIndices = sparse ? new ReadOnlySpan<uint>((void*)ir, elements).ToArray() : [],
            Real = new ReadOnlySpan<byte>((void*)pr, elements * (int)width).ToArray(),
            Imag = pi == 0 ? null : new ReadOnlySpan<byte>((void*)pi, elements * (int)width).ToArray(),
        };
    }

    /// <summary>The differences from another snapshot, all of them, or null when they are bit for bit equal.</summary>
    public string? DifferenceFrom(ArraySnapshot other)
    {
        var differences = new List<string>();
        void Check<T>(string what, T mine, T theirs)
        {
            if (!EqualityComparer<T>.Default.Equals(mine, theirs))
                differences.Add($"{what} {theirs} became {mine}");
        }
        void CheckBytes<T>(string what, T[]? mine, T[]? theirs)
        {
            if ((mine is null) != (theirs is null) || (mine is not null && !mine.SequenceEqual(theirs!)))
                differences.Add($"{what} [{Show(theirs)}] became [{Show(mine)}]");
        }
        Check("class", ClassCode, other.ClassCode);
        Check("shape", (Rows, Columns), (other.Rows, other.Columns));
        Check("complex", Complex, other.Complex);
        Check("capacity", Capacity, other.Capacity);
        Check("column start buffer", ColumnStartsAddress, other.ColumnStartsAddress);
        Check("row index buffer", RowIndicesAddress, other.RowIndicesAddress);
        Check("real buffer", RealAddress, other.RealAddress);
        Check("imaginary buffer", ImagAddress, other.ImagAddress);
        CheckBytes("column starts", ColumnStarts, other.ColumnStarts);
        CheckBytes("row indices", RowIndices, other.RowIndices);
        CheckBytes("real bytes", Real, other.Real);
        CheckBytes("imaginary bytes", Imag, other.Imag);
        return differences.Count == 0 ? null : string.Join("; ", differences);
    }

    /// <summary>
    /// The faults of the compressed-column layout, or null: column starts from 0, never decreasing, the
    /// last at most the capacity; rows below the row count and strictly ascending within each column.
    /// </summary>
    public string? LayoutFault()
    {
        if (!Sparse)
            return "not sparse";
        uint[] jc = ColumnStarts;
        if (jc[0] != 0)
            return $"first column start {jc[0]}";
        for (int j = 0; j < Columns; j++)
            if (jc[j + 1] < jc[j])
                return $"column start {j + 1} ({jc[j + 1]}) below column start {j} ({jc[j]})";
        if (jc[^1] > Capacity)
            return $"{jc[^1]} elements in a capacity of {Capacity}";
        for (int j = 0; j < Columns; j++)
            for (uint k = jc[j]; k < jc[j + 1]; k++)
            {
                if (RowIndices[k] >= Rows)
                    return $"row index {RowIndices[k]} at offset {k} outside {Rows} rows";
                if (k > jc[j] && RowIndices[k - 1] >= RowIndices[k])
                    return $"rows {RowIndices[k - 1]}, {RowIndices[k]} not ascending in column {j}";
            }
        return null;
    }

    /// <summary>
    /// The differences from the model, or null: class, shape, complexity, the capacity the growth policy
    /// gives, the column starts, and the row indices and both parts of every stored element.
    /// </summary>
    public string? DifferenceFrom(DenseModel model)
    {
        var differences = new List<string>();
        if ((ClassCode, Rows, Columns) != (model.ClassCode, model.Rows, model.Columns))
            differences.Add($"array is {Rows}x{Columns} {ClassCodes.Name(ClassCode)}");
        if (Complex != model.Complex)
            differences.Add($"complex is {Complex}, expected {model.Complex}");
        if (Capacity != model.Capacity)
            differences.Add($"capacity {Capacity}, expected {model.Capacity}");
        uint[] starts = model.ColumnStarts();
        if (!ColumnStarts.SequenceEqual(starts))
            differences.Add($"column starts [{Show(ColumnStarts)}], expected [{Show(starts)}]");
        else
        {
            int n = Count, w = (int)ElementSize;
            if (!RowIndices.Take(n).SequenceEqual(model.RowIndices()))
                differences.Add($"row indices [{Show(RowIndices.Take(n).ToArray())}], expected [{Show(model.RowIndices())}]");
            if (!Real.AsSpan(0, n * w).SequenceEqual(model.RealValues()))
                differences.Add($"real parts {Convert.ToHexString(Real, 0, n * w)}, expected {Convert.ToHexString(model.RealValues())}");
            if (Imag is not null && model.ImagValues() is { } imag && !Imag.AsSpan(0, n * w).SequenceEqual(imag))
                differences.Add($"imaginary parts {Convert.ToHexString(Imag, 0, n * w)}, expected {Convert.ToHexString(imag)}");
        }
        return differences.Count == 0 ? null : string.Join("; ", differences);
    }

    private static string Show<T>(T[]? values) => values is null ? "none"
        : values is byte[] bytes ? Convert.ToHexString(bytes) : string.Join(' ', values);
}
