/*
 * Exercises writes through hv::HVSparseMatrix<double> on compressed-column arrays: overwriting,
 * inserting with room to spare, growing the buffers, making a real array complex, and failing at
 * each allocation on the way. A typical test builds m_array, starts a trace, binds a view in an
 * inner scope and writes through it. The view publishes replaced buffers when it is released, so
 * the setter calls and the array's contents are read after that scope closes. TearDown then checks
 * that the array left behind is well formed and destroys it.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/ByteCount.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvsparse/HVSparseMatrix.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>

namespace {

using View = hv::HVSparseMatrix<double>;
using Elements = std::vector<hvtesting::Element<double>>;
using Strings = std::vector<std::string>;
using hvtesting::makeSparse;
using hvtesting::storedElements;

class Insertion : public hvtesting::RuntimeTest {
protected:
    // Views are local to the test bodies, so they have released the array and published their
    // changes before this check. The base TearDown comes last because destroying the array still
    // calls the runtime.
    void TearDown() override
    {
        if (m_array != nullptr) {
            EXPECT_EQ(hv::compressedColumnViolation(m_array), std::nullopt);
            qxDestroyArray_proxy(m_array);
        }
        RuntimeTest::TearDown();
    }

    // 3 x 3: (1,0)=1, (0,1)=2, (2,1)=3, (1,2)=4, with room for `capacity`.
    qxArray_tag* threeByThree(bool complex, std::uint32_t capacity)
    {
        m_array = makeSparse<double>(3, 3, qxDOUBLE_CLASS, complex, {{1, 0, 1, -1}, {0, 1, 2, -2}, {2, 1, 3, -3}, {1, 2, 4, -4}},
                                     capacity);
        return m_array;
    }

    // Column k occupies offsets jc[k] to jc[k + 1] - 1, so there is one entry more than there are
    // columns, and the last equals the number of stored elements. threeByThree gives {0, 1, 3, 4}.
    std::vector<std::uint32_t> columnStarts() const
    {
        const std::uint32_t* jc = qxGetJc_730_proxy(m_array);
        return {jc, jc + qxGetN_proxy(m_array) + 1};
    }

    // Owned by the fixture. threeByThree overwrites it without freeing, so a test that builds a
    // second array must destroy the first.
    qxArray_tag* m_array = nullptr;
};

struct PlaceCase {
    const char* name;
    std::uint32_t row;
    std::uint32_t column;
    Elements expected;
    std::vector<std::uint32_t> columnStarts;
};

class InsertionPlace : public Insertion, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(InsertionPlace, KeepsColumnsOrderedAndRaisesLaterStarts)
{
    const PlaceCase& c = GetParam();
    threeByThree(false, 8);
    hvtesting::TraceScope trace;
    {
        View view(m_array);
        ASSERT_TRUE(view.set(c.row, c.column, 9.0, true));
        EXPECT_EQ(view.numNonZeros(), 5u);
    }
    EXPECT_TRUE(trace.setterCalls().empty()) << "spare capacity needs no reallocation";
    EXPECT_EQ(storedElements<double>(m_array), c.expected);
    EXPECT_EQ(columnStarts(), c.columnStarts);
    EXPECT_EQ(qxGetNzmax_730_proxy(m_array), 8u);
}

// Starting from {0, 1, 3, 4}, an insertion into column k adds one to each start after k: (1,1)
// goes between rows 0 and 2 and gives {0, 1, 4, 5}. Column k's own start stays, even when the new
// element becomes its first, as (0,2) does.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertionPlace,
    ::testing::Values(
        PlaceCase{"OffsetZeroOfColumnZero", 0, 0, {{0, 0, 9}, {1, 0, 1}, {0, 1, 2}, {2, 1, 3}, {1, 2, 4}}, {0, 2, 4, 5}},
        PlaceCase{"MiddleOfAColumn", 1, 1, {{1, 0, 1}, {0, 1, 2}, {1, 1, 9}, {2, 1, 3}, {1, 2, 4}}, {0, 1, 4, 5}},
        PlaceCase{"LastColumnBelowItsRows", 0, 2, {{1, 0, 1}, {0, 1, 2}, {2, 1, 3}, {0, 2, 9}, {1, 2, 4}}, {0, 1, 3, 5}},
        PlaceCase{"AfterEveryElement", 2, 2, {{1, 0, 1}, {0, 1, 2}, {2, 1, 3}, {1, 2, 4}, {2, 2, 9}}, {0, 1, 3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Insertion, OverwriteChangesOnlyThatPartAndCallsNothing)
{
    threeByThree(true, 4);
    hvtesting::TraceScope trace;
    {
        View view(m_array);
        // Leaves out the getter calls made by the binding, so that what is recorded up to the
        // second stop comes from the two writes alone.
        trace.stop();
        qxTraceClear();
        qxTraceEnable(true);
        // Writing zero does not remove the element: (2,1) stays stored with real part 0 and
        // imaginary part -3.
        ASSERT_TRUE(view.set(2, 1, 0.0, true));
        ASSERT_TRUE(view.set(1, 2, 8.0, false));
        trace.stop();
        EXPECT_TRUE(trace.calls().empty());
    }
    EXPECT_EQ(storedElements<double>(m_array), (Elements{{1, 0, 1, -1}, {0, 1, 2, -2}, {2, 1, 0, -3}, {1, 2, 4, 8}}));
    EXPECT_EQ(qxGetNzmax_730_proxy(m_array), 4u);
}

TEST_F(Insertion, RealPartOfANewComplexElementLeavesItsImaginaryPartZero)
{
    threeByThree(true, 8);
    {
        View view(m_array);
        ASSERT_TRUE(view.set(2, 0, 5.0, true));
    }
    EXPECT_EQ(storedElements<double>(m_array)[1], (hvtesting::Element<double>{2, 0, 5, 0}));
}

// Writing an imaginary part into a real array creates a zero-filled imaginary
// buffer of the full capacity, published alone when nothing grew.
TEST_F(Insertion, ImaginaryPartMakesARealArrayComplex)
{
    struct Case {
        std::uint32_t row;
        std::uint32_t column;
        Elements expected;
    };
    const Case cases[] = {
        {2, 0, {{1, 0, 1, 0}, {2, 0, 0, 7}, {0, 1, 2, 0}, {2, 1, 3, 0}, {1, 2, 4, 0}}}, // inserted: real part zero
        {0, 1, {{1, 0, 1, 0}, {0, 1, 2, 7}, {2, 1, 3, 0}, {1, 2, 4, 0}}},               // stored: real part kept
    };
    for (const Case& c : cases) {
        threeByThree(false, 8);
        hvtesting::TraceScope trace;
        {
            View view(m_array);
            ASSERT_TRUE(view.set(c.row, c.column, 7.0, false));
        }
        EXPECT_EQ(trace.setterCalls(), Strings{"qxSetImagData_proxy"});
        EXPECT_TRUE(qxIsComplex_proxy(m_array));
        EXPECT_EQ(storedElements<double>(m_array), c.expected);
        const auto* imag = static_cast<const double*>(qxGetImagData_proxy(m_array));
        for (std::uint32_t p = static_cast<std::uint32_t>(c.expected.size()); p < 8; ++p)
            EXPECT_EQ(imag[p], 0.0) << "spare capacity is zero-filled too";
        // Each round builds a new array. The pointer is cleared so that TearDown does not destroy
        // the last one again.
        qxDestroyArray_proxy(m_array);
        m_array = nullptr;
    }
}

TEST_F(Insertion, GrowthThatMovedEveryBufferPublishesAllInOrder)
{
    threeByThree(true, 4);
    // Makes reallocation move the buffers, so each pointer differs from the one the array holds
    // and has to be published.
    qxSetMovingRealloc(true);
    hvtesting::TraceScope trace;
    {
        View view(m_array);
        ASSERT_TRUE(view.set(0, 0, 5.0, true));
        EXPECT_EQ(view.capacity(), 9u) << "64 clamped to 3 x 3";
    }
    // No setter for the column starts appears: their number depends on the columns and not on the
    // capacity, so they are updated in place.
    EXPECT_EQ(trace.setterCalls(),
              (Strings{"qxSetNzmax_730_proxy", "qxSetIr_730_proxy", "qxSetData_proxy", "qxSetImagData_proxy"}));
    EXPECT_EQ(qxGetNzmax_730_proxy(m_array), 9u);
    EXPECT_EQ(storedElements<double>(m_array),
              (Elements{{0, 0, 5, 0}, {1, 0, 1, -1}, {0, 1, 2, -2}, {2, 1, 3, -3}, {1, 2, 4, -4}}));
}

TEST_F(Insertion, FullMatrixGrowsStraightToItsSize)
{
    m_array = makeSparse<double>(10, 10, qxDOUBLE_CLASS, false, {});
    View view(m_array);
    std::vector<std::uint32_t> capacities;
    // In this order each new element goes after all stored ones. The 65th insertion outgrows 64,
    // and the next capacity is clamped to 10 x 10 = 100.
    for (std::uint32_t k = 0; k < 10; ++k)
        for (std::uint32_t i = 0; i < 10; ++i) {
            ASSERT_TRUE(view.set(i, k, 1.0 + i + 10 * k, true));
            if (capacities.empty() || capacities.back() != view.capacity())
                capacities.push_back(view.capacity());
        }
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{64, 100}));
}

// Each allocation point of a growing insertion in turn fails: the write is
// refused, nothing moves, and what had already been reallocated is published
// with the old capacity.
struct FailureCase {
    const char* name;
    bool complex;
    bool real;       // part written
    // Counted from 0 once the array is built: the real buffer, the imaginary buffer if there is
    // one, the row indices, then a new imaginary buffer if the write needs it.
    int failAt;             // allocation point that fails
    std::uint32_t capacity; // afterwards: kept unless every buffer grew
    Strings setters;        // published on release
};

class InsertionFailure : public Insertion, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InsertionFailure, LeavesAWellFormedArrayWithNothingLost)
{
    const FailureCase& c = GetParam();
    threeByThree(c.complex, 4);
    const Elements before = storedElements<double>(m_array);
    const std::vector<std::uint32_t> startsBefore = columnStarts();
    qxSetMovingRealloc(true);
    qxFailAllocation(c.failAt);
    hvtesting::TraceScope trace;
    {
        View view(m_array);
        EXPECT_FALSE(view.set(0, 0, 5.0, c.real));
        EXPECT_EQ(view.writeFailure(0, 0), hv::WriteFailure::OutOfMemory);
        EXPECT_EQ(view.numNonZeros(), 4u);
        EXPECT_EQ(view.capacity(), c.capacity);
    }
    // A buffer reallocated before the failure has left its old address, so it must be published
    // although the write is refused; otherwise the array would keep a stale pointer. The larger
    // buffer still satisfies the old capacity of 4.
    EXPECT_EQ(trace.setterCalls(), c.setters);
    EXPECT_EQ(qxGetNzmax_730_proxy(m_array), c.capacity);
    EXPECT_EQ(storedElements<double>(m_array), before);
    EXPECT_EQ(columnStarts(), startsBefore);
    EXPECT_EQ(qxIsComplex_proxy(m_array), c.complex);
}

// In NewImaginaryBuffer the real and row index buffers have both grown to 9 before the imaginary
// one fails, so a capacity of 9 holds for the array and is recorded, while the array stays real.
INSTANTIATE_TEST_SUITE_P(
    Points, InsertionFailure,
    ::testing::Values(FailureCase{"RealBuffer", true, true, 0, 4, {}},
                      FailureCase{"ImaginaryBuffer", true, true, 1, 4, {"qxSetData_proxy"}},
                      FailureCase{"RowIndexBuffer", true, true, 2, 4, {"qxSetData_proxy", "qxSetImagData_proxy"}},
                      FailureCase{"RealBufferOfARealArray", false, true, 0, 4, {}},
                      FailureCase{"RowIndexBufferOfARealArray", false, true, 1, 4, {"qxSetData_proxy"}},
                      FailureCase{"NewImaginaryBuffer", false, false, 2, 9,
                                  {"qxSetNzmax_730_proxy", "qxSetIr_730_proxy", "qxSetData_proxy"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Insertion, FailedImaginaryBufferForAStoredElementChangesNothing)
{
    threeByThree(false, 4);
    const Elements before = storedElements<double>(m_array);
    // (1,0) is already stored, so no growth comes first although the array is full, and allocation
    // 0 is the new imaginary buffer.
    qxFailAllocation(0);
    hvtesting::TraceScope trace;
    {
        View view(m_array);
        EXPECT_FALSE(view.set(1, 0, 5.0, false));
        EXPECT_EQ(view.writeFailure(1, 0), hv::WriteFailure::OutOfMemory);
    }
    EXPECT_TRUE(trace.setterCalls().empty());
    EXPECT_FALSE(qxIsComplex_proxy(m_array));
    EXPECT_EQ(storedElements<double>(m_array), before);
}

// Rows x columns past 2^32 - 1 saturates the capacity limit instead of
// wrapping (65536 x 65536 would wrap to 0 and write past the buffers).
TEST_F(Insertion, HugeMatrixGrowsLikeAnyOther)
{
    m_array = makeSparse<double>(65536, 65536, qxDOUBLE_CLASS, false, {});
    View view(m_array);
    EXPECT_EQ(view.capacityLimit(), std::numeric_limits<std::uint32_t>::max());
    ASSERT_TRUE(view.set(65535, 65535, 1.0, true));
    EXPECT_EQ(view.capacity(), 64u);
}

// The policy cannot grant room past rows x columns: reserve refuses without
// touching a buffer, so an insertion never writes past the capacity.
TEST_F(Insertion, ReserveRefusesMoreThanTheMatrixHolds)
{
    m_array = makeSparse<double>(2, 1, qxDOUBLE_CLASS, false, {{0, 0, 1}, {1, 0, 2}}, 2);
    hvtesting::TraceScope trace;
    {
        View view(m_array);
        // The limit is 2 x 1 = 2, so the policy grants at most 2, and reserve has to compare that
        // grant with the 3 asked for.
        EXPECT_FALSE(view.reserve(3));
        EXPECT_FALSE(view.set(2, 0, 3.0, true));
        EXPECT_EQ(view.writeFailure(2, 0), hv::WriteFailure::CapacityLimit) << "a row past the matrix would need a third slot";
        EXPECT_EQ(view.capacity(), 2u);
    }
    EXPECT_TRUE(trace.setterCalls().empty());
    // The binding's getters are in the trace as well, so the reallocation is looked for by name
    // instead of expecting no calls.
    for (const std::string& call : trace.calls())
        EXPECT_NE(call, "qxRealloc_proxy");
    EXPECT_EQ(storedElements<double>(m_array), (Elements{{0, 0, 1}, {1, 0, 2}}));
}

TEST(ByteCount, RefusesCountsThatDoNotFit)
{
    // 2^31 elements of 8 bytes: 2^34 bytes, which only a 64-bit size_t holds.
    constexpr std::uint64_t bytes = std::uint64_t{1} << 34;
    if (bytes <= std::numeric_limits<std::size_t>::max())
        EXPECT_EQ(hv::byteCount(1u << 31, 8), static_cast<std::size_t>(bytes));
    else
        EXPECT_EQ(hv::byteCount(1u << 31, 8), std::nullopt);
    // This product overflows size_t at either width, so the refusal is checked on 64-bit platforms
    // too.
    EXPECT_EQ(hv::byteCount(std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::size_t>::max() / 2),
              std::nullopt);
}

} // namespace
