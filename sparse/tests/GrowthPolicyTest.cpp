/*
 * Checks the capacity policy hv::DefaultGrowth at the level of growTo, scale and round_up. Tables
 * of worked cases pin single calls: first growTo itself, then the threshold and step it uses,
 * which are 5 and 1 percent of the maximum, each rounded up to a multiple of 64. capacitySequence
 * feeds each result back in as the next current size, so the sequence tests see whole growth runs.
 * The last two tests take scale and round_up at their edges.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/ExpLinPercentGrowth.h>

namespace {

using Growth = hv::DefaultGrowth;

// expected may lie below minNewSize because maxSize wins: {5, 0, 4, 4} asks for 5 and gets 4, so a
// caller has to compare the result with what it needed.
struct GrowCase {
    std::uint32_t minNewSize;
    std::uint32_t currentSize;
    std::uint32_t maxSize;
    std::uint32_t expected;
};

class GrowTo : public ::testing::TestWithParam<GrowCase> {};

TEST_P(GrowTo, GrantsThePolicyCapacity)
{
    const GrowCase& c = GetParam();
    EXPECT_EQ(Growth::growTo(c.minNewSize, c.currentSize, c.maxSize), c.expected);
}

// In the small cases an exponential step doubles the size and adds 64, as in 448 to 960. Linear
// capacities are threshold + k * step. An exponential step from 30000 falls short of 70000, so
// 50048 + 2 * 10048 = 70144 is granted. At the 32-bit maximum k = 94 gives 4252019840, while k =
// 95 would give 4294969536, past 4294967295.
INSTANTIATE_TEST_SUITE_P(Worked, GrowTo,
                         ::testing::Values(GrowCase{1, 0, 10000, 64},            // one exponential step
                                           GrowCase{65, 64, 10000, 192},         // exponential
                                           GrowCase{449, 448, 10000, 960},       // step past the threshold
                                           GrowCase{513, 512, 10000, 640},       // linear 512 + 128
                                           GrowCase{961, 960, 10000, 1024},      // linear 512 + 4 * 128
                                           GrowCase{1000, 0, 1000000, 1984},     // several steps in one call
                                           GrowCase{70000, 30000, 1000000, 70144}, // exponential too small, linear
                                           GrowCase{70145, 70144, 1000000, 80192},
                                           GrowCase{65, 64, 100, 100},           // clamped
                                           GrowCase{5, 0, 4, 4},                 // clamped below minNewSize
                                           GrowCase{3, 5, 4, 4},                 // current suffices, clamped
                                           GrowCase{1, 0, 0, 0},                // empty matrix
                                           // the next linear capacity does not fit in 32 bits: saturated
                                           GrowCase{4260000000u, 4259999999u, 4294967295u, 4294967295u},
                                           GrowCase{4294967295u, 4294967294u, 4294967295u, 4294967295u},
                                           // the last linear capacity that fits
                                           GrowCase{4252019840u, 4209070144u, 4294967295u, 4252019840u}));

struct PhaseCase {
    std::uint32_t maxSize;
    std::uint32_t threshold;
    std::uint32_t step;
};

class Phases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(Phases, ThresholdAndStepFollowTheMaximum)
{
    const PhaseCase& c = GetParam();
    EXPECT_EQ(Growth::round_up<6>(Growth::scale(c.maxSize, 5, 100)), c.threshold);
    EXPECT_EQ(Growth::round_up<6>(Growth::scale(c.maxSize, 1, 100)), c.step);
}

// 6500 scales to 325 and 65, which round up to 384 and 128, while 1299 scales to 64 and 12 and
// gets 64 for both. A maximum of 0 still yields a step of 64, not zero.
INSTANTIATE_TEST_SUITE_P(Table, Phases,
                         ::testing::Values(PhaseCase{0, 64, 64}, PhaseCase{1299, 64, 64}, PhaseCase{6500, 384, 128},
                                           PhaseCase{10000, 512, 128}, PhaseCase{1000000, 50048, 10048},
                                           PhaseCase{4294967295u, 214748416, 42949696}));

// Capacities reached by inserting one element at a time from capacity 0.
std::vector<std::uint32_t> capacitySequence(std::uint32_t maxSize, std::size_t length)
{
    std::vector<std::uint32_t> sequence;
    std::uint32_t capacity = 0;
    // The bound on length ends the loop even if growTo stopped advancing, and capacity < maxSize
    // keeps capacity + 1 from wrapping.
    while (sequence.size() < length && capacity < maxSize) {
        capacity = Growth::growTo(capacity + 1, capacity, maxSize);
        sequence.push_back(capacity);
    }
    return sequence;
}

TEST(GrowthSequence, ExponentialThenLinearUpToTheMaximum)
{
    const std::vector<std::uint32_t> small = capacitySequence(100, 10);
    EXPECT_EQ(small, (std::vector<std::uint32_t>{64, 100}));

    // 1000 is more than the run needs, so the loop ends by reaching the maximum. The last linear
    // capacity is 512 + 74 * 128 = 9984; the next, 10112, is clamped.
    const std::vector<std::uint32_t> hundred = capacitySequence(10000, 1000);
    EXPECT_EQ(std::vector<std::uint32_t>(hundred.begin(), hundred.begin() + 7),
              (std::vector<std::uint32_t>{64, 192, 448, 960, 1024, 1152, 1280}));
    EXPECT_EQ(hundred[hundred.size() - 2], 9984u);
    EXPECT_EQ(hundred.back(), 10000u);

    EXPECT_EQ(capacitySequence(1000000, 13), (std::vector<std::uint32_t>{64, 192, 448, 960, 1984, 4032, 8128, 16320,
                                                                          32704, 65472, 70144, 80192, 90240}));
}

TEST(GrowthSequence, CapacitiesAreMultiplesOf64UnlessClamped)
{
    for (std::uint32_t capacity : capacitySequence(1000000, 200))
        EXPECT_TRUE(capacity % 64 == 0 || capacity == 1000000u) << capacity;
}

TEST(Scale, NarrowsWithARangeCheck)
{
    // The product does not fit in 32 bits but the quotient does, so the range check must apply to
    // the quotient.
    EXPECT_EQ(Growth::scale(4294967295u, 100, 100), 4294967295u);
    EXPECT_EQ(Growth::scale(7, 200, 100), 14u);
    EXPECT_EQ(Growth::scale(99, 1, 100), 0u); // truncating division
    EXPECT_THROW(Growth::scale(4294967295u, 200, 100), boost::numeric::positive_overflow);
}

TEST(RoundUp, GivesTheNextMultipleOf64)
{
    EXPECT_EQ(Growth::round_up<6>(0), 64u);
    EXPECT_EQ(Growth::round_up<6>(1), 64u);
    EXPECT_EQ(Growth::round_up<6>(64), 64u);
    EXPECT_EQ(Growth::round_up<6>(65), 128u);
}

} // namespace
