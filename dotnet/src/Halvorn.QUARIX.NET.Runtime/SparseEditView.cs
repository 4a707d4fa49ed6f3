using System;
using System.Diagnostics.CodeAnalysis;
using System.Runtime.CompilerServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// An edit view of a sparse array: the array bound and validated once, then read and written through the
/// cached binding. An overwrite, or an <see cref="Add"/> into a stored element, is a store into the array's own
/// buffer, without a native call; an element that is not stored is inserted by the native module as the typed
/// write inserts it (the same growth policy, the array published as that write leaves it), and the binding is
/// taken afresh.
/// </summary>
/// <typeparam name="T">The element type of the array's class: <see cref="double"/> (double),
/// <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16), <see cref="int"/>
/// (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical).</typeparam>
/// <example>
/// Assembly into a 1000-by-1000 array: triplets summed in one pass, then additions one by one:
/// <code>
/// using QxArray array = QxArray.CreateSparse&lt;double&gt;(1000, 1000, []);
/// var util = new HVSparseMatrixUtil(array);
/// using (SparseEditView&lt;double&gt; edit = util.OpenEdit&lt;double&gt;())
/// {
///     edit.AddElements([1, 2, 1], [1, 1, 1], [4.0, -1.0, 0.5]);   // (1, 1) = 4.5, (2, 1) = -1
///     edit.Add(2, 1, 3.0);                                        // stored: adds in place, (2, 1) = 2
///     edit[5, 7] = 1.0;                                           // not stored: inserts
///     double x = edit[1, 1];                                      // 4.5
/// }
/// </code>
/// </example>
/// <remarks>
/// <para><b>Lifetime and exclusion.</b> The view holds the array alive for as long as it is open and is the
/// only writer: every write that does not go through it (any <c>HVSparseMatrixUtil</c> write, another view)
/// and <see cref="QxArray.Dispose"/> raise <see cref="InvalidOperationException"/> meanwhile, on every thread.
/// Reads through the utility stay allowed, on any thread: the view publishes the array after every change. An
/// insertion or <see cref="AddElements(ReadOnlySpan{int}, ReadOnlySpan{int}, ReadOnlySpan{T})"/> holds the
/// array alone for its length and raises <see cref="InvalidOperationException"/>, changing nothing, when a
/// call on another thread is reading it at that moment. <see cref="Dispose"/> closes the view; a member used
/// after it, through this value or any copy, raises <see cref="ObjectDisposedException"/>.</para>
/// <para><b>No spans.</b> Unlike <see cref="SparseReadView{T}"/>, an edit view hands out no span over the row
/// or value buffers: an insertion may move them, and a span taken before it would then name freed memory. The
/// walk (<see cref="GetEnumerator"/>) checks at every step that no insertion happened since it began.</para>
/// <para><b>Threads.</b> A <c>ref struct</c>: used only on the thread that opened it.</para>
/// <para><b>Logical arrays.</b> Values are written as the bytes 1 and 0; <see cref="Add"/> and
/// <c>AddElements</c> raise <see cref="NotSupportedException"/>, since logical values have no sum.</para>
/// <para><b>Failures.</b> A failed insertion or batch (<see cref="OutOfMemoryException"/> when the buffers cannot
/// grow, the argument exceptions of the typed methods) leaves the array's elements as they were and the view
/// open and usable.</para>
/// </remarks>
public readonly unsafe ref struct SparseEditView<T> where T : unmanaged
{
    private const int RealPart = 0;
    private const int ImaginaryPart = 1;

    private readonly ViewSession? _session;

    internal SparseEditView(ViewSession session) => _session = session;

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

    /// <summary>The real part of the element at a 1-based row and column: read as
    /// <see cref="GetValue(int, int)"/>, written as <see cref="SetValue(int, int, T)"/>.</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An insertion could not grow the buffers; the array is
    /// unchanged.</exception>
    public T this[int row, int column]
    {
        get => GetValue(row, column);
        set => SetValue(row, column, value);
    }

    /// <inheritdoc cref="SparseReadView{T}.GetValue(int, int)"/>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public T GetValue(int row, int column)
    {
        ViewSession.Require(_session).Read(row, column, realComponent: true, out T value);
        return value;
    }

    /// <inheritdoc cref="SparseReadView{T}.GetValue(int, int, bool)"/>
    public T GetValue(int row, int column, bool realComponent)
    {
        ViewSession.Require(_session).Read(row, column, realComponent, out T value);
        return value;
    }

    /// <inheritdoc cref="SparseReadView{T}.TryGetValue(int, int, out T)"/>
    public bool TryGetValue(int row, int column, out T value)
        => ViewSession.Require(_session).Read(row, column, realComponent: true, out value);

    /// <summary>Writes the real part of one element: in place when it is stored, by insertion otherwise;
    /// writing zero stores an explicit zero.</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <param name="value">The value.</param>
    /// <remarks>The array becomes what <c>HVSparseMatrixUtil.SetValue&lt;T&gt;(row, column, value)</c> makes of
    /// it: buffers, count, capacity and complexity. An overwrite is one binary search and a store.</remarks>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="InvalidOperationException">An insertion found a call on another thread reading the
    /// array; nothing was written.</exception>
    /// <exception cref="OutOfMemoryException">An insertion could not grow the buffers; the array holds the
    /// elements it held.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public void SetValue(int row, int column, T value)
    {
        ViewSession s = ViewSession.Require(_session);
        int k = s.Find(row, column);
        if (k >= 0)
            ElementValues.Write(s.Binding.RealValues, k, value);
        else
            s.SetThroughNative(row, column, RealPart, &value);
    }

    /// <summary>Writes the real or the imaginary part of one element: in place when it is stored (and, for the
    /// imaginary part, the array complex), through the native module otherwise.</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part; writing the imaginary
    /// part of a real array makes it complex, every other element with imaginary part zero. A logical array has
    /// no imaginary part.</param>
    /// <param name="value">The value.</param>
    /// <remarks>The array becomes what <c>HVSparseMatrixUtil.SetValue&lt;T&gt;(row, column, realComponent,
    /// value)</c> makes of it.</remarks>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="ArgumentException">The imaginary part of a logical array is written.</exception>
    /// <exception cref="InvalidOperationException">An insertion found a call on another thread reading the
    /// array; nothing was written.</exception>
    /// <exception cref="OutOfMemoryException">The buffers, or a real array's imaginary buffer, could not be
    /// allocated; the array holds the elements it held.</exception>
    public void SetValue(int row, int column, bool realComponent, T value)
    {
        ViewSession s = ViewSession.Require(_session);
        if (typeof(T) == typeof(bool) && !realComponent)
            ViewSession.ThrowNoImaginaryPart();
        int k = s.Find(row, column);
        void* buffer = realComponent ? s.Binding.RealValues : s.Binding.ImagValues;
        if (k >= 0 && buffer != null)
            ElementValues.Write(buffer, k, value);
        else
            s.SetThroughNative(row, column, realComponent ? RealPart : ImaginaryPart, &value);
    }

    /// <summary>Adds a value into the real part of one element: in place when it is stored, by inserting zero
    /// plus the value otherwise, as <see cref="AddElements(ReadOnlySpan{int}, ReadOnlySpan{int}, ReadOnlySpan{T})"/>
    /// does (so -0.0 inserts +0.0; a complex array gives the new element imaginary part zero).</summary>
    /// <param name="row">1-based row: 1 to <see cref="Rows"/>.</param>
    /// <param name="column">1-based column: 1 to <see cref="Columns"/>.</param>
    /// <param name="value">The value to add. Integer sums wrap (unchecked arithmetic).</param>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="NotSupportedException">The array is logical.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="InvalidOperationException">An insertion found a call on another thread reading the
    /// array; nothing was written.</exception>
    /// <exception cref="OutOfMemoryException">An insertion could not grow the buffers; the array holds the
    /// elements it held.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public void Add(int row, int column, T value)
    {
        ViewSession s = ViewSession.Require(_session);
        ElementValues.RequireSum<T>();
        int k = s.Find(row, column);
        if (k >= 0)
            ElementValues.Add(s.Binding.RealValues, k, value);
        else
        {
            // An element not stored is zero: insert zero + value, as AddElements sums (-0.0 becomes +0.0).
            T sum = default;
            ElementValues.Add(&sum, 0, value);
            s.SetThroughNative(row, column, RealPart, &sum);
        }
    }

    /// <summary>Adds many values in one pass: <c>values[n]</c> into the real part of the element at row
    /// <c>rows[n]</c>, column <c>columns[n]</c>, for every n; values at the same position are summed, and an
    /// element not stored is inserted holding the sum.</summary>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="values">The value of each position; as long as <paramref name="rows"/>.</param>
    /// <remarks>
    /// <para>One sort of the positions and one merge with the stored elements, the buffers grown at most once,
    /// as <c>HVSparseMatrixUtil.SetElements</c> does. Integer sums wrap (unchecked arithmetic); floating sums are
    /// taken in the order of the positions, the stored value first. A complex array keeps the imaginary parts;
    /// a new element's is zero.</para>
    /// <para>Checks as <c>SetElements</c> does, before anything is written: a call that throws leaves the array
    /// exactly as it was.</para>
    /// </remarks>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="NotSupportedException">The array is logical.</exception>
    /// <exception cref="ArgumentException">The spans differ in length (the parameter name says which).</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array.</exception>
    /// <exception cref="InvalidOperationException">A call on another thread is reading the array; nothing was
    /// written.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow; the array is unchanged.</exception>
    public void AddElements(ReadOnlySpan<int> rows, ReadOnlySpan<int> columns, ReadOnlySpan<T> values)
    {
        ViewSession s = ViewSession.Require(_session);
        ElementValues.RequireSum<T>();
        fixed (T* v = values)
            s.AddThroughNative(rows, columns, v, values.Length, null, -1);
    }

    /// <summary>Adds many complex values in one pass: <c>realValues[n]</c> and <c>imaginaryValues[n]</c> into
    /// the element at row <c>rows[n]</c>, column <c>columns[n]</c>, for every n, duplicates summed.</summary>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="realValues">The real part of each position; as long as <paramref name="rows"/>.</param>
    /// <param name="imaginaryValues">The imaginary part of each position; as long as
    /// <paramref name="rows"/>.</param>
    /// <remarks>As <see cref="AddElements(ReadOnlySpan{int}, ReadOnlySpan{int}, ReadOnlySpan{T})"/>, both parts
    /// added; a real array becomes complex, the imaginary part of every element it held zero before the
    /// sum (an empty batch leaves it real, as <c>SetElements</c> does).</remarks>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="NotSupportedException">The array is logical.</exception>
    /// <exception cref="ArgumentException">The spans differ in length (the parameter name says which).</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array.</exception>
    /// <exception cref="InvalidOperationException">A call on another thread is reading the array; nothing was
    /// written.</exception>
    /// <exception cref="OutOfMemoryException">The buffers or the imaginary buffer could not be allocated; the
    /// array is unchanged.</exception>
    public void AddElements(ReadOnlySpan<int> rows, ReadOnlySpan<int> columns, ReadOnlySpan<T> realValues,
                            ReadOnlySpan<T> imaginaryValues)
    {
        ViewSession s = ViewSession.Require(_session);
        ElementValues.RequireSum<T>();
        fixed (T* re = realValues)
        fixed (T* im = imaginaryValues)
        {
            // An empty imaginary span crosses as a vector of no element, never as the absent one.
            T none = default;
            s.AddThroughNative(rows, columns, re, realValues.Length, im != null ? im : &none, imaginaryValues.Length);
        }
    }

    /// <summary>Walks the stored elements in storage order, allocating nothing; a step after an insertion
    /// raises <see cref="InvalidOperationException"/>.</summary>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    [UnscopedRef]
    public StoredElementEnumerator<T> GetEnumerator() => new(ViewSession.Require(_session));

    /// <summary>Closes the view: other writers and views may use the array again. A second call does
    /// nothing.</summary>
    public void Dispose() => _session?.Close();
}
