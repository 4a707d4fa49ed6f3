using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

/// <summary>A stored element in a test's model: 0-based position and value.</summary>
public readonly record struct Entry(uint Row, uint Column, double Re, double Im = 0);

/// <summary>
/// Builds and reads runtime arrays of one class from a model in doubles, so that one test serves every
/// class. Values in tests are small non-negative integers, exact in every element type.
/// </summary>
public abstract class ElementKind
{
    public QxClass Class { get; }

    protected ElementKind(QxClass classId) => Class = classId;

    /// <summary>The run-time type of the class's dense export, or null when it has none.</summary>
    public abstract Type? DenseType { get; }

    public abstract QxArray Sparse(uint rows, uint columns, bool complex, IEnumerable<Entry> entries, uint? capacity = null);

    public abstract QxArray Value(double re);

    public abstract QxArray ComplexValue(double re, double im);

    /// <summary>The real or imaginary buffer's elements held, as doubles; null for the imaginary part of a real array.</summary>
    public abstract double[]? Values(QxArray array, bool real);

    public static ElementKind Of(QxClass classId) => classId switch
    {
        QxClass.Double => new Kind<double>(classId, typeof(double[,]), v => v, v => v),
        QxClass.Single => new Kind<float>(classId, typeof(float[,]), v => checked((float)v), v => v),
        QxClass.UInt8 => new Kind<byte>(classId, typeof(byte[,]), v => checked((byte)v), v => v),
        QxClass.Int16 => new Kind<short>(classId, typeof(short[,]), v => checked((short)v), v => v),
        QxClass.Int32 => new Kind<int>(classId, typeof(int[,]), v => checked((int)v), v => v),
        QxClass.Int64 => new Kind<long>(classId, typeof(long[,]), v => checked((long)v), v => v),
        QxClass.Logical => new Kind<byte>(classId, typeof(bool[,]), v => checked((byte)v), v => v),
        QxClass.Int8 => new Kind<sbyte>(classId, null, v => checked((sbyte)v), v => v),
        QxClass.UInt16 or QxClass.Char => new Kind<ushort>(classId, null, v => checked((ushort)v), v => v),
        QxClass.UInt32 => new Kind<uint>(classId, null, v => checked((uint)v), v => v),
        QxClass.UInt64 => new Kind<ulong>(classId, null, v => checked((ulong)v), v => v),
        _ => new Kind<long>(classId, null, v => checked((long)v), v => v), // every other code has 8-byte elements
    };

    public override string ToString() => Class.ToString();

    /// <summary>The class's element type <typeparamref name="T"/>, with its exact conversions from and to
    /// doubles (checked: a model value that the type cannot hold throws).</summary>
    private sealed class Kind<T>(QxClass classId, Type? denseType, Func<double, T> from, Func<T, double> to)
        : ElementKind(classId)
        where T : unmanaged
    {
        public override Type? DenseType => denseType;

        public override QxArray Sparse(uint rows, uint columns, bool complex, IEnumerable<Entry> entries, uint? capacity)
            => QxArray.CreateSparse(Class, rows, columns,
                                    entries.Select(e => new SparseEntry<T>(e.Row, e.Column, from(e.Re), from(e.Im))),
                                    complex, capacity);

        public override QxArray Value(double re) => QxArray.CreateValue(Class, from(re));

        public override QxArray ComplexValue(double re, double im)
            => QxArray.CreateComplexValue(Class, from(re), from(im));

        public override double[]? Values(QxArray array, bool real)
            => (real ? array.GetRealValues<T>() : array.GetImaginaryValues<T>())?.Select(to).ToArray();
    }
}
