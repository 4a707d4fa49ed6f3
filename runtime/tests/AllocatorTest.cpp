// The allocator: zero-fill, reallocation, alignment, live-block count and
// the moving-reallocation mode.

#include "RuntimeTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace {

using namespace qxtest;

// The largest size_t. Any product of it with a factor above 1 wraps, and used alone as a size it
// leaves no room to add the header that stands before every block.
constexpr size_t kMaxSize = std::numeric_limits<size_t>::max();

bool isAligned(const void* block)
{
    // The block header is itself aligned as std::max_align_t, so the user pointer right behind it
    // keeps the alignment that malloc gives.
    return reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t) == 0;
}

// Byte i holds i * 7 + 1 modulo 256: 1, 8, 15 and so on. As 7 is odd, 256 neighbouring bytes all
// differ, which exposes shifted contents, and the first byte is not zero, so even a one-byte block
// differs from a zero-filled one.
void fillPattern(void* block, size_t bytes)
{
    auto* p = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(i * 7 + 1);
}

// Must use the same formula as fillPattern. A count of 0 compares nothing and gives true.
bool hasPattern(const void* block, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != static_cast<unsigned char>(i * 7 + 1))
            return false;
    return true;
}

struct CallocCase {
    size_t count;
    size_t size;
};

// GoogleTest finds this by argument-dependent lookup and shows the sizes in its output instead of
// the raw bytes of the struct.
void PrintTo(const CallocCase& c, std::ostream* out) { *out << c.count << " x " << c.size; }

using CallocTest = RuntimeTestWithParam<CallocCase>;

TEST_P(CallocTest, GivesAlignedZeroFilledLiveBlock)
{
    const CallocCase& c = GetParam();
    void* block = qxCalloc_proxy(c.count, c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(isAligned(block));
    // An empty request is served as one byte, so 0 x 8 still has one byte to check.
    EXPECT_TRUE(allZero(block, std::max<size_t>(c.count * c.size, 1)));
    EXPECT_EQ(blocksSinceStart(), 1);
    qxFree_proxy(block);
    EXPECT_EQ(blocksSinceStart(), 0);
}

// 1 byte fits the 16-byte capacity of small cached blocks; 3 x 8 = 24 bytes does not, so both
// kinds of block are covered.
INSTANTIATE_TEST_SUITE_P(Sizes, CallocTest,
                         ::testing::Values(CallocCase{1, 1}, CallocCase{3, 8}, CallocCase{1000, 4},
                                           CallocCase{1, 1 << 20},
                                           // empty requests still give a block
                                           CallocCase{0, 8}, CallocCase{8, 0}, CallocCase{0, 0}));

struct OverflowCase {
    size_t count;
    size_t size;
};

void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.count << " x " << c.size; }

using CallocOverflowTest = RuntimeTestWithParam<OverflowCase>;

TEST_P(CallocOverflowTest, AnswersNull)
{
    EXPECT_EQ(qxCalloc_proxy(GetParam().count, GetParam().size), nullptr);
    // A refused request must leave the live-block count as it was.
    EXPECT_EQ(blocksSinceStart(), 0);
}

// Unchecked, some of these would wrap to sizes that are easy to serve: (kMaxSize / 2 + 1) * 2
// becomes 0 and kMaxSize * kMaxSize becomes 1. A block that small would pass for the huge one
// asked for.
INSTANTIATE_TEST_SUITE_P(Products, CallocOverflowTest,
                         ::testing::Values(OverflowCase{kMaxSize, 2},
                                           OverflowCase{kMaxSize / 2 + 1, 2},
                                           OverflowCase{3, kMaxSize / 2},
                                           OverflowCase{kMaxSize, kMaxSize}));

struct ResizeCase {
    size_t from;
    size_t to;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.from << " to " << c.to; }

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// each from/to pair may be listed once.
std::string resizeName(const ::testing::TestParamInfo<ResizeCase>& info)
{
    return std::to_string(info.param.from) + "to" + std::to_string(info.param.to);
}

// Sizes are in bytes and lie around the small-block capacity of 16: 4 to 16 stays within it, 16 to
// 17 leaves it, and 100 to 3 shrinks from above it to below.
const auto kResizes =
    ::testing::Values(ResizeCase{16, 16}, ResizeCase{1, 2}, ResizeCase{4, 16}, ResizeCase{16, 17},
                      ResizeCase{12, 3}, ResizeCase{8, 4096}, ResizeCase{100, 3},
                      ResizeCase{4096, 1 << 20}, ResizeCase{64, 0});

using ReallocTest = RuntimeTestWithParam<ResizeCase>;

TEST_P(ReallocTest, KeepsContentsAndLiveCount)
{
    const ResizeCase& c = GetParam();
    void* block = qxCalloc_proxy(c.from, 1);
    ASSERT_NE(block, nullptr);
    fillPattern(block, c.from);

    void* resized = qxRealloc_proxy(block, c.to);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(isAligned(resized));
    // Only the bytes common to both sizes survive: 8 to 4096 checks 8. For 64 to 0 the new size
    // counts as 1, so one byte is checked.
    EXPECT_TRUE(hasPattern(resized, std::min(c.from, std::max<size_t>(c.to, 1))));
    EXPECT_EQ(blocksSinceStart(), 1);
    fillPattern(resized, c.to);  // the whole new size is usable
    qxFree_proxy(resized);
}

using MovingReallocTest = RuntimeTestWithParam<ResizeCase>;

TEST_P(MovingReallocTest, MovesBlockAndKeepsContents)
{
    const ResizeCase& c = GetParam();
    void* block = qxCalloc_proxy(c.from, 1);
    ASSERT_NE(block, nullptr);
    fillPattern(block, c.from);
    qxSetMovingRealloc(true);

    void* moved = qxRealloc_proxy(block, c.to);
    ASSERT_NE(moved, nullptr);
    // Holds for 16 to 16 too: in this mode even an unchanged size moves. The old pointer is only
    // compared, as its block is released.
    EXPECT_NE(moved, block);
    EXPECT_TRUE(isAligned(moved));
    EXPECT_TRUE(hasPattern(moved, std::min(c.from, std::max<size_t>(c.to, 1))));
    EXPECT_EQ(blocksSinceStart(), 1);
    fillPattern(moved, c.to);
    qxFree_proxy(moved);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReallocTest, kResizes, resizeName);
INSTANTIATE_TEST_SUITE_P(Sizes, MovingReallocTest, kResizes, resizeName);

using AllocatorTest = RuntimeTest;

TEST_F(AllocatorTest, ReusedBlocksAreZeroFilled)
{
    // Released blocks may serve the next requests of their size.
    for (const size_t bytes : {size_t{1}, size_t{8}, size_t{16}, size_t{17}, size_t{256}}) {
        // Later rounds may get back the block just filled with 0xA5, so zeroing has to happen on
        // reuse and not only on fresh memory.
        for (int round = 0; round < 3; ++round) {
            void* block = qxCalloc_proxy(bytes, 1);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(allZero(block, bytes)) << bytes << " bytes, round " << round;
            std::memset(block, 0xA5, bytes);
            qxFree_proxy(block);
        }
        void* grown = qxRealloc_proxy(nullptr, bytes);
        ASSERT_NE(grown, nullptr);
        std::memset(grown, 0xA5, bytes);
        // Sizes 1, 8 and 16 share one capacity, so bytes dirtied here may lie beyond the size last
        // recorded and still turn up in a larger request of the next pass.
        grown = qxRealloc_proxy(grown, bytes / 2);
        ASSERT_NE(grown, nullptr);
        qxFree_proxy(grown);
    }
}

TEST_F(AllocatorTest, ReallocOfNullAllocates)
{
    void* block = qxRealloc_proxy(nullptr, 24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(blocksSinceStart(), 1);
    fillPattern(block, 24);
    qxFree_proxy(block);
    EXPECT_EQ(blocksSinceStart(), 0);

    block = qxRealloc_proxy(nullptr, 0);
    ASSERT_NE(block, nullptr);
    qxFree_proxy(block);
}

TEST_F(AllocatorTest, ReallocTooLargeFailsAndKeepsBlock)
{
    void* block = qxCalloc_proxy(32, 1);
    ASSERT_NE(block, nullptr);
    fillPattern(block, 32);
    // On failure the old block stays live and with the caller, who still has to free it.
    EXPECT_EQ(qxRealloc_proxy(block, kMaxSize), nullptr);
    EXPECT_TRUE(hasPattern(block, 32));
    EXPECT_EQ(blocksSinceStart(), 1);
    qxFree_proxy(block);
}

TEST_F(AllocatorTest, FreeAcceptsNull)
{
    qxFree_proxy(nullptr);
    EXPECT_EQ(blocksSinceStart(), 0);
}

TEST_F(AllocatorTest, MovingReallocReleasesEveryIntermediateBlock)
{
    qxSetMovingRealloc(true);
    void* block = qxCalloc_proxy(1, sizeof(double));
    ASSERT_NE(block, nullptr);
    for (size_t elements = 2; elements <= 64; elements *= 2) {
        // Writes the last element of the block before it grows: index 0 gets 2, index 1 gets 4, up
        // to index 31 with 64. Each value must then survive all the moves that follow.
        static_cast<double*>(block)[elements / 2 - 1] = static_cast<double>(elements);
        void* grown = qxRealloc_proxy(block, elements * sizeof(double));
        ASSERT_NE(grown, nullptr);
        block = grown;
    }
    for (size_t elements = 2; elements <= 64; elements *= 2)
        EXPECT_EQ(static_cast<double*>(block)[elements / 2 - 1], static_cast<double>(elements));
    EXPECT_EQ(blocksSinceStart(), 1);
    qxFree_proxy(block);
}

// The capacity a sparse array's buffers hold: that of the allocator's blocks
// however they came into the array (the least of them), unknown
// (UINT32_MAX) for other memory, null buffers and dense arrays.
TEST_F(AllocatorTest, SparseHeldCapacityKnowsTheAllocatorsBlocksOnly)
{
    constexpr uint32_t kUnknown = UINT32_MAX;
    qxArray_tag* sparse = qxCreateSparseMatrix(4, 4, 3, qxDOUBLE_CLASS, qxCOMPLEX);
    qxArray_tag* dense = qxCreateNumericMatrix_730_proxy(2, 2, qxDOUBLE_CLASS, qxCOMPLEX);
    qxArray_tag* empty = qxCreateSparseMatrix(4, 4, 0, qxINT16_CLASS, qxREAL);
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 3u) << "as created";
    EXPECT_EQ(qxSparseHeldCapacity(empty), 1u) << "capacity 0 still gets one-element buffers";
    EXPECT_EQ(qxSparseHeldCapacity(dense), kUnknown);
    EXPECT_EQ(qxSparseHeldCapacity(nullptr), kUnknown);

    // Blocks of qxCalloc_proxy and qxRealloc_proxy, moved or not: the least counts.
    qxSetData_proxy(sparse, qxRealloc_proxy(qxGetData_proxy(sparse), 40));
    // The real buffer now holds 40 / 8 = 5 elements, but the row indices (12 / 4) and the
    // imaginary part (24 / 8) still hold 3.
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 3u);
    // The setters do not release the buffer they replace, so the old one is freed here.
    qxFree_proxy(qxGetIr_730_proxy(sparse));
    qxSetIr_730_proxy(sparse, static_cast<uint32_t*>(qxCalloc_proxy(5, 4)));
    qxSetMovingRealloc(true);
    qxSetImagData_proxy(sparse, qxRealloc_proxy(qxGetImagData_proxy(sparse), 48));
    qxSetMovingRealloc(false);
    // Row indices 20 / 4 = 5, real 40 / 8 = 5, imaginary 48 / 8 = 6.
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 5u) << "the real buffer's 40 bytes";
    // Shrunk, a listed block moves, so that no array names a block smaller
    // than it counted; grown in place, it counts from the next setter on.
    void* shrunk = qxRealloc_proxy(qxGetData_proxy(sparse), 24);
    EXPECT_NE(shrunk, qxGetData_proxy(sparse));
    qxSetData_proxy(sparse, shrunk);
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 3u);
    if (void* grown = qxRealloc_proxy(shrunk, 32); grown != shrunk)
        qxSetData_proxy(sparse, grown);
    // Grown in place, the setter is skipped and the count stays 3; moved, the setter makes it 32 /
    // 8 = 4.
    EXPECT_LE(qxSparseHeldCapacity(sparse), 4u);
    // Setting the capacity counts the buffers afresh, so the result is 4 whether or not the block
    // moved.
    qxSetNzmax_730_proxy(sparse, 4);
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 4u);

    // Memory from elsewhere is not counted; a null buffer neither.
    alignas(8) unsigned char foreign[8] = {};
    void* own = qxGetData_proxy(sparse);
    qxSetData_proxy(sparse, foreign);
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 5u) << "row indices 20 bytes, imaginary 48";
    qxSetData_proxy(sparse, own);
    EXPECT_EQ(qxSparseHeldCapacity(sparse), 4u) << "known again once a block of the allocator is back";
    void* imag = qxGetImagData_proxy(sparse);
    void* ir = qxGetIr_730_proxy(sparse);
    qxSetImagData_proxy(sparse, nullptr);
    qxSetIr_730_proxy(sparse, reinterpret_cast<uint32_t*>(foreign));
    qxSetData_proxy(sparse, foreign);
    EXPECT_EQ(qxSparseHeldCapacity(sparse), kUnknown) << "no buffer of the allocator left";
    // The stack array must be out of the record before the array is destroyed. The imaginary block
    // is not put back, so it is freed separately.
    qxSetData_proxy(sparse, own);
    qxSetIr_730_proxy(sparse, static_cast<uint32_t*>(ir));
    qxFree_proxy(imag);

    qxDestroyArray_proxy(sparse);
    qxDestroyArray_proxy(dense);
    qxDestroyArray_proxy(empty);
}

using AllocatorDeathTest = RuntimeTest;

#if defined(__SANITIZE_ADDRESS__)
// With the caches off under AddressSanitizer, a freed block is really freed, and the second free
// is reported when it reads the block's header.
constexpr const char* kDoubleFreeReport = "use-after-free";
#else
// Part of the allocator's own message; a header size of 0 marks a block as already released.
constexpr const char* kDoubleFreeReport = "freed twice";
#endif

TEST_F(AllocatorDeathTest, FreeingFreedBlockAborts)
{
    // The threadsafe style runs the test afresh in a new process, so the child inherits no locks
    // or threads from this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* block = qxCalloc_proxy(1, sizeof(double));
            qxFree_proxy(block);
            qxFree_proxy(block);
        },
        kDoubleFreeReport);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(AllocatorDeathTest, StaleBlockAfterMovingReallocIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The size stays 8, so only the moving mode makes the old pointer stale; volatile keeps the
    // compiler from dropping the unused read.
    EXPECT_DEATH(
        {
            qxSetMovingRealloc(true);
            auto* stale = static_cast<volatile unsigned char*>(qxCalloc_proxy(8, 1));
            void* moved = qxRealloc_proxy(const_cast<unsigned char*>(stale), 8);
            static_cast<void>(moved);
            static_cast<void>(stale[0]);
        },
        "use-after-free");
}
#endif

}  // namespace
