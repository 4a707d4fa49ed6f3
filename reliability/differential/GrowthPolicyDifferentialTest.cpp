// The engine's growth policy against the model's literal transcription of
// it, over the phases' edges and random arguments of every magnitude.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/ExpLinPercentGrowth.h>
#include <hvtesting/SplitMix.h>

#include "model/GrowthReference.h"

namespace {

std::uint32_t engineGrowTo(std::uint32_t minNewSize, std::uint32_t currentSize, std::uint32_t maxSize)
{
    return hv::DefaultGrowth::growTo(minNewSize, currentSize, maxSize);
}

TEST(GrowthPolicyAgainstReference, AgreesAtThePhaseEdges)
{
    const std::vector<std::uint32_t> maxima{0, 1, 63, 64, 100, 1299, 1300, 6500, 10000, 1000000, 1u << 31,
                                            4294967295u};
    for (const std::uint32_t maxSize : maxima) {
        // The edge is taken from the engine's own helpers, so the sizes tested move with it; the
        // expected result still comes from referenceGrowTo alone.
        const std::uint32_t threshold = hv::DefaultGrowth::round_up<6>(hv::DefaultGrowth::scale(maxSize, 5, 100));
        for (const std::uint64_t around : {std::uint64_t{0}, std::uint64_t{threshold}, std::uint64_t{maxSize}})
            for (std::int64_t d = -70; d <= 70; ++d) {
                // 64-bit, so that values around 0 and 4294967295 do not wrap before the range
                // check. For around 0 only d from 1 to 70 remains, and minNewSize - 1 below never
                // wraps.
                const std::int64_t wanted = static_cast<std::int64_t>(around) + d;
                if (wanted < 1 || wanted > 4294967295ll)
                    continue;
                const auto minNewSize = static_cast<std::uint32_t>(wanted);
                // threshold may lie above minNewSize, so requests below the current size are
                // covered too.
                for (const std::uint32_t current : {0u, minNewSize - 1, minNewSize / 2, threshold})
                    ASSERT_EQ(engineGrowTo(minNewSize, current, maxSize), hvrel::referenceGrowTo(minNewSize, current, maxSize))
                        << minNewSize << ", " << current << ", " << maxSize;
            }
    }
}

TEST(GrowthPolicyAgainstReference, AgreesOnRandomArguments)
{
    hvtesting::SplitMix64 random(19);
    for (int n = 0; n < 200000; ++n) {
        // Magnitudes from 1 to 2^32 - 1, each argument on its own.
        const auto draw = [&random] {
            // Keeps the top 1 to 32 bits, each width equally likely: with 3 bits the result is 0
            // to 7. A plain 32-bit draw would almost never be that small.
            const unsigned bits = 1 + static_cast<unsigned>(random.next() % 32);
            return static_cast<std::uint32_t>(random.next() >> (64 - bits));
        };
        const std::uint32_t maxSize = draw();
        const std::uint32_t current = draw();
        // Asks for 1 to 1000 more than current, in 32-bit arithmetic.
        const std::uint32_t minNewSize = current + 1 + draw() % 1000;
        ASSERT_EQ(engineGrowTo(minNewSize, current, maxSize), hvrel::referenceGrowTo(minNewSize, current, maxSize))
            << minNewSize << ", " << current << ", " << maxSize;
    }
}

} // namespace
