namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>One stored element of a sparse array, as a view's enumerator gives it.</summary>
/// <typeparam name="T">The view's element type.</typeparam>
/// <example>
/// The sum of every column's stored values, by walking a read view once:
/// <code>
/// using SparseReadView&lt;double&gt; view = util.OpenRead&lt;double&gt;();
/// var columnSums = new double[view.Columns];
/// foreach (StoredElement&lt;double&gt; e in view)
///     columnSums[e.Column - 1] += e.Value;                  // Row and Column are 1-based
/// </code>
/// </example>
/// <param name="Row">1-based row, as the views' element methods take it.</param>
/// <param name="Column">1-based column.</param>
/// <param name="Value">The real part (for a logical array: true exactly when its byte is not zero).</param>
/// <param name="Imaginary">The imaginary part; zero for a real array.</param>
public readonly record struct StoredElement<T>(int Row, int Column, T Value, T Imaginary) where T : unmanaged;
