namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>
/// The capacity a full sparse array grows to: doubling (plus one) in multiples of 64 while below 5 % of
/// rows × columns, then steps of 1 % of it (rounded up to 64) counted from that threshold, never above
/// rows × columns. A linear capacity past 2^32 − 1 saturates there.
/// </summary>
public static class GrowthPolicy
{
    /// <summary>The capacity that makes room for <paramref name="minNewSize"/> elements.</summary>
    public static uint GrowTo(uint minNewSize, uint currentSize, uint maxSize)
    {
        uint Clamp(uint s) => maxSize < s ? maxSize : s;
        if (currentSize >= minNewSize)
            return Clamp(currentSize);

        uint threshold = RoundUp(Scale(maxSize, 5, 100));
        if (currentSize < threshold)
        {
            uint s = currentSize;
            do
            {
                s = RoundUp(unchecked(Scale(s, 200, 100) + 1));
                if (s >= minNewSize)
                    return Clamp(s);
            } while (s < threshold);
        }

        uint step = RoundUp(Scale(maxSize, 1, 100));
        ulong x = (ulong)minNewSize + step - threshold - 1;
        ulong linear = threshold + (x - x % step);
        return Clamp(linear < uint.MaxValue ? (uint)linear : uint.MaxValue);
    }

    /// <summary>rows × columns, saturated at 2^32 − 1: the largest capacity the policy grants.</summary>
    public static uint Limit(uint rows, uint columns)
    {
        ulong positions = (ulong)rows * columns;
        return positions < uint.MaxValue ? (uint)positions : uint.MaxValue;
    }

    private static uint Scale(uint value, uint factor, uint divisor) => checked((uint)((ulong)value * factor / divisor));

    private static uint RoundUp(uint value) => value == 0 ? 64u : unchecked((value + 63u) & ~63u);
}
