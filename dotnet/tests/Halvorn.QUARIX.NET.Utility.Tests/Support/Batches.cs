using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.ExceptionServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

/// <summary>
/// The batch methods called with value vectors of an element type chosen at run time, so that one test
/// serves every class; exceptions come through unwrapped.
/// </summary>
public static class Batches
{
    private static readonly MethodInfo SetReal = SetElementsWith(parameters: 3);
    private static readonly MethodInfo SetComplex = SetElementsWith(parameters: 4);

    /// <summary>The element type of a class's value vectors: <see cref="bool"/> for logical; for a class
    /// without support, a type of its width.</summary>
    public static Type ElementType(QxClass classId) => classId switch
    {
        QxClass.Double => typeof(double),
        QxClass.Single => typeof(float),
        QxClass.UInt8 => typeof(byte),
        QxClass.Int16 => typeof(short),
        QxClass.Int32 => typeof(int),
        QxClass.Int64 => typeof(long),
        QxClass.Logical => typeof(bool),
        QxClass.Int8 => typeof(sbyte),
        QxClass.UInt16 or QxClass.Char => typeof(ushort),
        QxClass.UInt32 => typeof(uint),
        QxClass.UInt64 => typeof(ulong),
        _ => typeof(long),
    };

    /// <summary>A vector of the element type holding the values (small non-negative integers; for
    /// <see cref="bool"/>, true for non-zero). Types that do not convert from numbers get zeros.</summary>
    public static Array Vector(Type elementType, IEnumerable<double> values)
    {
        double[] source = values.ToArray();
        Array vector = Array.CreateInstance(elementType, source.Length);
        if (elementType == typeof(bool) || typeof(IConvertible).IsAssignableFrom(elementType))
        {
            for (int n = 0; n < source.Length; n++)
                vector.SetValue(elementType == typeof(bool) ? source[n] != 0 : Convert.ChangeType(source[n], elementType), n);
        }
        return vector;
    }

    public static Array Vector(QxClass classId, IEnumerable<double> values) => Vector(ElementType(classId), values);

    /// <summary>Calls <c>SetElements&lt;T&gt;(rows, columns, values)</c>.</summary>
    public static void Set(HVSparseMatrixUtil util, Type elementType, int[]? rows, int[]? columns, Array? values)
        => Call(SetReal, elementType, util, rows, columns, values);

    /// <summary>Calls <c>SetElements&lt;T&gt;(rows, columns, realValues, imaginaryValues)</c>.</summary>
    public static void Set(HVSparseMatrixUtil util, Type elementType, int[]? rows, int[]? columns, Array? realValues,
                           Array? imaginaryValues)
        => Call(SetComplex, elementType, util, rows, columns, realValues, imaginaryValues);

    /// <summary>A batch result as doubles (true is 1).</summary>
    public static double[] Doubles(Array vector) => vector.Cast<object>().Select(Convert.ToDouble).ToArray();

    private static MethodInfo SetElementsWith(int parameters)
        => typeof(HVSparseMatrixUtil).GetMethods()
            .Single(m => m.Name == nameof(HVSparseMatrixUtil.SetElements) && m.GetParameters().Length == parameters &&
                         m.GetParameters()[0].ParameterType == typeof(int[]));

    /// <summary>Calls the generic method for the element type; what it throws comes out unwrapped.</summary>
    private static void Call(MethodInfo method, Type elementType, HVSparseMatrixUtil util, params object?[] arguments)
    {
        try
        {
            method.MakeGenericMethod(elementType).Invoke(util, arguments);
        }
        catch (TargetInvocationException e) when (e.InnerException is not null)
        {
            ExceptionDispatchInfo.Capture(e.InnerException).Throw();
        }
    }
}
