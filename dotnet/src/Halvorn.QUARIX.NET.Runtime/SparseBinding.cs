using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// A sparse array as the native module binds it (<c>hvsmu_binding</c>): its own compressed-column buffers and
/// extents. True only while nothing but its holder writes the array.
/// </summary>
[StructLayout(LayoutKind.Sequential)]
internal unsafe struct SparseBinding
{
    /// <summary><c>Columns + 1</c> offsets, the last one <see cref="NumNonZeros"/>.</summary>
    internal uint* ColumnStarts;

    /// <summary>The 0-based row of each stored element; room for <see cref="Capacity"/>.</summary>
    internal uint* RowIndices;

    internal void* RealValues;

    /// <summary>Null for a real array.</summary>
    internal void* ImagValues;

    internal uint Rows;
    internal uint Columns;
    internal uint NumNonZeros;
    internal uint Capacity;
    internal int ClassId;
    internal uint ElementSize;
}
