using System;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>The sums of the edit view's additions: integers wrap, floating values add in their own precision.</summary>
public static class Sums
{
    /// <summary>The bytes of <paramref name="a"/> + <paramref name="b"/> for an element of the numeric class.</summary>
    public static byte[] Add(int classCode, byte[] a, byte[] b) => unchecked(classCode switch
    {
        6 => BitConverter.GetBytes(BitConverter.ToDouble(a, 0) + BitConverter.ToDouble(b, 0)),
        7 => BitConverter.GetBytes(BitConverter.ToSingle(a, 0) + BitConverter.ToSingle(b, 0)),
        9 => [(byte)(a[0] + b[0])],
        10 => BitConverter.GetBytes((short)(BitConverter.ToInt16(a, 0) + BitConverter.ToInt16(b, 0))),
        12 => BitConverter.GetBytes(BitConverter.ToInt32(a, 0) + BitConverter.ToInt32(b, 0)),
        14 => BitConverter.GetBytes(BitConverter.ToInt64(a, 0) + BitConverter.ToInt64(b, 0)),
        _ => throw new ArgumentOutOfRangeException(nameof(classCode), classCode, "a class without sums"),
    });

    /// <summary>What Add and AddElements raise on a logical array, before anything else is checked.</summary>
    public static NotSupportedException LogicalRefusal()
        => new("A logical array has no sum: Add and AddElements serve the numeric classes; write logical elements with SetValue.");
}
