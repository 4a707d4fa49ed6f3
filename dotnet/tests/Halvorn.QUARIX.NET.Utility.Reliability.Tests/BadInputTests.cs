using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;
using Xunit.Abstractions;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests;

/// <summary>
/// Bad inputs, one row each with the result it must give: the exception with its message, or a null
/// result, or no effect; and the inputs that look bad but work. Checks come in the order target, class,
/// value array, index vector, range; for the batches target, class, value vectors, row and column vectors,
/// lengths, every index. Every row also runs through the dense model and its checks (layout,
/// contents, live counts); a row that writes nothing leaves the target bit for bit as it was.
/// </summary>
public sealed class BadInputTests(ITestOutputHelper output) : Utility.Tests.Support.RuntimeTest
{
    private enum Expect { Throws, Null, NoEffect, Works }

    private sealed record Row(Func<DenseModel> Target, Operation Op, Expect Result, Exception? Error = null);

    private static readonly int[] Valid = [2, 3]; // not stored: a write would insert, and grow the full fixture

    private static readonly List<KeyValuePair<string, Row>> Table = BuildTable();

    private static readonly Dictionary<string, Row> Rows = Table.ToDictionary(r => r.Key, r => r.Value);

    public static TheoryData<string> RowNames => new(Table.Select(r => r.Key));

    [Theory]
    [MemberData(nameof(RowNames))]
    public void Bad_input_gives_its_documented_result(string row)
    {
        Row r = Rows[row];
        DenseModel model = r.Target();
        QxArray target = Own(Harness.Build(model));
        ArraySnapshot before = ArraySnapshot.Of(target);
        QxDiagnostics.SetMovingRealloc(true); // a value read from a released buffer shows

        string? fault = Step.Run(target, model, r.Op, out Outcome outcome);

        Assert.True(fault is null, fault);
        switch (r.Result)
        {
            case Expect.Throws:
                Assert.NotNull(outcome.Error);
                Assert.Equal((r.Error!.GetType(), r.Error.Message), (outcome.Error.GetType(), outcome.Error.Message));
                Assert.Equal((r.Error as ArgumentException)?.ParamName, (outcome.Error as ArgumentException)?.ParamName);
                break;
            case Expect.Null:
            case Expect.NoEffect:
                Assert.Null(outcome.Error);
                Assert.Null(outcome.Result);
                break;
            default:
                Assert.Null(outcome.Error);
                break;
        }
        if (r.Result != Expect.Works || !r.Op.IsWrite)
            Assert.Null(ArraySnapshot.Of(target).DifferenceFrom(before));
        output.WriteLine($"row {Table.FindIndex(t => t.Key == row) + 1} of {Table.Count}: {outcome}");
    }

    private static List<KeyValuePair<string, Row>> BuildTable()
    {
        var table = new List<KeyValuePair<string, Row>>();
        void Add(string name, Func<DenseModel> target, Operation op, Expect result, Exception? error = null)
            => table.Add(new(name, new Row(target, op, result, error)));
        Func<DenseModel> Fixture(int code, bool complex) => () => Fixtures.ThreeByFour(code, complex);
        Func<DenseModel> Empty(int code, bool complex) => () => new DenseModel(code, 3, 4, complex, 5);
        ValueRecipe Same(int code) => ValueRecipe.Dense(code, Fixtures.Bytes(code, 0x77), Fixtures.Bytes(code, 0x79));
        var doubleComplex = Fixture(6, true);
        var logical = Fixture(3, false);

        // The target: nothing else is looked at.
        foreach ((TargetUse use, string what, string message) in new[]
                 {
                     (TargetUse.NullHandle, "null handle", "The sparse array handle is null."),
                     (TargetUse.DenseHandle, "dense array", "The array is not a sparse array."),
                 })
            foreach (Call call in Operation.All)
            {
                Add($"target {what}, valid arguments: {Show(call)}", doubleComplex,
                    new Operation(call, Valid, Same(6), use), Expect.Throws, new ArgumentException(message));
                Add($"target {what}, null index vector and value array: {Show(call)}", doubleComplex,
                    new Operation(call, null, ValueRecipe.Null, use), Expect.Throws, new ArgumentException(message));
            }

        // A class without an instance: no result or no effect; neither the indices nor the value array is read.
        foreach (int code in ClassCodes.Unsupported)
            foreach (bool complex in new[] { false, true })
                foreach (Call call in Operation.All)
                    Add($"{ClassCodes.Name(code)} {(complex ? "complex" : "real")}, null index vector and value array: {Show(call)}",
                        Fixture(code, complex), new Operation(call, null, ValueRecipe.Null), NoResult(call));
        foreach (bool complex in new[] { false, true })
            foreach (Call call in new[] { Call.GetReal, Call.GetImag, Call.SetReal, Call.SetImag, Call.ToArrayReal, Call.ToArrayImag })
                Add($"Logical {(complex ? "complex" : "real")}, null index vector and value array: {Show(call)}",
                    Fixture(3, complex), new Operation(call, null, ValueRecipe.Null), NoResult(call));
        foreach (int code in ClassCodes.Numeric)
            foreach (bool complex in new[] { false, true })
                Add($"{ClassCodes.Name(code)} {(complex ? "complex" : "real")}: ToArray()", Fixture(code, complex),
                    new Operation(Call.ToArrayLogical, null), Expect.Null);

        // The value array, before the index vector is read.
        (ValueRecipe Value, string What, string Fault)[] doubleValues =
        [
            (ValueRecipe.Null, "null handle", "handle is null."),
            (ValueRecipe.Dense(6, [], null, 0, 1), "dense 0x1", "has no element."),
            (ValueRecipe.Dense(6, [], null, 1, 0), "dense 1x0", "has no element."),
            (ValueRecipe.Dense(6, [], [], 0, 1), "complex dense 0x1", "has no element."),
            (ValueRecipe.Sparse(6, null), "sparse storing nothing", "is sparse and stores no element."),
            (ValueRecipe.Dense(7, Fixtures.Bytes(7, 0x77)), "Single", "holds elements of 4 byte(s); the target needs 8."),
            (ValueRecipe.Dense(10, Fixtures.Bytes(10, 0x77)), "Int16", "holds elements of 2 byte(s); the target needs 8."),
            (ValueRecipe.Dense(9, [0x77], [0x79]), "complex UInt8", "holds elements of 1 byte(s); the target needs 8."),
        ];
        foreach (Call call in Operation.Writes)
            foreach ((ValueRecipe value, string what, string fault) in doubleValues)
                Add($"Double complex, value array {what}: {Show(call)}", doubleComplex, new Operation(call, Valid, value),
                    Expect.Throws, ValueFault(fault));
        Add("Int32 real, value array Int16: Set(i, true, v)", Fixture(12, false),
            new Operation(Call.SetReal, Valid, ValueRecipe.Dense(10, [1, 2])), Expect.Throws,
            ValueFault("holds elements of 2 byte(s); the target needs 4."));
        Add("Int16 complex, value array UInt8: Set(i, v)", Fixture(10, true),
            new Operation(Call.SetWhole, Valid, ValueRecipe.Dense(9, [1], [2])), Expect.Throws,
            ValueFault("holds elements of 1 byte(s); the target needs 2."));
        Add("Single real, value array Int16: Set(i, false, v)", Fixture(7, false),
            new Operation(Call.SetImag, Valid, ValueRecipe.Dense(10, [1, 2])), Expect.Throws,
            ValueFault("holds elements of 2 byte(s); the target needs 4."));
        foreach ((ValueRecipe value, string what, string fault) in doubleValues.Take(5))
            Add($"Logical real, value array {what}: Set(i, v)", logical,
                new Operation(Call.SetWhole, Valid, value with { ClassCode = value.ClassCode == 0 ? 0 : 3 }), Expect.Throws,
                ValueFault(fault));
        foreach ((int code, bool complex, Call call) in new[] { (6, false, Call.SetReal), (6, true, Call.SetWhole), (3, false, Call.SetWhole) })
            Add($"{ClassCodes.Name(code)} {(complex ? "complex" : "real")} storing nothing, as its own value array: {Show(call)}",
                Empty(code, complex), new Operation(call, Valid, ValueRecipe.Target), Expect.Throws,
                ValueFault("is sparse and stores no element."));

        // The index vector, then the range (row first).
        (int[]? Indices, Exception Error)[] vectors =
        [
            (null, new NullReferenceException()),
            ([], new IndexOutOfRangeException()),
            ([1], new IndexOutOfRangeException()),
            ([0, 1], RowOutside(0)),
            ([1, 0], ColumnOutside(0)),
            ([-1, 1], RowOutside(-1)),
            ([1, -1], ColumnOutside(-1)),
            ([int.MinValue, 1], RowOutside(int.MinValue)),
            ([1, int.MinValue], ColumnOutside(int.MinValue)),
            ([int.MaxValue, 1], RowOutside(int.MaxValue)),
            ([1, int.MaxValue], ColumnOutside(int.MaxValue)),
            ([4, 1], RowOutside(4)),
            ([1, 5], ColumnOutside(5)),
            ([4, 5], RowOutside(4)),
            ([0, 0], RowOutside(0)),
        ];
        foreach ((int[]? indices, Exception error) in vectors)
        {
            string shown = indices is null ? "null" : $"[{string.Join(", ", indices)}]";
            foreach (Call call in Operation.WithIndices)
                Add($"Double complex, indices {shown}: {Show(call)}", doubleComplex, new Operation(call, indices, Same(6)),
                    Expect.Throws, error);
            foreach (Call call in new[] { Call.GetWhole, Call.SetWhole })
                Add($"Logical real, indices {shown}: {Show(call)}", logical, new Operation(call, indices, ValueRecipe.Dense(3, [1])),
                    Expect.Throws, error);
        }

        // Several faults at once: the first in the order of checks wins.
        foreach (Call call in Operation.Writes)
            Add($"Double complex, null value array and null index vector: {Show(call)}", doubleComplex,
                new Operation(call, null, ValueRecipe.Null), Expect.Throws, ValueFault("handle is null."));
        Add("Double complex, narrower complex value array and indices [0, 0]: Set(i, v)", doubleComplex,
            new Operation(Call.SetWhole, [0, 0], ValueRecipe.Dense(12, [1, 0, 0, 0], [2, 0, 0, 0])), Expect.Throws,
            ValueFault("holds elements of 4 byte(s); the target needs 8."));
        Add("Double real, empty value array and index vector [9]: Set(i, true, v)", Fixture(6, false),
            new Operation(Call.SetReal, [9], ValueRecipe.Dense(6, [], null, 0, 1)), Expect.Throws, ValueFault("has no element."));
        Add("Logical real, null value array and null index vector: Set(i, v)", logical,
            new Operation(Call.SetWhole, null, ValueRecipe.Null), Expect.Throws, ValueFault("handle is null."));
        Add("Double complex, index vector [9] too short and out of range: Get(i, true)", doubleComplex,
            new Operation(Call.GetReal, [9]), Expect.Throws, new IndexOutOfRangeException());
        Add("Double complex, index vector [5, 9] with both indices out of range: Set(i, v)", doubleComplex,
            new Operation(Call.SetWhole, [5, 9], Same(6)), Expect.Throws, RowOutside(5));

        // Inputs that work: the target as its own value array (its first stored element, copied before
        // anything moves), further indices ignored, wider value arrays, sparse and larger value arrays.
        foreach (Call call in Operation.Writes)
            Add($"Double complex, full, as its own value array: {Show(call)}", doubleComplex,
                new Operation(call, Valid, ValueRecipe.Target), Expect.Works);
        Add("Double complex, first element at (2, 2), as its own value array inserting before it: Set(i, v)",
            () =>
            {
                var model = new DenseModel(6, 3, 4, true, 2);
                model.Put(1, 1, Fixtures.Bytes(6, 0x33), Fixtures.Bytes(6, 0x3C));
                model.Put(2, 3, Fixtures.Bytes(6, 0x55), Fixtures.Bytes(6, 0x5E));
                return model;
            },
            new Operation(Call.SetWhole, [1, 1], ValueRecipe.Target), Expect.Works);
        Add("Logical real, full, as its own value array: Set(i, v)", logical,
            new Operation(Call.SetWhole, Valid, ValueRecipe.Target), Expect.Works);
        Add("Int16 real, full, as its own value array: Set(i, false, v)", Fixture(10, false),
            new Operation(Call.SetImag, Valid, ValueRecipe.Target), Expect.Works);
        Add("Double complex, indices [1, 1, 99]: Get(i)", doubleComplex, new Operation(Call.GetWhole, [1, 1, 99]), Expect.Works);
        Add("Double complex, indices [2, 3, -5]: Set(i, v)", doubleComplex, new Operation(Call.SetWhole, [2, 3, -5], Same(6)), Expect.Works);
        Add("Logical real, indices [3, 4, int.MinValue]: Get(i)", logical, new Operation(Call.GetWhole, [3, 4, int.MinValue]), Expect.Works);
        Add("Double complex, last row and column: Get(i, false)", doubleComplex, new Operation(Call.GetImag, [3, 4]), Expect.Works);
        Add("Double complex, last row and column: Set(i, v)", doubleComplex, new Operation(Call.SetWhole, [3, 4], Same(6)), Expect.Works);
        Add("Int32 real, value array Int64: Set(i, true, v)", Fixture(12, false),
            new Operation(Call.SetReal, Valid, ValueRecipe.Dense(14, [1, 2, 3, 4, 5, 6, 7, 8])), Expect.Works);
        Add("Single complex, complex value array Double: Set(i, v)", Fixture(7, true),
            new Operation(Call.SetWhole, Valid, ValueRecipe.Dense(6, [1, 2, 3, 4, 5, 6, 7, 8], [9, 10, 11, 12, 13, 14, 15, 16])),
            Expect.Works);
        Add("UInt8 real, value array Int16: Set(i, v)", Fixture(9, false),
            new Operation(Call.SetWhole, Valid, ValueRecipe.Dense(10, [0xAB, 0xCD])), Expect.Works);
        Add("Double complex, sparse complex value array: Set(i, v)", doubleComplex,
            new Operation(Call.SetWhole, Valid, ValueRecipe.Sparse(6, Fixtures.Bytes(6, 0x66), Fixtures.Bytes(6, 0x6A))), Expect.Works);
        Add("Int16 real, sparse value array: Set(i, true, v)", Fixture(10, false),
            new Operation(Call.SetReal, Valid, ValueRecipe.Sparse(10, [0x12, 0x34])), Expect.Works);
        Add("Int64 real, 2-by-3 value array: Set(i, true, v)", Fixture(14, false),
            new Operation(Call.SetReal, Valid, ValueRecipe.Dense(14, Fixtures.Bytes(14, 0x42), null, 2, 3)), Expect.Works);

        AddBatchRows(Add);
        return table;
    }

    /// <summary>
    /// The batches: the target and class rows above take them too; here the value vectors (before the
    /// positions), the row and column vectors, the lengths, then every index in order, the row of a position
    /// before its column; and the batches that look bad but work.
    /// </summary>
    private static void AddBatchRows(Action<string, Func<DenseModel>, Operation, Expect, Exception?> add)
    {
        Func<DenseModel> doubleComplex = () => Fixtures.ThreeByFour(6, true), doubleReal = () => Fixtures.ThreeByFour(6, false);
        Func<DenseModel> logical = () => Fixtures.ThreeByFour(3, false);
        void Add(string name, Func<DenseModel> target, Call call, Batch batch, Expect result, Exception? error = null)
            => add($"{name}: {Show(call)}", target, new Operation(call, null, Batch: batch), result, error);
        byte[] Values(Type type, int count) => Enumerable.Range(0, count)
            .SelectMany(n => Enumerable.Repeat((byte)(0x71 + n), Buffer.ByteLength(Array.CreateInstance(type, 1)))).ToArray();
        // Value vectors of count elements (imagCount imaginary ones, as many by default); null for a negative count.
        Batch Write(Type type, int[]? rows, int[]? columns, int count, bool complex, int? imagCount = null)
        {
            int imag = imagCount ?? count;
            return new(rows, columns, type, count < 0 ? null : Values(type, count), complex && imag >= 0 ? Values(type, imag) : null);
        }
        const string classless = " values are the elements of no supported class; a value vector holds the array's element type: " +
                                 "double, float, byte, short, int, long or bool.";
        int[] two = [2, 1], three = [3, 4]; // (2, 3) inserts into the full fixture, (1, 4) is stored

        // The value vectors, before the positions.
        foreach ((Call call, string name, string parameter) in new[]
                 {
                     (Call.SetElements, "value vector", "values"),
                     (Call.SetComplexElements, "real value vector", "realValues"),
                 })
        {
            bool complex = call == Call.SetComplexElements;
            Add($"Double complex, {name} null, null positions", doubleComplex, call, Write(typeof(double), null, null, -1, complex),
                Expect.Throws, new ArgumentNullException(parameter, $"The {name} is null."));
            foreach ((Type type, string held) in new[] { (typeof(int), "int32"), (typeof(float), "single"), (typeof(bool), "logical") })
                Add($"Double complex, {name} of {type.Name}, null positions", doubleComplex, call, Write(type, null, null, 1, complex),
                    Expect.Throws, new ArgumentException($"The {name} holds {held} values; the array is double.", parameter));
            foreach (Type type in new[] { typeof(sbyte), typeof(ulong), typeof(char) })
                Add($"Double complex, {name} of {type.Name}, null positions", doubleComplex, call, Write(type, null, null, 1, complex),
                    Expect.Throws, new ArgumentException(type.Name + classless, parameter));
        }
        Add("Double complex, imaginary value vector null, null positions", doubleComplex, Call.SetComplexElements,
            Write(typeof(double), null, null, 1, true, imagCount: -1), Expect.Throws,
            new ArgumentNullException("imaginaryValues", "The imaginary value vector is null."));
        Add("Logical real, value vector of Double", logical, Call.SetElements, Write(typeof(double), two, three, 2, false),
            Expect.Throws, new ArgumentException("The value vector holds double values; the array is logical.", "values"));
        foreach (Type type in new[] { typeof(bool), typeof(double), typeof(uint) })
            Add($"Logical real, complex batch of {type.Name}, null positions", logical, Call.SetComplexElements,
                Write(type, null, null, 1, true), Expect.Throws,
                new ArgumentException("A logical array takes no imaginary values.", "imaginaryValues"));

        // The row and column vectors, then the lengths against the row vector.
        foreach (Call call in Operation.Batches)
        {
            bool complex = call == Call.SetComplexElements, write = Operation.IsWriteCall(call);
            string values = complex ? "real value vector" : "value vector", parameter = complex ? "realValues" : "values";
            Batch Of(int[]? rows, int[]? columns, int count = 2, int? imagCount = null)
                => write ? Write(typeof(double), rows, columns, count, complex, imagCount) : new Batch(rows, columns, typeof(double));
            Add("Double complex, row vector null", doubleComplex, call, Of(null, three), Expect.Throws,
                new ArgumentNullException("rows", "The row vector is null."));
            Add("Double complex, column vector null", doubleComplex, call, Of(two, null), Expect.Throws,
                new ArgumentNullException("columns", "The column vector is null."));
            Add("Double complex, row and column vectors null", doubleComplex, call, Of(null, null), Expect.Throws,
                new ArgumentNullException("rows", "The row vector is null."));
            Add("Double complex, column vector shorter", doubleComplex, call, Of(two, [4], count: 3), Expect.Throws,
                new ArgumentException("The column vector has 1 element(s); the row vector has 2.", "columns"));
            Add("Double complex, column vector longer, a row out of range", doubleComplex, call, Of([9, 1], [1, 1, 1]), Expect.Throws,
                new ArgumentException("The column vector has 3 element(s); the row vector has 2.", "columns"));
            Add("Double complex, row vector null, column vector longer", doubleComplex, call, Of(null, [1, 1, 1]), Expect.Throws,
                new ArgumentNullException("rows", "The row vector is null."));
            if (write)
            {
                Add("Double complex, value vector longer, a row out of range", doubleComplex, call, Of([9, 1], three, count: 3),
                    Expect.Throws, new ArgumentException($"The {values} has 3 element(s); the row vector has 2.", parameter));
                Add("Double complex, value vector empty", doubleComplex, call, Of(two, three, count: 0), Expect.Throws,
                    new ArgumentException($"The {values} has 0 element(s); the row vector has 2.", parameter));
            }
            if (complex)
            {
                Add("Double complex, imaginary value vector shorter", doubleComplex, call, Of(two, three, imagCount: 1), Expect.Throws,
                    new ArgumentException("The imaginary value vector has 1 element(s); the row vector has 2.", "imaginaryValues"));
                Add("Double complex, real and imaginary value vectors of other lengths", doubleComplex, call,
                    Of(two, three, count: 1, imagCount: 3), Expect.Throws,
                    new ArgumentException("The real value vector has 1 element(s); the row vector has 2.", "realValues"));
            }

            // Every index in order: (2, 3) would insert and grow, so a refusal shows that nothing was written first.
            foreach (int bad in new[] { 0, -1, int.MinValue, int.MaxValue, 4 })
                Add($"Double complex, row {bad} at element 1", doubleComplex, call, Of([2, bad], [3, 1]), Expect.Throws,
                    new ArgumentOutOfRangeException("rows", $"Row index {bad} at element 1 of the row vector is outside the 3-by-4 " +
                                                            "array; valid rows are 1 to 3."));
            foreach (int bad in new[] { 0, -1, int.MinValue, int.MaxValue, 5 })
                Add($"Double complex, column {bad} at element 1", doubleComplex, call, Of([2, 1], [3, bad]), Expect.Throws,
                    new ArgumentOutOfRangeException("columns", $"Column index {bad} at element 1 of the column vector is outside the " +
                                                               "3-by-4 array; valid columns are 1 to 4."));
            Add("Double complex, row and column out of range at element 0", doubleComplex, call, Of([4, 1], [5, 1]), Expect.Throws,
                new ArgumentOutOfRangeException("rows", "Row index 4 at element 0 of the row vector is outside the 3-by-4 array; " +
                                                        "valid rows are 1 to 3."));
            Add("Double complex, column out of range at element 0, row at element 1", doubleComplex, call, Of([1, 4], [5, 1]),
                Expect.Throws, new ArgumentOutOfRangeException("columns", "Column index 5 at element 0 of the column vector is " +
                                                                          "outside the 3-by-4 array; valid columns are 1 to 4."));
            Add("Double complex, empty batch", doubleComplex, call, Of([], [], count: 0), Expect.Works);
        }
        Add("Logical real, imaginary part, null vectors", logical, Call.GetImagElements, Batch.Null, Expect.Null);

        // Batches that work: repeated positions (the last write wins), stored and new positions, zeros
        // stored, a logical array's bytes stored as they are and read as 0 or 1, an empty complex batch
        // leaving a real array real, a complex batch making it complex.
        Add("Double complex, the same new position three times", doubleComplex, Call.SetElements,
            Write(typeof(double), [2, 2, 2], [3, 3, 3], 3, false), Expect.Works);
        Add("Double complex, the same new position twice, a stored one between", doubleComplex, Call.SetComplexElements,
            Write(typeof(double), [2, 1, 2], [3, 4, 3], 3, true), Expect.Works);
        Add("Double real, zeros at a stored and a new position", doubleReal, Call.SetElements,
            new Batch([1, 2], [1, 3], typeof(double), new byte[16]), Expect.Works);
        Add("Logical real, bytes 2 and 0 stored as they are", logical, Call.SetElements,
            new Batch([2, 1], [3, 1], typeof(bool), [0x02, 0x00]), Expect.Works);
        Add("Logical real, stored bytes read as 0 or 1", logical, Call.GetRealElements, new Batch([1, 2, 3], [1, 2, 3], typeof(bool)),
            Expect.Works);
        Add("Double real, empty complex batch", doubleReal, Call.SetComplexElements, Write(typeof(double), [], [], 0, true), Expect.Works);
        Add("Int16 real, complex batch of one stored position", () => Fixtures.ThreeByFour(10, false), Call.SetComplexElements,
            Write(typeof(short), [1], [1], 1, true), Expect.Works);
        Add("Double real, imaginary parts of stored and new positions", doubleReal, Call.GetImagElements,
            new Batch([1, 2, 1], [1, 3, 1], typeof(double)), Expect.Works);
    }

    private static Expect NoResult(Call call) => Operation.IsWriteCall(call) ? Expect.NoEffect : Expect.Null;

    private static ArgumentException ValueFault(string fault) => new("The value array " + fault, "pValueArray");

    private static ArgumentOutOfRangeException RowOutside(int row)
        => new("indices", $"Row index {row} is outside the 3-by-4 array; valid rows are 1 to 3.");

    private static ArgumentOutOfRangeException ColumnOutside(int column)
        => new("indices", $"Column index {column} is outside the 3-by-4 array; valid columns are 1 to 4.");

    private static string Show(Call call) => call switch
    {
        Call.GetReal => "Get(i, true)",
        Call.GetImag => "Get(i, false)",
        Call.GetWhole => "Get(i)",
        Call.SetReal => "Set(i, true, v)",
        Call.SetImag => "Set(i, false, v)",
        Call.SetWhole => "Set(i, v)",
        Call.ToArrayReal => "ToArray(true)",
        Call.ToArrayImag => "ToArray(false)",
        Call.ToArrayLogical => "ToArray()",
        Call.SetElements => "SetElements(r, c, v)",
        Call.SetComplexElements => "SetElements(r, c, re, im)",
        Call.GetRealElements => "GetElements(r, c, true)",
        _ => "GetElements(r, c, false)",
    };
}
