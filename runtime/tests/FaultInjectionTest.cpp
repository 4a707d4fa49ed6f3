// Allocation fault injection: which calls are allocation points, and which
// of them fails.

#include "RuntimeTestSupport.h"

#include <cstring>
#include <ostream>
#include <string>

namespace {

using namespace qxtest;

// Exercises planned allocation failures: qxFailAllocation(n) lets n allocation points pass and
// fails the next one, once, and -1 cancels the plan. Each table entry wraps one allocating call,
// and the parameterized tests run it to check the point count, the single failure, the countdown
// and the cancelling. The fixture keeps a live block for the reallocation case. Two further tests
// show that a creation is one point however many buffers it takes, and that the getters, setters
// and release calls tried are none.
constexpr size_t kBlockBytes = 16;

// One call of an allocation point; answers whether it succeeded and releases
// what it obtained. `block` is a live block of kBlockBytes for reallocation.
struct PointCase {
    // Also becomes the test name, so it must be unique and made of letters, digits or underscores.
    const char* name;
    // Takes the block by reference so that a reallocation can replace the fixture's pointer. The
    // lambdas in the table capture nothing, which lets them convert to this function pointer.
    bool (*call)(void*& block);
};

void PrintTo(const PointCase& c, std::ostream* out) { *out << c.name; }

bool destroyIfMade(qxArray_tag* array)
{
    qxDestroyArray_proxy(array);
    return array != nullptr;
}

const PointCase kPoints[] = {
    {"Calloc",
     [](void*&) {
         void* block = qxCalloc_proxy(4, 8);
         qxFree_proxy(block);
         return block != nullptr;
     }},
    {"ReallocOfNull",
     [](void*&) {
         void* block = qxRealloc_proxy(nullptr, 32);
         qxFree_proxy(block);
         return block != nullptr;
     }},
    {"ReallocOfBlock",
     [](void*& block) {
         // A failed reallocation leaves the old block valid and still owned by the fixture, so the
         // pointer is replaced only on success. Keeping the old one after a success would make
         // TearDown free a stale pointer.
         void* grown = qxRealloc_proxy(block, 2 * kBlockBytes);
         if (grown != nullptr)
             block = grown;
         return grown != nullptr;
     }},
    {"CreateDense",
     [](void*&) {
         return destroyIfMade(qxCreateNumericMatrix_730_proxy(2, 2, qxDOUBLE_CLASS, qxREAL));
     }},
    {"CreateDenseComplex",
     [](void*&) {
         return destroyIfMade(qxCreateNumericMatrix_730_proxy(1, 1, qxLOGICAL_CLASS, qxCOMPLEX));
     }},
    {"CreateSparse",
     [](void*&) { return destroyIfMade(qxCreateSparseMatrix(3, 3, 2, qxINT16_CLASS, qxREAL)); }},
    {"CreateSparseComplex",
     [](void*&) {
         return destroyIfMade(qxCreateSparseMatrix(3, 3, 0, qxDOUBLE_CLASS, qxCOMPLEX));
     }},
};

class AllocationPointTest : public RuntimeTestWithParam<PointCase> {
protected:
    void SetUp() override
    {
        // The base takes its live counts before the block exists, so the block counts as a leak
        // unless TearDown frees it before calling the base.
        RuntimeTestWithParam<PointCase>::SetUp();
        m_block = qxCalloc_proxy(kBlockBytes, 1);
        ASSERT_NE(m_block, nullptr);
        std::memset(m_block, 0x3C, kBlockBytes);
        // The allocation above was a point itself; without this reset the first count in a test
        // would be 2.
        qxResetAllocationPointCount();
    }

    void TearDown() override
    {
        qxFree_proxy(m_block);
        RuntimeTestWithParam<PointCase>::TearDown();
    }

    bool call() { return GetParam().call(m_block); }

    // Compares only the first kBlockBytes, the part filled in SetUp, even if the block has grown
    // to 32 bytes.
    bool blockIntact() const
    {
        const auto* p = static_cast<const unsigned char*>(m_block);
        for (size_t i = 0; i < kBlockBytes; ++i)
            if (p[i] != 0x3C)
                return false;
        return true;
    }

    void* m_block = nullptr;
};

// A point counts whether it succeeds or fails, so the injected failure raises the count from 1 to
// 2.
TEST_P(AllocationPointTest, IsOnePointPerCall)
{
    ASSERT_TRUE(call());
    EXPECT_EQ(qxAllocationPointCount(), 1u);
    qxFailAllocation(0);
    ASSERT_FALSE(call());
    EXPECT_EQ(qxAllocationPointCount(), 2u);
    qxResetAllocationPointCount();
    EXPECT_EQ(qxAllocationPointCount(), 0u);
}

TEST_P(AllocationPointTest, InjectedFailureFiresOnceAndLeaksNothing)
{
    // Taken here and not from the fixture's baseline, because the fixture's block is already live.
    const int64_t arrays = qxLiveArrayCount();
    const int64_t blocks = qxLiveBlockCount();
    qxFailAllocation(0);

    EXPECT_FALSE(call());
    EXPECT_EQ(qxLiveArrayCount(), arrays);
    EXPECT_EQ(qxLiveBlockCount(), blocks);
    EXPECT_TRUE(blockIntact());
    // The plan is used up by the failure, so these calls succeed without a reset.
    EXPECT_TRUE(call());
    EXPECT_TRUE(call());
}

TEST_P(AllocationPointTest, NthPointFromNowFails)
{
    // With 2, the first two calls pass, the third fails and the fourth passes again.
    qxFailAllocation(2);
    EXPECT_TRUE(call());
    EXPECT_TRUE(call());
    EXPECT_FALSE(call());
    EXPECT_TRUE(call());
}

TEST_P(AllocationPointTest, CancelledFailureNeverFires)
{
    qxFailAllocation(1);
    // The later call replaces the plan; otherwise the second pass of the loop would fail.
    qxFailAllocation(-1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(call()) << "call " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Points, AllocationPointTest, ::testing::ValuesIn(kPoints),
    [](const ::testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

using FaultInjectionTest = RuntimeTest;

TEST_F(FaultInjectionTest, CreationBuffersAreNotPointsOfTheirOwn)
{
    // The complex sparse creation allocates four buffers but passes one point.
    qxFailAllocation(1);
    ArrayPtr array{qxCreateSparseMatrix(5, 5, 5, qxDOUBLE_CLASS, qxCOMPLEX)};
    EXPECT_NE(array, nullptr);
    // The creation used up the one point allowed to pass, so this is the point that fails. Had
    // each buffer been a point, the creation would have failed at its second buffer.
    EXPECT_EQ(qxCalloc_proxy(1, 1), nullptr);
    BlockPtr block{qxCalloc_proxy(1, 1)};
    EXPECT_NE(block, nullptr);
}

TEST_F(FaultInjectionTest, OtherCallsAreNoPoints)
{
    ArrayPtr array{qxCreateSparseMatrix(2, 2, 2, qxDOUBLE_CLASS, qxCOMPLEX)};
    ASSERT_NE(array, nullptr);
    void* ir = qxGetIr_730_proxy(array.get());
    void* pr = qxGetData_proxy(array.get());
    void* pi = qxGetImagData_proxy(array.get());
    qxResetAllocationPointCount();
    qxFailAllocation(0);

    // The setters get back the array's own values, so it stays whole and its destruction releases
    // its buffers.
    qxSetNzmax_730_proxy(array.get(), 2);
    qxSetIr_730_proxy(array.get(), static_cast<uint32_t*>(ir));
    qxSetData_proxy(array.get(), pr);
    qxSetImagData_proxy(array.get(), pi);
    static_cast<void>(qxGetJc_730_proxy(array.get()));
    static_cast<void>(qxGetNzmax_730_proxy(array.get()));
    static_cast<void>(qxIsComplex_proxy(array.get()));
    qxDestroyArray_proxy(array.release());
    qxFree_proxy(nullptr);
    EXPECT_EQ(qxAllocationPointCount(), 0u);

    // A failure that is still pending shows that none of the calls above consumed the plan.
    EXPECT_EQ(qxCalloc_proxy(1, 1), nullptr) << "the planned failure was consumed early";
}

}  // namespace
