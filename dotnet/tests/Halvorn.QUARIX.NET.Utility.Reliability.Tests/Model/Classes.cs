using System;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>Class codes as the public class treats them.</summary>
public static class ClassCodes
{
    public const int Logical = 3;

    /// <summary>Logical and the six numeric classes.</summary>
    public static readonly int[] Supported = [3, 6, 7, 9, 10, 12, 14];

    public static readonly int[] Numeric = [6, 7, 9, 10, 12, 14];

    /// <summary>Codes without an instance: below, between and above the supported ones.</summary>
    public static readonly int[] Unsupported = [0, 1, 2, 4, 5, 8, 11, 13, 15, 16, 100];

    public static bool IsNumeric(int code) => Array.IndexOf(Numeric, code) >= 0;

    /// <summary>Bytes per element, as the runtime gives them.</summary>
    public static int Width(int code) => (int)QxArray.ElementSizeOf((QxClass)code);

    /// <summary>The run-time type of the dense export of a supported class.</summary>
    public static Type DenseType(int code) => code switch
    {
        3 => typeof(bool[,]),
        6 => typeof(double[,]),
        7 => typeof(float[,]),
        9 => typeof(byte[,]),
        10 => typeof(short[,]),
        12 => typeof(int[,]),
        14 => typeof(long[,]),
        _ => throw new ArgumentOutOfRangeException(nameof(code)),
    };

    /// <summary>The managed element type of a supported class's batch vectors.</summary>
    public static Type ElementType(int code) => code switch
    {
        3 => typeof(bool),
        6 => typeof(double),
        7 => typeof(float),
        9 => typeof(byte),
        10 => typeof(short),
        12 => typeof(int),
        14 => typeof(long),
        _ => throw new ArgumentOutOfRangeException(nameof(code)),
    };

    /// <summary>The supported class whose elements a managed type holds, or null for a type of none.</summary>
    public static int? OfElementType(Type type)
    {
        foreach (int code in Supported)
            if (ElementType(code) == type)
                return code;
        return null;
    }

    /// <summary>The class's name as the native messages give it.</summary>
    public static string NativeName(int code) => code switch
    {
        3 => "logical",
        6 => "double",
        7 => "single",
        9 => "uint8",
        10 => "int16",
        12 => "int32",
        14 => "int64",
        _ => $"class {code}",
    };

    public static string Name(int code) => Enum.IsDefined((QxClass)code) ? $"{(QxClass)code}" : $"class {code}";
}
