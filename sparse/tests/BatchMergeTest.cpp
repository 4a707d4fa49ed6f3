/*
 * Writes a batch into a sparse array with one call of hv::writeBatch and checks that the result
 * equals that of the same values written one at a time through a view's set. Random batches from
 * fixed seeds go into two arrays built alike, whose outcomes are then compared. Other tests trace
 * the runtime calls to pin down which buffers are kept, allocated, freed and published, or make
 * each allocation fail in turn and expect an unchanged array. The fixture owns the arrays made
 * through it and checks their layout before it destroys them, so a test must not destroy them
 * itself.
 */
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/BatchMerge.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvsparse/HVSparseMatrixImpl.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>

namespace {

using View = hv::HVSparseMatrixImpl<hv::DefaultGrowth>;
using Element = hvtesting::Element<double>;
using Elements = std::vector<Element>;
using Strings = std::vector<std::string>;
using hvtesting::ArraySnapshot;
using hvtesting::makeSparse;
using hvtesting::storedElements;

// Which parts a batch writes.
enum class Parts { Real, Imag, Both };

// A batch: 0-based positions in the order written, and a value per part.
struct Batch {
    // Entry n pairs rows[n] and columns[n] with real[n] and imag[n]. A part that is not written
    // may be empty, as null is then passed for it.
    std::vector<std::uint32_t> rows, columns;
    std::vector<double> real, imag;

    hv::BatchPositions positions() const
    {
        hv::BatchPositions p;
        for (std::size_t n = 0; n < rows.size(); ++n)
            p.add(rows[n], columns[n]);
        return p;
    }
};

// What the single writes and the merge must agree on.
struct Outcome {
    // Buffer addresses are left out, since two live arrays have separate blocks. Capacity is in,
    // so the merge must also end at the size that growing step by step reaches.
    Elements elements;
    std::vector<std::uint32_t> columnStarts;
    std::uint32_t capacity;
    bool complex;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const qxArray_tag* array)
{
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    return {storedElements<double>(array), {jc, jc + qxGetN_proxy(array) + 1}, qxGetNzmax_730_proxy(array),
            qxIsComplex_proxy(array)};
}

class BatchMerge : public hvtesting::RuntimeTest {
protected:
    void TearDown() override
    {
        // Teardown also runs after a failed assertion in the test body, so the arrays are checked
        // and freed on that path too.
        for (qxArray_tag* array : m_arrays) {
            EXPECT_EQ(hv::compressedColumnViolation(array), std::nullopt);
            qxDestroyArray_proxy(array);
        }
        RuntimeTest::TearDown();
    }

    qxArray_tag* keep(qxArray_tag* array)
    {
        m_arrays.push_back(array);
        return array;
    }

    qxArray_tag* array(std::uint32_t m, std::uint32_t n, bool complex, const Elements& elements, std::uint32_t capacity)
    {
        return keep(makeSparse<double>(m, n, qxDOUBLE_CLASS, complex, elements, capacity));
    }

    static hv::WriteFailure merge(qxArray_tag* array, const Batch& batch, Parts parts)
    {
        // The view lives only inside this call: a trace around merge records the view's reads of
        // the array, and the view is gone before the caller inspects the result.
        View view(array);
        return hv::writeBatch(view, batch.positions(), parts == Parts::Imag ? nullptr : batch.real.data(),
                              parts == Parts::Real ? nullptr : batch.imag.data());
    }

    // The same batch as single writes through one view: real part, then imaginary part, per position.
    static void writeOneByOne(qxArray_tag* array, const Batch& batch, Parts parts)
    {
        View view(array);
        for (std::size_t n = 0; n < batch.rows.size(); ++n) {
            if (parts != Parts::Imag) {
                // A failed assertion returns from this helper alone, which must be void for that,
                // and the caller goes on to its comparison. The last argument picks the part: true
                // for real, false for imaginary.
                ASSERT_TRUE(view.set(batch.rows[n], batch.columns[n], &batch.real[n], true));
            }
            if (parts != Parts::Real) {
                ASSERT_TRUE(view.set(batch.rows[n], batch.columns[n], &batch.imag[n], false));
            }
        }
    }

    std::vector<qxArray_tag*> m_arrays;
};

struct MergeCase {
    const char* name;
    std::uint32_t rows, columns;
    std::uint32_t stored;     // elements stored before, at random positions
    std::uint32_t capacity;   // at least stored
    std::uint32_t batchSize;
    std::uint32_t poolSize;   // distinct positions the batch draws from, with repeats
    bool storedOnly;          // the pool holds only stored positions

    friend std::ostream& operator<<(std::ostream& out, const MergeCase& c) { return out << c.name; }
};

class BatchMergeEquivalence : public BatchMerge, public ::testing::WithParamInterface<MergeCase> {};

// Random batches with repeated, stored and new positions and explicit zeros
// give the array, element count and capacity of the single writes, for a
// real and a complex array and each choice of parts.
TEST_P(BatchMergeEquivalence, GivesTheArrayOfTheSingleWritesInOrder)
{
    const MergeCase& c = GetParam();
    std::mt19937 random(2024);
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    // One draw in ten is a forced zero, so explicit zeros get written; the others are whole
    // numbers from -500 to 499, which a double holds exactly.
    const auto value = [&] { return below(10) == 0 ? 0.0 : static_cast<double>(below(1000)) - 500.0; };

    Elements initial;
    {
        // One flag per position, column by column: row 2, column 1 of a 20-row array is flag 1 *
        // 20 + 2 = 22. The size is rows times columns, which is why arrays with billions of rows
        // are left to BatchMergeTall.
        std::vector<bool> taken(std::size_t{c.rows} * c.columns);
        while (initial.size() < c.stored) {
            const std::uint32_t i = below(c.rows), j = below(c.columns);
            if (!taken[std::size_t{j} * c.rows + i]) {
                taken[std::size_t{j} * c.rows + i] = true;
                initial.push_back({i, j, value(), value()});
            }
        }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pool;
    for (std::uint32_t p = 0; p < c.poolSize; ++p) {
        // storedOnly needs at least one stored element, because the pool then has no other source.
        // Otherwise about one entry in three is a stored position. Entries may coincide, so
        // poolSize is an upper bound on the distinct positions.
        if (c.storedOnly || (!initial.empty() && below(3) == 0)) {
            const Element& e = initial[below(static_cast<std::uint32_t>(initial.size()))];
            pool.emplace_back(e.row, e.column);
        } else {
            pool.emplace_back(below(c.rows), below(c.columns));
        }
    }
    Batch batch;
    for (std::uint32_t n = 0; n < c.batchSize; ++n) {
        const auto [i, j] = pool[below(c.poolSize)];
        batch.rows.push_back(i);
        batch.columns.push_back(j);
        batch.real.push_back(value());
        batch.imag.push_back(value());
    }

    // The same batch goes into six combinations of array and parts. For an empty batch the single
    // writes do nothing, so a merge of no imaginary parts must leave a real array real.
    for (bool complex : {false, true}) {
        for (Parts parts : {Parts::Real, Parts::Imag, Parts::Both}) {
            SCOPED_TRACE(std::string(complex ? "complex" : "real") + " array, parts " +
                         std::to_string(static_cast<int>(parts)));
            qxArray_tag* merged = array(c.rows, c.columns, complex, initial, c.capacity);
            qxArray_tag* single = array(c.rows, c.columns, complex, initial, c.capacity);
            ASSERT_EQ(merge(merged, batch, parts), hv::WriteFailure::None);
            writeOneByOne(single, batch, parts);
            EXPECT_EQ(outcomeOf(merged), outcomeOf(single));
        }
    }
}

// OverwritesOnly starts full, 30 of 30, and has nothing to insert. CapacityAboveTheArraySize can
// hold at most 3 x 2 = 6 elements in room for 10. FewInsertsAmongManyStored ends at 1520 elements
// at most, within 1600. OneByOneArray writes its single stored position six times.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchMergeEquivalence,
    ::testing::Values(MergeCase{"SpareRoomMergesInPlace", 20, 20, 30, 200, 60, 40, false},
                      MergeCase{"OverwritesOnly", 20, 20, 30, 30, 80, 20, true},
                      MergeCase{"EmptyArray", 30, 30, 0, 0, 100, 80, false},
                      MergeCase{"ExponentialGrowthPastTheThreshold", 100, 100, 10, 10, 700, 650, false},
                      MergeCase{"LinearGrowth", 100, 100, 600, 600, 3000, 2500, false},
                      MergeCase{"ClampedToTheArraySize", 10, 10, 5, 5, 300, 100, false},
                      MergeCase{"OddCapacity", 40, 30, 7, 7, 90, 60, false},
                      MergeCase{"CapacityAboveTheArraySize", 3, 2, 2, 10, 12, 6, false},
                      MergeCase{"SingleRow", 1, 500, 50, 50, 400, 300, false},
                      MergeCase{"SingleColumn", 500, 1, 50, 64, 400, 300, false},
                      MergeCase{"LargeBatch", 300, 300, 2000, 2000, 20000, 15000, false},
                      MergeCase{"FewInsertsAmongManyStored", 50, 50, 1500, 1600, 20, 20, false},
                      MergeCase{"EmptyBatch", 5, 5, 3, 3, 0, 1, false},
                      MergeCase{"OneByOneArray", 1, 1, 1, 1, 6, 1, false},
                      MergeCase{"ThreeDigitPasses", 5000, 3000, 100, 100, 2000, 1500, false}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

struct TallCase {
    const char* name;
    std::uint32_t rows, columns;
    std::uint32_t batchSize;

    friend std::ostream& operator<<(std::ostream& out, const TallCase& c) { return out << c.name; }
};

class BatchMergeTall : public BatchMerge, public ::testing::WithParamInterface<TallCase> {};

// Rows of up to 32 bits: positions sorted in four digit passes, or, when
// position and source index together pass 64 bits, sorted as wide entries.
// The positions lie in the last columns, so that the single writes stay cheap.
TEST_P(BatchMergeTall, GivesTheArrayOfTheSingleWritesInOrder)
{
    const TallCase& c = GetParam();
    std::mt19937 random(99);
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    const std::uint32_t lastColumns = std::min<std::uint32_t>(c.columns, 8);
    const auto position = [&] { return std::pair{below(c.rows), c.columns - 1 - below(lastColumns)}; };

    Elements initial;
    for (std::uint32_t n = 0; n < 40; ++n) {
        const auto [i, j] = position();
        initial.push_back({i, j, 1.0 + n, -1.0 - n});
    }
    // std::unique drops only neighbours, so equal positions must be brought together first. Which
    // of them survives does not matter, as both arrays are built from the same list.
    std::sort(initial.begin(), initial.end(), [](const Element& a, const Element& b) {
        return std::pair{a.column, a.row} < std::pair{b.column, b.row};
    });
    initial.erase(std::unique(initial.begin(), initial.end(),
                              [](const Element& a, const Element& b) { return a.row == b.row && a.column == b.column; }),
                  initial.end());
    Batch batch;
    for (std::uint32_t n = 0; n < c.batchSize; ++n) {
        // Every fourth write to a stored position, every fourth to an earlier position of the batch.
        auto [i, j] = position();
        // For n = 6 the second branch repeats batch entry 3. Since n / 2 is below n, that entry
        // already exists; n = 2 keeps its random position.
        if (n % 4 == 1)
            std::tie(i, j) = std::pair{initial[n % initial.size()].row, initial[n % initial.size()].column};
        else if (n % 4 == 2 && n > 2)
            std::tie(i, j) = std::pair{batch.rows[n / 2], batch.columns[n / 2]};
        batch.rows.push_back(i);
        batch.columns.push_back(j);
        // Apart from the zeros, each n has values of its own that are exact in double, so a wrong
        // winner among repeated writes shows in the comparison.
        batch.real.push_back(n % 10 == 0 ? 0.0 : 0.5 * n);
        batch.imag.push_back(-0.25 * n);
    }

    // At most 40 elements start in room for 64, while about half of the batch goes to new random
    // positions, so both arrays have to grow.
    qxArray_tag* merged = array(c.rows, c.columns, true, initial, 64);
    qxArray_tag* single = array(c.rows, c.columns, true, initial, 64);
    ASSERT_EQ(merge(merged, batch, Parts::Both), hv::WriteFailure::None);
    writeOneByOne(single, batch, Parts::Both);
    EXPECT_EQ(outcomeOf(merged), outcomeOf(single));
}

// A row takes 32 bits in both cases. FourDigitPasses adds 3 for the column and 12 for the index
// into 3000 writes, 47 in all. TooWideToPack adds 20 and 14, 66 in all; a much smaller batch would
// fit 64 bits again and no longer reach the wide entries.
INSTANTIATE_TEST_SUITE_P(Cases, BatchMergeTall,
                         ::testing::Values(TallCase{"FourDigitPasses", 3000000000u, 8, 3000},
                                           TallCase{"TooWideToPack", 4000000000u, 1u << 20, 9000}),
                         [](const ::testing::TestParamInfo<TallCase>& info) { return std::string(info.param.name); });

TEST_F(BatchMerge, SpareRoomMergesInPlaceWithoutAnyRuntimeCall)
{
    qxArray_tag* a = array(4, 3, true, {{1, 0, 1, -1}, {0, 2, 2, -2}}, 8);
    const ArraySnapshot before = ArraySnapshot::of(a);
    // Only (3, 0) is new, so the count goes from 2 to 3 of 8. It is written twice, first 5 and
    // then 8.
    const Batch batch{{3, 1, 0, 3}, {0, 0, 2, 0}, {5, 6, 7, 8}, {}};
    // Built before the trace starts, so that its reads of the array's fields are not recorded.
    View view(a);
    hvtesting::TraceScope trace;
    ASSERT_EQ(hv::writeBatch(view, batch.positions(), batch.real.data(), nullptr), hv::WriteFailure::None);
    // Committed while the trace still runs, so that setting a field that has not changed would be
    // recorded.
    view.commitChanges();
    EXPECT_TRUE(trace.calls().empty());
    trace.stop();
    const ArraySnapshot after = ArraySnapshot::of(a);
    EXPECT_EQ(after.rowBuffer, before.rowBuffer);
    EXPECT_EQ(after.realBuffer, before.realBuffer);
    EXPECT_EQ(after.imagBuffer, before.imagBuffer);
    EXPECT_EQ(storedElements<double>(a), (Elements{{1, 0, 6, -1}, {3, 0, 8, 0}, {0, 2, 7, -2}}))
        << "the last write wins; the new element's imaginary part is zero";
}

TEST_F(BatchMerge, ImaginaryPartsIntoARealArrayWithRoomOnlyCreateTheImaginaryBuffer)
{
    qxArray_tag* a = array(4, 3, false, {{1, 0, 1, 0}, {0, 2, 2, 0}}, 8);
    // (3, 0) is new and gets a real part of 0; (1, 0) is stored and keeps its real part of 1.
    const Batch batch{{3, 1}, {0, 0}, {}, {5, 6}};
    View view(a);
    hvtesting::TraceScope trace;
    ASSERT_EQ(hv::writeBatch(view, batch.positions(), nullptr, batch.imag.data()), hv::WriteFailure::None);
    view.commitChanges();
    trace.stop();
    // Capacity, rows and real buffer stay as they were, so the new imaginary buffer is the one
    // item to publish.
    EXPECT_EQ(trace.calls(), (Strings{"qxCalloc_proxy", "qxSetImagData_proxy"}));
    EXPECT_EQ(trace.records()[0].value, 8u * 8u) << "zero-filled, of the capacity";
    EXPECT_EQ(storedElements<double>(a), (Elements{{1, 0, 1, 6}, {3, 0, 0, 5}, {0, 2, 2, 0}}));
}

// Growth allocates each new buffer once, frees each old one after the merge
// has read it (moving reallocation poisons released blocks), and publishes
// the capacity and the three buffers in order.
TEST_F(BatchMerge, GrowthFillsNewBuffersAndPublishesThemInOrder)
{
    qxArray_tag* a = array(10, 10, true, {{1, 0, 1, -1}, {0, 2, 2, -2}}, 2);
    const ArraySnapshot before = ArraySnapshot::of(a);
    Batch batch{{}, {}, {}, {}};
    // Fills columns 0 to 6 completely. n = 1 and n = 20 fall on the stored (1, 0) and (0, 2), so
    // the array ends with 70 elements, not 72.
    for (std::uint32_t n = 0; n < 70; ++n) {
        batch.rows.push_back(n % 10);
        batch.columns.push_back(n / 10);
        batch.real.push_back(n);
        batch.imag.push_back(-double(n));
    }
    qxSetMovingRealloc(true);
    hvtesting::TraceScope trace;
    ASSERT_EQ(merge(a, batch, Parts::Both), hv::WriteFailure::None);
    trace.stop();
    // The nine reads by the view come first, as records 0 to 8. Records 9 to 11 are the new
    // blocks, 12 to 14 the frees in the order of BufferFields::install, and 15 to 18 the setters
    // in the order of publish. The indices used below depend on this sequence.
    EXPECT_EQ(trace.calls(), (Strings{"qxGetM_proxy", "qxGetN_proxy", "qxGetIr_730_proxy", "qxGetJc_730_proxy",
                                      "qxGetData_proxy", "qxIsComplex_proxy", "qxGetImagData_proxy",
                                      "qxGetElementSize_proxy", "qxGetNzmax_730_proxy", "qxRealloc_proxy",
                                      "qxRealloc_proxy", "qxRealloc_proxy", "qxFree_proxy", "qxFree_proxy",
                                      "qxFree_proxy", "qxSetNzmax_730_proxy", "qxSetIr_730_proxy", "qxSetData_proxy",
                                      "qxSetImagData_proxy"}));
    const auto records = trace.records();
    EXPECT_EQ(records[9].value, 100u * 8u) << "a real buffer of capacity 100: 128 clamped to 10 x 10";
    EXPECT_EQ(records[12].pointer, before.rowBuffer);
    EXPECT_EQ(records[13].pointer, before.realBuffer);
    EXPECT_EQ(records[14].pointer, before.imagBuffer);
    EXPECT_EQ(qxGetNzmax_730_proxy(a), 100u);
    EXPECT_EQ(qxGetJc_730_proxy(a)[10], 70u) << "two of the 70 positions were stored";
}

struct FailureCase {
    const char* name;
    bool complex;
    std::uint32_t capacity; // 8: room to spare, 2: growth
    Parts parts;
    std::uint64_t points; // allocation points of the write

    friend std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }
};

class BatchMergeFailure : public BatchMerge, public ::testing::WithParamInterface<FailureCase> {};

// Each allocation the merge makes fails in turn: out of memory, and the array
// is bit for bit as it was, its buffers the same blocks.
TEST_P(BatchMergeFailure, LeavesTheArrayExactlyAsItWas)
{
    const FailureCase& c = GetParam();
    // (2, 1) is written twice, first 0 and then 9. With the stored elements the batch makes four,
    // which overflows a capacity of 2 and fits in 8.
    const Batch batch{{3, 1, 0, 2, 2}, {0, 0, 2, 1, 1}, {5, 6, 7, 0, 9}, {-5, -6, -7, 0, -9}};
    const Elements initial{{1, 0, 1, -1}, {0, 2, 2, -2}};
    {
        qxArray_tag* clean = array(4, 3, c.complex, initial, c.capacity);
        // Counting starts after the array is built, so the builder's allocations stay out. If the
        // merge came to allocate more or less often, this run would fail rather than leave an
        // allocation untested below.
        qxResetAllocationPointCount();
        ASSERT_EQ(merge(clean, batch, c.parts), hv::WriteFailure::None);
        EXPECT_EQ(qxAllocationPointCount(), c.points);
    }
    for (std::uint64_t point = 0; point < c.points; ++point) {
        qxArray_tag* a = array(4, 3, c.complex, initial, c.capacity);
        const ArraySnapshot before = ArraySnapshot::of(a);
        qxSetMovingRealloc(true);
        // Armed only once the array and its snapshot exist, so that the failure, numbered from 0,
        // falls on the merge and not on the setup.
        qxFailAllocation(static_cast<std::int64_t>(point));
        EXPECT_EQ(merge(a, batch, c.parts), hv::WriteFailure::OutOfMemory) << point;
        qxFailAllocation(-1);
        EXPECT_EQ(ArraySnapshot::of(a), before) << point;
    }
}

// Growth of a real array needs a real and a rows block. Writing both parts into it adds a
// zero-filled imaginary block, which makes three, as many as a complex array needs. At capacity 8
// that imaginary block is the only allocation.
INSTANTIATE_TEST_SUITE_P(
    Points, BatchMergeFailure,
    ::testing::Values(FailureCase{"GrowthOfARealArray", false, 2, Parts::Real, 2},
                      FailureCase{"GrowthOfAComplexArray", true, 2, Parts::Both, 3},
                      FailureCase{"GrowthWithANewImaginaryBuffer", false, 2, Parts::Both, 3},
                      FailureCase{"NewImaginaryBufferInSpareRoom", false, 8, Parts::Imag, 1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
