using System;
using System.Runtime.CompilerServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// Element read, element write, batch read and write of many elements, and whole-array export of a
/// two-dimensional sparse array of the numeric runtime, addressed by its handle.
/// </summary>
/// <example>
/// Read and write single elements as values, many at once through spans, and export the array:
/// <code>
/// using QxArray array = QxArray.CreateSparse&lt;double&gt;(3, 4, [new(0, 1, 1.5)]);   // 0-based entries
/// var util = new HVSparseMatrixUtil(array);             // keeps the array alive for every call
///
/// double x = util.GetValue&lt;double&gt;(1, 2);              // 1.5 (1-based row, column)
/// bool stored = util.TryGetValue(3, 4, out double y);   // false, y = 0
/// util.SetValue(3, 4, 9.0);                             // inserts an element
///
/// Span&lt;double&gt; read = stackalloc double[2];
/// util.GetElements&lt;double&gt;([1, 3], [2, 4], read);        // 1.5, 9
/// double[,] dense = util.ToArray&lt;double&gt;();               // the whole array, zeros included
///
/// using (SparseReadView&lt;double&gt; view = util.OpenRead&lt;double&gt;())  // bound once; writes refused while open
/// {
///     ReadOnlySpan&lt;double&gt; values = view.Values;         // 1.5, 9: the runtime's own buffer, no copy
///     foreach (StoredElement&lt;double&gt; e in view)           // (1, 2, 1.5), (3, 4, 9)
///         Console.WriteLine($"({e.Row}, {e.Column}) = {e.Value}");
/// }
/// </code>
/// </example>
/// <remarks>
/// <para>Two families of methods. The typed methods (<see cref="GetValue{T}(int, int)"/>,
/// <see cref="TryGetValue{T}(int, int, out T)"/>, <see cref="SetValue{T}(int, int, T)"/>,
/// <see cref="GetComplex(int, int)"/>, <see cref="SetComplex(int, int, System.Numerics.Complex)"/>, the span
/// forms of <c>GetElements</c> and <c>SetElements</c>, and <see cref="ToArray{T}(bool)"/>) take and return
/// values of the array's element type: nothing to dispose, and the single-element ones allocate nothing. The
/// element methods (<see cref="Get(int[], bool)"/>, <see cref="Set(int[], bool, IntPtr)"/> and their
/// overloads, <see cref="ToArray(bool)"/>, <see cref="ToArray()"/>) exchange runtime arrays: a read returns a new
/// 1-by-1 array that the caller destroys, a write takes its value from a runtime array's bytes unconverted.
/// A typed write of one part is the element write of a real 1-by-1 value array holding the value: the same
/// growth, capacity and failure behaviour. <see cref="SetComplex(int, int, System.Numerics.Complex)"/> writes
/// both parts as the two part writes in turn do, and so makes a real array complex.</para>
/// <para>A typed method's <c>T</c> must be the element type of the array's class: <see cref="double"/>
/// (double), <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16),
/// <see cref="int"/> (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical); any other type raises
/// <see cref="ArgumentException"/> naming it and the class, and no typed method reinterprets bytes. For an
/// array of any other class the typed methods raise <see cref="NotSupportedException"/>, where the element
/// methods give their null result or have no effect.</para>
/// <para>Build it over a <see cref="QxArray"/> (<see cref="HVSparseMatrixUtil(QxArray)"/>): the object then
/// keeps the array alive and every call holds the array's access gate for its length, so that neither the
/// garbage collector nor a <see cref="QxArray.Dispose"/> on another thread can destroy it mid-call (a dispose
/// meanwhile takes effect when the call returns); a call after the array has been disposed raises
/// <see cref="ObjectDisposedException"/>. Over a raw handle (<see cref="HVSparseMatrixUtil(IntPtr)"/>) the
/// caller keeps the array alive for every call. Either way the object never destroys the array, and each call
/// sees the array's current contents.</para>
/// <para>Every call first checks that the handle names a live sparse array of the runtime, and the view it
/// binds checks the array's compressed-column structure (column starts from 0, ascending, the stored count
/// within the capacity, buffers present, and each buffer the runtime's allocator made holding the capacity):
/// a malformed array raises <see cref="ArgumentException"/> and is left as it was. What the runtime records
/// of the buffers themselves is otherwise taken as true: that each buffer address is live, and that a buffer
/// the runtime's allocator did not make has room for the recorded capacity.</para>
/// <para>Index vectors are 1-based: element 0 is the row (1 to the number of rows), element 1 the column
/// (1 to the number of columns); further elements are ignored.</para>
/// <para>Supported classes: logical, double, single, uint8, int16, int32 and int64, the numeric ones real
/// or complex. For every other class the reads and <see cref="ToArray(bool)"/> give a null result and the
/// writes have no effect, without reading the index vector or the value array.</para>
/// <para>The single-element methods check, in this order: the target handle, the class, the value array (writes), the
/// index vector, the range of the indices. A call that throws leaves the array's elements as they were
/// and leaves no runtime array behind.</para>
/// <para>The batch methods <see cref="SetElements{T}(int[], int[], T[])"/>,
/// <see cref="SetElements{T}(int[], int[], T[], T[])"/> and <see cref="GetElements(int[], int[], bool)"/> name
/// k positions by two vectors of k 1-based indices: position n is row <c>rows[n]</c>, column
/// <c>columns[n]</c>. They check, in this order, before anything is written: the target handle; the class;
/// for writes the value vectors, the real and then the imaginary one (each not null and of the array's element
/// type); the row and column vectors (not null); the lengths of the column and value vectors against the row
/// vector; every row and column within the array. A call that throws has changed nothing at all: elements,
/// capacity, buffers and complexity.</para>
/// <para>The typed methods (those taking a row and a column, the span batches and <see cref="ToArray{T}(bool)"/>)
/// check, in this order: the target handle; its class, one of the seven supported
/// (<see cref="NotSupportedException"/> otherwise: a typed call has no null result to give); <c>T</c> the
/// element type of that class; the part (a logical array has no imaginary one); then the array's structure
/// where the call binds, the row and column within the array (the batches: their vectors as the batch methods
/// check them), and the column searched. A call that throws leaves the array's elements as they were.</para>
/// <para>These are the orders the C interface states for its entries (<c>HVSparseMatrixUtilAbi.h</c>); the
/// methods below state only what differs for them.</para>
/// <para>Threads and views: the access gate of an array (one per <see cref="QxArray"/>, shared by every
/// utility built over it) lets the calls that only read share the array, and gives a call that may move its
/// buffers (every write) the array alone. A call that finds the gate held in a conflicting way raises
/// <see cref="InvalidOperationException"/> naming the conflict, before touching anything, rather than waiting:
/// a read while a write runs on another thread, a write while any other call or a view holds the array. A
/// read view (<see cref="OpenRead{T}"/>) shares the array for its lifetime, keeping every write and
/// <see cref="QxArray.Dispose"/> out; an edit view (<see cref="OpenEdit{T}"/>) keeps out every write that does
/// not go through it, and lets reads through. The gate costs a call one compare-exchange to enter and one
/// interlocked add to leave.</para>
/// <para>The gate lives on the managed owner: the runtime's record of an array belongs to the runtime and has no
/// room for it. A utility built over a raw handle therefore has none: its calls are not kept apart from calls
/// on other threads (the caller must not let them overlap a write to the array), it opens no view, and a write
/// through it is refused only while a view of the same array is open (a process-wide count of open views,
/// read first, keeps that check next to free while none is).</para>
/// </remarks>
public partial class HVSparseMatrixUtil
{
    private readonly IntPtr m_pQXArray;
    private readonly QxArray? m_array;

    /// <summary>Wraps the handle of a sparse array. Makes no runtime call and checks nothing.</summary>
    /// <param name="qxSparse">The <c>qxArray_tag*</c> of a two-dimensional sparse array; it stays the
    /// caller's.</param>
    /// <remarks>The caller must keep the array alive, and must not destroy it, while any call through this
    /// object runs: when the handle comes from a <see cref="QxArray"/>, that object must stay reachable
    /// (<see cref="GC.KeepAlive(object)"/> after the last call) and undisposed. A handle of an array already
    /// destroyed, or one the runtime never created, raises <see cref="ArgumentException"/> at the next call,
    /// but a destroyed array's record is reused, so a stale handle may name a new, unrelated array. Calls
    /// through this object share no access gate, so the caller keeps them from overlapping a write to the
    /// array on another thread; it opens no view, and its writes are refused while a view of the array is
    /// open. <see cref="HVSparseMatrixUtil(QxArray)"/> has none of these duties.</remarks>
    [OverloadResolutionPriority(1)] // `new HVSparseMatrixUtil(default)` binds here, the handle form
    public HVSparseMatrixUtil(IntPtr qxSparse)
    {
        m_pQXArray = qxSparse;
    }

    /// <summary>Wraps a sparse array and keeps it alive for the lifetime of this object.</summary>
    /// <param name="array">A two-dimensional sparse array; it stays the caller's, who disposes it.</param>
    /// <remarks>Every call holds the array's access gate for its length, so that neither its finalizer nor a
    /// <see cref="QxArray.Dispose"/> on another thread frees it mid-call, and no write moves the buffers a read
    /// is using; a call made after the array has been disposed raises <see cref="ObjectDisposedException"/>, and
    /// one that conflicts with a call on another thread or an open view raises
    /// <see cref="InvalidOperationException"/>. Only a utility built this way opens views
    /// (<see cref="OpenRead{T}"/>, <see cref="OpenEdit{T}"/>).</remarks>
    /// <exception cref="ArgumentNullException"><paramref name="array"/> is null.</exception>
    /// <exception cref="ObjectDisposedException"><paramref name="array"/> has been disposed.</exception>
    public HVSparseMatrixUtil(QxArray array)
    {
        ArgumentNullException.ThrowIfNull(array);
        m_pQXArray = array.Handle;
        m_array = array;
    }

    /// <summary>Reads the real or the imaginary part of one element.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part (zero for a real
    /// array).</param>
    /// <returns>The handle of a new real 1-by-1 array of the array's class holding the part, zero when the
    /// element is not stored; the caller owns it and destroys it through the runtime. The null handle for a
    /// class other than the six numeric ones, logical included.</returns>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the result.</exception>
    public IntPtr Get(int[] indices, bool realComponent)
    {
        unsafe
        {
            using ArrayLease target = Target();
            fixed (int* p = indices)
            {
                nint result;
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.GetElement(target.Handle, p, CountOf(indices), realComponent ? 1 : 0, &result));
                return result;
            }
        }
    }

    /// <summary>Reads one whole element.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <returns>The handle of a new 1-by-1 array of the array's class, owned by the caller: logical for a
    /// logical array (its byte unchanged), complex with both parts for a complex array, real otherwise;
    /// zero when the element is not stored. The null handle for a class without support.</returns>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the result.</exception>
    public IntPtr Get(int[] indices)
    {
        unsafe
        {
            using ArrayLease target = Target();
            fixed (int* p = indices)
            {
                nint result;
                NativeErrors.ThrowIfFailed(UtilityInterop.GetWholeElement(target.Handle, p, CountOf(indices), &result));
                return result;
            }
        }
    }

    /// <summary>Writes the real or the imaginary part of one element, in place when it is stored and by
    /// insertion otherwise; writing zero stores an explicit zero.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part; writing the
    /// imaginary part of a real array first makes it complex, every other element with imaginary part
    /// zero.</param>
    /// <param name="pValueArray">A runtime array whose first real element is the value. Its bytes are taken
    /// as the target's element type, unconverted; it stays the caller's and is not changed. It may be the
    /// target itself.</param>
    /// <remarks>No effect for a class other than the six numeric ones, logical included.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or
    /// <paramref name="pValueArray"/> cannot supply a value of the target's width (null, no element, or
    /// narrower elements).</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An allocation for the write failed; the array is well-formed and
    /// holds every element it held.</exception>
    [OverloadResolutionPriority(1)] // `Set(indices, realComponent, default)` binds here, the handle form
    public void Set(int[] indices, bool realComponent, IntPtr pValueArray)
    {
        using ArrayLease value = ArrayLease.Of(pValueArray);
        SetPart(indices, realComponent, value);
    }

    /// <summary>Writes the real or the imaginary part of one element from a value array that is kept alive
    /// for the call; otherwise as <see cref="Set(int[], bool, IntPtr)"/>.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part.</param>
    /// <param name="pValueArray">The value array; its first real element is the value, its bytes taken as
    /// the target's element type. It stays the caller's and is not changed.</param>
    /// <exception cref="ObjectDisposedException">The wrapped array or <paramref name="pValueArray"/> has
    /// been disposed.</exception>
    /// <exception cref="ArgumentException">As for <see cref="Set(int[], bool, IntPtr)"/>; a null
    /// <paramref name="pValueArray"/> cannot supply a value.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An allocation for the write failed; the array is well-formed and
    /// holds every element it held.</exception>
    public void Set(int[] indices, bool realComponent, QxArray? pValueArray)
    {
        using ArrayLease value = ArrayLease.OfValue(pValueArray, m_array);
        SetPart(indices, realComponent, value);
    }

    private void SetPart(int[] indices, bool realComponent, in ArrayLease value)
    {
        unsafe
        {
            using ArrayLease target = WriteTarget();
            fixed (int* p = indices)
            {
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.SetElement(target.Handle, p, CountOf(indices), realComponent ? 1 : 0, value.Handle));
            }
        }
    }

    /// <summary>Writes one whole element, in place when it is stored and by insertion otherwise.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <param name="pValueArray">A runtime array whose first element is the value: for a logical target its
    /// first byte; for a numeric target its real part and, when target and value array are both complex, its
    /// imaginary part too (a complex target keeps the imaginary part of a stored element otherwise; a real
    /// target stays real). Its bytes are taken as the target's element type; it stays the caller's and is
    /// not changed. It may be the target itself.</param>
    /// <remarks>No effect for a class without support.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or
    /// <paramref name="pValueArray"/> cannot supply a value of the target's width.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An allocation for the write failed; the array is well-formed and
    /// holds every element it held. When the real part has been written but the imaginary part could not be,
    /// the message says so.</exception>
    [OverloadResolutionPriority(1)] // `Set(indices, default)` binds here, the handle form
    public void Set(int[] indices, IntPtr pValueArray)
    {
        using ArrayLease value = ArrayLease.Of(pValueArray);
        SetWhole(indices, value);
    }

    /// <summary>Writes one whole element from a value array that is kept alive for the call; otherwise as
    /// <see cref="Set(int[], IntPtr)"/>.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <param name="pValueArray">The value array: its first element is the value (see
    /// <see cref="Set(int[], IntPtr)"/>). It stays the caller's and is not changed.</param>
    /// <exception cref="ObjectDisposedException">The wrapped array or <paramref name="pValueArray"/> has
    /// been disposed.</exception>
    /// <exception cref="ArgumentException">As for <see cref="Set(int[], IntPtr)"/>; a null
    /// <paramref name="pValueArray"/> cannot supply a value.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An allocation for the write failed; the array is well-formed and
    /// holds every element it held.</exception>
    public void Set(int[] indices, QxArray? pValueArray)
    {
        using ArrayLease value = ArrayLease.OfValue(pValueArray, m_array);
        SetWhole(indices, value);
    }

    private void SetWhole(int[] indices, in ArrayLease value)
    {
        unsafe
        {
            using ArrayLease target = WriteTarget();
            fixed (int* p = indices)
            {
                NativeErrors.ThrowIfFailed(UtilityInterop.SetWholeElement(target.Handle, p, CountOf(indices), value.Handle));
            }
        }
    }

    /// <summary>Exports the real or the imaginary part of a numeric array as a dense array.</summary>
    /// <param name="real">True for the real part, false for the imaginary part (zeros for a real array).</param>
    /// <returns>A new <c>T[rows, columns]</c> holding every element, zero where not stored, with <c>T</c>
    /// <see cref="double"/>, <see cref="float"/>, <see cref="byte"/>, <see cref="short"/>, <see cref="int"/> or
    /// <see cref="long"/> for double, single, uint8, int16, int32 and int64 arrays; null for every other class,
    /// logical included.</returns>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed.</exception>
    /// <exception cref="OverflowException">A dimension exceeds <see cref="int.MaxValue"/>.</exception>
    /// <exception cref="OutOfMemoryException">The dense array does not fit in memory.</exception>
    public Array? ToArray(bool real)
    {
        using ArrayLease target = Target();
        return DenseExport.Run(target.Handle, logical: false, real);
    }

    /// <summary>Exports a logical array as a dense array of <see cref="bool"/>.</summary>
    /// <returns>A new <c>bool[rows, columns]</c>, true exactly where a non-zero byte is stored; null for an
    /// array that is not logical.</returns>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed.</exception>
    /// <exception cref="OverflowException">A dimension exceeds <see cref="int.MaxValue"/>.</exception>
    /// <exception cref="OutOfMemoryException">The dense array does not fit in memory.</exception>
    public Array? ToArray()
    {
        using ArrayLease target = Target();
        return DenseExport.Run(target.Handle, logical: true, real: true);
    }

    /// <summary>Exports the real or the imaginary part into an existing dense array, overwriting every one of
    /// its elements.</summary>
    /// <typeparam name="T">The element type of the array's class: <see cref="double"/> (double),
    /// <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16), <see cref="int"/>
    /// (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical).</typeparam>
    /// <param name="destination">A <c>T[rows, columns]</c> of the array's shape. On success it holds exactly
    /// what <see cref="ToArray{T}(bool)"/> would return, zeros included, whatever it held before.</param>
    /// <param name="real">True for the real part, false for the imaginary part (zeros for a real numeric
    /// array; a logical array has none).</param>
    /// <returns>True: <paramref name="destination"/> was filled. Every refusal throws, as
    /// <see cref="ToArray{T}(bool)"/> does for the same array and <typeparamref name="T"/>.</returns>
    /// <remarks>
    /// <para>For exporting repeatedly without allocating: the call allocates nothing on the managed heap and
    /// creates no runtime array; it writes every element of <paramref name="destination"/>.</para>
    /// <para>Checks, in this order: <paramref name="destination"/> not null; then those of
    /// <see cref="ToArray{T}(bool)"/> (the typed methods' order, in the class remarks); then the shape of
    /// <paramref name="destination"/>. A call that throws leaves
    /// <paramref name="destination"/> untouched.</para>
    /// </remarks>
    /// <exception cref="ArgumentNullException"><paramref name="destination"/> is null.</exception>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; <typeparamref name="T"/> is not the element type of the array's class
    /// (the parameter name is <c>destination</c>); the imaginary part of a logical array is asked for; or
    /// <paramref name="destination"/> does not have the array's numbers of rows and columns (the parameter name
    /// is <c>destination</c>).</exception>
    /// <exception cref="OutOfMemoryException">The export's working memory could not be allocated.</exception>
    public bool CopyTo<T>(T[,] destination, bool real = true) where T : unmanaged
    {
        ArgumentNullException.ThrowIfNull(destination);
        using ArrayLease target = Target();
        unsafe
        {
            fixed (T* d = destination)
            {
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.CopyToTypedArray(target.Handle, ClassCodeOf<T>(), real ? 1 : 0, d,
                                                    destination.GetLength(0), destination.GetLength(1)),
                    typeof(T), partParameter: nameof(real), elementTypeParameter: nameof(destination));
            }
        }
        return true;
    }

    /// <summary>Exports a logical array into an existing dense array of <see cref="bool"/>, overwriting every one
    /// of its elements: <see cref="CopyTo{T}(T[,], bool)"/> of the real part.</summary>
    /// <param name="destination">A <c>bool[rows, columns]</c> of the array's shape. On success it holds exactly
    /// what <see cref="ToArray()"/> would return: true exactly where a non-zero byte is stored, false
    /// elsewhere, whatever it held before.</param>
    /// <returns>True: <paramref name="destination"/> was filled. Every refusal throws, as
    /// <see cref="ToArray{T}(bool)"/> of <see cref="bool"/> does.</returns>
    /// <exception cref="ArgumentNullException"><paramref name="destination"/> is null.</exception>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; the array is not logical; or <paramref name="destination"/> does not
    /// have the array's numbers of rows and columns (the parameter name is <c>destination</c>).</exception>
    /// <exception cref="OutOfMemoryException">The export's working memory could not be allocated.</exception>
    public bool CopyTo(bool[,] destination) => CopyTo(destination, real: true);

    /// <summary>Writes many elements in one pass: <c>values[n]</c> to the element at row <c>rows[n]</c>,
    /// column <c>columns[n]</c>, for every n.</summary>
    /// <typeparam name="T">The element type of the array's class: <see cref="double"/> (double),
    /// <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16), <see cref="int"/>
    /// (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical).</typeparam>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="values">The value of each position; as long as <paramref name="rows"/>. Not changed.</param>
    /// <remarks>
    /// <para>The array becomes exactly what <see cref="Set(int[], IntPtr)"/> with a real 1-by-1 value array
    /// holding <c>values[n]</c> at <c>[rows[n], columns[n]]</c>, called for n = 0, 1, ... in order, makes of
    /// it: the last write to a position wins; every write stores, zeros included; a complex array keeps the
    /// imaginary part of a stored element and gives a new one the imaginary part zero; a logical array stores
    /// each <see cref="bool"/> as its byte. Its capacity is the one those single writes reach.</para>
    /// <para>Unlike the single writes it sorts the positions and merges them with the stored elements in
    /// one pass, growing the buffers at most once: O(nnz + k log k) time and O(nnz + k) extra memory for
    /// nnz stored elements and k positions.</para>
    /// <para>Checks in the order of the batch methods (class remarks), before anything is written; no effect
    /// for a class other than the six numeric ones and logical, without reading any vector. A call that
    /// throws leaves the array exactly as it was: elements, capacity, buffers and complexity.</para>
    /// </remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed;
    /// <typeparamref name="T"/> is not the array's element type; or the vectors differ in length (the
    /// parameter name is the vector that differs from <paramref name="rows"/>).</exception>
    /// <exception cref="ArgumentNullException"><paramref name="values"/>, <paramref name="rows"/> or
    /// <paramref name="columns"/> is null.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array; the parameter
    /// name is <paramref name="rows"/> or <paramref name="columns"/>, the message names the position, the
    /// index and the array's size.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow; the array is unchanged.</exception>
    [OverloadResolutionPriority(1)] // arrays and collection expressions keep this form
    public void SetElements<T>(int[] rows, int[] columns, T[] values) where T : unmanaged
    {
        int valueClass = ClassCodeOf<T>();
        unsafe
        {
            using ArrayLease target = WriteTarget();
            fixed (int* r = rows)
            fixed (int* c = columns)
            fixed (T* v = values)
            {
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.SetElements(target.Handle, r, CountOf(rows), c, CountOf(columns), valueClass, v,
                                               CountOf(values)),
                    typeof(T));
            }
        }
    }

    /// <summary>Writes both parts of many elements in one pass: <c>realValues[n]</c> and
    /// <c>imaginaryValues[n]</c> to the element at row <c>rows[n]</c>, column <c>columns[n]</c>, for every
    /// n.</summary>
    /// <typeparam name="T">The element type of the array's numeric class: <see cref="double"/>,
    /// <see cref="float"/>, <see cref="byte"/>, <see cref="short"/>, <see cref="int"/> or
    /// <see cref="long"/>.</typeparam>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="realValues">The real part of each position; as long as <paramref name="rows"/>. Not
    /// changed.</param>
    /// <param name="imaginaryValues">The imaginary part of each position; as long as <paramref name="rows"/>.
    /// Not changed.</param>
    /// <remarks>
    /// <para>The array becomes exactly what <see cref="Set(int[], bool, IntPtr)"/> of the real part
    /// <c>realValues[n]</c> and then of the imaginary part <c>imaginaryValues[n]</c> at
    /// <c>[rows[n], columns[n]]</c>, for n = 0, 1, ... in order, makes of it: the last write to a position
    /// wins and every write stores, zeros included. A real array therefore becomes complex, every element the
    /// batch does not write with imaginary part zero; this differs from <see cref="Set(int[], IntPtr)"/> with
    /// a complex value array, which keeps a real array real. An empty batch leaves a real array real. The
    /// capacity is the one those single writes reach.</para>
    /// <para>One sort and one merge: O(nnz + k log k) time and O(nnz + k) extra memory for nnz stored
    /// elements and k positions; the buffers grow at most once.</para>
    /// <para>Checks in the order of the batch methods (class remarks), before anything is written; no effect
    /// for a class other than the six numeric ones, without reading any vector, and a logical array refuses
    /// imaginary values at the class check. A call that throws leaves the array exactly as it was: elements,
    /// capacity, buffers and complexity.</para>
    /// </remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; the array
    /// is logical; <typeparamref name="T"/> is not the array's element type; or the vectors differ in length
    /// (the parameter name is the vector that differs from <paramref name="rows"/>).</exception>
    /// <exception cref="ArgumentNullException"><paramref name="realValues"/>,
    /// <paramref name="imaginaryValues"/>, <paramref name="rows"/> or <paramref name="columns"/> is
    /// null.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array; the parameter
    /// name is <paramref name="rows"/> or <paramref name="columns"/>, the message names the position, the
    /// index and the array's size.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow or the imaginary buffer could not be
    /// created; the array is unchanged.</exception>
    [OverloadResolutionPriority(1)] // arrays and collection expressions keep this form
    public void SetElements<T>(int[] rows, int[] columns, T[] realValues, T[] imaginaryValues) where T : unmanaged
    {
        int valueClass = ClassCodeOf<T>();
        unsafe
        {
            using ArrayLease target = WriteTarget();
            fixed (int* r = rows)
            fixed (int* c = columns)
            fixed (T* re = realValues)
            fixed (T* im = imaginaryValues)
            {
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.SetComplexElements(target.Handle, r, CountOf(rows), c, CountOf(columns), valueClass,
                                                      re, CountOf(realValues), im, CountOf(imaginaryValues)),
                    typeof(T));
            }
        }
    }

    /// <summary>Reads the real or the imaginary part of many elements: element n of the result is the part at
    /// row <c>rows[n]</c>, column <c>columns[n]</c>.</summary>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part (zeros for a real
    /// array).</param>
    /// <returns>A new <c>T[k]</c> for k positions, zero where the element is not stored, with <c>T</c>
    /// <see cref="double"/>, <see cref="float"/>, <see cref="byte"/>, <see cref="short"/>, <see cref="int"/> or
    /// <see cref="long"/> for double, single, uint8, int16, int32 and int64 arrays. For a logical array and
    /// <paramref name="realComponent"/> a <c>bool[k]</c>, true exactly where a non-zero byte is stored; null
    /// for its imaginary part. Null for every other class.</returns>
    /// <remarks>
    /// <para>Each element costs one binary search within its column; no runtime array is created and the
    /// array is not changed. The values are those <see cref="Get(int[], bool)"/> gives position by position
    /// (for a logical array: whether <see cref="Get(int[])"/> gives a non-zero byte).</para>
    /// <para>Checks in the order of the batch methods (class remarks), without value vectors; a null result,
    /// without reading any vector, for a class without a result.</para>
    /// </remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or
    /// <paramref name="columns"/> is not as long as <paramref name="rows"/>.</exception>
    /// <exception cref="ArgumentNullException"><paramref name="rows"/> or <paramref name="columns"/> is
    /// null.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array; the parameter
    /// name is <paramref name="rows"/> or <paramref name="columns"/>, the message names the position, the
    /// index and the array's size.</exception>
    /// <exception cref="OutOfMemoryException">The result does not fit in memory.</exception>
    public Array? GetElements(int[] rows, int[] columns, bool realComponent)
    {
        using ArrayLease target = Target();
        return BatchRead.Run(target.Handle, rows, columns, realComponent);
    }

    /// <summary>The handle of the wrapped array for one call, with a reference on it when it is a
    /// <see cref="QxArray"/>.</summary>
    private ArrayLease Target() => m_array is null ? ArrayLease.Of(m_pQXArray) : ArrayLease.Of(m_array);

    /// <summary>The handle of the wrapped array for one call that may move its buffers: the array alone when it
    /// is a <see cref="QxArray"/>; a raw handle refused while a view of the array is open.</summary>
    private ArrayLease WriteTarget() => m_array is null ? ArrayLease.ForWrite(m_pQXArray) : ArrayLease.ForWrite(m_array);

    private static int CountOf(int[]? indices) => indices is null ? -1 : indices.Length;

    private static int CountOf<T>(T[]? vector) => vector is null ? -1 : vector.Length;

    /// <summary>The supported class code whose elements <typeparamref name="T"/> holds, or
    /// <see cref="NativeErrors.NoClass"/>.</summary>
    private static int ClassCodeOf<T>() where T : unmanaged
        => QxElementTypes.SupportedClassOf<T>() is { } c ? (int)c : NativeErrors.NoClass;
}
