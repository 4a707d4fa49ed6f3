using System;
using System.Runtime.CompilerServices;

namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>Reads, writes and sums of one value of a view's element type in a value buffer. A logical
/// element is a byte: read as true exactly when it is not zero, written as 1 or 0.</summary>
internal static unsafe class ElementValues
{
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static T Read<T>(void* buffer, int offset) where T : unmanaged
    {
        if (typeof(T) == typeof(bool))
        {
            bool stored = ((byte*)buffer)[offset] != 0;
            return Unsafe.As<bool, T>(ref stored);
        }
        return ((T*)buffer)[offset];
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static void Write<T>(void* buffer, int offset, T value) where T : unmanaged
    {
        if (typeof(T) == typeof(bool))
            ((byte*)buffer)[offset] = Unsafe.As<T, bool>(ref value) ? (byte)1 : (byte)0;
        else
            ((T*)buffer)[offset] = value;
    }

    /// <summary>Adds <paramref name="value"/> into the stored value; integers wrap (unchecked).</summary>
    /// <exception cref="NotSupportedException"><typeparamref name="T"/> has no sum: <see cref="bool"/>.</exception>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static void Add<T>(void* buffer, int offset, T value) where T : unmanaged
    {
        void* slot = (T*)buffer + offset;
        unchecked
        {
            if (typeof(T) == typeof(double))
                *(double*)slot += Unsafe.As<T, double>(ref value);
            else if (typeof(T) == typeof(float))
                *(float*)slot += Unsafe.As<T, float>(ref value);
            else if (typeof(T) == typeof(byte))
                *(byte*)slot += Unsafe.As<T, byte>(ref value);
            else if (typeof(T) == typeof(short))
                *(short*)slot += Unsafe.As<T, short>(ref value);
            else if (typeof(T) == typeof(int))
                *(int*)slot += Unsafe.As<T, int>(ref value);
            else if (typeof(T) == typeof(long))
                *(long*)slot += Unsafe.As<T, long>(ref value);
            else
                throw NoSum();
        }
    }

    /// <summary>Refuses a sum of logical values, before anything is looked up.</summary>
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static void RequireSum<T>()
    {
        if (typeof(T) == typeof(bool))
            throw NoSum();
    }

    private static NotSupportedException NoSum()
        => new("A logical array has no sum: Add and AddElements serve the numeric classes; write logical elements with SetValue.");
}
