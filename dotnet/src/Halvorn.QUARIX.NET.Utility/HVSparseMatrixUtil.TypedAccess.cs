using System;
using System.Numerics;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

public unsafe partial class HVSparseMatrixUtil
{
    /// <summary>Reads the real part of one element as a value.</summary>
    /// <typeparam name="T">The element type of the array's class: <see cref="double"/> (double),
    /// <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16), <see cref="int"/>
    /// (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical).</typeparam>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <returns>The stored value, or zero (false) when the element is not stored. For a logical array: true
    /// exactly when a non-zero byte is stored.</returns>
    /// <remarks>One binary search within the column; nothing is allocated and no runtime array is created.
    /// The same value as <see cref="Get(int[], bool)"/> of the real part (for a logical array:
    /// <see cref="Get(int[])"/>), without a result to dispose.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or <typeparamref name="T"/> is not the element type of the array's
    /// class (the message names both).</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    public T GetValue<T>(int row, int column) where T : unmanaged => GetValue<T>(row, column, realComponent: true);

    /// <summary>Reads the real or the imaginary part of one element as a value.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part (zero for a real
    /// numeric array; a logical array has none).</param>
    /// <returns>The part, or zero when the element is not stored.</returns>
    /// <remarks>One binary search within the column; nothing is allocated and no runtime array is
    /// created.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; <typeparamref name="T"/> is not the element type of the array's
    /// class; or the imaginary part of a logical array is asked for (the parameter name is
    /// <paramref name="realComponent"/>).</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    public T GetValue<T>(int row, int column, bool realComponent) where T : unmanaged
    {
        T value;
        Read(row, column, realComponent ? UtilityInterop.Part.Real : UtilityInterop.Part.Imaginary, &value, typeof(T),
             ClassCodeOf<T>());
        return value;
    }

    /// <summary>Reads the real part of one element and says whether the element is stored.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <param name="value">The real part, as <see cref="GetValue{T}(int, int)"/> gives it: zero when the
    /// element is not stored.</param>
    /// <returns>True when the element is stored, an explicitly stored zero included; false otherwise.</returns>
    /// <remarks>Nothing is allocated and no runtime array is created.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or <typeparamref name="T"/> is not the element type of the array's
    /// class.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    public bool TryGetValue<T>(int row, int column, out T value) where T : unmanaged
    {
        T read;
        bool stored = Read(row, column, UtilityInterop.Part.Real, &read, typeof(T), ClassCodeOf<T>());
        value = read;
        return stored;
    }

    /// <summary>Reads both parts of one element of a double array.</summary>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <returns>The element, imaginary part zero for a real array; zero when not stored.</returns>
    /// <remarks>One binary search within the column; nothing is allocated.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or the array is not a double array.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    public Complex GetComplex(int row, int column)
    {
        double* parts = stackalloc double[2];
        Read(row, column, UtilityInterop.Part.Both, parts, typeof(Complex), (int)QxClass.Double);
        return new Complex(parts[0], parts[1]);
    }

    /// <summary>Writes the real part of one element, in place when it is stored and by insertion otherwise;
    /// writing zero stores an explicit zero.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <param name="value">The value; for a logical array, true or false.</param>
    /// <remarks>
    /// <para>The same write as <see cref="Set(int[], QxArray)"/> with a real 1-by-1 value array of the array's
    /// class holding <paramref name="value"/>: an insertion grows the capacity in the same steps; a complex
    /// array keeps the imaginary part of a stored element and gives a new one zero. No runtime array is
    /// created and nothing is allocated on the managed heap; an insertion costs a move of the elements after
    /// it, as every insertion into compressed columns does (use
    /// <see cref="SetElements{T}(ReadOnlySpan{int}, ReadOnlySpan{int}, ReadOnlySpan{T})"/> for many).</para>
    /// </remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or <typeparamref name="T"/> is not the element type of the array's
    /// class.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow; the array is well-formed and holds
    /// every element it held.</exception>
    public void SetValue<T>(int row, int column, T value) where T : unmanaged
        => Write(row, column, UtilityInterop.Part.Real, &value, typeof(T), ClassCodeOf<T>());

    /// <summary>Writes the real or the imaginary part of one element, in place when it is stored and by
    /// insertion otherwise.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part; writing the
    /// imaginary part of a real array first makes it complex, every other element with imaginary part zero.
    /// A logical array has no imaginary part.</param>
    /// <param name="value">The value.</param>
    /// <remarks>The same write as <see cref="Set(int[], bool, QxArray)"/> with a real 1-by-1 value array of the
    /// array's class holding <paramref name="value"/> (for a logical array and the real part:
    /// <see cref="Set(int[], QxArray)"/>), without creating a runtime array.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; <typeparamref name="T"/> is not the element type of the array's
    /// class; or the imaginary part of a logical array is written (the parameter name is
    /// <paramref name="realComponent"/>).</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The buffers, or a real array's new imaginary buffer, could not be
    /// allocated; the array is well-formed and holds every element it held.</exception>
    public void SetValue<T>(int row, int column, bool realComponent, T value) where T : unmanaged
        => Write(row, column, realComponent ? UtilityInterop.Part.Real : UtilityInterop.Part.Imaginary, &value,
                 typeof(T), ClassCodeOf<T>());

    /// <summary>Writes both parts of one element of a double array, in place when it is stored and by
    /// insertion otherwise.</summary>
    /// <param name="row">1-based row: 1 to the number of rows.</param>
    /// <param name="column">1-based column: 1 to the number of columns.</param>
    /// <param name="value">The element.</param>
    /// <remarks>The array becomes what <see cref="SetValue{T}(int, int, bool, T)"/> of the real part and then
    /// of the imaginary part makes of it: a real array becomes complex, every other element with imaginary
    /// part zero, even when the imaginary part written is zero (<see cref="Set(int[], QxArray)"/> with a
    /// complex value array keeps a real array real). Unlike those two calls, a call that throws has changed no
    /// element and left the array real or complex as it was; a capacity grown on the way may stay.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; or the array is not a double array.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="row"/> or <paramref name="column"/> lies
    /// outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow, or a real array's imaginary buffer
    /// could not be created; the array is well-formed and holds every element it held, unchanged.</exception>
    public void SetComplex(int row, int column, Complex value)
    {
        double* parts = stackalloc double[2] { value.Real, value.Imaginary };
        Write(row, column, UtilityInterop.Part.Both, parts, typeof(Complex), (int)QxClass.Double);
    }

    /// <summary>Reads the real or the imaginary part of many elements into the caller's span: element n of
    /// <paramref name="destination"/> is the part at row <c>rows[n]</c>, column <c>columns[n]</c>.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="destination">Receives one value per position, zero where the element is not stored; at
    /// least as long as <paramref name="rows"/>. Elements past the positions are not touched, and nothing is
    /// written when the call throws.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part (zeros for a real
    /// numeric array; a logical array has none).</param>
    /// <remarks>One binary search per position; nothing is allocated. The values are those of
    /// <see cref="GetElements(int[], int[], bool)"/>.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; <typeparamref name="T"/> is not the element type of the array's class;
    /// the imaginary part of a logical array is asked for; <paramref name="columns"/> is not as long as
    /// <paramref name="rows"/>, or <paramref name="destination"/> is shorter (the parameter name says
    /// which).</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array; the parameter
    /// name is <paramref name="rows"/> or <paramref name="columns"/>, the message names the position, the
    /// index and the array's size.</exception>
    public void GetElements<T>(ReadOnlySpan<int> rows, ReadOnlySpan<int> columns, Span<T> destination,
                               bool realComponent = true) where T : unmanaged
    {
        using ArrayLease target = Target();
        fixed (int* r = rows)
        fixed (int* c = columns)
        fixed (T* d = destination)
        {
            NativeErrors.ThrowIfFailed(
                UtilityInterop.GetValues(target.Handle, r, rows.Length, c, columns.Length, ClassCodeOf<T>(),
                                         realComponent ? 1 : 0, d, destination.Length),
                typeof(T));
        }
    }

    /// <summary>Writes many elements in one pass from the caller's spans: <c>values[n]</c> to the element at
    /// row <c>rows[n]</c>, column <c>columns[n]</c>, for every n.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="values">The value of each position; as long as <paramref name="rows"/>. Not changed.</param>
    /// <remarks>As <see cref="SetElements{T}(int[], int[], T[])"/>, for an array of a supported class. Arrays
    /// and collection expressions bind to that array form (which has no effect on an array of another class);
    /// spans and slices bind to this one.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">As for <see cref="SetElements{T}(int[], int[], T[])"/>.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow; the array is unchanged.</exception>
    public void SetElements<T>(ReadOnlySpan<int> rows, ReadOnlySpan<int> columns, ReadOnlySpan<T> values)
        where T : unmanaged
    {
        using ArrayLease target = WriteTarget();
        fixed (int* r = rows)
        fixed (int* c = columns)
        fixed (T* v = values)
        {
            NativeErrors.ThrowIfFailed(
                UtilityInterop.SetValues(target.Handle, r, rows.Length, c, columns.Length, ClassCodeOf<T>(), v,
                                         values.Length, null, -1),
                typeof(T));
        }
    }

    /// <summary>Writes both parts of many elements in one pass from the caller's spans.</summary>
    /// <typeparam name="T">The element type of the array's numeric class: <see cref="double"/>,
    /// <see cref="float"/>, <see cref="byte"/>, <see cref="short"/>, <see cref="int"/> or
    /// <see cref="long"/>.</typeparam>
    /// <param name="rows">1-based rows, one per position.</param>
    /// <param name="columns">1-based columns, one per position; as long as <paramref name="rows"/>.</param>
    /// <param name="realValues">The real part of each position; as long as <paramref name="rows"/>.</param>
    /// <param name="imaginaryValues">The imaginary part of each position; as long as
    /// <paramref name="rows"/>.</param>
    /// <remarks>As <see cref="SetElements{T}(int[], int[], T[], T[])"/>, for an array of a supported class: a
    /// real array becomes complex.</remarks>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">As for <see cref="SetElements{T}(int[], int[], T[], T[])"/>: a
    /// logical array, the wrong <typeparamref name="T"/>, or vectors of different lengths.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A row or a column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The buffers could not grow or the imaginary buffer could not be
    /// created; the array is unchanged.</exception>
    public void SetElements<T>(ReadOnlySpan<int> rows, ReadOnlySpan<int> columns, ReadOnlySpan<T> realValues,
                               ReadOnlySpan<T> imaginaryValues) where T : unmanaged
    {
        using ArrayLease target = WriteTarget();
        fixed (int* r = rows)
        fixed (int* c = columns)
        fixed (T* re = realValues)
        fixed (T* im = imaginaryValues)
        {
            // An empty imaginary span crosses as a vector of no element, never as the absent one.
            T dummy = default;
            T* imag = im != null ? im : &dummy;
            NativeErrors.ThrowIfFailed(
                UtilityInterop.SetValues(target.Handle, r, rows.Length, c, columns.Length, ClassCodeOf<T>(), re,
                                         realValues.Length, imag, imaginaryValues.Length),
                typeof(T));
        }
    }

    /// <summary>Exports the real or the imaginary part as a new dense array of the element type.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="GetValue{T}(int, int)"/>).</typeparam>
    /// <param name="real">True for the real part, false for the imaginary part (zeros for a real numeric
    /// array; a logical array has none).</param>
    /// <returns>A new <c>T[rows, columns]</c> holding every element, zero where not stored: what
    /// <see cref="ToArray(bool)"/> (for a logical array <see cref="ToArray()"/>) returns, without a
    /// cast.</returns>
    /// <exception cref="ObjectDisposedException">The <see cref="QxArray"/> this object wraps has been
    /// disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones.</exception>
    /// <exception cref="ArgumentException">The handle is null, names no live array or an array that is not
    /// sparse, or the array is malformed; <typeparamref name="T"/> is not the element type of the array's class;
    /// or the imaginary part of a logical array is asked for.</exception>
    /// <exception cref="OverflowException">A dimension exceeds <see cref="int.MaxValue"/>.</exception>
    /// <exception cref="OutOfMemoryException">The dense array does not fit in memory.</exception>
    public T[,] ToArray<T>(bool real = true) where T : unmanaged
    {
        using ArrayLease target = Target();
        return (T[,])DenseExport.RunTyped(target.Handle, ClassCodeOf<T>(), real, typeof(T));
    }

    /// <summary>One typed read into <paramref name="value"/>; returns whether the element is stored. The try
    /// entry does it; where it refuses, the full entry says why (or reads).</summary>
    private bool Read(int row, int column, UtilityInterop.Part part, void* value, Type valueType, int valueClass)
    {
        using ArrayLease target = Target();
        int stored;
        if (UtilityInterop.TryGetValue(target.Handle, row, column, valueClass, part, value, &stored) !=
            UtilityInterop.Status.Ok)
        {
            UtilityInterop.Status status = UtilityInterop.GetValue(target.Handle, row, column, valueClass, part, value,
                                                                   &stored);
            if (status != UtilityInterop.Status.Ok)
                NativeErrors.Throw(status, valueType);
        }
        return stored != 0;
    }

    /// <summary>One typed write from <paramref name="value"/>: an overwrite in place by the try entry, anything
    /// else (an insertion, a new imaginary buffer, an error) by the full entry.</summary>
    private void Write(int row, int column, UtilityInterop.Part part, void* value, Type valueType, int valueClass)
    {
        using ArrayLease target = WriteTarget();
        if (UtilityInterop.TryOverwriteValue(target.Handle, row, column, valueClass, part, value) ==
            UtilityInterop.Status.Ok)
            return;
        UtilityInterop.Status status = UtilityInterop.SetValue(target.Handle, row, column, valueClass, part, value);
        if (status != UtilityInterop.Status.Ok)
            NativeErrors.Throw(status, valueType);
    }
}
