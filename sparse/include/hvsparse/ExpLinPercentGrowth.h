// Capacity growth policy: exponential while small, then linear.
#pragma once

#include <cstdint>
#include <limits>

#include <boost/numeric/conversion/cast.hpp>

namespace hv {

// Chooses buffer capacities (in elements) for a matrix of at most maxSize
// elements. Capacities grow by ExpPercent per step while below
// ThresholdPercent of maxSize, then in steps of LinearPercent of maxSize,
// always in multiples of 64 and never above maxSize.
//
// An empty class: used as the base of every sparse view.
template <std::uint32_t ExpPercent, std::uint32_t ThresholdPercent, std::uint32_t LinearPercent>
class ExpLinPercentGrowth {
public:
    // Returns the capacity to grow to from currentSize so that minNewSize
    // elements fit, clamped to maxSize. The result is below minNewSize only
    // when maxSize is.
    static std::uint32_t growTo(std::uint32_t minNewSize, std::uint32_t currentSize, std::uint32_t maxSize)
    {
        const auto clamp = [maxSize](std::uint32_t s) { return maxSize < s ? maxSize : s; };

        if (currentSize >= minNewSize)
            return clamp(currentSize);

        const std::uint32_t threshold = round_up<6>(scale(maxSize, ThresholdPercent, 100));

        if (currentSize < threshold) {
            std::uint32_t s = currentSize;
            do {
                s = round_up<6>(scale(s, ExpPercent, 100) + 1);
                if (s >= minNewSize)
                    return clamp(s);
            } while (s < threshold);
        }

        // Linear capacities are threshold + k * step, counted from threshold
        // (minNewSize is above it here), formed in 64 bits and saturated at
        // 2^32 - 1 where the next one does not fit in 32.
        const std::uint32_t step = round_up<6>(scale(maxSize, LinearPercent, 100));
        const std::uint64_t x = std::uint64_t{minNewSize} + step - threshold - 1;
        const std::uint64_t s = threshold + (x - x % step);
        constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
        return clamp(static_cast<std::uint32_t>(s < largest ? s : largest));
    }

    // value * factor / divisor, formed in 64 bits and narrowed with a range
    // check (boost::numeric::positive_overflow above 2^32 - 1).
    static std::uint32_t scale(std::uint32_t value, std::uint32_t factor, std::uint32_t divisor)
    {
        const std::uint64_t product = std::uint64_t{value} * factor / divisor;
        return boost::numeric_cast<std::uint32_t>(product);
    }

    // The smallest multiple of 2^Bits not below value; 2^Bits for 0.
    template <unsigned Bits>
    static std::uint32_t round_up(std::uint32_t value)
    {
        constexpr std::uint32_t mask = (std::uint32_t{1} << Bits) - 1;
        if (value == 0)
            return mask + 1;
        return (value + mask) & ~mask;
    }
};

// The policy of every view in this library.
using DefaultGrowth = ExpLinPercentGrowth<200, 5, 1>;

} // namespace hv
