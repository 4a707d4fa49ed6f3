using System;
using System.Diagnostics.CodeAnalysis;
using System.Runtime.CompilerServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// A read view of a sparse array: the array bound and validated once, then read at the speed of its memory,
/// through spans over the runtime's own compressed-column buffers, element reads by 1-based row and column,
/// and a walk of the stored elements; nothing of it allocates.
/// </summary>
/// <typeparam name="T">The element type of the array's class: <see cref="double"/> (double),
/// <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16), <see cref="int"/>
/// (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical).</typeparam>
/// <example>
/// Opened from <c>HVSparseMatrixUtil.OpenRead&lt;T&gt;()</c> and disposed by <c>using</c>:
/// <code>
/// using QxArray array = QxArray.CreateSparse&lt;double&gt;(3, 4, [new(0, 1, 1.5), new(2, 3, 9.0)]);
/// var util = new HVSparseMatrixUtil(array);
/// using (SparseReadView&lt;double&gt; view = util.OpenRead&lt;double&gt;())
/// {
///     double x = view[1, 2];                               // 1.5 (1-based row, column); 0 when not stored
///     ReadOnlySpan&lt;uint&gt; starts = view.ColumnStarts;      // [0 0 1 1 2], the runtime's own buffer
///     ReadOnlySpan&lt;double&gt; values = view.Values;        // [1.5 9], no copy
///     double sum = 0;
///     foreach (StoredElement&lt;double&gt; e in view)          // (1, 2, 1.5), (3, 4, 9)
///         sum += e.Value;
/// }
/// util.SetValue(1, 1, 2.0);                                // allowed again: no view is open
/// </code>
/// </example>
/// <remarks>
/// <para><b>Lifetime.</b> The view holds the array alive and shares its access gate for as long as it is open:
/// every write to the array (through any <c>HVSparseMatrixUtil</c> or edit view) and
/// <see cref="QxArray.Dispose"/> raise <see cref="InvalidOperationException"/> meanwhile, on every thread, so
/// the buffers stay where they are and hold what they held at the opening. Reads through the utility and other
/// read views share the array. <see cref="Dispose"/> closes the view; a member used after it, through this
/// value or any copy of it, raises <see cref="ObjectDisposedException"/>.</para>
/// <para><b>Spans.</b> <see cref="ColumnStarts"/>, <see cref="RowIndices"/> (0-based rows), <see cref="Values"/>
/// and <see cref="ImaginaryValues"/> are over the array's own buffers, exactly as long as the stored data
/// (<see cref="Columns"/> + 1 offsets, <see cref="Count"/> elements). They are valid while the view is open.
/// The compiler keeps them within the scope of the view variable: a span taken from a view cannot be returned
/// from the method, stored in a field, or assigned to a variable of a wider scope than the view's (the members
/// that hand them out are <see cref="UnscopedRefAttribute"/>), and <c>using</c> closes the view at the end of
/// that scope. What the compiler cannot see is a span used after an explicit <see cref="Dispose"/> call in the
/// same scope: do not. A logical array's <see cref="Values"/> are its stored bytes as <see cref="bool"/>,
/// unnormalised; the element reads and the walk give true exactly for a non-zero byte.</para>
/// <para><b>Threads.</b> A view is a <c>ref struct</c>: it lives on the stack of the thread that opened it and
/// cannot be captured by a lambda, stored on the heap or used across <c>await</c>, so only that thread uses
/// it. Other threads may read the array through the utility meanwhile.</para>
/// <para><b>Checks.</b> Opening validates the whole structure once (column starts from 0, ascending, within
/// the capacity; buffers present; every row below the row count and strictly ascending in its column); a
/// malformed array raises <see cref="ArgumentException"/> and no view opens. The element methods check the
/// row and column (<see cref="ArgumentOutOfRangeException"/>) and do one binary search within the column, in
/// managed code.</para>
/// </remarks>
public readonly unsafe ref struct SparseReadView<T> where T : unmanaged
{
    private readonly ViewSession? _session;

    internal SparseReadView(ViewSession session) => _session = session;

    /// <summary>Number of rows.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    public int Rows => (int)ViewSession.Require(_session).Binding.Rows;

    /// <summary>Number of columns.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    public int Columns => (int)ViewSession.Require(_session).Binding.Columns;

    /// <summary>Number of stored elements.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    public int Count => (int)ViewSession.Require(_session).Binding.NumNonZeros;

    /// <summary>Elements the buffers have room for.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    public int Capacity => (int)ViewSession.Require(_session).Binding.Capacity;

    /// <summary>Whether the array has an imaginary part.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    public bool IsComplex => ViewSession.Require(_session).Binding.ImagValues != null;

    /// <summary>The column starts: <see cref="Columns"/> + 1 offsets into <see cref="RowIndices"/> and the value
    /// spans, the last one <see cref="Count"/>.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    [UnscopedRef]
    public ReadOnlySpan<uint> ColumnStarts
    {
        get
        {
            ref SparseBinding b = ref ViewSession.Require(_session).Binding;
            return new ReadOnlySpan<uint>(b.ColumnStarts, (int)b.Columns + 1);
        }
    }

    /// <summary>The 0-based row of every stored element, in storage order.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    [UnscopedRef]
    public ReadOnlySpan<uint> RowIndices
    {
        get
        {
            ref SparseBinding b = ref ViewSession.Require(_session).Binding;
            return new ReadOnlySpan<uint>(b.RowIndices, (int)b.NumNonZeros);
        }
    }

    /// <summary>The real part of every stored element, in storage order.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    [UnscopedRef]
    public ReadOnlySpan<T> Values
    {
        get
        {
            ref SparseBinding b = ref ViewSession.Require(_session).Binding;
            return new ReadOnlySpan<T>(b.RealValues, (int)b.NumNonZeros);
        }
    }

    /// <summary>The imaginary part of every stored element, in storage order; empty for a real array.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    [UnscopedRef]
    public ReadOnlySpan<T> ImaginaryValues
    {
        get
        {
            ref SparseBinding b = ref ViewSession.Require(_session).Binding;
            return b.ImagValues == null ? default : new ReadOnlySpan<T>(b.ImagValues, (int)b.NumNonZeros);
        }
    }

    /// <summary>The element at a 1-based row and column: its real part, zero when it is not stored.</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    public T this[int row, int column] => GetValue(row, column);

    /// <summary>The 0-based rows of the stored elements of one column, ascending.</summary>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The column lies outside the array.</exception>
    [UnscopedRef]
    public ReadOnlySpan<uint> ColumnRows(int column)
    {
        ViewSession s = ViewSession.Require(_session);
        (int start, int length) = s.ColumnRange(column);
        return new ReadOnlySpan<uint>(s.Binding.RowIndices + start, length);
    }

    /// <summary>The real parts of the stored elements of one column, in the order of
    /// <see cref="ColumnRows"/>.</summary>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The column lies outside the array.</exception>
    [UnscopedRef]
    public ReadOnlySpan<T> ColumnValues(int column)
    {
        ViewSession s = ViewSession.Require(_session);
        (int start, int length) = s.ColumnRange(column);
        return new ReadOnlySpan<T>((T*)s.Binding.RealValues + start, length);
    }

    /// <summary>The imaginary parts of the stored elements of one column; empty for a real array.</summary>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The column lies outside the array.</exception>
    [UnscopedRef]
    public ReadOnlySpan<T> ColumnImaginaryValues(int column)
    {
        ViewSession s = ViewSession.Require(_session);
        (int start, int length) = s.ColumnRange(column);
        return s.Binding.ImagValues == null ? default : new ReadOnlySpan<T>((T*)s.Binding.ImagValues + start, length);
    }

    /// <summary>The real part of the element at a 1-based row and column, zero when it is not stored (for a
    /// logical array: true exactly when a non-zero byte is stored).</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <returns>The value that <c>HVSparseMatrixUtil.GetValue&lt;T&gt;(row, column)</c> gives.</returns>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public T GetValue(int row, int column)
    {
        ViewSession.Require(_session).Read(row, column, realComponent: true, out T value);
        return value;
    }

    /// <summary>The real or imaginary part of the element at a 1-based row and column, zero when it is not
    /// stored.</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part (zero for a real
    /// array; a logical array has none).</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="ArgumentException">The imaginary part of a logical array is asked for.</exception>
    public T GetValue(int row, int column, bool realComponent)
    {
        ViewSession.Require(_session).Read(row, column, realComponent, out T value);
        return value;
    }

    /// <summary>The real part of the element at a 1-based row and column, and whether it is stored.</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <param name="value">The real part; zero when the element is not stored.</param>
    /// <returns>True when the element is stored, an explicitly stored zero included.</returns>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    public bool TryGetValue(int row, int column, out T value)
        => ViewSession.Require(_session).Read(row, column, realComponent: true, out value);

    /// <summary>Walks the stored elements in storage order, allocating nothing.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    [UnscopedRef]
    public StoredElementEnumerator<T> GetEnumerator() => new(ViewSession.Require(_session));

    /// <summary>Closes the view: the array may be written and disposed again. A second call does
    /// nothing.</summary>
    public void Dispose() => _session?.Close();
}
