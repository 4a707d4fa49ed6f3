using System;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

public partial class HVSparseMatrixUtil
{
    /// <summary>Opens a read view of the array: bound and validated once, then read through spans over its own
    /// buffers, element reads and a walk of the stored elements, none of which allocates or calls the native
    /// module.</summary>
    /// <typeparam name="T">The element type of the array's class: <see cref="double"/> (double),
    /// <see cref="float"/> (single), <see cref="byte"/> (uint8), <see cref="short"/> (int16), <see cref="int"/>
    /// (int32), <see cref="long"/> (int64) or <see cref="bool"/> (logical).</typeparam>
    /// <returns>The open view; dispose it (<c>using</c>) to let writers at the array again.</returns>
    /// <example>
    /// <code>
    /// using QxArray array = QxArray.CreateSparse&lt;double&gt;(3, 4, [new(0, 1, 1.5), new(2, 3, 9.0)]);
    /// var util = new HVSparseMatrixUtil(array);
    /// using SparseReadView&lt;double&gt; view = util.OpenRead&lt;double&gt;();
    /// double x = view[1, 2];                                   // 1.5
    /// foreach (StoredElement&lt;double&gt; e in view)              // (1, 2, 1.5), (3, 4, 9)
    ///     Console.WriteLine($"({e.Row}, {e.Column}) = {e.Value}");
    /// ReadOnlySpan&lt;double&gt; values = view.Values;            // the runtime's buffer, no copy
    /// </code>
    /// </example>
    /// <remarks>
    /// <para>While the view is open, every write to the array (through any <see cref="HVSparseMatrixUtil"/> or
    /// edit view) and <see cref="QxArray.Dispose"/> raise <see cref="InvalidOperationException"/>; reads through
    /// the utility, and other read views, share the array. See <see cref="SparseReadView{T}"/> for what its
    /// spans guarantee.</para>
    /// <para>Only a utility built over a <see cref="QxArray"/> opens views: the access gate that keeps writers
    /// out lives on the managed owner of the array. The runtime's own record of an array, which a raw handle
    /// names, belongs to the runtime and has no room for one, so a view over a raw handle could neither keep
    /// the array alive nor keep other writers out.</para>
    /// <para>Checks, in this order: the utility's kind (raw handle), the gate (disposed, or held in a conflicting
    /// way), then those of the typed methods (class remarks) up to <typeparamref name="T"/>, and the whole
    /// compressed-column structure in one pass.</para>
    /// </remarks>
    /// <exception cref="InvalidOperationException">The utility was built over a raw handle; or a write is in
    /// progress on another thread, or an edit view of the array is open.</exception>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones, or its
    /// extents do not fit a span.</exception>
    /// <exception cref="ArgumentException">The handle names no live sparse array, the array is malformed (the
    /// message says how), or <typeparamref name="T"/> is not the element type of its class.</exception>
    public SparseReadView<T> OpenRead<T>() where T : unmanaged
        => new(ViewSession.Open(ViewGate(), NativeViewBackend.Instance, ClassCodeOf<T>(), typeof(T), edit: false));

    /// <summary>Opens an edit view of the array: bound and validated once, then read and written through the
    /// cached binding, overwrites and additions into stored elements without a native call.</summary>
    /// <typeparam name="T">The element type of the array's class (see <see cref="OpenRead{T}"/>).</typeparam>
    /// <returns>The open view; dispose it (<c>using</c>) to let other writers at the array again.</returns>
    /// <example>
    /// <code>
    /// using QxArray array = QxArray.CreateSparse&lt;double&gt;(3, 4, [new(0, 1, 1.5)]);
    /// var util = new HVSparseMatrixUtil(array);
    /// using (SparseEditView&lt;double&gt; edit = util.OpenEdit&lt;double&gt;())
    /// {
    ///     edit[1, 2] = 2.5;                                    // stored: overwritten in place
    ///     edit.Add(1, 2, 1.0);                                 // 3.5
    ///     edit.AddElements([3, 3], [4, 4], [1.0, 2.0]);         // inserted, summed: (3, 4) = 3
    /// }
    /// double x = util.GetValue&lt;double&gt;(3, 4);               // 3
    /// </code>
    /// </example>
    /// <remarks>
    /// <para>While the view is open, every write that does not go through it (any
    /// <see cref="HVSparseMatrixUtil"/> write, another view) and <see cref="QxArray.Dispose"/> raise
    /// <see cref="InvalidOperationException"/>; reads through the utility stay allowed. See
    /// <see cref="SparseEditView{T}"/>.</para>
    /// <para>Only a utility built over a <see cref="QxArray"/> opens views (see <see cref="OpenRead{T}"/>).
    /// Checks as <see cref="OpenRead{T}"/> does.</para>
    /// </remarks>
    /// <exception cref="InvalidOperationException">The utility was built over a raw handle; or a write is in
    /// progress on another thread, or a view of the array is open.</exception>
    /// <exception cref="ObjectDisposedException">The array has been disposed.</exception>
    /// <exception cref="NotSupportedException">The array's class is none of the seven supported ones, or its
    /// extents do not fit a span.</exception>
    /// <exception cref="ArgumentException">The handle names no live sparse array, the array is malformed, or
    /// <typeparamref name="T"/> is not the element type of its class.</exception>
    public SparseEditView<T> OpenEdit<T>() where T : unmanaged
        => new(ViewSession.Open(ViewGate(), NativeViewBackend.Instance, ClassCodeOf<T>(), typeof(T), edit: true));

    /// <summary>The gate of the wrapped <see cref="QxArray"/>, which a view holds.</summary>
    /// <exception cref="InvalidOperationException">The utility was built over a raw handle.</exception>
    private QxArrayHandle ViewGate()
        => m_array?.Gate ?? throw new InvalidOperationException(
            "A view needs the utility built over a QxArray (new HVSparseMatrixUtil(array)): the access gate that keeps " +
            "the array alive and other writers out lives on that owner, not in the runtime's record of the array that a " +
            "raw handle names.");
}
