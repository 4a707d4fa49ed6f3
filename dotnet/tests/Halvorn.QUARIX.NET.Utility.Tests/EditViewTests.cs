using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// Edit views against the typed writes: every step of random sequences compared with the same step through
/// <c>SetValue</c> on a twin (buffers, count, capacity, complexity); additions against a dense model that sums;
/// allocation failures leaving the array as it was and the view usable.
/// </summary>
public sealed class EditViewTests : RuntimeTest
{
    private static EditStep[] RandomSteps(Random random, QxClass classId, uint rows, uint columns, int count)
    {
        EditKind[] kinds = classId == QxClass.Logical
            ? [EditKind.SetReal, EditKind.Indexer]
            : [EditKind.SetReal, EditKind.Indexer, EditKind.Add, EditKind.SetImaginary];
        return Enumerable.Range(0, count)
            .Select(_ => new EditStep(kinds[random.Next(kinds.Length)], random.Next(1, (int)rows + 1),
                                      random.Next(1, (int)columns + 1), RandomEntries.Value(random, classId)))
            .ToArray();
    }

    [Theory]
    [MemberData(nameof(RandomEntries.SupportedRealAndComplex), MemberType = typeof(RandomEntries))]
    public void Every_edit_step_leaves_the_array_as_the_same_typed_write_leaves_its_twin(QxClass classId, bool complex)
    {
        var random = new Random(31 + (int)classId * 2 + (complex ? 1 : 0));
        TypedCalls typed = TypedCalls.Of(classId);
        foreach ((uint rows, uint columns) in new (uint, uint)[] { (1, 1), (12, 9), (3, 40), (40, 2) })
        {
            Entry[] entries = RandomEntries.Of(random, classId, rows, columns, complex, 0.2);
            // Full capacity, so that the first insertion grows the buffers.
            QxArray array = Sparse(classId, rows, columns, complex, entries);
            QxArray twin = Sparse(classId, rows, columns, complex, entries);
            var util = new HVSparseMatrixUtil(array);
            var twinUtil = new HVSparseMatrixUtil(twin);
            EditStep[] steps = RandomSteps(random, classId, rows, columns, 40);

            ViewCalls.Of(classId).Edit(util, steps, n =>
            {
                ViewCalls.Of(classId).EditTyped(twinUtil, steps[n]);
                Assert.Equal(Describe(twin), Describe(array));
                // Published: the utility reads what the view wrote while the view is open.
                Assert.Equal(typed.Get(twinUtil, steps[n].Row, steps[n].Column),
                             typed.Get(util, steps[n].Row, steps[n].Column));
            });
            AssertWellFormed(array);
            Assert.Equal(Describe(twin), Describe(array));
        }
    }

    /// <summary>The dense model of the entries plus the additions, and which positions end up stored.</summary>
    internal static (double[,] Re, double[,] Im, bool[,] Stored) Summed(uint rows, uint columns, Entry[] entries,
                                                                       int[] r, int[] c, double[] re, double[]? im)
    {
        var real = new double[rows, columns];
        var imag = new double[rows, columns];
        var stored = new bool[rows, columns];
        foreach (Entry e in entries)
        {
            real[e.Row, e.Column] = e.Re;
            imag[e.Row, e.Column] = e.Im;
            stored[e.Row, e.Column] = true;
        }
        for (int n = 0; n < r.Length; n++)
        {
            real[r[n] - 1, c[n] - 1] += re[n];
            imag[r[n] - 1, c[n] - 1] += im?[n] ?? 0;
            stored[r[n] - 1, c[n] - 1] = true;
        }
        return (real, imag, stored);
    }

    internal static void AssertModel(HVSparseMatrixUtil util, TypedCalls typed, (double[,] Re, double[,] Im, bool[,] Stored) model,
                                    bool complex)
    {
        for (int r = 1; r <= model.Re.GetLength(0); r++)
        {
            for (int c = 1; c <= model.Re.GetLength(1); c++)
            {
                Assert.Equal((model.Stored[r - 1, c - 1], model.Re[r - 1, c - 1]), typed.TryGet(util, r, c));
                if (complex)
                    Assert.Equal(model.Im[r - 1, c - 1], typed.Get(util, r, c, false));
            }
        }
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Additions_one_by_one_sum_into_stored_elements_and_insert_the_others(QxClass classId, bool complex)
    {
        var random = new Random(5 + (int)classId);
        const uint Rows = 9, Columns = 11;
        Entry[] entries = RandomEntries.Of(random, classId, Rows, Columns, complex, 0.25);
        QxArray array = Sparse(classId, Rows, Columns, complex, entries);
        var util = new HVSparseMatrixUtil(array);
        int[] r = Enumerable.Range(0, 80).Select(_ => random.Next(1, (int)Rows + 1)).ToArray();
        int[] c = Enumerable.Range(0, 80).Select(_ => random.Next(1, (int)Columns + 1)).ToArray();
        double[] v = Enumerable.Range(0, 80).Select(_ => (double)random.Next(1, 4)).ToArray();

        EditStep[] steps = r.Select((row, n) => new EditStep(EditKind.Add, row, c[n], v[n])).ToArray();
        ViewCalls.Of(classId).Edit(util, steps, _ => { });

        AssertModel(util, TypedCalls.Of(classId), Summed(Rows, Columns, entries, r, c, v, null), complex);
        AssertWellFormed(array);
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Add_of_negative_zero_inserts_zero_plus_it_as_AddElements_does(bool complex)
    {
        // Not stored: zero + -0.0 is +0.0, through Add and AddElements alike; stored -0.0 + -0.0 stays -0.0.
        QxArray doubles = Sparse(QxClass.Double, 3, 3, complex, []);
        using (SparseEditView<double> edit = new HVSparseMatrixUtil(doubles).OpenEdit<double>())
        {
            edit.Add(2, 2, -0.0);
            edit.AddElements([3], [3], (ReadOnlySpan<double>)[-0.0]);
            edit[1, 1] = -0.0;
            edit.Add(1, 1, -0.0);
            Assert.Equal(BitConverter.DoubleToInt64Bits(0.0), BitConverter.DoubleToInt64Bits(edit[2, 2]));
            Assert.Equal(BitConverter.DoubleToInt64Bits(0.0), BitConverter.DoubleToInt64Bits(edit[3, 3]));
            Assert.Equal(BitConverter.DoubleToInt64Bits(-0.0), BitConverter.DoubleToInt64Bits(edit[1, 1]));
        }
        QxArray singles = Sparse(QxClass.Single, 3, 3, complex, []);
        using (SparseEditView<float> edit = new HVSparseMatrixUtil(singles).OpenEdit<float>())
        {
            edit.Add(2, 2, -0.0f);
            edit.AddElements([3], [3], (ReadOnlySpan<float>)[-0.0f]);
            edit[1, 1] = -0.0f;
            edit.Add(1, 1, -0.0f);
            Assert.Equal(float.PositiveInfinity, 1f / edit[2, 2]);
            Assert.Equal(float.PositiveInfinity, 1f / edit[3, 3]);
            Assert.Equal(float.NegativeInfinity, 1f / edit[1, 1]);
        }
        AssertWellFormed(doubles);
        AssertWellFormed(singles);
    }

    [Fact]
    public void Logical_array_refuses_Add_with_not_supported_and_stays_unchanged()
    {
        QxArray array = Sparse(QxClass.Logical, 3, 3, false, [new(0, 0, 1)]);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        using SparseEditView<bool> edit = util.OpenEdit<bool>();
        ViewAssert.Throws<NotSupportedException, bool>(edit, e => e.Add(1, 1, true));
        ViewAssert.Throws<NotSupportedException, bool>(edit, e => e.Add(2, 2, true));
        ViewAssert.Throws<ArgumentException, bool>(edit, e => e.SetValue(1, 1, false, true));
        Assert.Equal(before, Describe(array));
        edit[2, 2] = true;
        Assert.True(edit[2, 2]);
    }

    [Fact]
    public void Bad_positions_raise_the_typed_methods_exceptions_and_change_nothing()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        string before = Describe(array);
        using SparseEditView<double> edit = new HVSparseMatrixUtil(array).OpenEdit<double>();
        Assert.Equal("row", ViewAssert.Throws<ArgumentOutOfRangeException, double>(edit, e => e.SetValue(4, 1, 1.0)).ParamName);
        Assert.Equal("column", ViewAssert.Throws<ArgumentOutOfRangeException, double>(edit, e => e[1, 0] = 1.0).ParamName);
        Assert.Equal("column", ViewAssert.Throws<ArgumentOutOfRangeException, double>(edit, e => e.Add(1, 5, 1.0)).ParamName);
        Assert.Equal(before, Describe(array));
        edit.SetValue(2, 3, 6.0); // still open and usable
        Assert.Equal(6.0, edit[2, 3]);
    }

    [Fact]
    public void Overwrites_and_additions_into_stored_elements_change_no_buffer()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        (nint ir, nint pr, nint pi, uint capacity) = (RuntimeInterop.GetIr(array.Handle), RuntimeInterop.GetData(array.Handle),
                                                      RuntimeInterop.GetImagData(array.Handle), array.Capacity);
        using (SparseEditView<double> edit = new HVSparseMatrixUtil(array).OpenEdit<double>())
        {
            edit[1, 1] = 7;
            edit.SetValue(3, 4, false, 8);
            edit.Add(2, 2, 0.5);
        }
        Assert.Equal((ir, pr, pi, capacity), (RuntimeInterop.GetIr(array.Handle), RuntimeInterop.GetData(array.Handle),
                                              RuntimeInterop.GetImagData(array.Handle), array.Capacity));
        AssertHolds(array, true, [new(0, 0, 7, 11), new(2, 0, 2, 12), new(1, 1, 3.5, 13), new(0, 3, 4, 14), new(2, 3, 5, 8)], 5);
    }

    [Fact]
    public void Walk_of_an_edit_view_refuses_to_go_on_after_an_insertion_but_not_after_an_overwrite()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        using SparseEditView<double> edit = new HVSparseMatrixUtil(array).OpenEdit<double>();
        var seen = new List<double>();
        foreach (StoredElement<double> e in edit)
        {
            edit[e.Row, e.Column] = e.Value * 10; // overwrite during the walk
            seen.Add(e.Value);
        }
        Assert.Equal([1.0, 2, 3, 4, 5], seen);
        Assert.Equal(30.0, edit[2, 2]);

        StoredElementEnumerator<double> walk = edit.GetEnumerator();
        Assert.True(walk.MoveNext());
        edit[2, 3] = 1; // an insertion
        bool refused;
        try
        {
            walk.MoveNext();
            refused = false;
        }
        catch (InvalidOperationException)
        {
            refused = true;
        }
        Assert.True(refused);
    }

    public static TheoryData<QxClass, bool, bool> FailingInsertions()
    {
        var data = new TheoryData<QxClass, bool, bool>();
        foreach (QxClass c in Classes.Numeric)
        {
            data.Add(c, false, false);
            data.Add(c, true, false);
            data.Add(c, false, true); // the imaginary part of a real array: a new imaginary buffer too
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(FailingInsertions))]
    public void Failed_allocation_in_an_insertion_raises_out_of_memory_and_the_view_reads_on_exactly(
        QxClass classId, bool complex, bool imaginary)
    {
        QxDiagnostics.SetMovingRealloc(true);
        Entry[] entries = [new(0, 0, 1, complex ? 2 : 0), new(5, 3, 3, complex ? 4 : 0), new(9, 9, 5, complex ? 6 : 0)];
        QxArray array = Sparse(classId, 10, 10, complex, entries, capacity: 3);
        var util = new HVSparseMatrixUtil(array);
        ViewCalls calls = ViewCalls.Of(classId);
        EditStep step = new(imaginary ? EditKind.SetImaginary : EditKind.SetReal, 5, 5, 7);
        int failures = 0;
        for (int point = 0; ; point++)
        {
            Assert.True(point < 16, "the insertion never succeeded");
            string before = Describe(array, withCapacity: false);
            QxDiagnostics.FailAllocation(point);
            Exception? error = Record.Exception(() => calls.Edit(util, [step], _ => { }));
            QxDiagnostics.CancelAllocationFailure();
            if (error is null)
                break;
            failures++;
            Assert.IsType<OutOfMemoryException>(error);
            AssertWellFormed(array);
            Assert.Equal(before, Describe(array, withCapacity: false));
            // A view opened now binds the array as the failure left it and reads it exactly.
            ReadViewContents read = calls.Read(util);
            Assert.Equal(array.GetRowIndices(), read.RowIndices);
            Assert.Equal(ElementKind.Of(classId).Values(array, true), read.Values);
        }
        Assert.Equal(complex || imaginary ? 3 : 2, failures);
        Assert.Equal(7.0, TypedCalls.Of(classId).Get(util, 5, 5, !imaginary));
    }

    [Fact]
    public void Failed_insertion_leaves_the_edit_view_open_on_a_fresh_binding()
    {
        // Every successful growth moves its buffer and poisons the old one: a stale binding would read poison.
        QxDiagnostics.SetMovingRealloc(true);
        QxArray array = Sparse(QxClass.Double, 10, 10, true, [new(0, 0, 1, 2), new(5, 3, 3, 4), new(9, 9, 5, 6)], capacity: 3);
        using SparseEditView<double> edit = new HVSparseMatrixUtil(array).OpenEdit<double>();
        int failures = 0;
        for (int point = 0; ; point++)
        {
            Assert.True(point < 16, "the insertion never succeeded");
            QxDiagnostics.FailAllocation(point);
            Exception? error = ViewAssertOrNull(edit, point);
            QxDiagnostics.CancelAllocationFailure();
            Assert.Equal((1.0, 2.0, 3.0, 4.0, 5.0, 6.0), (edit[1, 1], edit.GetValue(1, 1, false), edit[6, 4],
                                                          edit.GetValue(6, 4, false), edit[10, 10], edit.GetValue(10, 10, false)));
            double sum = 0;
            foreach (StoredElement<double> e in edit)
                sum += e.Value + e.Imaginary;
            if (error is null)
            {
                Assert.Equal(21.0 + 7, sum);
                break;
            }
            failures++;
            Assert.IsType<OutOfMemoryException>(error);
            Assert.Equal(21.0, sum);
        }
        Assert.Equal(3, failures);
        Assert.Equal(7.0, edit[5, 5]);
        edit[2, 2] = 9;
        edit.Add(2, 2, 1);
        Assert.Equal(10.0, edit[2, 2]);
        Assert.Equal(5, edit.Count);
    }

    private static Exception? ViewAssertOrNull(SparseEditView<double> edit, int point)
    {
        try
        {
            edit.SetValue(5, 5, 7);
            return null;
        }
        catch (Exception e)
        {
            return e;
        }
    }
}
