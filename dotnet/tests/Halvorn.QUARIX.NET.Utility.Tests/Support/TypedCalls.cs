using System;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

/// <summary>The typed methods, called with an element type chosen at run time so that one test serves every
/// class; values cross as doubles (true is 1). A type that does not convert from numbers gets its default.</summary>
public abstract class TypedCalls
{
    public abstract Type Type { get; }

    public abstract double Get(HVSparseMatrixUtil util, int row, int column);

    public abstract double Get(HVSparseMatrixUtil util, int row, int column, bool realComponent);

    public abstract (bool Stored, double Value) TryGet(HVSparseMatrixUtil util, int row, int column);

    public abstract void Set(HVSparseMatrixUtil util, int row, int column, double value);

    public abstract void Set(HVSparseMatrixUtil util, int row, int column, bool realComponent, double value);

    /// <summary><c>GetElements&lt;T&gt;</c> into a span of <c>rows.Length + extra</c> elements, each set to
    /// <paramref name="fill"/> before the call.</summary>
    public abstract double[] GetElements(HVSparseMatrixUtil util, int[] rows, int[] columns, bool realComponent,
                                         int extra = 0, double fill = 0);

    /// <summary>The span form of <c>SetElements&lt;T&gt;</c>: the real form when
    /// <paramref name="imaginaryValues"/> is null.</summary>
    public abstract void SetElements(HVSparseMatrixUtil util, int[] rows, int[] columns, double[] realValues,
                                     double[]? imaginaryValues);

    public abstract Array ToArray(HVSparseMatrixUtil util, bool real);

    public static TypedCalls Of(Type type) => (TypedCalls)Activator.CreateInstance(typeof(Calls<>).MakeGenericType(type))!;

    public static TypedCalls Of(QxClass classId) => Of(Batches.ElementType(classId));

    /// <summary>Every typed method called once at (row, column) with the element type, for tables of the
    /// checks that all of them make.</summary>
    public Action[] Every(HVSparseMatrixUtil util, int row, int column) =>
    [
        () => Get(util, row, column),
        () => Get(util, row, column, false),
        () => TryGet(util, row, column),
        () => Set(util, row, column, 1),
        () => Set(util, row, column, false, 1),
        () => GetElements(util, [row], [column], true),
        () => SetElements(util, [row], [column], [1], null),
        () => SetElements(util, [row], [column], [1], [2]),
        () => ToArray(util, true),
    ];

    public override string ToString() => Type.Name;

    private sealed class Calls<T> : TypedCalls where T : unmanaged
    {
        public override Type Type => typeof(T);

        private static T From(double value)
        {
            if (typeof(T) == typeof(bool))
                return (T)(object)(value != 0);
            try
            {
                return (T)Convert.ChangeType(value, typeof(T));
            }
            catch (Exception e) when (e is InvalidCastException or OverflowException)
            {
                return default;
            }
        }

        private static double To(T value) => value is bool b ? (b ? 1 : 0) : Convert.ToDouble(value);

        public override double Get(HVSparseMatrixUtil util, int row, int column) => To(util.GetValue<T>(row, column));

        public override double Get(HVSparseMatrixUtil util, int row, int column, bool realComponent)
            => To(util.GetValue<T>(row, column, realComponent));

        public override (bool Stored, double Value) TryGet(HVSparseMatrixUtil util, int row, int column)
        {
            bool stored = util.TryGetValue(row, column, out T value);
            return (stored, To(value));
        }

        public override void Set(HVSparseMatrixUtil util, int row, int column, double value)
            => util.SetValue(row, column, From(value));

        public override void Set(HVSparseMatrixUtil util, int row, int column, bool realComponent, double value)
            => util.SetValue(row, column, realComponent, From(value));

        public override double[] GetElements(HVSparseMatrixUtil util, int[] rows, int[] columns, bool realComponent,
                                             int extra, double fill)
        {
            var destination = new T[rows.Length + extra];
            Array.Fill(destination, From(fill));
            util.GetElements<T>(rows, columns, destination, realComponent);
            return destination.Select(To).ToArray();
        }

        public override void SetElements(HVSparseMatrixUtil util, int[] rows, int[] columns, double[] realValues,
                                         double[]? imaginaryValues)
        {
            T[] re = realValues.Select(From).ToArray();
            if (imaginaryValues is null)
                util.SetElements<T>(rows.AsSpan(), columns, re.AsSpan());
            else
                util.SetElements<T>(rows.AsSpan(), columns, re, imaginaryValues.Select(From).ToArray());
        }

        public override Array ToArray(HVSparseMatrixUtil util, bool real) => util.ToArray<T>(real);
    }
}
