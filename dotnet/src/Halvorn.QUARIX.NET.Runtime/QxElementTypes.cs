using System;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>The one table of the classes whose elements a managed type holds, with that type, and of the
/// classes the utility reads and writes.</summary>
internal static class QxElementTypes
{
    private static readonly (QxClass Class, Type Type)[] Table =
    [
        (QxClass.Logical, typeof(bool)),
        (QxClass.Double, typeof(double)),
        (QxClass.Single, typeof(float)),
        (QxClass.Int8, typeof(sbyte)),
        (QxClass.UInt8, typeof(byte)),
        (QxClass.Int16, typeof(short)),
        (QxClass.UInt16, typeof(ushort)),
        (QxClass.Int32, typeof(int)),
        (QxClass.UInt32, typeof(uint)),
        (QxClass.Int64, typeof(long)),
        (QxClass.UInt64, typeof(ulong)),
    ];

    /// <summary>The class whose elements <paramref name="type"/> holds, or null.</summary>
    internal static QxClass? ClassOf(Type type)
    {
        foreach ((QxClass c, Type t) in Table)
        {
            if (t == type)
                return c;
        }
        return null;
    }

    /// <summary>The managed type of a class's elements, or null.</summary>
    internal static Type? TypeOf(QxClass classId)
    {
        foreach ((QxClass c, Type t) in Table)
        {
            if (c == classId)
                return t;
        }
        return null;
    }

    /// <summary>Whether the utility reads and writes the class: logical and the six numeric classes double,
    /// single, uint8, int16, int32 and int64.</summary>
    internal static bool IsSupported(QxClass classId)
        => classId is QxClass.Logical or QxClass.Double or QxClass.Single or QxClass.UInt8 or QxClass.Int16
            or QxClass.Int32 or QxClass.Int64;

    /// <summary>The managed element type of a supported class, or null for any other code.</summary>
    internal static Type? SupportedTypeOf(int classCode)
        => IsSupported((QxClass)classCode) ? TypeOf((QxClass)classCode) : null;

    /// <summary>The supported class of <typeparamref name="T"/>'s elements, or null, computed once per type.</summary>
    internal static QxClass? SupportedClassOf<T>() => SupportedClassCache<T>.Value;

    private static class SupportedClassCache<T>
    {
        internal static readonly QxClass? Value = ClassOf(typeof(T)) is { } c && IsSupported(c) ? c : null;
    }
}
