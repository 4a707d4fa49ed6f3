// Shared helpers of the runtime tests.
#ifndef QCLQCRRT79_RUNTIMETESTSUPPORT_H
#define QCLQCRRT79_RUNTIMETESTSUPPORT_H

#include "qclqcrrt79/qxArray.h"
#include "qclqcrrt79/qxRuntimeTools.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qxtest {

struct ArrayDeleter {
    void operator()(qxArray_tag* array) const { qxDestroyArray_proxy(array); }
};
using ArrayPtr = std::unique_ptr<qxArray_tag, ArrayDeleter>;

struct BlockDeleter {
    void operator()(void* block) const { qxFree_proxy(block); }
};
using BlockPtr = std::unique_ptr<void, BlockDeleter>;

inline void resetDiagnostics()
{
    qxTraceEnable(false);
    qxTraceClear();
    qxFailAllocation(-1);
    qxResetAllocationPointCount();
    qxSetMovingRealloc(false);
}

// True when the `bytes` bytes at `block` are all zero.
inline bool allZero(const void* block, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Resets the diagnostics around each test and checks that the test leaves
// no array and no allocator block behind.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDiagnostics();
        m_baseArrays = qxLiveArrayCount();
        m_baseBlocks = qxLiveBlockCount();
    }

    void TearDown() override
    {
        resetDiagnostics();
        EXPECT_EQ(qxLiveArrayCount(), m_baseArrays) << "arrays leaked";
        EXPECT_EQ(qxLiveBlockCount(), m_baseBlocks) << "allocator blocks leaked";
    }

    int64_t arraysSinceStart() const { return qxLiveArrayCount() - m_baseArrays; }
    int64_t blocksSinceStart() const { return qxLiveBlockCount() - m_baseBlocks; }

private:
    int64_t m_baseArrays = 0;
    int64_t m_baseBlocks = 0;
};

template <class Param>
class RuntimeTestWithParam : public RuntimeTest, public ::testing::WithParamInterface<Param> {};

}  // namespace qxtest

#endif
