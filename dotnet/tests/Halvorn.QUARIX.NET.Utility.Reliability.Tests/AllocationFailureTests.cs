using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;
using Xunit.Abstractions;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests;

/// <summary>
/// Each allocation point of a call is made to fail in turn, counting up from the first until the call
/// succeeds; and the failures of allocations outside the runtime's allocator.
/// </summary>
public sealed class AllocationFailureTests(ITestOutputHelper output) : Utility.Tests.Support.RuntimeTest
{
    private sealed record Path(DenseModel Start, Operation Op, int Points);

    private static readonly Dictionary<string, Path> Paths = BuildPaths();

    public static TheoryData<string> PathNames => new(Paths.Keys);

    private static Dictionary<string, Path> BuildPaths()
    {
        var paths = new Dictionary<string, Path>();
        int[] stored = [1, 1], unstored = [3, 3];
        foreach (int c in ClassCodes.Numeric)
        {
            string name = ClassCodes.Name(c);
            ValueRecipe real = ValueRecipe.Dense(c, Fixtures.Bytes(c, 0x77));
            ValueRecipe complex = ValueRecipe.Dense(c, Fixtures.Bytes(c, 0x77), Fixtures.Bytes(c, 0x79));
            void Add(string what, bool complexTarget, uint capacity, Call call, int[]? at, ValueRecipe? value, int points)
                => paths.Add($"{name}: {what}", new Path(Fixtures.FourByFive(c, complexTarget, capacity), new Operation(call, at, value), points));

            Add("insertion with room", false, 6, Call.SetReal, unstored, real, 0);
            Add("insertion with growth, real array", false, 5, Call.SetReal, unstored, real, 2);
            Add("insertion with growth, complex array", true, 5, Call.SetReal, unstored, real, 3);
            Add("first imaginary part, stored element", false, 5, Call.SetImag, stored, real, 1);
            Add("first imaginary part, inserted element", false, 6, Call.SetImag, unstored, real, 1);
            Add("first imaginary part, inserted element with growth", false, 5, Call.SetImag, unstored, real, 3);
            Add("whole write's temporary, stored element", true, 5, Call.SetWhole, stored, complex, 1);
            Add("whole write's temporary, inserted element with growth", true, 5, Call.SetWhole, unstored, complex, 4);
            Add("whole write's temporary, the target as its own value array", true, 5, Call.SetWhole, unstored, ValueRecipe.Target, 4);
            Add("read of the real part", true, 5, Call.GetReal, stored, null, 1);
            Add("read of the imaginary part", true, 5, Call.GetImag, stored, null, 1);
            Add("whole read, real array", false, 5, Call.GetWhole, stored, null, 1);
            Add("whole read, complex array", true, 5, Call.GetWhole, unstored, null, 3);
            Add("export", true, 5, Call.ToArrayImag, null, null, 0);

            // Batches: (3, 3) and (4, 5) are new, (1, 1) and (2, 2) stored.
            void AddBatch(string what, bool complexTarget, uint capacity, Call call, int[] rows, int[] columns, int points)
                => paths.Add($"{name}: {what}", new Path(Fixtures.FourByFive(c, complexTarget, capacity),
                                                         new Operation(call, null, Batch: BatchOf(c, call, rows, columns)), points));
            int[] mixedRows = [3, 1, 4, 3], mixedColumns = [3, 1, 5, 3];
            AddBatch("batch insertion with room", false, 7, Call.SetElements, mixedRows, mixedColumns, 0);
            AddBatch("batch insertion with growth, real array", false, 5, Call.SetElements, mixedRows, mixedColumns, 2);
            AddBatch("batch insertion with growth, complex array", true, 5, Call.SetElements, mixedRows, mixedColumns, 3);
            AddBatch("batch of stored elements, full array", true, 5, Call.SetElements, [1, 2, 1], [1, 2, 1], 0);
            AddBatch("complex batch of stored elements, real array", false, 5, Call.SetComplexElements, [2, 1], [2, 1], 1);
            AddBatch("complex batch with room, real array", false, 7, Call.SetComplexElements, mixedRows, mixedColumns, 1);
            AddBatch("complex batch with growth, real array", false, 5, Call.SetComplexElements, mixedRows, mixedColumns, 3);
            AddBatch("complex batch with growth, complex array", true, 5, Call.SetComplexElements, mixedRows, mixedColumns, 3);
            AddBatch("empty complex batch, real array", false, 5, Call.SetComplexElements, [], [], 0);
            AddBatch("batch read of the real part", true, 5, Call.GetRealElements, mixedRows, mixedColumns, 0);
            AddBatch("batch read of the imaginary part", true, 5, Call.GetImagElements, mixedRows, mixedColumns, 0);
        }
        ValueRecipe logical = ValueRecipe.Dense(3, [0x05]);
        paths.Add("Logical: insertion with growth, real array",
                  new Path(Fixtures.FourByFive(3, false), new Operation(Call.SetWhole, unstored, logical), 2));
        paths.Add("Logical: insertion with growth, complex array",
                  new Path(Fixtures.FourByFive(3, true), new Operation(Call.SetWhole, unstored, logical), 3));
        paths.Add("Logical: whole read", new Path(Fixtures.FourByFive(3, false), new Operation(Call.GetWhole, stored), 1));
        paths.Add("Logical: export", new Path(Fixtures.FourByFive(3, false), new Operation(Call.ToArrayLogical, null), 0));
        paths.Add("Logical: batch insertion with growth",
                  new Path(Fixtures.FourByFive(3, false), new Operation(Call.SetElements, null, Batch: BatchOf(3, Call.SetElements, [3, 1], [3, 1])), 2));
        paths.Add("Logical: batch read",
                  new Path(Fixtures.FourByFive(3, false), new Operation(Call.GetRealElements, null, Batch: BatchOf(3, Call.GetRealElements, [3, 1], [3, 1])), 0));
        return paths;
    }

    private sealed record ViewPath(DenseModel Start, EditStep Step, int Points);

    private static readonly Dictionary<string, ViewPath> ViewPaths = BuildViewPaths();

    public static TheoryData<string> ViewPathNames => new(ViewPaths.Keys);

    /// <summary>The edit view's insertions and additive batches on <see cref="Fixtures.FourByFive"/>: (3, 3) and (4, 5)
    /// new, (1, 1) and (2, 2) stored.</summary>
    private static Dictionary<string, ViewPath> BuildViewPaths()
    {
        var paths = new Dictionary<string, ViewPath>();
        int[] mixedRows = [3, 1, 4, 3], mixedColumns = [3, 1, 5, 3];
        foreach (int c in ClassCodes.Numeric)
        {
            string name = ClassCodes.Name(c);
            byte[] value = Fixtures.Bytes(c, 0x07);
            void Add(string what, bool complexTarget, uint capacity, EditKind kind, int row, int column, int points)
                => paths.Add($"{name}: {what}", new ViewPath(Fixtures.FourByFive(c, complexTarget, capacity), new EditStep(kind, row, column, value), points));
            void AddBatch(string what, bool complexTarget, uint capacity, EditKind kind, int[] rows, int[] columns, int points)
                => paths.Add($"{name}: {what}", new ViewPath(Fixtures.FourByFive(c, complexTarget, capacity),
                    new EditStep(kind, Batch: BatchOf(c, kind == EditKind.AddElements ? Call.SetElements : Call.SetComplexElements, rows, columns)), points));

            Add("view insertion with room", false, 6, EditKind.Set, 3, 3, 0);
            Add("view insertion with growth, real array", false, 5, EditKind.Set, 3, 3, 2);
            Add("view insertion with growth, complex array", true, 5, EditKind.Set, 3, 3, 3);
            Add("view's first imaginary part, stored element", false, 5, EditKind.SetImag, 1, 1, 1);
            Add("view's first imaginary part, inserted element with growth", false, 5, EditKind.SetImag, 3, 3, 3);
            Add("view addition into a stored element", false, 5, EditKind.Add, 1, 1, 0);
            Add("view addition inserting with growth, complex array", true, 5, EditKind.Add, 3, 3, 3);
            AddBatch("AddElements with room", false, 7, EditKind.AddElements, mixedRows, mixedColumns, 0);
            AddBatch("AddElements with growth, real array", false, 5, EditKind.AddElements, mixedRows, mixedColumns, 2);
            AddBatch("AddElements with growth, complex array", true, 5, EditKind.AddElements, mixedRows, mixedColumns, 3);
            AddBatch("complex AddElements of stored elements, real array", false, 5, EditKind.AddComplexElements, [2, 1, 2], [2, 1, 2], 1);
            AddBatch("complex AddElements with growth, real array", false, 5, EditKind.AddComplexElements, mixedRows, mixedColumns, 3);
            AddBatch("complex AddElements with growth, complex array", true, 5, EditKind.AddComplexElements, mixedRows, mixedColumns, 3);
        }
        paths.Add("Logical: view insertion with growth, real array",
                  new ViewPath(Fixtures.FourByFive(3, false), new EditStep(EditKind.Set, 3, 3, [0x01]), 2));
        paths.Add("Logical: view insertion with growth, complex array",
                  new ViewPath(Fixtures.FourByFive(3, true), new EditStep(EditKind.Set, 3, 3, [0x01]), 3));
        return paths;
    }

    [Theory]
    [MemberData(nameof(ViewPathNames))]
    public void Every_failed_allocation_of_an_edit_view_raises_out_of_memory_and_loses_nothing(string path)
    {
        ViewPath p = ViewPaths[path];
        int clean = -1, swept = 0;
        // n = -1 is the clean run, which counts the allocation points; then each fails in turn.
        for (long n = -1; ; n++)
        {
            Assert.True(n <= clean || clean < 0, $"allocation point {n} failed, but a clean run reaches only {clean}");
            DenseModel model = p.Start.Clone();
            using QxArray target = Harness.Build(model);
            ArraySnapshot before = ArraySnapshot.Of(target);
            long arrays = QxDiagnostics.LiveArrayCount, blocks = QxDiagnostics.LiveBlockCount;

            SweepPoint point = ViewDispatch.StepWithFailure(target, model, p.Step, n);

            string at = n < 0 ? "clean run" : $"failing point {n} of {clean}";
            NoFault(at, point.Fault);
            ArraySnapshot after = ArraySnapshot.Of(target);
            Outcome expected = point.Expected;
            // An insertion publishes what its growth reallocated before the failure; a batch moves nothing then.
            Assert.Equal(expected.Moved.Contains(GrownBuffer.Real), after.RealAddress != before.RealAddress);
            Assert.Equal(expected.Moved.Contains(GrownBuffer.Rows), after.RowIndicesAddress != before.RowIndicesAddress);
            if (before.Complex)
                Assert.Equal(expected.Moved.Contains(GrownBuffer.Imag), after.ImagAddress != before.ImagAddress);
            Assert.Equal(before.ColumnStartsAddress, after.ColumnStartsAddress);
            if (expected.Error is not null && p.Step.Batch is not null)
                NoFault($"{at}, a failed batch", after.DifferenceFrom(before));
            long addedBlocks = after.Complex && !before.Complex ? 1 : 0;
            Assert.Equal((arrays, blocks + addedBlocks), (QxDiagnostics.LiveArrayCount, QxDiagnostics.LiveBlockCount));

            if (n < 0)
            {
                Assert.Null(expected.Error);
                Assert.Equal(p.Points, point.Points);
                Assert.Equal(expected.AllocationPoints, (int)point.Points);
                clean = (int)point.Points;
                continue;
            }
            if (expected.Error is null)
                break;
            Assert.IsType<OutOfMemoryException>(expected.Error);
            swept++;
        }
        Assert.Equal(clean, swept);
        output.WriteLine($"{path}: {swept} allocation point(s) swept, as many as a clean run reaches");
    }

    /// <summary>A batch of the class's element type whose value n has the bytes 0x71 + n (0x91 + n imaginary).</summary>
    private static Batch BatchOf(int classCode, Call call, int[] rows, int[] columns)
    {
        byte[] Values(int first) => rows.SelectMany((_, n) => Fixtures.Bytes(classCode, (byte)(first + n))).ToArray();
        Type type = ClassCodes.ElementType(classCode);
        return call switch
        {
            Call.SetElements => new Batch(rows, columns, type, Values(0x71)),
            Call.SetComplexElements => new Batch(rows, columns, type, Values(0x71), Values(0x91)),
            _ => new Batch(rows, columns, type),
        };
    }

    [Theory]
    [MemberData(nameof(PathNames))]
    public void Every_failed_allocation_raises_out_of_memory_and_loses_nothing(string path)
    {
        Path p = Paths[path];
        int clean = CleanRunPoints(p);
        Assert.Equal(p.Points, clean);

        int swept = 0;
        for (long n = 0; ; n++)
        {
            Assert.True(n <= clean, $"allocation point {n} failed, but a clean run reaches only {clean}");
            DenseModel model = p.Start.Clone();
            using QxArray target = Harness.Build(model);
            ValueInfo? info = p.Op.Value?.Info(model);
            using QxArray? value = p.Op.Value is { } recipe ? Harness.BuildValue(recipe) : null;
            ArraySnapshot before = ArraySnapshot.Of(target);
            long arrays = QxDiagnostics.LiveArrayCount, blocks = QxDiagnostics.LiveBlockCount;

            Outcome expected = Rules.Apply(model, p.Op, info, failAt: n);
            Exception? error = null;
            object? result = null;
            QxDiagnostics.SetMovingRealloc(true);
            QxDiagnostics.FailAllocation(n);
            try
            {
                result = Harness.Invoke(new HVSparseMatrixUtil(target.Handle), p.Op, Harness.ValueHandle(p.Op, target, value));
            }
            catch (Exception e)
            {
                error = e;
            }
            QxDiagnostics.CancelAllocationFailure();
            QxDiagnostics.SetMovingRealloc(false);

            string at = $"failing point {n} of {clean}";
            NoFault(at, Harness.Difference(expected, error, result));
            ArraySnapshot after = ArraySnapshot.Of(target);
            NoFault(at, after.LayoutFault());
            NoFault(at, after.DifferenceFrom(model));
            // What growth reallocated before the failure is published; nothing else moved.
            Assert.Equal(expected.Moved.Contains(GrownBuffer.Real), after.RealAddress != before.RealAddress);
            Assert.Equal(expected.Moved.Contains(GrownBuffer.Rows), after.RowIndicesAddress != before.RowIndicesAddress);
            if (before.Complex)
                Assert.Equal(expected.Moved.Contains(GrownBuffer.Imag), after.ImagAddress != before.ImagAddress);
            Assert.Equal(before.ColumnStartsAddress, after.ColumnStartsAddress);
            long addedBlocks = after.Complex && !before.Complex ? 1 : 0;
            Assert.Equal((arrays, blocks + addedBlocks), (QxDiagnostics.LiveArrayCount, QxDiagnostics.LiveBlockCount));

            if (error is null)
                break;
            Assert.IsType<OutOfMemoryException>(error);
            swept++;
        }
        Assert.Equal(clean, swept);
        output.WriteLine($"{path}: {swept} allocation point(s) swept, as many as a clean run reaches");
    }

    private static void NoFault(string at, string? fault)
    {
        if (fault is not null)
            Assert.Fail($"{at}: {fault}");
    }

    /// <summary>The allocation points a run without failure reaches; checks the run against the model.</summary>
    private static int CleanRunPoints(Path p)
    {
        DenseModel model = p.Start.Clone();
        using QxArray target = Harness.Build(model);
        ValueInfo? info = p.Op.Value?.Info(model);
        using QxArray? value = p.Op.Value is { } recipe ? Harness.BuildValue(recipe) : null;
        QxDiagnostics.ResetAllocationPointCount();
        object? result = Harness.Invoke(new HVSparseMatrixUtil(target.Handle), p.Op, Harness.ValueHandle(p.Op, target, value));
        var points = (int)QxDiagnostics.AllocationPointCount;
        Outcome expected = Rules.Apply(model, p.Op, info);
        Assert.Null(Harness.Difference(expected, null, result));
        Assert.Null(ArraySnapshot.Of(target).DifferenceFrom(model));
        Assert.Equal(expected.AllocationPoints, points);
        return points;
    }

    public static TheoryData<QxClass, bool, uint, uint, Call, Type> HugeExports => new()
    {
        // A dimension above int.MaxValue cannot be a managed dimension.
        { QxClass.Double, false, 1u << 31, 1, Call.ToArrayReal, typeof(OverflowException) },
        { QxClass.Double, true, 1u << 31, 1, Call.ToArrayImag, typeof(OverflowException) },
        { QxClass.Int16, false, uint.MaxValue, 1, Call.ToArrayReal, typeof(OverflowException) },
        { QxClass.Logical, false, 1u << 31, 1, Call.ToArrayLogical, typeof(OverflowException) },
        // More elements than a managed array can have.
        { QxClass.Double, false, int.MaxValue, 2, Call.ToArrayReal, typeof(OutOfMemoryException) },
        { QxClass.UInt8, true, int.MaxValue, 2, Call.ToArrayImag, typeof(OutOfMemoryException) },
        { QxClass.Logical, false, int.MaxValue, 2, Call.ToArrayLogical, typeof(OutOfMemoryException) },
    };

    [Theory]
    [MemberData(nameof(HugeExports))]
    public unsafe void Export_whose_managed_array_cannot_be_created_raises_and_changes_nothing(
        QxClass classId, bool complex, uint rows, uint columns, Call call, Type expected)
    {
        QxArray array = Own(QxArray.CreateSparse(classId, rows, columns, 1, complex));
        // One element in the last row, so that the walk would have something to copy.
        ((uint*)RuntimeInterop.GetJc(array.Handle))[1] = 1;
        for (uint j = 2; j <= columns; j++)
            ((uint*)RuntimeInterop.GetJc(array.Handle))[j] = 1;
        *(uint*)RuntimeInterop.GetIr(array.Handle) = rows - 1;
        *(byte*)RuntimeInterop.GetData(array.Handle) = 1;
        ArraySnapshot before = ArraySnapshot.Of(array);
        var util = new HVSparseMatrixUtil(array.Handle);

        Exception? error = Record.Exception(() => Harness.Invoke(util, new Operation(call, null), IntPtr.Zero));

        Assert.IsType(expected, error);
        Assert.Null(ArraySnapshot.Of(array).DifferenceFrom(before));
    }

    [Fact]
    public unsafe void Bad_alloc_from_outside_the_runtime_allocator_takes_the_out_of_memory_path()
    {
        // A std::bad_alloc inside the module's guard, as the iterator's cursor vector would raise it.
        Assert.Equal(UtilityInterop.Status.OutOfMemory, UtilityInterop.DiagnosticRaise(0));
        Assert.Equal("std::bad_alloc", NativeErrors.LastMessage());

        // The runtime's own failures give the same status, and the public class turns it into
        // OutOfMemoryException carrying the native message.
        QxArray array = Own(Harness.Build(Fixtures.ThreeByFour(6, complex: false)));
        int[] indices = [1, 1];
        nint result = 0;
        QxDiagnostics.FailAllocation(0);
        fixed (int* p = indices)
            Assert.Equal(UtilityInterop.Status.OutOfMemory, UtilityInterop.GetElement(array.Handle, p, 2, 1, &result));
        string message = NativeErrors.LastMessage();
        QxDiagnostics.FailAllocation(0);
        OutOfMemoryException error = Assert.Throws<OutOfMemoryException>(() => new HVSparseMatrixUtil(array.Handle).Get(indices, true));
        Assert.Equal(message, error.Message);
        Assert.Equal<nint>(0, result);
    }
}
