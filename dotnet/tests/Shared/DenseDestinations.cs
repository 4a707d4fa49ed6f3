using System;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility.TestSupport;

/// <summary>Dense arrays as export destinations, for the suites that compare exports byte for byte.</summary>
internal static class DenseDestinations
{
    /// <summary>The byte every element of a <see cref="Garbage"/> array is made of; for bool, neither false
    /// nor canonical true.</summary>
    internal const byte GarbageByte = 0xA5;

    /// <summary>A rows-by-columns array of the element type, every byte <see cref="GarbageByte"/>.</summary>
    internal static Array Garbage(Type elementType, int rows, int columns)
    {
        Array array = Array.CreateInstance(elementType, rows, columns);
        BytesOf(array).Fill(GarbageByte);
        return array;
    }

    /// <summary>The CopyTo overload of the destination's element type.</summary>
    internal static bool CopyTo(HVSparseMatrixUtil util, Array destination, bool real) => destination switch
    {
        bool[,] d => util.CopyTo(d),
        double[,] d => util.CopyTo(d, real),
        float[,] d => util.CopyTo(d, real),
        byte[,] d => util.CopyTo(d, real),
        short[,] d => util.CopyTo(d, real),
        int[,] d => util.CopyTo(d, real),
        long[,] d => util.CopyTo(d, real),
        _ => throw new ArgumentOutOfRangeException(nameof(destination)),
    };

    /// <summary>The array's elements as bytes, row-major.</summary>
    internal static Span<byte> BytesOf(Array array)
#if NET
        => MemoryMarshal.CreateSpan(ref MemoryMarshal.GetArrayDataReference(array), ByteLength(array));
#else
    {
        // No span over an array of any type and rank on .NET Framework: one over its pinned elements, the
        // pin kept for the rest of the run, as long as the span may be used.
        GCHandle pin = GCHandle.Alloc(array, GCHandleType.Pinned);
        unsafe
        {
            return new Span<byte>((void*)pin.AddrOfPinnedObject(), ByteLength(array));
        }
    }
#endif

    // decimal and Complex, the element types that are not primitive, are 16 bytes each.
    private static int ByteLength(Array array)
        => array.GetType().GetElementType()!.IsPrimitive ? Buffer.ByteLength(array) : array.Length * 16;
}
