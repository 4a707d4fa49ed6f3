using System;
using System.Runtime.CompilerServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// The state that every copy of one view shares: the array's gate, held for the view's lifetime, the
/// binding the view works on, and whether the view is open.
/// </summary>
/// <remarks>
/// <para>A read view shares the gate (<see cref="QxArrayHandle.EnterReadView"/>), so no write moves the
/// buffers while it is open; an edit view keeps every other writer out (<see cref="QxArrayHandle.EnterEditView"/>)
/// and is the only one that changes the array, through this object, which rebinds after each change that may
/// move a buffer and counts it in <see cref="Version"/>. <see cref="Version"/> also changes when the view
/// closes, so an enumerator checks one word to know that its copy of the binding still holds.</para>
/// <para>Used by one thread: the views that hold it are ref structs.</para>
/// </remarks>
internal sealed unsafe class ViewSession
{
    /// <summary>The binding: buffers, extents and class of the array as last bound.</summary>
    internal SparseBinding Binding;

    private ViewSession(QxArrayHandle gate, ViewBackend backend, int valueClass, Type valueType, bool edit)
    {
        Gate = gate;
        Backend = backend;
        ValueClass = valueClass;
        ValueType = valueType;
        IsEdit = edit;
    }

    internal QxArrayHandle Gate { get; }

    internal ViewBackend Backend { get; }

    /// <summary>The class code of the view's element type.</summary>
    internal int ValueClass { get; }

    internal Type ValueType { get; }

    internal bool IsEdit { get; }

    internal bool IsOpen { get; private set; }

    /// <summary>Changes whenever the binding may have moved, and when the view closes.</summary>
    internal int Version { get; private set; }

    /// <summary>Opens a view: takes the gate, records the view for raw-handle writers, binds and validates the
    /// array. Undoes all of it when a step fails.</summary>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="InvalidOperationException">The gate is held in a way the view conflicts with.</exception>
    /// <exception cref="NotSupportedException">The array has more columns, rows or stored elements than a span
    /// can hold.</exception>
    /// <remarks>The binding's own exceptions come from <see cref="ViewBackend.Bind"/>.</remarks>
    internal static ViewSession Open(QxArrayHandle gate, ViewBackend backend, int valueClass, Type valueType, bool edit)
    {
        var session = new ViewSession(gate, backend, valueClass, valueType, edit);
        if (edit)
            gate.EnterEditView();
        else
            gate.EnterReadView();
        bool recorded = false;
        try
        {
            OpenViews.Add(gate.Handle);
            recorded = true;
            session.Bind();
            ref SparseBinding b = ref session.Binding;
            if (b.Rows >= int.MaxValue || b.Columns >= int.MaxValue || b.Capacity > int.MaxValue)
                throw new NotSupportedException(
                    $"The {b.Rows}-by-{b.Columns} array with room for {b.Capacity} elements is too large for a view: " +
                    $"its extents must be below {int.MaxValue}.");
        }
        catch
        {
            if (recorded)
                OpenViews.Remove(gate.Handle);
            gate.Leave(edit ? QxArrayHandle.EditView : QxArrayHandle.ReadView);
            throw;
        }
        session.IsOpen = true;
        return session;
    }

    /// <summary>Closes the view and hands the gate back; a second call does nothing.</summary>
    internal void Close()
    {
        if (!IsOpen)
            return;
        IsOpen = false;
        Version++;
        OpenViews.Remove(Gate.Handle);
        Gate.Leave(IsEdit ? QxArrayHandle.EditView : QxArrayHandle.ReadView);
    }

    /// <summary>The open session of a view, or the exception of a disposed one.</summary>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static ViewSession Require(ViewSession? session)
    {
        if (session is null || !session.IsOpen)
            ThrowDisposed(session);
        return session!;
    }

    /// <summary>
    /// The offset of the stored element at the 1-based (row, column), or the one's complement of the offset
    /// where it would be inserted: one binary search within the column's rows.
    /// </summary>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal int Find(int row, int column)
    {
        uint r = (uint)(row - 1);
        uint c = (uint)(column - 1);
        if (r >= Binding.Rows || c >= Binding.Columns)
            ThrowOutside(row, column);
        uint* jc = Binding.ColumnStarts;
        uint* ir = Binding.RowIndices;
        uint lo = jc[c];
        uint end = jc[c + 1];
        uint hi = end;
        while (lo < hi)
        {
            uint mid = (lo + hi) >> 1;
            if (ir[mid] < r)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < end && ir[lo] == r ? (int)lo : ~(int)lo;
    }

    /// <summary>The real or imaginary part at the 1-based (row, column), zero when not stored; whether it is
    /// stored.</summary>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="ArgumentException">The imaginary part of a logical array.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal bool Read<T>(int row, int column, bool realComponent, out T value) where T : unmanaged
    {
        if (typeof(T) == typeof(bool) && !realComponent)
            ThrowNoImaginaryPart();
        int k = Find(row, column);
        void* buffer = realComponent ? Binding.RealValues : Binding.ImagValues;
        value = k >= 0 && buffer != null ? ElementValues.Read<T>(buffer, k) : default;
        return k >= 0;
    }

    /// <summary>The offsets of the 1-based column's stored elements.</summary>
    /// <exception cref="ArgumentOutOfRangeException">The column lies outside the array.</exception>
    internal (int Start, int Length) ColumnRange(int column)
    {
        uint c = (uint)(column - 1);
        if (c >= Binding.Columns)
            throw new ArgumentOutOfRangeException(nameof(column),
                $"Column index {column} is outside the {Binding.Rows}-by-{Binding.Columns} array; valid columns are 1 to {Binding.Columns}.");
        uint start = Binding.ColumnStarts[c];
        return ((int)start, (int)(Binding.ColumnStarts[c + 1] - start));
    }

    /// <summary>Binds the array afresh into <see cref="Binding"/>.</summary>
    internal void Bind()
    {
        fixed (SparseBinding* binding = &Binding)
            Backend.Bind(Gate.Handle, ValueClass, ValueType, binding);
    }

    /// <summary>
    /// Writes one part of one element through the native entry, holding the array alone beside this edit view
    /// for the call, then counts the change. When the entry fails, the binding is taken afresh (an allocation
    /// that failed may have left a buffer moved) and the entry's exception propagates.
    /// </summary>
    internal void SetThroughNative(int row, int column, int part, void* value)
    {
        Gate.EnterViewInsertion();
        try
        {
            fixed (SparseBinding* binding = &Binding)
                Backend.SetValue(Gate.Handle, ValueClass, ValueType, row, column, part, value, binding);
        }
        catch
        {
            Rebind();
            throw;
        }
        finally
        {
            Version++;
            Gate.Leave(QxArrayHandle.Exclusive);
        }
    }

    /// <summary>The additive batch through the native entry, as <see cref="SetThroughNative"/> holds and
    /// rebinds.</summary>
    internal void AddThroughNative(ReadOnlySpan<int> rows, ReadOnlySpan<int> columns, void* realValues, int realCount,
                                   void* imagValues, int imagCount)
    {
        Gate.EnterViewInsertion();
        try
        {
            fixed (SparseBinding* binding = &Binding)
                Backend.AddValues(Gate.Handle, ValueClass, ValueType, rows, columns, realValues, realCount, imagValues,
                                  imagCount, binding);
        }
        catch
        {
            Rebind();
            throw;
        }
        finally
        {
            Version++;
            Gate.Leave(QxArrayHandle.Exclusive);
        }
    }

    /// <summary>Binds again after a failed change; a view whose array no longer binds is closed, so that
    /// nothing reads through a binding that may be stale.</summary>
    private void Rebind()
    {
        try
        {
            Bind();
        }
        catch
        {
            Close();
        }
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    private static void ThrowDisposed(ViewSession? session)
        => throw new ObjectDisposedException(session is null ? "view" : session.IsEdit ? "SparseEditView" : "SparseReadView",
                                             session is null ? "The view was never opened." : "The view has been disposed.");

    [MethodImpl(MethodImplOptions.NoInlining)]
    internal static void ThrowNoImaginaryPart()
        => throw new ArgumentException("A logical array has no imaginary part.", "realComponent");

    [MethodImpl(MethodImplOptions.NoInlining)]
    private void ThrowOutside(int row, int column)
    {
        bool badRow = (uint)(row - 1) >= Binding.Rows;
        throw new ArgumentOutOfRangeException(badRow ? nameof(row) : nameof(column),
            $"{(badRow ? "Row" : "Column")} index {(badRow ? row : column)} is outside the {Binding.Rows}-by-{Binding.Columns} " +
            $"array; valid {(badRow ? "rows" : "columns")} are 1 to {(badRow ? Binding.Rows : Binding.Columns)}.");
    }
}
