// The try entries under an allocation budget of nothing, with the runtime's
// call trace on and off: they neither allocate, nor lock, nor end the process.
// The trace locks and allocates, so while it is on they make no runtime call
// and refuse; the full entries then do the work, and a trace record that
// cannot be allocated is lost, not fatal.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <qclqcrrt79/qxRuntimeTools.h>

#include "UtilityTestSupport.h"

// The replacements below pair malloc with free; GCC takes free in a
// replaced operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations through operator new still allowed; -1: any number.
std::atomic<std::int64_t> budget{-1};
// Allocations asked for while a budget is set, refused ones included.
std::atomic<std::int64_t> asked{0};

// Sets a budget for the length of a scope.
class AllocationBudget {
public:
    explicit AllocationBudget(std::int64_t allowed)
    {
        asked = 0;
        budget = allowed;
    }
    ~AllocationBudget() { budget = -1; }
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;

    static std::int64_t allocationsAsked() { return asked.load(); }
};

} // namespace

void* operator new(std::size_t bytes)
{
    if (budget.load() >= 0) {
        ++asked;
        if (budget.fetch_sub(1) <= 0) {
            budget = 0;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace utilitytest;

class TryEntryBudget : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        qxTraceEnable(false);
        qxTraceClear();
        hvtesting::RuntimeTest::TearDown();
    }
};

TEST_P(TryEntryBudget, TryEntriesAllocateNothingInEitherTraceMode)
{
    const bool traceOn = GetParam();
    Owned array(hvtesting::makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, {{2, 1, 3, 4}}));
    qxTraceClear();
    qxTraceEnable(traceOn);
    const std::size_t records = qxTraceCount();
    double value[2] = {-1, -1};
    const double written[2] = {5, 6};
    std::int32_t stored = -1;
    hvsmu_status read = HVSMU_OK;
    hvsmu_status overwrite = HVSMU_OK;
    {
        const AllocationBudget none(0);
        for (int n = 0; n < 10000; ++n) {
            read = hvsmu_try_get_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, value, &stored);
            overwrite = hvsmu_try_overwrite_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, written);
        }
        EXPECT_EQ(AllocationBudget::allocationsAsked(), 0);
    }
    qxTraceEnable(false);
    if (traceOn) {
        EXPECT_EQ(read, HVSMU_NOT_DONE);
        EXPECT_EQ(overwrite, HVSMU_NOT_DONE);
        EXPECT_EQ(qxTraceCount(), records) << "no runtime call while the trace is on";
        EXPECT_EQ(value[0], -1) << "nothing written on a refusal";
        EXPECT_EQ(stored, -1);
    } else {
        EXPECT_EQ(read, HVSMU_OK);
        EXPECT_EQ(overwrite, HVSMU_OK);
        EXPECT_EQ(value[0], 5);
        EXPECT_EQ(value[1], 6);
        EXPECT_EQ(stored, 1);
    }
}

TEST_P(TryEntryBudget, FullEntriesTheTryEntriesStandForFinishUnderTheBudget)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows DLL keeps the operator new it was linked with";
#else
    const bool traceOn = GetParam();
    Owned array(hvtesting::makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, {{2, 1, 3, 4}}));
    qxTraceClear();
    qxTraceEnable(traceOn);
    double value[2] = {-1, -1};
    const double written[2] = {5, 6};
    hvsmu_status read = HVSMU_OK;
    hvsmu_status write = HVSMU_OK;
    {
        // More records than any earlier capacity of the trace holds.
        const AllocationBudget none(0);
        for (int n = 0; n < 2000 && read == HVSMU_OK && write == HVSMU_OK; ++n) {
            read = hvsmu_get_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, value, nullptr);
            write = hvsmu_set_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, written);
        }
    }
    qxTraceEnable(false);
    EXPECT_EQ(read, HVSMU_OK);
    EXPECT_EQ(write, HVSMU_OK);
    EXPECT_EQ(value[0], 5);
    EXPECT_EQ(qxTraceComplete(), !traceOn) << "records that could not be allocated are lost";
#endif
}

INSTANTIATE_TEST_SUITE_P(TraceOnAndOff, TryEntryBudget, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TraceOn" : "TraceOff"; });

} // namespace
