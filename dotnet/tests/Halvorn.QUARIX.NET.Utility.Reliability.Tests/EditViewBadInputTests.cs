using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests;

/// <summary>
/// Bad steps of an open edit view, one row each with the exception it must raise: a logical array's refusals
/// (imaginary parts, sums) before the position; the row before the column; for the additive batch the lengths
/// before every index in order. Each row also runs through the dense model and its checks, leaves the full
/// 3-by-4 fixture bit for bit as it was (a step that wrote first would have grown it), and the view reading on.
/// </summary>
public sealed class EditViewBadInputTests : Utility.Tests.Support.RuntimeTest
{
    private sealed record Row(int ClassCode, bool Complex, EditStep Step, Exception Error);

    private static readonly List<KeyValuePair<string, Row>> Table = BuildTable();

    private static readonly Dictionary<string, Row> Rows = Table.ToDictionary(r => r.Key, r => r.Value);

    public static TheoryData<string> RowNames => new(Table.Select(r => r.Key));

    [Theory]
    [MemberData(nameof(RowNames))]
    public void Bad_step_raises_its_documented_exception_and_changes_nothing(string row)
    {
        Row r = Rows[row];
        DenseModel model = Fixtures.ThreeByFour(r.ClassCode, r.Complex);
        QxArray target = Own(Harness.Build(model));
        ArraySnapshot before = ArraySnapshot.Of(target);

        SweepPoint point = ViewDispatch.StepWithFailure(target, model, r.Step, -1);

        Assert.True(point.Fault is null, point.Fault);
        Exception? expected = point.Expected.Error;
        Assert.NotNull(expected);
        Assert.Equal((r.Error.GetType(), r.Error.Message), (expected.GetType(), expected.Message));
        Assert.Equal((r.Error as ArgumentException)?.ParamName, (expected as ArgumentException)?.ParamName);
        Assert.Null(ArraySnapshot.Of(target).DifferenceFrom(before));
    }

    private static List<KeyValuePair<string, Row>> BuildTable()
    {
        var table = new List<KeyValuePair<string, Row>>();
        void Add(string name, int code, bool complex, EditStep step, Exception error)
            => table.Add(new(name, new Row(code, complex, step, error)));
        byte[] Value(int code) => Fixtures.Bytes(code, 0x07);

        // Positions of the element steps: (2, 3) is not stored, so a write there would insert and grow.
        EditKind[] elementSteps = [EditKind.Set, EditKind.SetImag, EditKind.Add, EditKind.Read, EditKind.ReadImag];
        foreach (EditKind kind in elementSteps)
        {
            foreach (int bad in new[] { 0, -1, int.MinValue, int.MaxValue, 4 })
                Add($"Double complex, {kind}, row {bad}", 6, true, new EditStep(kind, bad, 3, Value(6)), RowOutside(bad));
            foreach (int bad in new[] { 0, -1, int.MinValue, int.MaxValue, 5 })
                Add($"Int32 real, {kind}, column {bad}", 12, false, new EditStep(kind, 2, bad, Value(12)), ColumnOutside(bad));
            Add($"Single real, {kind}, row and column outside", 7, false, new EditStep(kind, 4, 5, Value(7)), RowOutside(4));
        }

        // A logical array: no imaginary part and no sums, refused before the position is looked at.
        var noImaginaryPart = new ArgumentException("A logical array has no imaginary part.", "realComponent");
        foreach ((int row, int column) in new[] { (2, 3), (9, 9) })
        {
            Add($"Logical real, SetImag at ({row}, {column})", 3, false, new EditStep(EditKind.SetImag, row, column, [1]), noImaginaryPart);
            Add($"Logical real, ReadImag at ({row}, {column})", 3, false, new EditStep(EditKind.ReadImag, row, column), noImaginaryPart);
            Add($"Logical real, Add at ({row}, {column})", 3, false, new EditStep(EditKind.Add, row, column, [1]), Sums.LogicalRefusal());
        }
        foreach (EditKind kind in new[] { EditKind.AddElements, EditKind.AddComplexElements })
        {
            Add($"Logical real, {kind}", 3, false, new EditStep(kind, Batch: Batch(3, kind, [2], [3], 1, 1)), Sums.LogicalRefusal());
            Add($"Logical complex, {kind} of mismatched lengths", 3, true, new EditStep(kind, Batch: Batch(3, kind, [2], [3, 1], 0, 2)),
                Sums.LogicalRefusal());
        }

        // The additive batch: the column vector, the value vectors, then every position in order.
        foreach (EditKind kind in new[] { EditKind.AddElements, EditKind.AddComplexElements })
        {
            bool complex = kind == EditKind.AddComplexElements;
            (string values, string parameter) = complex ? ("real value vector", "realValues") : ("value vector", "values");
            EditStep Of(int code, int[] rows, int[] columns, int count = 2, int? imagCount = null)
                => new(kind, Batch: Batch(code, kind, rows, columns, count, imagCount ?? count));
            Add($"Double real, {kind}, column vector shorter", 6, false, Of(6, [2, 2], [3], count: 1),
                new ArgumentException("The column vector has 1 element(s); the row vector has 2.", "columns"));
            Add($"Double real, {kind}, column vector longer, a row out of range", 6, false, Of(6, [9, 2], [3, 3, 3]),
                new ArgumentException("The column vector has 3 element(s); the row vector has 2.", "columns"));
            Add($"Double real, {kind}, value vector longer, a row out of range", 6, false, Of(6, [9, 2], [3, 3], count: 3),
                new ArgumentException($"The {values} has 3 element(s); the row vector has 2.", parameter));
            Add($"Double real, {kind}, value vector empty", 6, false, Of(6, [2, 2], [3, 3], count: 0),
                new ArgumentException($"The {values} has 0 element(s); the row vector has 2.", parameter));
            if (complex)
                Add($"Double real, {kind}, imaginary value vector shorter", 6, false, Of(6, [2, 2], [3, 3], imagCount: 1),
                    new ArgumentException("The imaginary value vector has 1 element(s); the row vector has 2.", "imaginaryValues"));
            foreach (int bad in new[] { 0, -1, int.MinValue, int.MaxValue, 4 })
                Add($"Int64 complex, {kind}, row {bad} at element 1", 14, true, Of(14, [2, bad], [3, 1]),
                    new ArgumentOutOfRangeException("rows", $"Row index {bad} at element 1 of the row vector is outside the 3-by-4 " +
                                                            "array; valid rows are 1 to 3."));
            foreach (int bad in new[] { 0, -1, int.MinValue, int.MaxValue, 5 })
                Add($"UInt8 real, {kind}, column {bad} at element 1", 9, false, Of(9, [2, 1], [3, bad]),
                    new ArgumentOutOfRangeException("columns", $"Column index {bad} at element 1 of the column vector is outside the " +
                                                               "3-by-4 array; valid columns are 1 to 4."));
            Add($"Int16 real, {kind}, column out of range at element 0, row at element 1", 10, false, Of(10, [1, 4], [5, 1]),
                new ArgumentOutOfRangeException("columns", "Column index 5 at element 0 of the column vector is outside the 3-by-4 " +
                                                           "array; valid columns are 1 to 4."));
        }
        return table;
    }

    /// <summary>An additive batch of the class's element type with value vectors of the given lengths.</summary>
    private static Batch Batch(int code, EditKind kind, int[] rows, int[] columns, int count, int imagCount)
    {
        byte[] Values(int n, byte first) => Enumerable.Range(0, n).SelectMany(k => Fixtures.Bytes(code, (byte)(first + k))).ToArray();
        return new Batch(rows, columns, ClassCodes.ElementType(code), Values(count, 0x31),
                         kind == EditKind.AddComplexElements ? Values(imagCount, 0x41) : null);
    }

    private static ArgumentOutOfRangeException RowOutside(int row)
        => new("row", $"Row index {row} is outside the 3-by-4 array; valid rows are 1 to 3.");

    private static ArgumentOutOfRangeException ColumnOutside(int column)
        => new("column", $"Column index {column} is outside the 3-by-4 array; valid columns are 1 to 4.");
}
