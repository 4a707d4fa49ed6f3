// The capacity growth of a sparse array, transcribed literally from its
// description, independent of the engine's policy: the model's expected
// capacities.
#pragma once

#include <cstdint>

namespace hvrel {

// The capacity that makes room for minNewSize elements from currentSize:
// doubling plus one, in multiples of 64, while below 5 % of maxSize; then
// threshold + k x step, step 1 % of maxSize rounded up to 64, the smallest
// such at or above minNewSize (saturated at 2^32 - 1); never above maxSize.
inline std::uint32_t referenceGrowTo(std::uint32_t minNewSize, std::uint32_t currentSize, std::uint32_t maxSize)
{
    const auto roundUp64 = [](std::uint64_t value) -> std::uint64_t { return value == 0 ? 64 : (value + 63) / 64 * 64; };
    const auto clamp = [maxSize](std::uint64_t s) -> std::uint32_t {
        return static_cast<std::uint32_t>(s > maxSize ? maxSize : s);
    };
    if (currentSize >= minNewSize)
        return clamp(currentSize);
    const std::uint64_t threshold = roundUp64(std::uint64_t{maxSize} * 5 / 100);
    std::uint64_t s = currentSize;
    if (s < threshold) {
        do {
            s = roundUp64(s * 2 + 1);
            if (s >= minNewSize)
                return clamp(s);
        } while (s < threshold);
    }
    const std::uint64_t step = roundUp64(std::uint64_t{maxSize} / 100);
    std::uint64_t linear = threshold;
    if (minNewSize > threshold)
        linear += (minNewSize - threshold + step - 1) / step * step;
    return clamp(linear > 0xFFFFFFFFu ? 0xFFFFFFFFu : linear);
}

} // namespace hvrel
