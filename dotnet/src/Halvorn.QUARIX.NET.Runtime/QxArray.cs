using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// A runtime array that the managed caller owns: disposing it destroys the array and its buffers.
/// </summary>
/// <remarks>
/// <para>Positions are 0-based here, as the runtime stores them. Sparse arrays are in
/// compressed-sparse-column form: column starts (<c>Columns + 1</c> offsets, the last one the number of
/// stored elements), a row index per stored element, ascending within a column, and the value buffers
/// at the same offsets.</para>
/// <para>Every member reads the array's current state from the runtime; a member that reads the buffers
/// holds the array's access gate shared while it reads them (as the reading calls of
/// <c>HVSparseMatrixUtil</c> do), so that no write through the utility moves them meanwhile: a write that
/// finds the gate held raises <see cref="InvalidOperationException"/>, and so does a read while such a write
/// is in progress. A <see cref="Dispose"/> during a call that holds the array takes effect when the call
/// returns.</para>
/// </remarks>
public sealed class QxArray : IDisposable
{
    private readonly QxArrayHandle _handle;

    private QxArray(nint array) => _handle = QxArrayHandle.Own(array);

    /// <summary>The array's <c>qxArray_tag*</c>, still owned by this object.</summary>
    /// <exception cref="ObjectDisposedException">The array has been destroyed.</exception>
    public IntPtr Handle
    {
        get
        {
            ObjectDisposedException.ThrowIf(_handle.IsDisposed, this);
            return _handle.Handle;
        }
    }

    /// <summary>The element class code.</summary>
    public QxClass ClassId => (QxClass)RuntimeInterop.GetClassId(Handle);

    /// <summary>Number of rows.</summary>
    public uint Rows => RuntimeInterop.GetM(Handle);

    /// <summary>Number of columns.</summary>
    public uint Columns => RuntimeInterop.GetN(Handle);

    /// <summary>Whether the array is sparse.</summary>
    public bool IsSparse => RuntimeInterop.IsSparse(Handle) != 0;

    /// <summary>Whether the array has an imaginary buffer.</summary>
    public bool IsComplex => RuntimeInterop.IsComplex(Handle) != 0;

    /// <summary>Whether the array's class is <see cref="QxClass.Logical"/>.</summary>
    public bool IsLogical => RuntimeInterop.IsLogical(Handle) != 0;

    /// <summary>Bytes per element.</summary>
    public uint ElementSize => RuntimeInterop.GetElementSize(Handle);

    /// <summary>Elements the buffers have room for: the sparse capacity, or rows × columns (saturated) for a dense array.</summary>
    public uint Capacity => RuntimeInterop.GetNzmax(Handle);

    /// <summary>Elements held: the number of stored elements of a sparse array, rows × columns of a dense one.</summary>
    /// <exception cref="OverflowException">A dense array has more than <see cref="uint.MaxValue"/> elements.</exception>
    /// <exception cref="InvalidOperationException">A sparse array has no column starts.</exception>
    public unsafe uint Count
    {
        get
        {
            int unit = _handle.EnterShared();
            try
            {
                return HeldCount();
            }
            finally
            {
                _handle.Leave(unit);
            }
        }
    }

    /// <summary><see cref="Count"/>, for a caller that holds the gate.</summary>
    private unsafe uint HeldCount()
    {
        nint array = _handle.Handle;
        if (RuntimeInterop.IsSparse(array) == 0)
            return checked(RuntimeInterop.GetM(array) * RuntimeInterop.GetN(array));
        uint* jc = (uint*)RuntimeInterop.GetJc(array);
        if (jc == null)
            throw new InvalidOperationException("The sparse array is malformed: it has no column starts.");
        return jc[RuntimeInterop.GetN(array)];
    }

    /// <summary>Bytes per element of a class code, as the runtime gives them.</summary>
    public static uint ElementSizeOf(QxClass classId) => RuntimeInterop.ClassElementSize((int)classId);

    /// <summary>Creates a sparse array with no stored element.</summary>
    /// <param name="classId">Element class; any code.</param>
    /// <param name="rows">Number of rows.</param>
    /// <param name="columns">Number of columns.</param>
    /// <param name="capacity">Elements the buffers get room for (0 still gets buffers of one element).</param>
    /// <param name="complex">Whether the array gets an imaginary buffer.</param>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static QxArray CreateSparse(QxClass classId, uint rows, uint columns, uint capacity, bool complex = false)
        => Own(RuntimeInterop.CreateSparseMatrix(rows, columns, capacity, (int)classId, complex ? 1 : 0), "sparse array");

    /// <summary>Creates a sparse array of the class that <typeparamref name="T"/> stands for, storing the given entries.</summary>
    /// <remarks>
    /// <see cref="double"/>, <see cref="float"/>, <see cref="byte"/> (uint8), <see cref="short"/>, <see cref="int"/>,
    /// <see cref="long"/>, <see cref="sbyte"/>, <see cref="ushort"/>, <see cref="uint"/> and <see cref="ulong"/> give
    /// their numeric class, <see cref="bool"/> gives <see cref="QxClass.Logical"/>.
    /// </remarks>
    /// <inheritdoc cref="CreateSparse{T}(QxClass, uint, uint, IEnumerable{SparseEntry{T}}, bool, uint?)"/>
    public static QxArray CreateSparse<T>(uint rows, uint columns, IEnumerable<SparseEntry<T>> entries, bool complex = false,
                                          uint? capacity = null)
        where T : unmanaged
        => CreateSparse(ClassOf<T>(), rows, columns, entries, complex, capacity);

    /// <summary>Creates a sparse array storing the given entries, in any order.</summary>
    /// <typeparam name="T">Element type, exactly as wide as the class's elements; its bytes are stored unchanged.</typeparam>
    /// <param name="classId">Element class.</param>
    /// <param name="rows">Number of rows.</param>
    /// <param name="columns">Number of columns.</param>
    /// <param name="entries">The stored elements, 0-based, each position at most once. Zero values are stored too.</param>
    /// <param name="complex">Whether the array gets an imaginary buffer.</param>
    /// <param name="capacity">Elements the buffers get room for; by default the number of entries.</param>
    /// <exception cref="ArgumentNullException"><paramref name="entries"/> is null.</exception>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the class's width, a position is given
    /// twice, or a real array is given an imaginary part.</exception>
    /// <exception cref="ArgumentOutOfRangeException">An entry lies outside the array, or
    /// <paramref name="capacity"/> is below the number of entries.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static unsafe QxArray CreateSparse<T>(QxClass classId, uint rows, uint columns, IEnumerable<SparseEntry<T>> entries,
                                                 bool complex = false, uint? capacity = null)
        where T : unmanaged
    {
        ArgumentNullException.ThrowIfNull(entries);
        RequireWidth<T>(ElementSizeOf(classId));
        SparseEntry<T>[] sorted = entries.OrderBy(e => e.Column).ThenBy(e => e.Row).ToArray();
        for (int k = 0; k < sorted.Length; k++)
        {
            SparseEntry<T> e = sorted[k];
            if (e.Row >= rows || e.Column >= columns)
                throw new ArgumentOutOfRangeException(nameof(entries),
                    $"The entry at ({e.Row}, {e.Column}) lies outside the {rows}-by-{columns} array.");
            if (k > 0 && sorted[k - 1].Row == e.Row && sorted[k - 1].Column == e.Column)
                throw new ArgumentException($"The entry at ({e.Row}, {e.Column}) is given twice.", nameof(entries));
            if (!complex && !EqualityComparer<T>.Default.Equals(e.Imaginary, default))
                throw new ArgumentException($"The entry at ({e.Row}, {e.Column}) has an imaginary part, but the array is real.",
                                            nameof(entries));
        }
        uint count = (uint)sorted.Length;
        uint room = capacity ?? count;
        if (room < count)
            throw new ArgumentOutOfRangeException(nameof(capacity), $"A capacity of {room} cannot hold {count} entries.");

        QxArray array = CreateSparse(classId, rows, columns, room, complex);
        nint handle = array.Handle;
        uint* jc = (uint*)RuntimeInterop.GetJc(handle);
        uint* ir = (uint*)RuntimeInterop.GetIr(handle);
        T* pr = (T*)RuntimeInterop.GetData(handle);
        T* pi = (T*)RuntimeInterop.GetImagData(handle);
        for (int k = 0; k < sorted.Length; k++)
        {
            ir[k] = sorted[k].Row;
            pr[k] = sorted[k].Real;
            if (pi != null)
                pi[k] = sorted[k].Imaginary;
            jc[sorted[k].Column + 1]++;
        }
        for (uint j = 0; j < columns; j++)
            jc[j + 1] += jc[j];
        return array;
    }

    /// <summary>Creates a dense array, every element zero.</summary>
    /// <param name="classId">Element class; any code.</param>
    /// <param name="rows">Number of rows.</param>
    /// <param name="columns">Number of columns.</param>
    /// <param name="complex">Whether the array gets an imaginary buffer.</param>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static QxArray CreateDense(QxClass classId, uint rows, uint columns, bool complex = false)
        => Own(RuntimeInterop.CreateNumericMatrix(rows, columns, (int)classId, complex ? 1 : 0), "dense array");

    /// <summary>Creates a real 1-by-1 array of the class that <typeparamref name="T"/> stands for.</summary>
    /// <param name="real">The value.</param>
    /// <remarks>The classes are those of <see cref="CreateSparse{T}(uint, uint, IEnumerable{SparseEntry{T}}, bool, uint?)"/>.</remarks>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static QxArray CreateValue<T>(T real) where T : unmanaged => CreateValue(ClassOf<T>(), real);

    /// <summary>Creates a real 1-by-1 array of the given class holding the bytes of <paramref name="real"/>.</summary>
    /// <param name="classId">Element class.</param>
    /// <param name="real">The value; <typeparamref name="T"/> must have the class's width.</param>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the class's width.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static QxArray CreateValue<T>(QxClass classId, T real) where T : unmanaged => CreateScalar(classId, real, null);

    /// <summary>Creates a complex 1-by-1 array of the class that <typeparamref name="T"/> stands for.</summary>
    /// <param name="real">The real part.</param>
    /// <param name="imaginary">The imaginary part.</param>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static QxArray CreateComplexValue<T>(T real, T imaginary) where T : unmanaged
        => CreateComplexValue(ClassOf<T>(), real, imaginary);

    /// <summary>Creates a complex 1-by-1 array of the given class.</summary>
    /// <param name="classId">Element class.</param>
    /// <param name="real">The real part; <typeparamref name="T"/> must have the class's width.</param>
    /// <param name="imaginary">The imaginary part.</param>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the class's width.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the array.</exception>
    public static QxArray CreateComplexValue<T>(QxClass classId, T real, T imaginary) where T : unmanaged
        => CreateScalar(classId, real, imaginary);

    /// <summary>Takes ownership of an array created elsewhere, such as a result of <c>HVSparseMatrixUtil.Get</c>.</summary>
    /// <param name="array">A <c>qxArray_tag*</c> that nothing else will destroy.</param>
    /// <returns>The owning object, or null for the null handle.</returns>
    /// <remarks>A destroyed array's record is reused by later arrays: a stale handle that names a new array
    /// cannot be told from it.</remarks>
    /// <exception cref="ArgumentException"><paramref name="array"/> names no live array: it was destroyed,
    /// or the runtime never created it.</exception>
    /// <exception cref="InvalidOperationException">A <see cref="QxArray"/> that has not been disposed owns
    /// the array already.</exception>
    public static QxArray? Adopt(IntPtr array)
    {
        return array == IntPtr.Zero ? null : new QxArray(array);
    }

    /// <summary>The owning handle with the array's access gate, which callers hold for the length of a call
    /// or a view.</summary>
    internal QxArrayHandle Gate => _handle;

    /// <summary>A copy of the column starts of a sparse array (<see cref="Columns"/> + 1 offsets).</summary>
    /// <exception cref="InvalidOperationException">The array is not sparse.</exception>
    public unsafe uint[] GetColumnStarts()
    {
        nint array = RequireSparse();
        int unit = _handle.EnterShared();
        try
        {
            return new ReadOnlySpan<uint>((void*)RuntimeInterop.GetJc(array), checked((int)RuntimeInterop.GetN(array) + 1)).ToArray();
        }
        finally
        {
            _handle.Leave(unit);
        }
    }

    /// <summary>A copy of the row indices of the stored elements of a sparse array, in storage order.</summary>
    /// <exception cref="InvalidOperationException">The array is not sparse.</exception>
    public unsafe uint[] GetRowIndices()
    {
        nint array = RequireSparse();
        int unit = _handle.EnterShared();
        try
        {
            (nint buffer, int count) = Held(RuntimeInterop.GetIr(array));
            return new ReadOnlySpan<uint>((void*)buffer, count).ToArray();
        }
        finally
        {
            _handle.Leave(unit);
        }
    }

    /// <summary>A copy of the real parts of the elements held (see <see cref="Count"/>), in storage order.</summary>
    /// <typeparam name="T">Element type of the array's width.</typeparam>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the array's element width.</exception>
    public T[] GetRealValues<T>() where T : unmanaged => CopyValues<T>(imaginary: false)!;

    /// <summary>A copy of the imaginary parts of the elements held, or null for a real array.</summary>
    /// <typeparam name="T">Element type of the array's width.</typeparam>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the array's element width.</exception>
    public T[]? GetImaginaryValues<T>() where T : unmanaged
        => CopyValues<T>(imaginary: true);

    /// <summary>The real part of the first element held, such as the value of a 1-by-1 array.</summary>
    /// <typeparam name="T">Element type of the array's width.</typeparam>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the array's element width.</exception>
    /// <exception cref="InvalidOperationException">The array holds no element.</exception>
    public T GetValue<T>() where T : unmanaged => FirstValue<T>(imaginary: false);

    /// <summary>The imaginary part of the first element held.</summary>
    /// <typeparam name="T">Element type of the array's width.</typeparam>
    /// <exception cref="ArgumentException"><typeparamref name="T"/> does not have the array's element width.</exception>
    /// <exception cref="InvalidOperationException">The array holds no element, or is real.</exception>
    public T GetImaginaryValue<T>() where T : unmanaged
        => FirstValue<T>(imaginary: true);

    /// <summary>Destroys the array and its buffers. A second call does nothing.</summary>
    /// <remarks>While a call on another thread holds the array, the destroy waits for nothing: the array is
    /// marked disposed at once (every later call raises <see cref="ObjectDisposedException"/>) and the call
    /// that holds it destroys it as it returns. While a read or edit view of the array is open, the dispose is
    /// refused instead, since the view's spans and cached buffers name the array's memory: waiting for a view
    /// that the same thread holds open would never end.</remarks>
    /// <exception cref="InvalidOperationException">A read or edit view of the array is open; the array is
    /// unchanged and still usable.</exception>
    public void Dispose() => _handle.Dispose();

    /// <summary>Shape and class, for diagnostics.</summary>
    public override string ToString() => _handle.IsDisposed
        ? "QxArray (destroyed)"
        : $"{Rows}x{Columns} {(IsSparse ? "sparse" : "dense")} {(IsComplex ? "complex" : "real")} {ClassId}";

    private static QxArray Own(nint array, string what)
        => array != 0 ? new QxArray(array) : throw new OutOfMemoryException($"The runtime could not create the {what}.");

    private static unsafe QxArray CreateScalar<T>(QxClass classId, T real, T? imaginary) where T : unmanaged
    {
        RequireWidth<T>(ElementSizeOf(classId));
        QxArray array = CreateDense(classId, 1, 1, imaginary.HasValue);
        *(T*)RuntimeInterop.GetData(array.Handle) = real;
        if (imaginary.HasValue)
            *(T*)RuntimeInterop.GetImagData(array.Handle) = imaginary.Value;
        return array;
    }

    private static QxClass ClassOf<T>() where T : unmanaged
        => QxElementTypes.ClassOf(typeof(T))
           ?? throw new ArgumentException($"{typeof(T).Name} stands for no class; give the class code.", nameof(T));

    private static void RequireWidth<T>(uint elementSize) where T : unmanaged
    {
        if (Unsafe.SizeOf<T>() != elementSize)
            throw new ArgumentException(
                $"{typeof(T).Name} is {Unsafe.SizeOf<T>()} byte(s) wide; the elements are {elementSize}.", nameof(T));
    }

    private nint RequireSparse()
    {
        nint array = Handle;
        if (RuntimeInterop.IsSparse(array) == 0)
            throw new InvalidOperationException("The array is not sparse.");
        return array;
    }

    /// <summary>A buffer and the <see cref="Count"/> elements it holds, checked against what the array records
    /// of it and, for a sparse array, against the buffers the runtime's allocator made; for a caller that holds the
    /// gate.</summary>
    /// <exception cref="InvalidOperationException">The buffer is missing, or a sparse array claims more
    /// elements than its capacity or than its buffers hold.</exception>
    private (nint Buffer, int Count) Held(nint buffer)
    {
        uint count = HeldCount();
        if (count != 0 && buffer == 0)
            throw new InvalidOperationException($"The array is malformed: it holds {count} element(s) but a buffer is missing.");
        if (count != 0 && IsSparse)
        {
            if (count > Capacity)
                throw new InvalidOperationException(
                    $"The sparse array is malformed: it claims {count} stored elements with room for {Capacity}.");
            if (count > RuntimeInterop.SparseHeldCapacity(_handle.Handle))
                throw new InvalidOperationException(
                    $"The sparse array is malformed: it claims {count} stored elements, more than its buffers hold.");
        }
        return (buffer, checked((int)count));
    }

    /// <summary>A copy of the real or imaginary buffer's elements held; null for the imaginary part of a real
    /// array.</summary>
    private unsafe T[]? CopyValues<T>(bool imaginary) where T : unmanaged
    {
        RequireWidth<T>(ElementSize);
        int unit = _handle.EnterShared();
        try
        {
            nint buffer = imaginary ? RuntimeInterop.GetImagData(_handle.Handle) : RuntimeInterop.GetData(_handle.Handle);
            if (imaginary && buffer == 0)
                return null;
            (nint held, int count) = Held(buffer);
            return new ReadOnlySpan<T>((void*)held, count).ToArray();
        }
        finally
        {
            _handle.Leave(unit);
        }
    }

    private unsafe T FirstValue<T>(bool imaginary) where T : unmanaged
    {
        RequireWidth<T>(ElementSize);
        int unit = _handle.EnterShared();
        try
        {
            nint buffer = imaginary ? RuntimeInterop.GetImagData(_handle.Handle) : RuntimeInterop.GetData(_handle.Handle);
            if (imaginary && buffer == 0)
                throw new InvalidOperationException("The array is real.");
            (nint held, int count) = Held(buffer);
            if (count == 0)
                throw new InvalidOperationException("The array holds no element.");
            return *(T*)held;
        }
        finally
        {
            _handle.Leave(unit);
        }
    }
}
