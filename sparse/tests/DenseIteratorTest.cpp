/*
 * Checks the dense iterator over a sparse matrix: reading gives the value at the current position,
 * zero where nothing is stored, and incrementing moves on in row-major order. Storage is by
 * column, so the iterator keeps a cursor per column that moves on as its stored rows are passed.
 * The tests build small arrays by hand, bind a view and compare the walk with values written out
 * in full. They also cover copies, damaged row order, exact bit patterns and column indices out of
 * range.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/HVSparseMatrix.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>

namespace {

using hvtesting::Element;
using hvtesting::makeSparse;

// The row-major walk of numRows x numColumns steps of *, then ++.
template <class T>
std::vector<T> walk(typename hv::HVSparseMatrix<T>::Iterator it, std::uint32_t numRows, std::uint32_t numColumns)
{
    std::vector<T> values;
    // The iterator is a by-value copy, so the caller's stays where it was. Only the product of the
    // two sizes matters to the loop: a call with 1 and 3 takes three steps from wherever the
    // iterator stands, even across a row end.
    for (std::uint64_t step = 0; step < std::uint64_t{numRows} * numColumns; ++step, ++it)
        values.push_back(*it);
    return values;
}

class DenseIterator : public hvtesting::RuntimeTest {
protected:
    void TearDown() override
    {
        // The array is released before the base class tears down the runtime fixture it was made
        // under.
        qxDestroyArray_proxy(m_array);
        RuntimeTest::TearDown();
    }
    qxArray_tag* m_array = nullptr;
};

// Elements are given as row, column, real part, imaginary part. In the first case, {0, 2, 5, 1} in
// a 2 x 3 matrix lands at row-major index 0 * 3 + 2 = 2, so real[2] is 5 and imag[2] is 1.
struct WalkCase {
    const char* name;
    std::uint32_t rows;
    std::uint32_t columns;
    std::vector<Element<double>> elements;
    std::vector<double> real; // row-major
    std::vector<double> imag;
};

// The parameter comes in through WithParamInterface because the fixture already has the test base
// class; TestWithParam would add a second one.
class DenseWalk : public DenseIterator, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(DenseWalk, YieldsEveryPositionInRowMajorOrder)
{
    const WalkCase& c = GetParam();
    m_array = makeSparse<double>(c.rows, c.columns, qxDOUBLE_CLASS, true, c.elements);
    hv::HVSparseMatrix<double> view(m_array);
    EXPECT_EQ(walk<double>(view.realBegin(), c.rows, c.columns), c.real);
    EXPECT_EQ(walk<double>(view.imagBegin(), c.rows, c.columns), c.imag);

    std::vector<double> rows(c.real.size());
    auto it = view.realBegin();
    double* out = rows.data();
    // copyRestOfRow returns the position after the values it wrote, which is where the next row
    // begins. The same iterator carries on from row to row, so its cursors must be right after
    // each call.
    for (std::uint32_t r = 0; r < c.rows; ++r)
        out = it.copyRestOfRow(out, [](double v) { return v; });
    EXPECT_EQ(rows, c.real) << "a row at a time walks the same";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DenseWalk,
    ::testing::Values(
        WalkCase{"TwoByThreeExample", 2, 3, {{0, 2, 5, 1}, {1, 0, -1, 2}}, {0, 0, 5, -1, 0, 0}, {0, 0, 1, 2, 0, 0}},
        WalkCase{"EmptyRowAndColumn", 3, 3, {{0, 0, 1, 0}, {2, 0, 2, 0}, {2, 2, 3, 0}},
                 {1, 0, 0, 0, 0, 0, 2, 0, 3}, std::vector<double>(9, 0.0)},
        WalkCase{"LastRowLastColumn", 2, 2, {{1, 1, 4, -4}}, {0, 0, 0, 4}, {0, 0, 0, -4}},
        WalkCase{"OneByOne", 1, 1, {{0, 0, 7, 8}}, {7}, {8}},
        WalkCase{"NothingStored", 2, 2, {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        WalkCase{"ZeroRows", 0, 3, {}, {}, {}},
        WalkCase{"ZeroColumns", 3, 0, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A real array has no imaginary buffer, yet its imaginary iterator can be walked and reads as zero
// throughout.
TEST_F(DenseIterator, ImaginaryWalkOfARealArrayIsZero)
{
    m_array = makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{0, 0, 1}, {1, 1, 2}});
    hv::HVSparseMatrix<double> view(m_array);
    EXPECT_EQ(walk<double>(view.imagBegin(), 2, 2), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(DenseIterator, DereferenceIsRepeatableAndIncrementAloneConsumes)
{
    // As a dense matrix this is 1 3 over 2 0. Two increments go from (0, 0) past the 3 to (1, 0),
    // which holds 2, and a third reaches (1, 1), which holds nothing. By then both columns have
    // used up their stored rows.
    m_array = makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}});
    hv::HVSparseMatrix<double> view(m_array);
    auto it = view.realBegin();
    EXPECT_EQ(*it, 1.0);
    EXPECT_EQ(*it, 1.0);
    ++it;
    ++it; // (0, 1) passed without reading it
    EXPECT_EQ(*it, 2.0);
    EXPECT_EQ(*++it, 0.0);
    EXPECT_FALSE(it.columnHasNextNonZeroRow(0));
    EXPECT_FALSE(it.columnHasNextNonZeroRow(1));
}

TEST_F(DenseIterator, CopyTakenMidWalkContinuesIndependently)
{
    m_array = makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{0, 1, 3}, {1, 0, 2}, {1, 1, 4}});
    hv::HVSparseMatrix<double> view(m_array);
    auto it = view.realBegin();
    ++it;
    auto copy = it;
    // The copy stands at (0, 1) of 0 3 over 2 4, so three steps give 3, 2, 4. Repeating them from
    // the original shows that the two share no cursor state.
    EXPECT_EQ(walk<double>(copy, 1, 3), (std::vector<double>{3, 2, 4}));
    EXPECT_EQ(*it, 3.0) << "the original has not moved";
    EXPECT_EQ(walk<double>(it, 1, 3), (std::vector<double>{3, 2, 4}));
}

TEST_F(DenseIterator, ColumnWhoseRowsDoNotAscendYieldsZeroFromThere)
{
    m_array = makeSparse<double>(3, 1, qxDOUBLE_CLASS, false, {{0, 0, 1}, {1, 0, 2}});
    // The cursor now waits for row 2, so rows 0 and 1 read as zero and row 2 gives 1. The element
    // holding 2 sits at row 1, which the walk has already passed, so its value does not appear.
    qxGetIr_730_proxy(m_array)[0] = 2; // rows now 2, 1
    hv::HVSparseMatrix<double> view(m_array);
    EXPECT_EQ(walk<double>(view.realBegin(), 3, 1), (std::vector<double>{0, 0, 1}));
}

TEST_F(DenseIterator, ValuesComeBackBitForBit)
{
    const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8dead0000beefu});
    m_array = makeSparse<double>(1, 4, qxDOUBLE_CLASS, false,
                                 {{0, 0, nan}, {0, 1, -0.0}, {0, 2, -std::numeric_limits<double>::infinity()}, {0, 3, -2.5}});
    hv::HVSparseMatrix<double> view(m_array);
    const std::vector<double> values = walk<double>(view.realBegin(), 1, 4);
    // The NaN is checked through its bits because it compares unequal to itself, and the next
    // value through its sign because -0.0 == 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(values[0]), 0x7ff8dead0000beefu);
    EXPECT_TRUE(std::signbit(values[1]));
    EXPECT_EQ(values[2], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(values[3], -2.5);
}

TEST_F(DenseIterator, NegativeIntegersKeepTheirSign)
{
    m_array = makeSparse<std::int16_t>(1, 2, qxINT16_CLASS, false, {{0, 0, -32768}, {0, 1, -1}});
    hv::HVSparseMatrix<std::int16_t> view(m_array);
    EXPECT_EQ(walk<std::int16_t>(view.realBegin(), 1, 2), (std::vector<std::int16_t>{-32768, -1}));
    EXPECT_EQ(view.get(0, 0, true), -32768);
    // Asking a real array for the imaginary part of a stored element gives zero, not an error.
    EXPECT_EQ(view.get(0, 0, false), 0);
}

TEST_F(DenseIterator, LogicalBytesComeBackAsStored)
{
    // The byte 5 must come back as 5; turning it into 1 would lose what was stored.
    m_array = makeSparse<hv::Logical>(1, 2, qxLOGICAL_CLASS, false, {{0, 1, hv::Logical{5}}});
    hv::HVSparseMatrix<hv::Logical> view(m_array);
    EXPECT_EQ(walk<hv::Logical>(view.realBegin(), 1, 2), (std::vector<hv::Logical>{hv::Logical{0}, hv::Logical{5}}));
}

using DenseIteratorDeathTest = DenseIterator;

TEST_F(DenseIteratorDeathTest, ColumnPastTheCursorsEndsTheProcess)
{
    m_array = makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {});
    hv::HVSparseMatrix<double> view(m_array);
    const auto it = view.realBegin();
    // Two columns make 0 and 1 the valid indices, so 2 is the first one out of range. The death
    // check runs the call in a child process, and this test carries on afterwards.
    EXPECT_DEATH(it.columnHasNextNonZeroRow(2), "column 2 out of range");

    // A second array outside the fixture's member, so it is destroyed by hand once the inner block
    // has ended its view. An iterator over zero columns can be created, but reading from it ends
    // the process.
    qxArray_tag* noColumns = makeSparse<double>(2, 0, qxDOUBLE_CLASS, false, {});
    {
        hv::HVSparseMatrix<double> empty(noColumns);
        const auto none = empty.realBegin();
        EXPECT_DEATH(static_cast<void>(*none), "out of range");
    }
    qxDestroyArray_proxy(noColumns);
}

} // namespace
