using System;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// Arrays whose compressed-column structure a host has broken, through every public entry: a clean
/// <see cref="ArgumentException"/> and the array bit for bit as it was, or, for rows out of order in the
/// paths that only look rows up, the defined result without any access outside the buffers (the sanitized
/// run of these tests shows that).
/// </summary>
public sealed unsafe class MalformedArrayTests : RuntimeTest
{
    public enum Operation
    {
        GetReal, GetImaginary, GetWhole, SetReal, SetImaginary, SetWhole, ToArrayReal, ToArrayImaginary,
        SetElements, SetComplexElements, GetElements,
    }

    /// <summary>Breaks of the 3-by-4 complex fixture, jc [0 2 3 3 5], ir [0 2 1 0 2], capacity 5.</summary>
    public enum Malformation
    {
        ColumnStartsDescend, MiddleColumnStartHuge, FirstColumnStartNotZero, CountAboveCapacity, NullRowIndices,
        NullRealValues, CapacityAboveBuffers, RowsDescend, RowRepeated, RowPastTheRowCount,
    }

    private const uint Capacity = 5;

    private static bool BreaksColumns(Malformation m) => m < Malformation.RowsDescend;

    private static bool WritesEveryRow(Operation o) => o is Operation.SetElements or Operation.SetComplexElements;

    /// <summary>Applies the break; returns what puts the array back together.</summary>
    private static Action Break(QxArray array, Malformation malformation)
    {
        nint handle = array.Handle;
        uint* jc = (uint*)RuntimeInterop.GetJc(handle);
        uint* ir = (uint*)RuntimeInterop.GetIr(handle);
        uint[] columnStarts = new ReadOnlySpan<uint>(jc, 5).ToArray();
        uint[] rows = new ReadOnlySpan<uint>(ir, 5).ToArray();
        nint ownIr = (nint)ir, ownPr = RuntimeInterop.GetData(handle);
        switch (malformation)
        {
            case Malformation.ColumnStartsDescend: jc[1] = 4; break;
            case Malformation.MiddleColumnStartHuge: jc[2] = 1u << 30; break;
            case Malformation.FirstColumnStartNotZero: jc[0] = 1; break;
            case Malformation.CountAboveCapacity: RuntimeInterop.SetNzmax(handle, Capacity - 1); break;
            case Malformation.NullRowIndices: RuntimeInterop.SetIr(handle, 0); break;
            case Malformation.NullRealValues: RuntimeInterop.SetData(handle, 0); break;
            // The runtime's allocator made the buffers: they hold the capacity they were made with.
            case Malformation.CapacityAboveBuffers: RuntimeInterop.SetNzmax(handle, Capacity + 1); break;
            case Malformation.RowsDescend: (ir[0], ir[1]) = (2, 0); break;
            case Malformation.RowRepeated: ir[1] = 0; break;
            case Malformation.RowPastTheRowCount: ir[4] = 3; break;
        }
        return () =>
        {
            RuntimeInterop.SetNzmax(handle, Capacity);
            RuntimeInterop.SetIr(handle, ownIr);
            RuntimeInterop.SetData(handle, ownPr);
            columnStarts.CopyTo(new Span<uint>(jc, 5));
            rows.CopyTo(new Span<uint>((void*)ownIr, 5));
        };
    }

    /// <summary>Runs check on the fixture broken by the malformation, then puts the array back together
    /// unless the check let it grow into new buffers.</summary>
    private void OnBroken(Malformation malformation, Action<QxArray> check)
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true, capacity: Capacity);
        Action restore = Break(array, malformation);
        try
        {
            check(array);
        }
        finally
        {
            if (array.Capacity == Capacity || malformation == Malformation.CapacityAboveBuffers)
                restore();
        }
    }

    /// <summary>Every field and every byte the array's record and buffers hold, up to the capacity it was
    /// made with.</summary>
    private static string Raw(QxArray array)
    {
        nint handle = array.Handle;
        static string Bytes(nint buffer, int count) =>
            buffer == 0 ? "null" : Convert.ToHexString(new ReadOnlySpan<byte>((void*)buffer, count));
        return string.Join(' ',
            array.Capacity, array.IsComplex,
            RuntimeInterop.GetJc(handle), RuntimeInterop.GetIr(handle), RuntimeInterop.GetData(handle),
            RuntimeInterop.GetImagData(handle),
            Bytes(RuntimeInterop.GetJc(handle), 5 * sizeof(uint)), Bytes(RuntimeInterop.GetIr(handle), (int)Capacity * sizeof(uint)),
            Bytes(RuntimeInterop.GetData(handle), (int)Capacity * sizeof(double)),
            Bytes(RuntimeInterop.GetImagData(handle), (int)Capacity * sizeof(double)));
    }

    /// <summary>The 1-based position the single-element operations use: one in the column broken.</summary>
    private static int[] PositionIn(Malformation malformation) => malformation switch
    {
        Malformation.RowsDescend or Malformation.RowRepeated => [1, 1],
        Malformation.RowPastTheRowCount => [3, 4],
        _ => [2, 2],
    };

    private void Run(HVSparseMatrixUtil util, Operation operation, int[] at)
    {
        QxArray value = ComplexValue(QxClass.Double, 7, 8);
        switch (operation)
        {
            case Operation.GetReal: Invoke(util, Call.GetReal, at, IntPtr.Zero); break;
            case Operation.GetImaginary: Invoke(util, Call.GetImaginary, at, IntPtr.Zero); break;
            case Operation.GetWhole: Invoke(util, Call.GetWhole, at, IntPtr.Zero); break;
            case Operation.SetReal: util.Set(at, true, value); break;
            case Operation.SetImaginary: util.Set(at, false, value); break;
            case Operation.SetWhole: util.Set(at, value); break;
            case Operation.ToArrayReal: util.ToArray(true); break;
            case Operation.ToArrayImaginary: util.ToArray(false); break;
            case Operation.SetElements: util.SetElements([2, 3], [2, 3], [7.0, 9.0]); break;
            case Operation.SetComplexElements: util.SetElements([2, 3], [2, 3], [7.0, 9.0], [8.0, 1.0]); break;
            case Operation.GetElements: util.GetElements([2, 1], [2, 4], true); break;
        }
    }

    public static TheoryData<Malformation, Operation> Refused()
    {
        var data = new TheoryData<Malformation, Operation>();
        foreach (Malformation m in Enum.GetValues<Malformation>())
            foreach (Operation o in Enum.GetValues<Operation>())
                if (BreaksColumns(m) || WritesEveryRow(o))
                    data.Add(m, o);
        return data;
    }

    [Theory]
    [MemberData(nameof(Refused))]
    public void Malformed_array_raises_argument_exception_and_stays_bit_for_bit_unchanged(Malformation malformation, Operation operation)
    {
        OnBroken(malformation, array =>
        {
            string before = Raw(array);

            ArgumentException error = Assert.Throws<ArgumentException>(() => Run(new HVSparseMatrixUtil(array), operation, PositionIn(malformation)));

            Assert.Contains("malformed", error.Message, StringComparison.Ordinal);
            Assert.Equal(before, Raw(array));
        });
    }

    public static TheoryData<Malformation, Operation> LookedUp()
    {
        var data = new TheoryData<Malformation, Operation>();
        foreach (Malformation m in Enum.GetValues<Malformation>().Where(m => !BreaksColumns(m)))
            foreach (Operation o in Enum.GetValues<Operation>().Where(o => !WritesEveryRow(o)))
                data.Add(m, o);
        return data;
    }

    [Theory]
    [MemberData(nameof(LookedUp))]
    public void Rows_out_of_order_give_the_lookup_result_without_reaching_outside_the_buffers(Malformation malformation, Operation operation)
        => OnBroken(malformation, array => Run(new HVSparseMatrixUtil(array), operation, PositionIn(malformation)));

    [Theory]
    [InlineData(Malformation.CountAboveCapacity)]
    [InlineData(Malformation.NullRowIndices)]
    [InlineData(Malformation.NullRealValues)]
    public void Bindings_refuse_to_copy_buffers_a_malformed_array_cannot_hold(Malformation malformation)
        => OnBroken(malformation, array =>
        {
            Exception error = Record.Exception(() =>
            {
                array.GetRowIndices();
                array.GetRealValues<double>();
                array.GetValue<double>();
            });
            Assert.Contains("malformed", Assert.IsType<InvalidOperationException>(error).Message, StringComparison.Ordinal);
        });

    [Fact]
    public void Bindings_refuse_to_copy_more_elements_than_the_buffers_hold()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: true, capacity: Capacity);
        nint handle = array.Handle;
        uint* jc = (uint*)RuntimeInterop.GetJc(handle);
        // Count and capacity consistent with each other, both above what the buffers of 5 elements hold.
        RuntimeInterop.SetNzmax(handle, 64);
        jc[4] = 64;
        try
        {
            var util = new HVSparseMatrixUtil(array);
            foreach (Action copy in new Action[]
                     {
                         () => array.GetRowIndices(), () => array.GetRealValues<double>(),
                         () => array.GetImaginaryValues<double>(),
                     })
                Assert.Contains("malformed", Assert.Throws<InvalidOperationException>(copy).Message, StringComparison.Ordinal);
            Assert.Contains("malformed", Assert.Throws<ArgumentException>(() => util.GetValue<double>(1, 1)).Message,
                            StringComparison.Ordinal);
            Assert.Contains("malformed", Assert.Throws<ArgumentException>(() => util.OpenRead<double>().Dispose()).Message,
                            StringComparison.Ordinal);
        }
        finally
        {
            jc[4] = 5;
            RuntimeInterop.SetNzmax(handle, Capacity);
        }
    }

    [Fact]
    public void Value_array_without_a_data_buffer_cannot_supply_a_value()
    {
        QxArray array = ThreeByFour(QxClass.Double, complex: false);
        string before = Describe(array);
        QxArray value = Value(QxClass.Double, 4);
        nint data = RuntimeInterop.GetData(value.Handle);
        RuntimeInterop.SetData(value.Handle, 0);
        try
        {
            var util = new HVSparseMatrixUtil(array);
            Assert.Equal("pValueArray", Assert.Throws<ArgumentException>(() => util.Set([1, 1], true, value)).ParamName);
            Assert.Equal("pValueArray", Assert.Throws<ArgumentException>(() => util.Set([1, 1], value)).ParamName);
            Assert.Equal(before, Describe(array));
        }
        finally
        {
            RuntimeInterop.SetData(value.Handle, data);
        }
    }

    public static TheoryData<Malformation, bool> EveryMalformationBothViews()
    {
        var data = new TheoryData<Malformation, bool>();
        foreach (Malformation m in Enum.GetValues<Malformation>())
        {
            data.Add(m, false);
            data.Add(m, true);
        }
        return data;
    }

    [Theory]
    [MemberData(nameof(EveryMalformationBothViews))]
    public void Opening_a_view_of_a_malformed_array_raises_argument_exception_holds_nothing_and_changes_nothing(
        Malformation malformation, bool edit)
    {
        OnBroken(malformation, array =>
        {
            string before = Raw(array);
            var util = new HVSparseMatrixUtil(array);
            ArgumentException error = Assert.Throws<ArgumentException>(() => ViewCalls.Of(typeof(double)).OpenAndClose(util, edit));
            Assert.Contains("malformed", error.Message, StringComparison.Ordinal);
            Assert.Equal(before, Raw(array));
            // The failed open left the gate as it was: a write is refused only for the malformation, not a view.
            Assert.IsNotType<InvalidOperationException>(Record.Exception(() => util.SetElements([1], [1], [1.0])));
        });
    }
}
