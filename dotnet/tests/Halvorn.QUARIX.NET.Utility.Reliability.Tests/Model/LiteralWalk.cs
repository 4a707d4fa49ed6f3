using System;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>
/// The reference of every dense export: the native iterator's row-major walk, ported step for step. One
/// cursor per column holds the offset of the first stored element not yet passed and the row stored there
/// (none once the column is exhausted); numRows x numColumns steps each yield the value at the cursor when
/// its row is the current row, or zero, and move that cursor on. The values are stored in turn into a
/// zeroed array.
/// </summary>
public static class LiteralWalk
{
    /// <summary>The row-major bytes of the walk over one part: <paramref name="width"/> bytes per element, or,
    /// with <paramref name="logical"/>, one byte each, 1 where the walk yields a non-zero byte.</summary>
    /// <param name="values">The part's value bytes in storage order; null for the imaginary part of a real
    /// array (the walk then yields zeros).</param>
    public static byte[] Bytes(uint rows, uint columns, uint[] columnStarts, uint[] rowIndices, byte[]? values,
                               int width, bool logical)
    {
        int outWidth = logical ? 1 : width;
        var result = new byte[checked((int)(rows * columns) * outWidth)];
        var offsets = new uint[columns];
        var cursorRows = new uint?[columns];
        for (uint k = 0; k < columns; k++)
            (offsets[k], cursorRows[k]) = Cursor(columnStarts[k], k, columnStarts, rowIndices);

        int at = 0;
        for (uint row = 0; row < rows; row++)
        {
            for (uint k = 0; k < columns; k++, at += outWidth)
            {
                if (cursorRows[k] != row)
                    continue;
                if (values is not null)
                {
                    ReadOnlySpan<byte> value = values.AsSpan((int)offsets[k] * width, width);
                    if (logical)
                        result[at] = value[0] != 0 ? (byte)1 : (byte)0;
                    else
                        value.CopyTo(result.AsSpan(at, width));
                }
                (offsets[k], cursorRows[k]) = Cursor(offsets[k] + 1, k, columnStarts, rowIndices);
            }
        }
        return result;
    }

    private static (uint Offset, uint? Row) Cursor(uint offset, uint k, uint[] columnStarts, uint[] rowIndices)
        => (offset, offset != columnStarts[k + 1] ? rowIndices[offset] : null);
}
