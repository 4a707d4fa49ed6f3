namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>One stored element of a sparse array, for <see cref="QxArray.CreateSparse{T}(QxClass, uint, uint, System.Collections.Generic.IEnumerable{SparseEntry{T}}, bool, uint?)"/>.</summary>
/// <typeparam name="T">The element type, as wide as the array's elements.</typeparam>
/// <param name="Row">0-based row.</param>
/// <param name="Column">0-based column.</param>
/// <param name="Real">The real part.</param>
/// <param name="Imaginary">The imaginary part; must stay default for a real array.</param>
public readonly record struct SparseEntry<T>(uint Row, uint Column, T Real, T Imaginary = default)
    where T : unmanaged;
