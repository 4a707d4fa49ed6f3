using System;
using System.Collections.Generic;
using System.Linq;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>
/// A sparse array as a plain dense grid: per position whether it is stored and the bytes of its real
/// and imaginary parts, with the complex flag, the element count and the capacity. Positions are
/// 0-based.
/// </summary>
public sealed class DenseModel
{
    private readonly bool[] _stored;
    private readonly byte[] _real;
    private readonly byte[] _imag;

    public DenseModel(int classCode, uint rows, uint columns, bool complex, uint capacity)
    {
        ClassCode = classCode;
        Rows = rows;
        Columns = columns;
        Width = ClassCodes.Width(classCode);
        Complex = complex;
        Capacity = capacity;
        int positions = checked((int)(rows * columns));
        _stored = new bool[positions];
        _real = new byte[positions * Width];
        _imag = new byte[positions * Width];
    }

    public int ClassCode { get; }
    public uint Rows { get; }
    public uint Columns { get; }
    public int Width { get; }
    public bool Complex { get; private set; }
    public uint Capacity { get; private set; }
    public int Count { get; private set; }

    public DenseModel Clone()
    {
        var copy = new DenseModel(ClassCode, Rows, Columns, Complex, Capacity) { Count = Count };
        _stored.CopyTo(copy._stored, 0);
        _real.CopyTo(copy._real, 0);
        _imag.CopyTo(copy._imag, 0);
        return copy;
    }

    /// <summary>Takes over everything another model of the same class and shape holds.</summary>
    public void Assign(DenseModel other)
    {
        if ((other.ClassCode, other.Rows, other.Columns) != (ClassCode, Rows, Columns))
            throw new ArgumentException("The models differ in class or shape.", nameof(other));
        other._stored.CopyTo(_stored, 0);
        other._real.CopyTo(_real, 0);
        other._imag.CopyTo(_imag, 0);
        (Complex, Capacity, Count) = (other.Complex, other.Capacity, other.Count);
    }

    public bool IsStored(uint row, uint column) => _stored[Position(row, column)];

    /// <summary>The real part at a position, zero when not stored.</summary>
    public byte[] Real(uint row, uint column) => Part(_real, row, column);

    /// <summary>The imaginary part at a position, zero when not stored or the array is real.</summary>
    public byte[] Imag(uint row, uint column) => Complex ? Part(_imag, row, column) : new byte[Width];

    /// <summary>Stores an element with both parts, growing nothing: for building a starting state.</summary>
    public void Put(uint row, uint column, byte[] real, byte[] imag)
    {
        int p = Position(row, column);
        if (!_stored[p])
            Count++;
        _stored[p] = true;
        real.AsSpan(0, Width).CopyTo(_real.AsSpan(p * Width, Width));
        (Complex ? imag : new byte[Width]).AsSpan(0, Width).CopyTo(_imag.AsSpan(p * Width, Width));
    }

    /// <summary>
    /// Writes one part of an element as the engine does: in place when stored, otherwise inserted with
    /// the other part zero, the capacity first grown by the policy when full. Writing the imaginary part
    /// of a real array first makes it complex. Each allocation goes through <paramref name="allocations"/>;
    /// when one fails, nothing is written, and what had already grown stays grown.
    /// </summary>
    public void Write(uint row, uint column, bool real, ReadOnlySpan<byte> value, Allocations allocations, string failure)
    {
        int p = Position(row, column);
        if (!_stored[p])
        {
            if (Count == Capacity)
            {
                uint grown = GrowthPolicy.GrowTo((uint)Count + 1, Capacity, GrowthPolicy.Limit(Rows, Columns));
                if (grown < (uint)Count + 1)
                    throw new ExpectedFailure(new OutOfMemoryException(
                        $"The {failure} could not be inserted: the array already holds its largest capacity of {GrowthPolicy.Limit(Rows, Columns)} elements."));
                allocations.Grow(GrownBuffer.Real, failure);
                if (Complex)
                    allocations.Grow(GrownBuffer.Imag, failure);
                allocations.Grow(GrownBuffer.Rows, failure);
                Capacity = grown;
            }
            if (!real && !Complex)
                MakeComplex(allocations, failure);
            _stored[p] = true;
            Count++;
            _real.AsSpan(p * Width, Width).Clear();
            _imag.AsSpan(p * Width, Width).Clear();
        }
        else if (!real && !Complex)
        {
            MakeComplex(allocations, failure);
        }
        value[..Width].CopyTo((real ? _real : _imag).AsSpan(p * Width, Width));
    }

    /// <summary>The first stored element in storage order (column by column, rows ascending), if any.</summary>
    public (uint Row, uint Column)? FirstStored()
    {
        int p = Array.IndexOf(_stored, true);
        return p < 0 ? null : ((uint)(p % Rows), (uint)(p / Rows));
    }

    /// <summary>A stored position chosen at random, or null when none is stored.</summary>
    public (uint Row, uint Column)? RandomStored(Random random)
    {
        if (Count == 0)
            return null;
        int start = random.Next(_stored.Length);
        for (int k = 0; k < _stored.Length; k++)
        {
            int p = (start + k) % _stored.Length;
            if (_stored[p])
                return ((uint)(p % Rows), (uint)(p / Rows));
        }
        return null;
    }

    /// <summary>Column starts of the compressed-column layout.</summary>
    public uint[] ColumnStarts()
    {
        var starts = new uint[Columns + 1];
        for (uint c = 0; c < Columns; c++)
        {
            uint n = 0;
            for (uint r = 0; r < Rows; r++)
                n += _stored[Position(r, c)] ? 1u : 0u;
            starts[c + 1] = starts[c] + n;
        }
        return starts;
    }

    /// <summary>Row indices in storage order.</summary>
    public uint[] RowIndices()
    {
        var rows = new uint[Count];
        int k = 0;
        for (int p = 0; p < _stored.Length; p++)
            if (_stored[p])
                rows[k++] = (uint)(p % Rows);
        return rows;
    }

    /// <summary>Real parts in storage order, <see cref="Width"/> bytes each.</summary>
    public byte[] RealValues() => Gather(_real);

    /// <summary>Imaginary parts in storage order, or null for a real array.</summary>
    public byte[]? ImagValues() => Complex ? Gather(_imag) : null;

    /// <summary>One part of every position in row-major order, as the dense export lays it out.</summary>
    public byte[] RowMajor(bool real)
    {
        var result = new byte[_real.Length];
        if (!real && !Complex)
            return result;
        byte[] source = real ? _real : _imag;
        for (uint r = 0; r < Rows; r++)
            for (uint c = 0; c < Columns; c++)
                if (_stored[Position(r, c)])
                    source.AsSpan(Position(r, c) * Width, Width).CopyTo(result.AsSpan((int)(r * Columns + c) * Width, Width));
        return result;
    }

    public override string ToString()
    {
        const int shown = 24;
        string entries = string.Join(", ", StoredPositions().Take(shown).Select(p =>
            $"({p % Rows},{p / Rows})={Hex(_real, p)}" + (Complex ? $"/{Hex(_imag, p)}" : "")));
        if (Count > shown)
            entries += $", ... {Count - shown} more";
        return $"{Rows}x{Columns} {ClassCodes.Name(ClassCode)} {(Complex ? "complex" : "real")} capacity {Capacity} [{entries}]";
    }

    private int Position(uint row, uint column) => checked((int)(column * Rows + row));

    private IEnumerable<int> StoredPositions() => Enumerable.Range(0, _stored.Length).Where(p => _stored[p]);

    private byte[] Part(byte[] buffer, uint row, uint column)
    {
        int p = Position(row, column);
        return _stored[p] ? buffer.AsSpan(p * Width, Width).ToArray() : new byte[Width];
    }

    private byte[] Gather(byte[] buffer)
    {
        var values = new byte[Count * Width];
        int k = 0;
        for (int p = 0; p < _stored.Length; p++)
            if (_stored[p])
                buffer.AsSpan(p * Width, Width).CopyTo(values.AsSpan(Width * k++));
        return values;
    }

    private void MakeComplex(Allocations allocations, string failure)
    {
        allocations.Next($"The {failure} could not be written: the runtime could not allocate memory. No element has changed.");
        Complex = true;
        _imag.AsSpan().Clear();
    }

    private string Hex(byte[] buffer, int p) => Convert.ToHexString(buffer, p * Width, Width);
}

/// <summary>The buffers that growth reallocates, in the order it does.</summary>
public enum GrownBuffer { Real, Imag, Rows }

/// <summary>
/// Counts the allocation points an operation reaches and fails the one planned, as the runtime's
/// fault injection does; records which buffers growth moved before a failure.
/// </summary>
public sealed class Allocations(long failAt = -1)
{
    public int Points { get; private set; }

    /// <summary>Buffers reallocated successfully, in order.</summary>
    public List<GrownBuffer> Moved { get; } = [];

    /// <summary>One allocation point; throws the expected out-of-memory error when it is the one to fail.</summary>
    public void Next(string message)
    {
        if (Points++ == failAt)
            throw new ExpectedFailure(new OutOfMemoryException(message));
    }

    public void Grow(GrownBuffer buffer, string element)
    {
        Next($"The {element} could not be written: the runtime could not allocate memory. No element has changed.");
        Moved.Add(buffer);
    }
}

/// <summary>Carries the exception the public class is expected to raise out of the model.</summary>
public sealed class ExpectedFailure(Exception expected) : Exception(expected.Message)
{
    public Exception Expected { get; } = expected;
}
