using System;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// Element read, element write and whole-array export of a two-dimensional sparse array of the
/// numeric runtime, addressed by its handle.
/// </summary>
/// <remarks>
/// <para>The object holds only the handle given to its constructor. It does not own the array: it never
/// destroys it, and the array must stay alive for every call made through the object. Each call sees the
/// array's current contents.</para>
/// <para>Index vectors are 1-based: element 0 is the row (1 to the number of rows), element 1 the column
/// (1 to the number of columns); further elements are ignored.</para>
/// <para>Supported classes: logical, double, single, uint8, int16, int32 and int64, the numeric ones real
/// or complex. For every other class the reads and <see cref="ToArray(bool)"/> give a null result and the
/// writes have no effect, without reading the index vector or the value array.</para>
/// <para>Every method checks, in this order: the target handle, the class, the value array (writes), the
/// index vector, the range of the indices. A call that throws leaves the array's elements as they were
/// and leaves no runtime array behind.</para>
/// <para>Not thread safe: no call on an array, through any object, may overlap a write to it.</para>
/// </remarks>
public class HVSparseMatrixUtil
{
    private readonly IntPtr m_pQXArray;

    /// <summary>Wraps the handle of a sparse array. Makes no runtime call and checks nothing.</summary>
    /// <param name="qxSparse">The <c>qxArray_tag*</c> of a two-dimensional sparse array; it stays the
    /// caller's.</param>
    public HVSparseMatrixUtil(IntPtr qxSparse)
    {
        m_pQXArray = qxSparse;
    }

    /// <summary>Reads the real or the imaginary part of one element.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <param name="realComponent">True for the real part, false for the imaginary part (zero for a real
    /// array).</param>
    /// <returns>The handle of a new real 1-by-1 array of the array's class holding the part, zero when the
    /// element is not stored; the caller owns it and destroys it through the runtime. The null handle for a
    /// class other than the six numeric ones, logical included.</returns>
    /// <exception cref="ArgumentException">The handle is null or names an array that is not sparse.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the result.</exception>
    public IntPtr Get(int[] indices, bool realComponent)
    {
        unsafe
        {
            fixed (int* p = indices)
            {
                nint result;
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.GetElement(m_pQXArray, p, CountOf(indices), realComponent ? 1 : 0, &result));
                return result;
            }
        }
    }

    /// <summary>Reads one whole element.</summary>
    /// <param name="indices">1-based row and column.</param>
    /// <returns>The handle of a new 1-by-1 array of the array's class, owned by the caller: logical for a
    /// logical array (its byte unchanged), complex with both parts for a complex array, real otherwise;
    /// zero when the element is not stored. The null handle for a class without support.</returns>
    /// <exception cref="ArgumentException">The handle is null or names an array that is not sparse.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">The runtime could not create the result.</exception>
    public IntPtr Get(int[] indices)
    {
        unsafe
        {
            fixed (int* p = indices)
            {
                nint result;
                NativeErrors.ThrowIfFailed(UtilityInterop.GetWholeElement(m_pQXArray, p, CountOf(indices), &result));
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
    /// <exception cref="ArgumentException">The handle is null or names an array that is not sparse; or
    /// <paramref name="pValueArray"/> cannot supply a value of the target's width (null, no element, or
    /// narrower elements).</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An allocation for the write failed; the array is well-formed and
    /// holds every element it held.</exception>
    public void Set(int[] indices, bool realComponent, IntPtr pValueArray)
    {
        unsafe
        {
            fixed (int* p = indices)
            {
                NativeErrors.ThrowIfFailed(
                    UtilityInterop.SetElement(m_pQXArray, p, CountOf(indices), realComponent ? 1 : 0, pValueArray));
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
    /// <exception cref="ArgumentException">The handle is null or names an array that is not sparse; or
    /// <paramref name="pValueArray"/> cannot supply a value of the target's width.</exception>
    /// <exception cref="NullReferenceException"><paramref name="indices"/> is null.</exception>
    /// <exception cref="IndexOutOfRangeException"><paramref name="indices"/> has fewer than two elements.</exception>
    /// <exception cref="ArgumentOutOfRangeException">The row or column lies outside the array.</exception>
    /// <exception cref="OutOfMemoryException">An allocation for the write failed; the array is well-formed and
    /// holds every element it held. When the real part has been written but the imaginary part could not be,
    /// the message says so.</exception>
    public void Set(int[] indices, IntPtr pValueArray)
    {
        unsafe
        {
            fixed (int* p = indices)
            {
                NativeErrors.ThrowIfFailed(UtilityInterop.SetWholeElement(m_pQXArray, p, CountOf(indices), pValueArray));
            }
        }
    }

    /// <summary>Exports the real or the imaginary part of a numeric array as a dense array.</summary>
    /// <param name="real">True for the real part, false for the imaginary part (zeros for a real array).</param>
    /// <returns>A new <c>T[rows, columns]</c> holding every element, zero where not stored, with <c>T</c>
    /// <see cref="double"/>, <see cref="float"/>, <see cref="byte"/>, <see cref="short"/>, <see cref="int"/> or
    /// <see cref="long"/> for double, single, uint8, int16, int32 and int64 arrays; null for every other class,
    /// logical included.</returns>
    /// <exception cref="ArgumentException">The handle is null or names an array that is not sparse.</exception>
    /// <exception cref="OverflowException">A dimension exceeds <see cref="int.MaxValue"/>.</exception>
    /// <exception cref="OutOfMemoryException">The dense array does not fit in memory.</exception>
    public Array? ToArray(bool real)
    {
        return DenseExport.Run(m_pQXArray, logical: false, real);
    }

    /// <summary>Exports a logical array as a dense array of <see cref="bool"/>.</summary>
    /// <returns>A new <c>bool[rows, columns]</c>, true exactly where a non-zero byte is stored; null for an
    /// array that is not logical.</returns>
    /// <exception cref="ArgumentException">The handle is null or names an array that is not sparse.</exception>
    /// <exception cref="OverflowException">A dimension exceeds <see cref="int.MaxValue"/>.</exception>
    /// <exception cref="OutOfMemoryException">The dense array does not fit in memory.</exception>
    public Array? ToArray()
    {
        return DenseExport.Run(m_pQXArray, logical: true, real: true);
    }

    private static int CountOf(int[]? indices) => indices is null ? -1 : indices.Length;
}
