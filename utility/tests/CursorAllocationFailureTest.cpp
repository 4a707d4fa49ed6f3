// The export's one allocation outside the runtime, the walk's cursor vector,
// made to fail through a replaced global operator new.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>

#include "UtilityTestSupport.h"

// The replacements below pair malloc with free; GCC takes free in a
// replaced operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// The next allocation through operator new of at least this many bytes fails; 0: none.
thread_local std::size_t failFrom = 0;

} // namespace

void* operator new(std::size_t bytes)
{
    if (failFrom != 0 && bytes >= failFrom) {
        failFrom = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace utilitytest;

struct Allocator {
    bool zeroed;
    int calls = 0;

    static std::int32_t allocate(void* context, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void** storage,
                                 std::int32_t* zeroed)
    {
        auto* a = static_cast<Allocator*>(context);
        ++a->calls;
        *storage = nullptr;
        *zeroed = a->zeroed ? 1 : 0;
        return 1;
    }
};

class CursorAllocationFailure : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<qxClassID> {};

TEST_P(CursorAllocationFailure, RaisesOutOfMemoryBeforeTheAllocatorIsAsked)
{
    constexpr std::uint32_t columns = 100000;
    const qxClassID classId = GetParam();
    Owned array(qxCreateSparseMatrix(2, columns, 1, classId, qxREAL));
    ASSERT_NE(array.get(), nullptr);
    for (const bool zeroed : {true, false}) {
        SCOPED_TRACE(zeroed ? "allocator of zeroed arrays" : "allocator of arrays of unknown contents");
        Allocator allocator{zeroed};
        std::int32_t produced = -1;
        failFrom = std::size_t{columns} * 8;
        const hvsmu_status status =
            classId == qxLOGICAL_CLASS ? hvsmu_to_logical_array(array, &Allocator::allocate, &allocator, &produced)
                                       : hvsmu_to_array(array, 1, &Allocator::allocate, &allocator, &produced);
        const bool armed = failFrom != 0;
        failFrom = 0;
        EXPECT_FALSE(armed) << "the export made no allocation of one cursor per column";
        EXPECT_EQ(status, HVSMU_OUT_OF_MEMORY);
        EXPECT_EQ(std::string(hvsmu_last_error_message()), "std::bad_alloc");
        EXPECT_EQ(allocator.calls, 0);
        EXPECT_EQ(produced, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, CursorAllocationFailure,
                         ::testing::Values(qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS, qxINT32_CLASS,
                                           qxINT64_CLASS, qxLOGICAL_CLASS));

} // namespace
