using System;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>The views' native entries (<see cref="UtilityInterop.Bind"/>, <see cref="UtilityInterop.BoundSetValue"/>,
/// <see cref="UtilityInterop.AddValues"/>) with the module's one error mapping, for the view types of the
/// runtime bindings.</summary>
internal sealed unsafe class NativeViewBackend : ViewBackend
{
    internal static readonly NativeViewBackend Instance = new();

    private NativeViewBackend()
    {
    }

    internal override void Bind(nint target, int valueClass, Type valueType, SparseBinding* binding)
        => NativeErrors.ThrowIfFailed(UtilityInterop.Bind(target, valueClass, binding), valueType);

    internal override void SetValue(nint target, int valueClass, Type valueType, int row, int column, int part,
                                    void* value, SparseBinding* binding)
        => NativeErrors.ThrowIfFailed(UtilityInterop.BoundSetValue(target, valueClass, row, column, part, value, binding),
                                      valueType);

    internal override void AddValues(nint target, int valueClass, Type valueType, ReadOnlySpan<int> rows,
                                     ReadOnlySpan<int> columns, void* realValues, int realCount, void* imagValues,
                                     int imagCount, SparseBinding* binding)
    {
        fixed (int* r = rows)
        fixed (int* c = columns)
        {
            NativeErrors.ThrowIfFailed(
                UtilityInterop.AddValues(target, r, rows.Length, c, columns.Length, valueClass, realValues, realCount,
                                         imagValues, imagCount, binding),
                valueType);
        }
    }
}
