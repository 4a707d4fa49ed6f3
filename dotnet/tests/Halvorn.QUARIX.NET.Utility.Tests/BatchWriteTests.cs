using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class BatchWriteTests : RuntimeTest
{
    /// <summary>An array to start from and a batch for it: random stored elements, then random positions
    /// drawn from a pool smaller than the batch (so positions repeat), a third of the pool stored ones.</summary>
    public sealed record Shape(string Name, uint Rows, uint Columns, int Stored, uint Capacity, int BatchSize, int PoolSize);

    private static readonly Shape[] Shapes =
    [
        new("no room to spare", 30, 20, 40, 40, 400, 300),
        new("room to spare", 12, 10, 20, 120, 60, 40),
        new("empty, filled up to every position", 4, 5, 0, 1, 60, 20),
        new("one tall column", 5000, 1, 3, 3, 200, 150),
        new("one row", 1, 300, 10, 16, 100, 80),
    ];

    /// <summary>Class, complex array, complex values (a real and an imaginary vector).</summary>
    public static TheoryData<QxClass, bool, bool> Writes()
    {
        var data = new TheoryData<QxClass, bool, bool>();
        foreach (QxClass c in Classes.Numeric)
            foreach (bool complexArray in new[] { false, true })
                foreach (bool complexValues in new[] { false, true })
                    data.Add(c, complexArray, complexValues);
        data.Add(QxClass.Logical, false, false);
        return data;
    }

    [Theory]
    [MemberData(nameof(Writes))]
    public void Batch_write_gives_exactly_the_array_of_the_single_writes_in_order(QxClass classId, bool complexArray, bool complexValues)
    {
        var random = new Random(20261222);
        bool logical = classId == QxClass.Logical;
        Type elementType = Batches.ElementType(classId);
        foreach (Shape shape in Shapes)
        {
            Entry[] initial = RandomEntries(random, shape, complexArray);
            (int Row, int Column)[] positions = RandomPositions(random, shape, initial);
            double[] re = positions.Select(_ => RandomValue(random, logical)).ToArray();
            double[] im = positions.Select(_ => RandomValue(random, logical)).ToArray();
            int[] rows = positions.Select(p => p.Row).ToArray();
            int[] columns = positions.Select(p => p.Column).ToArray();

            QxArray batch = Sparse(classId, shape.Rows, shape.Columns, complexArray, initial, shape.Capacity);
            QxArray single = Sparse(classId, shape.Rows, shape.Columns, complexArray, initial, shape.Capacity);
            var batchUtil = new HVSparseMatrixUtil(batch.Handle);
            if (complexValues)
                Batches.Set(batchUtil, elementType, rows, columns, Batches.Vector(elementType, re), Batches.Vector(elementType, im));
            else
                Batches.Set(batchUtil, elementType, rows, columns, Batches.Vector(elementType, re));

            var singleUtil = new HVSparseMatrixUtil(single.Handle);
            ElementKind kind = ElementKind.Of(classId);
            for (int n = 0; n < positions.Length; n++)
            {
                int[] indices = [rows[n], columns[n]];
                using QxArray real = kind.Value(re[n]);
                if (complexValues)
                {
                    using QxArray imag = kind.Value(im[n]);
                    singleUtil.Set(indices, true, real.Handle);
                    singleUtil.Set(indices, false, imag.Handle);
                }
                else
                {
                    singleUtil.Set(indices, real.Handle);
                }
            }

            AssertWellFormed(batch);
            Assert.True(Describe(single) == Describe(batch), $"{shape.Name}:\n{Describe(single)}\n{Describe(batch)}");
            Assert.Equal(single.Count, batch.Count);
        }
    }

    [Theory]
    [MemberData(nameof(Classes.NumericOnly), MemberType = typeof(Classes))]
    public void Complex_batch_makes_a_real_array_complex_unlike_a_whole_write_of_a_complex_value(QxClass classId)
    {
        QxArray batch = ThreeByFour(classId, complex: false, capacity: 6);
        QxArray whole = ThreeByFour(classId, complex: false, capacity: 6);
        Type t = Batches.ElementType(classId);

        Batches.Set(new HVSparseMatrixUtil(batch.Handle), t, [2, 3], [3, 1], Batches.Vector(t, [7, 8]), Batches.Vector(t, [9, 0]));
        var util = new HVSparseMatrixUtil(whole.Handle);
        util.Set([2, 3], ComplexValue(classId, 7, 9).Handle);
        util.Set([3, 1], ComplexValue(classId, 8, 0).Handle);

        Entry[] written = [.. With(RealParts(ThreeByFourEntries), new(2, 0, 8, 0)), new(1, 2, 7, 9)];
        AssertHolds(batch, complex: true, written, capacity: 6);
        AssertHolds(whole, complex: false, written, capacity: 6);
    }

    [Theory]
    [MemberData(nameof(Classes.NumericRealAndComplex), MemberType = typeof(Classes))]
    [InlineData(QxClass.Logical, false)]
    public void Empty_batch_changes_nothing_and_keeps_a_real_array_real(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        Type t = Batches.ElementType(classId);

        Batches.Set(util, t, [], [], Batches.Vector(t, []));
        if (classId != QxClass.Logical)
            Batches.Set(util, t, [], [], Batches.Vector(t, []), Batches.Vector(t, []));

        Assert.Equal(before, Describe(array));
    }

    [Fact]
    public void Logical_batch_stores_true_as_1_and_false_as_an_explicit_0()
    {
        QxArray array = Sparse(QxClass.Logical, 2, 3, false, [new(0, 0, 7), new(1, 2, 1)], capacity: 2);

        new HVSparseMatrixUtil(array.Handle).SetElements([1, 2, 2, 1], [1, 1, 3, 3], [false, true, false, true]);

        AssertHolds(array, false, [new(0, 0, 0), new(1, 0, 1), new(0, 2, 1), new(1, 2, 0)], capacity: 6);
    }

    [Theory]
    [MemberData(nameof(Classes.UnsupportedRealAndComplex), MemberType = typeof(Classes))]
    public void Class_without_support_is_left_unchanged_without_checking_the_vectors(QxClass classId, bool complex)
    {
        QxArray array = ThreeByFour(classId, complex, capacity: 6);
        string before = Describe(array);
        var util = new HVSparseMatrixUtil(array.Handle);
        foreach (Type t in new[] { Batches.ElementType(classId), typeof(double), typeof(decimal) })
        {
            foreach ((int[]? rows, int[]? columns, Array? v) in new (int[]?, int[]?, Array?)[]
                     { ([2, 3], [3, 1], Batches.Vector(t, [7, 8])), (null, null, null), ([9], [1, 2], Batches.Vector(t, [1, 2, 3])) })
            {
                Batches.Set(util, t, rows, columns, v);
                Batches.Set(util, t, rows, columns, v, v);
            }
        }

        Assert.Equal(before, Describe(array));
    }

    private static Entry[] RandomEntries(Random random, Shape shape, bool complex)
    {
        var taken = new HashSet<(uint, uint)>();
        var entries = new List<Entry>();
        while (entries.Count < shape.Stored)
        {
            var at = ((uint)random.Next((int)shape.Rows), (uint)random.Next((int)shape.Columns));
            if (taken.Add(at))
                entries.Add(new(at.Item1, at.Item2, random.Next(100), complex ? random.Next(100) : 0));
        }
        return [.. entries];
    }

    private static (int Row, int Column)[] RandomPositions(Random random, Shape shape, Entry[] stored)
    {
        (int, int) PoolPosition()
        {
            if (stored.Length > 0 && random.Next(3) == 0)
            {
                Entry e = stored[random.Next(stored.Length)];
                return ((int)e.Row + 1, (int)e.Column + 1);
            }
            return (random.Next((int)shape.Rows) + 1, random.Next((int)shape.Columns) + 1);
        }
        (int, int)[] pool = Enumerable.Range(0, shape.PoolSize).Select(_ => PoolPosition()).ToArray();
        return Enumerable.Range(0, shape.BatchSize).Select(_ => pool[random.Next(pool.Length)]).ToArray();
    }

    /// <summary>A small value exact in every type, zero one time in five; 0 or 1 for logical.</summary>
    private static double RandomValue(Random random, bool logical)
        => logical ? random.Next(2) : random.Next(5) == 0 ? 0 : random.Next(1, 100);
}
