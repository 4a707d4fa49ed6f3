using System;
using System.Collections.Generic;
using System.Linq;
using System.Numerics;
using System.Threading;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// The access gate: while a read view is open no write and no dispose; while an edit view is open no write but
/// the view's own; from the same thread and from another; through any utility over the array, and through a
/// raw-handle utility; and the views' own lifetimes.
/// </summary>
public sealed class AccessGateTests : RuntimeTest
{
    /// <summary>Every write path of the utility, once at a stored element (an overwrite) and once at one that is
    /// not (an insertion).</summary>
    private static readonly string[] WriteNames =
    [
        "Set real IntPtr", "Set real QxArray", "Set whole IntPtr", "Set whole QxArray", "SetValue", "SetValue imaginary",
        "SetComplex", "SetElements array", "SetElements complex array", "SetElements span", "SetElements complex span",
    ];

    private static void Write(HVSparseMatrixUtil util, string name, int row, int column, QxArray value)
    {
        switch (name)
        {
            case "Set real IntPtr": util.Set([row, column], true, value.Handle); break;
            case "Set real QxArray": util.Set([row, column], true, value); break;
            case "Set whole IntPtr": util.Set([row, column], value.Handle); break;
            case "Set whole QxArray": util.Set([row, column], value); break;
            case "SetValue": util.SetValue(row, column, 7.0); break;
            case "SetValue imaginary": util.SetValue(row, column, false, 7.0); break;
            case "SetComplex": util.SetComplex(row, column, new Complex(7, 8)); break;
            case "SetElements array": util.SetElements([row], [column], [7.0]); break;
            case "SetElements complex array": util.SetElements([row], [column], [7.0], [8.0]); break;
            case "SetElements span": util.SetElements<double>([row], [column], (ReadOnlySpan<double>)[7.0]); break;
            case "SetElements complex span": util.SetElements<double>([row], [column], (ReadOnlySpan<double>)[7.0], [8.0]); break;
            default: throw new ArgumentOutOfRangeException(nameof(name), name, null);
        }
    }

    /// <summary>Every read path of the utility; each must succeed while a view is open.</summary>
    private static readonly Action<HVSparseMatrixUtil, RuntimeTest>[] Reads =
    [
        (u, t) => QxArray.Adopt(u.Get([1, 1], true))!.Dispose(),
        (u, t) => QxArray.Adopt(u.Get([1, 1]))!.Dispose(),
        (u, t) => Assert.Equal(1.0, u.GetValue<double>(1, 1)),
        (u, t) => Assert.True(u.TryGetValue(1, 1, out double _)),
        (u, t) => Assert.Equal(new Complex(1, 11), u.GetComplex(1, 1)),
        (u, t) => Assert.Equal([1.0], (double[])u.GetElements([1], [1], true)!),
        (u, t) => u.GetElements<double>([1], [1], new double[1]),
        (u, t) => u.ToArray(true),
        (u, t) => u.ToArray<double>(false),
        (u, t) => u.CopyTo(new double[3, 4]),
    ];

    public static TheoryData<string, bool, bool> WritesWhileOpen()
    {
        var data = new TheoryData<string, bool, bool>();
        foreach (string name in WriteNames)
            foreach (bool otherThread in new[] { false, true })
                foreach (bool insertion in new[] { false, true })
                    data.Add(name, otherThread, insertion);
        return data;
    }

    /// <summary>Runs the call on this thread or on another, and gives back what it threw.</summary>
    private static Exception? Run(bool otherThread, Action call)
    {
        if (!otherThread)
            return Record.Exception(call);
        Exception? error = null;
        var thread = new Thread(() => error = Record.Exception(call));
        thread.Start();
        thread.Join();
        return error;
    }

    private void AssertRefused(QxArray array, Exception? error, string conflict)
    {
        InvalidOperationException refused = Assert.IsType<InvalidOperationException>(error);
        Assert.Contains(conflict, refused.Message, StringComparison.Ordinal);
    }

    [Theory]
    [MemberData(nameof(WritesWhileOpen))]
    public void Every_write_while_a_read_view_is_open_is_refused_and_changes_nothing(string write, bool otherThread, bool insertion)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        QxArray value = ComplexValue(QxClass.Double, 7, 8);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        var second = new HVSparseMatrixUtil(array);
        var raw = new HVSparseMatrixUtil(array.Handle);
        (int row, int column) = insertion ? (2, 3) : (1, 1);
        using (SparseReadView<double> view = util.OpenRead<double>())
        {
            foreach (HVSparseMatrixUtil through in new[] { util, second })
                AssertRefused(array, Run(otherThread, () => Write(through, write, row, column, value)), "a read view of it is open");
            AssertRefused(array, Run(otherThread, () => Write(raw, write, row, column, value)), "a view of it is open");
            Assert.Equal(before, Describe(array));
            Assert.Equal(1.0, view[1, 1]);
        }
        Write(util, write, row, column, value); // allowed again
        Assert.Equal(7.0, util.GetValue<double>(row, column, realComponent: write != "SetValue imaginary"));
    }

    [Theory]
    [MemberData(nameof(WritesWhileOpen))]
    public void Every_write_not_through_an_open_edit_view_is_refused_and_changes_nothing(string write, bool otherThread, bool insertion)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        QxArray value = ComplexValue(QxClass.Double, 7, 8);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array);
        var raw = new HVSparseMatrixUtil(array.Handle);
        (int row, int column) = insertion ? (2, 3) : (1, 1);
        using (SparseEditView<double> edit = util.OpenEdit<double>())
        {
            foreach (HVSparseMatrixUtil through in new[] { util, new HVSparseMatrixUtil(array) })
                AssertRefused(array, Run(otherThread, () => Write(through, write, row, column, value)), "an edit view of it is open");
            AssertRefused(array, Run(otherThread, () => Write(raw, write, row, column, value)), "a view of it is open");
            Assert.Equal(before, Describe(array));
            edit[row, column] = 9; // the view's own write
        }
        Assert.Equal(9.0, util.GetValue<double>(row, column));
        Write(util, write, row, column, value);
        Assert.Equal(7.0, util.GetValue<double>(row, column, realComponent: write != "SetValue imaginary"));
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Reads_share_the_array_with_a_read_view_and_with_an_edit_view_that_has_just_inserted(bool otherThread)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        var util = new HVSparseMatrixUtil(array);
        using (SparseReadView<double> view = util.OpenRead<double>())
        {
            foreach (Action<HVSparseMatrixUtil, RuntimeTest> read in Reads)
                Assert.Null(Run(otherThread, () => read(util, this)));
            using SparseReadView<double> another = util.OpenRead<double>();
            Assert.Equal(view.Count, another.Count);
            Assert.Equal(5, array.GetRowIndices().Length);
        }
        using (SparseEditView<double> edit = util.OpenEdit<double>())
        {
            edit[2, 3] = 6; // an insertion, published at once
            foreach (Action<HVSparseMatrixUtil, RuntimeTest> read in Reads)
                Assert.Null(Run(otherThread, () => read(util, this)));
            Assert.Null(Run(otherThread, () => Assert.Equal(6.0, util.GetValue<double>(2, 3))));
            Assert.Equal(6, array.GetRowIndices().Length);
        }
    }

    [Fact]
    public void Views_exclude_each_other_as_readers_and_writers_do()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        var util = new HVSparseMatrixUtil(array);
        using (util.OpenRead<double>())
        {
            Assert.Contains("a read view of it is open",
                            Assert.Throws<InvalidOperationException>(() => util.OpenEdit<double>()).Message, StringComparison.Ordinal);
            util.OpenRead<double>().Dispose();
        }
        using (util.OpenEdit<double>())
        {
            Assert.Contains("an edit view of it is open",
                            Assert.Throws<InvalidOperationException>(() => util.OpenRead<double>()).Message, StringComparison.Ordinal);
            Assert.Throws<InvalidOperationException>(() => util.OpenEdit<double>());
        }
        util.OpenEdit<double>().Dispose();
    }

    [Theory]
    [InlineData(false, false)]
    [InlineData(false, true)]
    [InlineData(true, false)]
    [InlineData(true, true)]
    public void Dispose_while_a_view_is_open_is_refused_and_the_array_stays_usable(bool edit, bool otherThread)
    {
        QxArray array = Own(QxArray.CreateSparse<double>(3, 3, [new(0, 0, 1.5)]));
        var util = new HVSparseMatrixUtil(array);
        if (edit)
        {
            using SparseEditView<double> view = util.OpenEdit<double>();
            AssertRefused(array, Run(otherThread, array.Dispose), "cannot be disposed while an edit view");
            view[2, 2] = 3;
        }
        else
        {
            using SparseReadView<double> view = util.OpenRead<double>();
            AssertRefused(array, Run(otherThread, array.Dispose), "cannot be disposed while a read view");
            Assert.Equal(1.5, view[1, 1]);
        }
        Assert.Equal(1.5, util.GetValue<double>(1, 1));
        array.Dispose();
        Assert.Throws<ObjectDisposedException>(() => util.OpenRead<double>());
        Assert.Throws<ObjectDisposedException>(() => util.OpenEdit<double>());
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Open_that_fails_to_record_the_view_leaves_the_gate_and_the_record_free(bool edit)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        var util = new HVSparseMatrixUtil(array);
        OpenViews.AddFailureForTests = () => new OutOfMemoryException();
        try
        {
            if (edit)
                Assert.Throws<OutOfMemoryException>(() => util.OpenEdit<double>());
            else
                Assert.Throws<OutOfMemoryException>(() => util.OpenRead<double>());
        }
        finally
        {
            OpenViews.AddFailureForTests = null;
        }
        util.SetValue(2, 3, 1.0);
        new HVSparseMatrixUtil(array.Handle).SetValue(2, 4, 1.0);
        util.OpenEdit<double>().Dispose();
        Assert.Equal(7, array.GetRowIndices().Length);
        array.Dispose();
    }

    [Fact]
    public void Writes_to_another_array_are_not_refused_while_a_view_is_open()
    {
        QxArray viewed = ThreeByFour(QxClass.Double, complex: false);
        QxArray other = ThreeByFour(QxClass.Double, complex: false);
        using SparseEditView<double> edit = new HVSparseMatrixUtil(viewed).OpenEdit<double>();
        new HVSparseMatrixUtil(other).SetValue(2, 3, 1.0);
        new HVSparseMatrixUtil(other.Handle).SetValue(2, 4, 1.0);
        Assert.Equal(7, other.GetRowIndices().Length);
    }

    [Fact]
    public void Edit_view_insertion_while_another_call_reads_the_array_is_refused_and_changes_nothing()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        string before = Describe(array);
        using SparseEditView<double> edit = new HVSparseMatrixUtil(array).OpenEdit<double>();
        int unit = array.Gate.EnterShared(); // a call in progress on another thread
        try
        {
            Assert.Contains("a call is reading it", ViewAssert.Throws<InvalidOperationException, double>(
                edit, e => e[2, 3] = 1).Message, StringComparison.Ordinal);
            edit[1, 1] = 8; // an overwrite moves nothing and is allowed
        }
        finally
        {
            array.Gate.Leave(unit);
        }
        Assert.Equal(before.Replace("re [1 ", "re [8 "), Describe(array));
        edit[2, 3] = 1;
        Assert.Equal(1.0, edit[2, 3]);
    }

    [Fact]
    public void Every_member_of_a_disposed_view_and_of_its_copies_raises_object_disposed()
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: true));
        SparseReadView<double> read = util.OpenRead<double>();
        SparseReadView<double> readCopy = read;
        read.Dispose();
        read.Dispose(); // a second dispose does nothing
        AssertEveryMemberDisposed(read);
        AssertEveryMemberDisposed(readCopy);
        AssertEveryMemberDisposed(default(SparseReadView<double>));

        static void AssertEveryMemberDisposed(SparseReadView<double> view)
        {
            ReadViewCall<double>[] members =
            [
                v => _ = v.Rows, v => _ = v.Columns, v => _ = v.Count, v => _ = v.Capacity, v => _ = v.IsComplex,
                v => _ = v.ColumnStarts.Length, v => _ = v.RowIndices.Length, v => _ = v.Values.Length,
                v => _ = v.ImaginaryValues.Length, v => _ = v[1, 1], v => v.GetValue(1, 1), v => v.GetValue(1, 1, false),
                v => v.TryGetValue(1, 1, out _), v => v.ColumnRows(1), v => v.ColumnValues(1), v => v.ColumnImaginaryValues(1),
                v => v.GetEnumerator(),
            ];
            foreach (ReadViewCall<double> member in members)
                ViewAssert.Throws<ObjectDisposedException, double>(view, member);
        }

        SparseEditView<double> edit = util.OpenEdit<double>();
        SparseEditView<double> editCopy = edit;
        StoredElementEnumerator<double> walk = edit.GetEnumerator();
        editCopy.Dispose();
        bool walkRefused = false;
        try
        {
            walk.MoveNext();
        }
        catch (ObjectDisposedException)
        {
            walkRefused = true;
        }
        Assert.True(walkRefused);
        AssertEveryEditMemberDisposed(edit);
        AssertEveryEditMemberDisposed(editCopy);
        AssertEveryEditMemberDisposed(default(SparseEditView<double>));
        util.SetValue(2, 3, 4.0); // both closed: writers are back

        static void AssertEveryEditMemberDisposed(SparseEditView<double> view)
        {
            EditViewCall<double>[] members =
            [
                v => _ = v.Rows, v => _ = v.Columns, v => _ = v.Count, v => _ = v.Capacity, v => _ = v.IsComplex,
                v => _ = v[1, 1], v => v[1, 1] = 2, v => v.GetValue(1, 1), v => v.GetValue(1, 1, false),
                v => v.TryGetValue(1, 1, out _), v => v.SetValue(1, 1, 2), v => v.SetValue(2, 3, false, 2), v => v.Add(1, 1, 2),
                v => v.AddElements([1], [1], [2.0]), v => v.AddElements([1], [1], [2.0], [1.0]), v => v.GetEnumerator(),
            ];
            foreach (EditViewCall<double> member in members)
                ViewAssert.Throws<ObjectDisposedException, double>(view, member);
        }
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Raw_handle_writes_are_refused_only_for_an_array_with_an_open_view(bool edit)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        var raw = new HVSparseMatrixUtil(array.Handle);
        var util = new HVSparseMatrixUtil(array);
        if (edit)
        {
            using SparseEditView<double> view = util.OpenEdit<double>();
            // The refusal names the array by its address in hexadecimal, on every framework.
            Assert.Contains($"0x{(ulong)array.Handle.ToInt64():X}:",
                            Assert.Throws<InvalidOperationException>(() => raw.SetValue(1, 1, 3.0)).Message,
                            StringComparison.Ordinal);
            Assert.Equal(1.0, raw.GetValue<double>(1, 1));
        }
        else
        {
            using SparseReadView<double> view = util.OpenRead<double>();
            Assert.Throws<InvalidOperationException>(() => raw.SetElements([1], [1], [3.0]));
            Assert.Equal(1.0, raw.GetValue<double>(1, 1));
        }
        raw.SetValue(1, 1, 3.0);
        Assert.Equal(3.0, util.GetValue<double>(1, 1));
    }

    [Fact]
    public void Write_whose_value_array_is_the_target_itself_is_not_refused_by_its_own_hold()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        var util = new HVSparseMatrixUtil(array);
        util.Set([2, 2], true, array);  // the first element, 1, into (2, 2)
        util.Set([2, 3], array);
        Assert.Equal(new Complex(1, 0), util.GetComplex(2, 2) - new Complex(0, 13));
        Assert.Equal(new Complex(1, 11), util.GetComplex(2, 3));
    }

    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void Dispose_while_a_call_holds_the_array_is_carried_out_by_the_call_as_it_leaves(bool exclusive)
    {
        QxArray array = QxArray.CreateSparse<double>(3, 3, [new(0, 0, 1.5)]);
        nint handle = array.Handle;
        var util = new HVSparseMatrixUtil(array);
        int unit = exclusive ? array.Gate.EnterExclusive() : array.Gate.EnterShared(); // a call in progress

        array.Dispose();

        Assert.NotEqual(0, RuntimeInterop.IsLiveArray(handle)); // still there for the call
        Assert.Throws<ObjectDisposedException>(() => util.GetValue<double>(1, 1));
        Assert.Throws<ObjectDisposedException>(() => util.SetValue(1, 1, 2.0));
        Assert.Throws<ObjectDisposedException>(() => util.OpenRead<double>());
        array.Dispose(); // a second dispose does nothing
        array.Gate.Leave(unit);
        Assert.Equal(0, RuntimeInterop.IsLiveArray(handle)); // destroyed by the call as it left
    }

    [Fact]
    public void Runtime_bindings_reads_of_the_buffers_are_refused_while_a_write_holds_the_array()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true);
        int unit = array.Gate.EnterExclusive(); // a write in progress on another thread
        try
        {
            Assert.Throws<InvalidOperationException>(() => array.GetRowIndices());
            Assert.Throws<InvalidOperationException>(() => array.GetColumnStarts());
            Assert.Throws<InvalidOperationException>(() => array.GetRealValues<double>());
            Assert.Throws<InvalidOperationException>(() => array.GetImaginaryValues<double>());
            Assert.Throws<InvalidOperationException>(() => array.Count);
            Assert.Throws<InvalidOperationException>(() => new HVSparseMatrixUtil(array).GetValue<double>(1, 1));
        }
        finally
        {
            array.Gate.Leave(unit);
        }
        Assert.Equal(5u, array.Count);
    }

    /// <summary>Opens read views one per frame until the gate refuses one; returns how many were open then, with
    /// every write still refused at the deepest frame.</summary>
    private static int OpenReadViewsUntilRefused(HVSparseMatrixUtil util, int open)
    {
        SparseReadView<double> view;
        try
        {
            view = util.OpenRead<double>();
        }
        catch (InvalidOperationException e) when (e.Message.Contains("too many"))
        {
            Assert.Throws<InvalidOperationException>(() => util.SetValue(1, 1, 2.0));
            Assert.Throws<InvalidOperationException>(() => util.OpenEdit<double>());
            Assert.Equal(1.5, util.GetValue<double>(1, 1));
            return open;
        }
        using (view)
        {
            Assert.Equal(1.5, view[1, 1]);
            return OpenReadViewsUntilRefused(util, open + 1);
        }
    }

    [Fact]
    public void Read_views_beyond_what_the_gate_counts_are_refused_without_letting_a_writer_in()
    {
        QxArray array = Own(QxArray.CreateSparse<double>(3, 3, [new(0, 0, 1.5)]));
        var util = new HVSparseMatrixUtil(array);

        Assert.Equal(2047, OpenReadViewsUntilRefused(util, 0));

        util.SetValue(1, 1, 2.0); // every view closed: the gate is free again
        Assert.Equal(2.0, util.GetValue<double>(1, 1));
    }

    [Fact]
    public void Reading_calls_beyond_what_the_gate_counts_are_refused_without_letting_a_writer_in()
    {
        QxArray array = Own(QxArray.CreateSparse<double>(3, 3, [new(0, 0, 1.5)]));
        var util = new HVSparseMatrixUtil(array);
        const int counted = 0xFFFF;
        for (int n = 0; n < counted; n++)
            array.Gate.EnterShared(); // calls in progress on other threads
        try
        {
            Assert.Contains("too many", Assert.Throws<InvalidOperationException>(() => util.GetValue<double>(1, 1)).Message,
                            StringComparison.Ordinal);
            Assert.Throws<InvalidOperationException>(() => util.SetValue(1, 1, 2.0));
            using (SparseReadView<double> view = util.OpenRead<double>()) // a view is counted apart
                Assert.Equal(1.5, view[1, 1]);
        }
        finally
        {
            for (int n = 0; n < counted; n++)
                array.Gate.Leave(QxArrayHandle.Shared);
        }
        util.SetValue(1, 1, 2.0);
        Assert.Equal(2.0, util.GetValue<double>(1, 1));
    }
}
