/*
 * Drives the C entry points as a caller outside C++ would, passing raw pointers, counts and
 * callbacks, and checks the status, the last error message and the out-parameters that come back.
 * An entry reports failure by its returned status, while the message and the further detail are
 * kept aside until they are read, so each is read before another entry is called. Exports get
 * their storage from a callback that receives an opaque context pointer. The tests on real arrays
 * share one runtime fixture, and the error mapping test needs no array at all.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvsparseutil/HVSparseMatrixUtilDiagnostics.h>

#include <hvtesting/ArraySnapshot.h>

#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;

TEST(AbiGuard, MapsEveryNativeErrorToAStatusWithItsMessage)
{
    struct Case {
        std::int32_t kind;
        hvsmu_status status;
        std::string message;
    };
    // Kinds 0 and 1 are different exceptions that share the out-of-memory status, so only the
    // message tells them apart. Kind 4 carries no text of its own and gets a fixed sentence
    // instead.
    for (const Case& c : {Case{0, HVSMU_OUT_OF_MEMORY, "std::bad_alloc"},
                          Case{1, HVSMU_OUT_OF_MEMORY, "diagnostic length error"},
                          Case{2, HVSMU_OVERFLOW, "bad numeric conversion: positive overflow"},
                          Case{3, HVSMU_INVALID_OPERATION, "diagnostic runtime error"},
                          Case{4, HVSMU_INVALID_OPERATION, "An unknown native error occurred."}}) {
        // The raise has to come first, since the message read on the next line is the one this
        // call leaves behind.
        EXPECT_EQ(hvsmu_diagnostic_raise(c.kind), c.status) << c.kind;
        EXPECT_EQ(hvsmu_last_error_message(), c.message);
    }
}

class Abi : public hvtesting::RuntimeTest {};

TEST_F(Abi, IndexVectorCrossesAsPointerAndCount)
{
    // Elements are given 0-based and indices cross 1-based, so the value 3 stored at {1, 1} is
    // read back with {2, 2}.
    Owned array(hvtesting::makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{1, 1, 3}}));
    const std::int32_t indices[] = {2, 2};
    qxArray_tag* result = nullptr;
    ASSERT_EQ(hvsmu_get_element(array, indices, 2, 1, &result), HVSMU_OK);
    EXPECT_EQ(hvtesting::firstValue<double>(result), 3.0);
    // The array handed out belongs to the caller, who has to destroy it.
    qxDestroyArray_proxy(result);

    // Cleared so that the last check of this test can tell that none of the refused reads stored a
    // pointer. A null pointer with count -1 stands for a null vector, whereas count 1 is a real
    // vector that is too short for a row and a column.
    result = nullptr;
    EXPECT_EQ(hvsmu_get_element(array, nullptr, -1, 1, &result), HVSMU_NULL_INDEX_VECTOR);
    EXPECT_EQ(hvsmu_get_element(array, indices, 1, 1, &result), HVSMU_SHORT_INDEX_VECTOR);
    EXPECT_EQ(hvsmu_get_whole_element(nullptr, indices, 2, &result), HVSMU_INVALID_TARGET);
    EXPECT_EQ(hvsmu_set_element(array, indices, 2, 1, nullptr), HVSMU_INVALID_VALUE_ARRAY);
    const std::int32_t outside[] = {3, 1};
    EXPECT_EQ(hvsmu_get_element(array, outside, 2, 1, &result), HVSMU_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(result, nullptr) << "results are written only on success";
}

TEST_F(Abi, ExportGoesThroughTheCallersAllocator)
{
    Owned array(hvtesting::makeSparse<std::int64_t>(2, 2, qxINT64_CLASS, false, {{0, 1, -3}}));
    struct Context {
        std::vector<std::int64_t> storage;
        std::int32_t elementClass = 0;
        std::int32_t rank = 0;
    } context;
    // The last parameter, through which an allocator can report zeroed storage, is left untouched
    // here. The storage is filled with 99, so any cell the export failed to write would show up in
    // the comparison.
    const hvsmu_allocator allocate = [](void* raw, std::int32_t elementClass, std::int32_t rank, std::int32_t rows,
                                        std::int32_t columns, void** storage, std::int32_t*) -> std::int32_t {
        auto* c = static_cast<Context*>(raw);
        c->elementClass = elementClass;
        c->rank = rank;
        c->storage.assign(static_cast<std::size_t>(rows * columns), 99);
        *storage = c->storage.data();
        return 0;
    };
    std::int32_t produced = -1;
    ASSERT_EQ(hvsmu_to_array(array, 1, allocate, &context, &produced), HVSMU_OK);
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(context.elementClass, qxINT64_CLASS);
    EXPECT_EQ(context.rank, 2);
    // The dense result is laid out row by row: the element at row 0, column 1 of two columns lands
    // at 0 * 2 + 1 = 1. The other three cells must have been changed from 99 to 0.
    EXPECT_EQ(context.storage, (std::vector<std::int64_t>{0, -3, 0, 0}));

    const hvsmu_allocator refuse = [](void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void**,
                                      std::int32_t*) -> std::int32_t {
        return 1;
    };
    // A nonzero return from the allocator makes the export fail. The null context is fine because
    // this callback ignores it.
    EXPECT_EQ(hvsmu_to_array(array, 1, refuse, nullptr, &produced), HVSMU_DENSE_ARRAY_FAILED);
    // An int64 array is not logical, so the call succeeds and produces nothing. Were the refusing
    // allocator asked, the status would be a failure instead.
    ASSERT_EQ(hvsmu_to_logical_array(array, refuse, nullptr, &produced), HVSMU_OK);
    EXPECT_EQ(produced, 0);
}

} // namespace

// Every out-pointer a C entry writes through, null: refused before any runtime
// call, with the status of a null argument and the detail naming it.
TEST_F(Abi, NullOutPointersAreRefusedBeforeAnythingIsDone)
{
    Owned array(hvtesting::makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{1, 1, 3}}));
    const hvtesting::ArraySnapshot before = hvtesting::ArraySnapshot::of(array);
    const std::int32_t indices[] = {2, 2};
    const std::int32_t rows[] = {1};
    const std::int32_t columns[] = {1};
    // The call is stored as a function, not as its status, so that it runs inside the loop while
    // tracing is on.
    struct Case {
        const char* entry;
        std::function<hvsmu_status()> call;
        std::int32_t parameter;
        const char* message;
    };
    const Case cases[] = {
        {"hvsmu_get_element", [&] { return hvsmu_get_element(array, indices, 2, 1, nullptr); },
         HVSMU_PARAMETER_RESULT, "The result pointer is null."},
        {"hvsmu_get_whole_element", [&] { return hvsmu_get_whole_element(array, indices, 2, nullptr); },
         HVSMU_PARAMETER_RESULT, "The result pointer is null."},
        {"hvsmu_to_array", [&] { return hvsmu_to_array(array, 1, nullptr, nullptr, nullptr); },
         HVSMU_PARAMETER_PRODUCED, "The produced pointer is null."},
        {"hvsmu_to_logical_array", [&] { return hvsmu_to_logical_array(array, nullptr, nullptr, nullptr); },
         HVSMU_PARAMETER_PRODUCED, "The produced pointer is null."},
        {"hvsmu_to_typed_array",
         [&] { return hvsmu_to_typed_array(array, qxDOUBLE_CLASS, 1, nullptr, nullptr, nullptr); },
         HVSMU_PARAMETER_PRODUCED, "The produced pointer is null."},
        {"hvsmu_get_elements",
         [&] { return hvsmu_get_elements(array, rows, 1, columns, 1, 1, nullptr, nullptr, nullptr); },
         HVSMU_PARAMETER_PRODUCED, "The produced pointer is null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Tracing covers the entry call alone: it is cleared first and switched off before the
        // checks, so the snapshots and comparisons add nothing to the count.
        qxTraceClear();
        qxTraceEnable(true);
        const hvsmu_status status = c.call();
        qxTraceEnable(false);
        EXPECT_EQ(statusDetailOf(status), (StatusDetail{HVSMU_NULL_VECTOR, c.parameter, -1, 0}));
        EXPECT_EQ(std::string(hvsmu_last_error_message()), c.message);
        EXPECT_EQ(qxTraceCount(), 0u) << "no runtime call before the refusal";
    }
    EXPECT_EQ(hvtesting::ArraySnapshot::of(array), before);
}
