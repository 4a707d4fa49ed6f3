// The call trace: what is recorded, in which order, and what is not.

#include "RuntimeTestSupport.h"

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace qxtest;

// Compares the runtime's call trace with the calls a test has made. recordedCalls reads the
// records by index and copies each into a Call, which can be compared and printed, and the tests
// match the list against an expected one. Tracing is state shared by the whole runtime: the
// fixture switches it off and clears it around each test, and a test enables it only after
// preparing the objects whose creation should stay out of the list.
struct Call {
    std::string function;
    const qxArray_tag* array;
    const void* pointer;
    uint64_t value;

    // Compares the name as text and the pointers by address, and lets whole vectors be compared
    // with ==.
    bool operator==(const Call&) const = default;
};

// GoogleTest uses this to print the calls when two lists differ.
std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << "{" << call.function << ", " << call.array << ", " << call.pointer << ", "
               << call.value << "}";
}

std::vector<Call> recordedCalls()
{
    std::vector<Call> calls;
    qxTraceRecord record{};
    for (size_t i = 0; qxTraceGet(i, &record); ++i)
        calls.push_back(Call{record.function, record.array, record.pointer, record.value});
    // Catches a reader that stops before the last record. An ASSERT could not stand here, since it
    // needs a function returning void.
    EXPECT_EQ(calls.size(), qxTraceCount());
    return calls;
}

using TraceTest = RuntimeTest;

TEST_F(TraceTest, RecordsEveryApiCallInOrderWithItsArguments)
{
    ArrayPtr sparse{qxCreateSparseMatrix(3, 4, 2, qxDOUBLE_CLASS, qxCOMPLEX)};
    ASSERT_NE(sparse, nullptr);
    qxArray_tag* a = sparse.get();
    // Fetched while tracing is off, so these reads leave no records and the pointers can serve as
    // expected values.
    uint32_t* ir = qxGetIr_730_proxy(a);
    uint32_t* jc = qxGetJc_730_proxy(a);
    void* pr = qxGetData_proxy(a);
    void* pi = qxGetImagData_proxy(a);

    qxTraceEnable(true);
    void* block = qxCalloc_proxy(3, 4);
    void* grown = qxRealloc_proxy(block, 40);
    qxArray_tag* dense = qxCreateNumericMatrix_730_proxy(1, 1, qxINT16_CLASS, qxCOMPLEX);
    static_cast<void>(qxGetClassID_proxy(a));
    static_cast<void>(qxIsLogical_proxy(a));
    static_cast<void>(qxIsComplex_proxy(a));
    static_cast<void>(qxIsSparse_proxy(a));
    static_cast<void>(qxGetM_proxy(a));
    static_cast<void>(qxGetN_proxy(a));
    static_cast<void>(qxGetNzmax_730_proxy(a));
    static_cast<void>(qxGetElementSize_proxy(a));
    static_cast<void>(qxGetIr_730_proxy(a));
    static_cast<void>(qxGetJc_730_proxy(a));
    static_cast<void>(qxGetData_proxy(a));
    static_cast<void>(qxGetImagData_proxy(a));
    qxSetNzmax_730_proxy(a, 77);
    qxSetIr_730_proxy(a, ir);
    // The array now owns the grown block in place of its real data, and the next call drops its
    // imaginary data. The test must therefore free both old buffers itself, while the grown block
    // goes with the array.
    qxSetData_proxy(a, grown);
    qxSetImagData_proxy(a, nullptr);
    qxFree_proxy(pr);
    qxFree_proxy(pi);
    qxDestroyArray_proxy(dense);
    qxTraceEnable(false);

    // The number is a byte count for allocations (3 * 4 = 12), the class for a creation and the
    // new capacity for qxSetNzmax_730_proxy. The pointer is the result of a getter or allocation
    // and the argument of a setter or free; a reallocation records the new block, not the old one.
    const std::vector<Call> expected{
        {"qxCalloc_proxy", nullptr, block, 12},
        {"qxRealloc_proxy", nullptr, grown, 40},
        {"qxCreateNumericMatrix_730_proxy", dense, nullptr, qxINT16_CLASS},
        {"qxGetClassID_proxy", a, nullptr, 0},
        {"qxIsLogical_proxy", a, nullptr, 0},
        {"qxIsComplex_proxy", a, nullptr, 0},
        {"qxIsSparse_proxy", a, nullptr, 0},
        {"qxGetM_proxy", a, nullptr, 0},
        {"qxGetN_proxy", a, nullptr, 0},
        {"qxGetNzmax_730_proxy", a, nullptr, 0},
        {"qxGetElementSize_proxy", a, nullptr, 0},
        {"qxGetIr_730_proxy", a, ir, 0},
        {"qxGetJc_730_proxy", a, jc, 0},
        {"qxGetData_proxy", a, pr, 0},
        {"qxGetImagData_proxy", a, pi, 0},
        {"qxSetNzmax_730_proxy", a, nullptr, 77},
        {"qxSetIr_730_proxy", a, ir, 0},
        {"qxSetData_proxy", a, grown, 0},
        {"qxSetImagData_proxy", a, nullptr, 0},
        {"qxFree_proxy", nullptr, pr, 0},
        {"qxFree_proxy", nullptr, pi, 0},
        {"qxDestroyArray_proxy", dense, nullptr, 0},
    };
    EXPECT_EQ(recordedCalls(), expected);
}

TEST_F(TraceTest, RecordsFailedAndIneffectiveCalls)
{
    constexpr size_t kMaxSize = std::numeric_limits<size_t>::max();
    qxTraceEnable(true);
    // A planned failure fires only once, so it is set again before each call that should fail.
    qxFailAllocation(0);
    static_cast<void>(qxCreateNumericMatrix_730_proxy(2, 2, qxINT8_CLASS, qxREAL));
    qxFailAllocation(0);
    static_cast<void>(qxCalloc_proxy(2, 8));
    qxFailAllocation(0);
    static_cast<void>(qxRealloc_proxy(nullptr, 8));
    // No failure is planned here: the byte count itself overflows, and the record shows it as the
    // largest uint64 value.
    static_cast<void>(qxCalloc_proxy(kMaxSize, 2));
    static_cast<void>(qxGetM_proxy(nullptr));
    qxSetData_proxy(nullptr, nullptr);
    qxDestroyArray_proxy(nullptr);
    qxTraceEnable(false);

    // Failed calls keep their request but show null for the result: the second entry still has 2 *
    // 8 = 16 bytes. Calls on a null array are recorded as well.
    const std::vector<Call> expected{
        {"qxCreateNumericMatrix_730_proxy", nullptr, nullptr, qxINT8_CLASS},
        {"qxCalloc_proxy", nullptr, nullptr, 16},
        {"qxRealloc_proxy", nullptr, nullptr, 8},
        {"qxCalloc_proxy", nullptr, nullptr, std::numeric_limits<uint64_t>::max()},
        {"qxGetM_proxy", nullptr, nullptr, 0},
        {"qxSetData_proxy", nullptr, nullptr, 0},
        {"qxDestroyArray_proxy", nullptr, nullptr, 0},
    };
    EXPECT_EQ(recordedCalls(), expected);
}

// The calls do their normal work with tracing off; the count starts at 0 because SetUp cleared the
// trace.
TEST_F(TraceTest, RecordsNothingWhileDisabled)
{
    ArrayPtr array{qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxREAL)};
    static_cast<void>(qxGetData_proxy(array.get()));
    qxFree_proxy(qxCalloc_proxy(1, 1));
    EXPECT_EQ(qxTraceCount(), 0u);
}

TEST_F(TraceTest, ToolsAreNotRecorded)
{
    qxTraceEnable(true);
    qxArray_tag* sparse = qxCreateSparseMatrix(2, 2, 1, qxDOUBLE_CLASS, qxREAL);
    static_cast<void>(qxClassElementSize(qxDOUBLE_CLASS));
    qxFailAllocation(-1);
    static_cast<void>(qxAllocationPointCount());
    qxResetAllocationPointCount();
    qxSetMovingRealloc(false);
    static_cast<void>(qxLiveArrayCount());
    static_cast<void>(qxLiveBlockCount());
    // The binding asks these between the calls of its fixed order.
    static_cast<void>(qxSparseHeldCapacity(sparse));
    static_cast<void>(qxIsLiveArray(sparse));
    EXPECT_EQ(qxTraceCount(), 0u);

    qxDestroyArray_proxy(sparse);
    EXPECT_EQ(recordedCalls(), (std::vector<Call>{{"qxDestroyArray_proxy", sparse, nullptr, 0}}));
}

TEST_F(TraceTest, KeepsRecordsWhenDisabledUntilCleared)
{
    qxTraceEnable(true);
    static_cast<void>(qxIsSparse_proxy(nullptr));
    qxTraceEnable(false);
    // Adds nothing, while the record made before disabling stays readable.
    static_cast<void>(qxIsSparse_proxy(nullptr));
    EXPECT_EQ(qxTraceCount(), 1u);

    qxTraceRecord record{};
    EXPECT_TRUE(qxTraceGet(0, &record));
    // An index past the last record answers false, which is what ends the loop in recordedCalls; a
    // null output pointer answers false too, even for a valid index.
    EXPECT_FALSE(qxTraceGet(1, &record));
    EXPECT_FALSE(qxTraceGet(0, nullptr));

    // Clearing works while tracing is off, and index 0 then has no record either.
    qxTraceClear();
    EXPECT_EQ(qxTraceCount(), 0u);
    EXPECT_FALSE(qxTraceGet(0, &record));
}

}  // namespace
