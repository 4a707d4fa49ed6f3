using System;
using System.Runtime.CompilerServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>
/// Walks the stored elements of a view's array in storage order: column by column, rows ascending within a
/// column. Allocates nothing; for <c>foreach</c> over a <see cref="SparseReadView{T}"/> or
/// <see cref="SparseEditView{T}"/>.
/// </summary>
/// <typeparam name="T">The view's element type.</typeparam>
/// <example>
/// <c>foreach</c> takes it from the view's <c>GetEnumerator</c>; by hand:
/// <code>
/// using SparseReadView&lt;double&gt; view = util.OpenRead&lt;double&gt;();
/// StoredElementEnumerator&lt;double&gt; walk = view.GetEnumerator();
/// while (walk.MoveNext())
///     Console.WriteLine($"({walk.Current.Row}, {walk.Current.Column}) = {walk.Current.Value}");
/// </code>
/// </example>
/// <remarks>A step after the view has been disposed raises <see cref="ObjectDisposedException"/>; a step after
/// an edit view changed the array's structure (an insertion or <c>AddElements</c>) raises
/// <see cref="InvalidOperationException"/>. Overwriting a stored element during the walk is allowed.</remarks>
public unsafe ref struct StoredElementEnumerator<T> where T : unmanaged
{
    private readonly ViewSession _session;
    private readonly int _version;
    private readonly uint* _columnStarts;
    private readonly uint* _rows;
    private readonly void* _real;
    private readonly void* _imag;
    private readonly int _count;
    private int _offset;
    private int _column;
    /// <summary>The end of <see cref="_column"/>'s stored range: the walk reads the column starts only when it
    /// crosses into the next column.</summary>
    private int _columnEnd;
    private StoredElement<T> _current;

    internal StoredElementEnumerator(ViewSession session)
    {
        _session = session;
        _version = session.Version;
        _columnStarts = session.Binding.ColumnStarts;
        _rows = session.Binding.RowIndices;
        _real = session.Binding.RealValues;
        _imag = session.Binding.ImagValues;
        _count = (int)session.Binding.NumNonZeros;
        _offset = -1;
        _column = 0;
        _columnEnd = 0;
        _current = default;
    }

    /// <summary>Steps to the next stored element.</summary>
    /// <returns>False past the last one.</returns>
    /// <exception cref="ObjectDisposedException">The view has been disposed.</exception>
    /// <exception cref="InvalidOperationException">The edit view changed the array's structure since the walk
    /// began.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool MoveNext()
    {
        if (_session.Version != _version)
            ThrowChanged();
        int offset = _offset + 1;
        if (offset >= _columnEnd && !EnterColumnOf(offset))
            return false;
        _offset = offset;
        _current = new StoredElement<T>((int)_rows[offset] + 1, _column + 1, ElementValues.Read<T>(_real, offset),
                                        _imag == null ? default : ElementValues.Read<T>(_imag, offset));
        return true;
    }

    /// <summary>The element the walk is at, as the last <see cref="MoveNext"/> read it; default before the
    /// first.</summary>
    public readonly StoredElement<T> Current
    {
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        get => _current;
    }

    /// <summary>Steps to the column that holds <paramref name="offset"/>, past empty ones; false past the last
    /// stored element (the walk stays where it is).</summary>
    private bool EnterColumnOf(int offset)
    {
        if (offset >= _count)
            return false;
        int column = _column;
        while ((uint)offset >= _columnStarts[column + 1])
            column++;
        _column = column;
        _columnEnd = (int)_columnStarts[column + 1];
        return true;
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    private readonly void ThrowChanged()
    {
        ViewSession.Require(_session);
        throw new InvalidOperationException(
            "The edit view changed the array's structure during the walk; start a new walk.");
    }
}
