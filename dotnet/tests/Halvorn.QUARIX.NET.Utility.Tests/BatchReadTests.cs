using System;
using System.Linq;
using System.Runtime.CompilerServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class BatchReadTests : RuntimeTest
{
    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    public void Batch_read_gives_the_single_reads_of_each_position_in_a_vector_of_the_element_type(QxClass classId, bool complex)
    {
        var random = new Random(7);
        Entry[] entries = Enumerable.Range(0, 60)
            .Select(_ => new Entry((uint)random.Next(40), (uint)random.Next(25), random.Next(1, 100), random.Next(100)))
            .DistinctBy(e => (e.Row, e.Column))
            .ToArray();
        QxArray array = Sparse(classId, 40, 25, complex, entries);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        // Stored, unstored and repeated positions, the corners among them.
        int[] rows = [1, 40, 1, 40, .. entries.Select(e => (int)e.Row + 1), .. Enumerable.Range(0, 200).Select(_ => random.Next(1, 41))];
        int[] columns = [1, 1, 25, 25, .. entries.Select(e => (int)e.Column + 1), .. Enumerable.Range(0, 200).Select(_ => random.Next(1, 26))];
        rows = [.. rows, .. rows.Take(50)];
        columns = [.. columns, .. columns.Take(50)];

        foreach (bool real in new[] { true, false })
        {
            QxDiagnostics.ResetAllocationPointCount();
            Array values = util.GetElements(rows, columns, real)!;
            Assert.Equal(0ul, QxDiagnostics.AllocationPointCount); // no runtime array, not even per element

            Assert.Equal(Batches.ElementType(classId).MakeArrayType(), values.GetType());
            double[] singles = rows.Zip(columns, (r, c) => ElementKind.Of(classId).Values(Result(util.Get([r, c], real)), true)![0]).ToArray();
            Assert.Equal(singles, Batches.Doubles(values));
        }
        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Logical_batch_read_gives_canonical_booleans_and_no_imaginary_part()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 3, false, [new(0, 0, 7), new(1, 1, 1), new(0, 2, 0), new(1, 2, 255)]);
        var util = new HVSparseMatrixUtil(array.Handle);
        int[] rows = [1, 2, 1, 2, 2, 1];
        int[] columns = [1, 2, 3, 3, 1, 1];

        bool[] values = Assert.IsType<bool[]>(util.GetElements(rows, columns, true));

        Assert.Equal([true, true, false, true, false, true], values);
        Assert.All(values, v => Assert.True(Unsafe.As<bool, byte>(ref v) is 0 or 1));
        Assert.Null(util.GetElements(rows, columns, false));
        Assert.Null(util.GetElements(null!, null!, false)); // no vector is read
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    [InlineData(QxClass.Logical)]
    public void Empty_batch_reads_as_an_empty_vector(QxClass classId)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex: false).Handle);

        Array values = util.GetElements([], [], true)!;

        Assert.Equal(Batches.ElementType(classId).MakeArrayType(), values.GetType());
        Assert.Empty(values);
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_reads_as_null_without_reading_the_vectors(QxClass classId, bool complex)
    {
        var util = new HVSparseMatrixUtil(ThreeByFour(classId, complex).Handle);

        foreach ((int[]? rows, int[]? columns) in new (int[]?, int[]?)[] { ([1, 2], [1, 2]), (null, null), ([0], [1, 2]) })
        {
            Assert.Null(util.GetElements(rows!, columns!, true));
            Assert.Null(util.GetElements(rows!, columns!, false));
        }
    }
}
