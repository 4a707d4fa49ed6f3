using System;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// The native entries a view calls, with their error mapping, given to the view by the assembly that declares
/// them. Each method throws the exception of a failed status and writes <c>binding</c> only on success.
/// </summary>
internal abstract unsafe class ViewBackend
{
    /// <summary>Binds the array, validating its whole structure.</summary>
    internal abstract void Bind(nint target, int valueClass, Type valueType, SparseBinding* binding);

    /// <summary>Writes one part of one element (an insertion, or a real array's new imaginary part) and
    /// rebinds.</summary>
    internal abstract void SetValue(nint target, int valueClass, Type valueType, int row, int column, int part,
                                    void* value, SparseBinding* binding);

    /// <summary>Adds every value into its element, duplicates summed, and rebinds.</summary>
    internal abstract void AddValues(nint target, int valueClass, Type valueType, ReadOnlySpan<int> rows,
                                     ReadOnlySpan<int> columns, void* realValues, int realCount, void* imagValues,
                                     int imagCount, SparseBinding* binding);
}
