/*
 * Checks how a view attaches to a runtime array, reads it and lets it go. Binding takes the
 * dimensions, buffer pointers and capacity from the array in one fixed series of getter calls, and
 * lookups then work on what the view holds without calling the runtime. Binding also checks the
 * recorded capacity against the blocks the allocator knows, which BufferExtents exercises by
 * swapping buffers of chosen sizes into the array. The remaining tests cover destroy, and growth
 * whose published blocks the next view must accept.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/HVSparseMatrixImpl.h>
#include <hvsparse/SparseLookup.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>

namespace {

using View = hv::HVSparseMatrixImpl<hv::DefaultGrowth>;
using hvtesting::makeSparse;
using Strings = std::vector<std::string>;

class ViewBinding : public hvtesting::RuntimeTest {
protected:
    void TearDown() override
    {
        qxDestroyArray_proxy(m_array);
        RuntimeTest::TearDown();
    }

    // 4 x 3 double: column 0 rows {1, 3}, column 1 empty, column 2 row {0}.
    qxArray_tag* tallWithEmptyColumn(bool complex)
    {
        // Offsets 0 and 1 belong to column 0 and offset 2 to column 2, so the column starts are
        // {0, 2, 2, 3} and column 1 is the empty range from 2 to 2.
        m_array = makeSparse<double>(4, 3, qxDOUBLE_CLASS, complex, {{1, 0, 10, -10}, {3, 0, 30, -30}, {0, 2, 20, -20}});
        return m_array;
    }

    qxArray_tag* m_array = nullptr;
};

TEST_F(ViewBinding, ReadsTheArrayOnceInOrderAndPublishesNothing)
{
    qxArray_tag* array = tallWithEmptyColumn(true);
    hvtesting::TraceScope trace;
    {
        View view(array);
        EXPECT_EQ(view.numRows(), 4u);
        EXPECT_EQ(view.numColumns(), 3u);
        EXPECT_EQ(view.numNonZeros(), 3u);
        // The results are dropped: these two calls are here to show that they add nothing to the
        // trace.
        view.findElement(3, 0);
        view.get(1, 0, false);
    }
    EXPECT_EQ(trace.calls(), (Strings{"qxGetM_proxy", "qxGetN_proxy", "qxGetIr_730_proxy", "qxGetJc_730_proxy",
                                      "qxGetData_proxy", "qxIsComplex_proxy", "qxGetImagData_proxy",
                                      "qxGetElementSize_proxy", "qxGetNzmax_730_proxy"}));
}

TEST_F(ViewBinding, RealArrayIsNeverAskedForItsImaginaryBuffer)
{
    qxArray_tag* array = tallWithEmptyColumn(false);
    hvtesting::TraceScope trace;
    View view(array);
    for (const std::string& call : trace.calls())
        EXPECT_NE(call, "qxGetImagData_proxy");
    // (1,0) is stored and (2,0) is not, yet both give null, so this result alone does not tell a
    // missing element from a real array.
    EXPECT_EQ(view.get(1, 0, false), nullptr);
    EXPECT_EQ(view.get(2, 0, false), nullptr);
}

TEST_F(ViewBinding, NullHandleStaysUnboundAndCallsNothing)
{
    hvtesting::TraceScope trace;
    {
        View view(nullptr);
        EXPECT_EQ(view.numRows(), 0u);
        EXPECT_EQ(view.numColumns(), 0u);
    }
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(ViewBinding, RebindingToTheSameArrayDoesNothing)
{
    qxArray_tag* array = tallWithEmptyColumn(false);
    View view(array);
    hvtesting::TraceScope trace;
    // Since the array is already bound, init returns without reading it again, and commitChanges
    // has no replaced buffer to publish.
    view.init(array);
    view.commitChanges();
    EXPECT_TRUE(trace.calls().empty());
}

// lower and upper are offsets into the whole matrix, not into the column, and upper is one past
// the match. For a row that is not stored both are the offset where it would be inserted: row 2 of
// column 0 lies between row 1 at offset 0 and row 3 at offset 1, giving {1, 1}.
struct LookupCase {
    const char* name;
    std::uint32_t row;
    std::uint32_t column;
    std::uint32_t lower;
    std::uint32_t upper;
};

class Lookup : public ViewBinding, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, GivesTheEqualRangeOfTheRow)
{
    const LookupCase& c = GetParam();
    View view(tallWithEmptyColumn(false));
    EXPECT_EQ(view.findElement(c.row, c.column), View::OffsetRange(c.lower, c.upper));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lookup,
                         ::testing::Values(LookupCase{"StoredFirst", 1, 0, 0, 1}, LookupCase{"StoredLast", 3, 0, 1, 2},
                                           LookupCase{"BelowEveryRow", 0, 0, 0, 0},
                                           LookupCase{"BetweenRows", 2, 0, 1, 1},
                                           LookupCase{"EmptyColumnAnyRow", 0, 1, 2, 2},
                                           LookupCase{"EmptyColumnLastRow", 3, 1, 2, 2},
                                           LookupCase{"AboveEveryRow", 3, 2, 3, 3},
                                           LookupCase{"LastColumnStored", 0, 2, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewBinding, GetAddressesTheSameOffsetInBothParts)
{
    qxArray_tag* array = tallWithEmptyColumn(true);
    View view(array);
    const auto* real = static_cast<const double*>(view.get(3, 0, true));
    const auto* imag = static_cast<const double*>(view.get(3, 0, false));
    ASSERT_NE(real, nullptr);
    ASSERT_NE(imag, nullptr);
    EXPECT_EQ(*real, 30.0);
    EXPECT_EQ(*imag, -30.0);
    // One offset serves both parts; here it is 1, the second element of column 0.
    EXPECT_EQ(real - static_cast<const double*>(qxGetData_proxy(array)),
              imag - static_cast<const double*>(qxGetImagData_proxy(array)));
    EXPECT_EQ(view.get(2, 0, true), nullptr);
    EXPECT_EQ(view.get(0, 1, false), nullptr);
}

} // namespace

namespace {

// destroy publishes, destroys the array, and leaves the view unbound: its
// second call and the destructor call nothing.
TEST_F(ViewBinding, DestroyPublishesThenDestroysTheArrayOnce)
{
    // Kept in a local and not in m_array, because view.destroy frees it and TearDown must not do
    // so again. Its single slot is taken, so the insertion below has to grow.
    qxArray_tag* array = makeSparse<double>(3, 3, qxDOUBLE_CLASS, false, {{0, 0, 1, 0}}, 1);
    qxSetMovingRealloc(true);
    hvtesting::TraceScope trace;
    {
        View view(array);
        const double value = 2;
        ASSERT_TRUE(view.set(1, 1, &value, true));
        // Drops the calls of binding and growth and leaves those of destroy. The setters must come
        // before the destruction, or the runtime would free the buffers' old addresses instead of
        // the moved ones.
        qxTraceClear();
        view.destroy();
        view.destroy();
        // The row count stays readable after the view is unbound.
        EXPECT_EQ(view.numRows(), 3u);
    }
    EXPECT_EQ(trace.calls(),
              (Strings{"qxSetNzmax_730_proxy", "qxSetIr_730_proxy", "qxSetData_proxy", "qxDestroyArray_proxy"}));
}

} // namespace

namespace {

// A buffer of an array replaced by a block of the runtime's allocator, or by
// memory it did not make, of some bytes, or the recorded capacity raised.
enum class Replaced { None, RowIndex, Real, Imaginary };

struct ExtentCase {
    const char* name;
    Replaced replaced;
    bool foreign;            // the replacement is memory the allocator did not make
    std::size_t bytes;       // the replacement's size
    std::uint32_t capacity;  // the capacity then recorded
    const char* message;     // "" when the binding checks pass
};

class BufferExtents : public ViewBinding, public ::testing::WithParamInterface<ExtentCase> {
protected:
    void TearDown() override
    {
        // The runtime frees the array's buffers: foreign ones are taken back first.
        if (GetParam().foreign)
            replace(nullptr);
        ViewBinding::TearDown();
    }

    // Swaps the pointer held by the array and does not free the old buffer, which is left to the
    // caller.
    void replace(void* block)
    {
        switch (GetParam().replaced) {
        case Replaced::None: break;
        case Replaced::RowIndex: qxSetIr_730_proxy(m_array, static_cast<std::uint32_t*>(block)); break;
        case Replaced::Real: qxSetData_proxy(m_array, block); break;
        case Replaced::Imaginary: qxSetImagData_proxy(m_array, block); break;
        }
    }

    // A member outlives TearDown, so a foreign buffer stays valid for as long as the array points
    // at it.
    std::vector<unsigned char> m_foreign = std::vector<unsigned char>(GetParam().bytes);
};

// Complex double, 3 x 3 with 2 stored, room for 4 (rows 16 bytes, values 32).
TEST_P(BufferExtents, RecordedCapacityIsCheckedAgainstTheAllocatorsBlocks)
{
    const ExtentCase& c = GetParam();
    m_array = makeSparse<double>(3, 3, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}, {1, 1, 3, 4}}, 4);
    if (c.replaced != Replaced::None) {
        void* block = c.foreign ? m_foreign.data() : qxCalloc_proxy(c.bytes, 1);
        void* old = c.replaced == Replaced::RowIndex ? static_cast<void*>(qxGetIr_730_proxy(m_array))
                    : c.replaced == Replaced::Real   ? qxGetData_proxy(m_array)
                                                     : qxGetImagData_proxy(m_array);
        // The two stored values of a part take 16 bytes, as do the four row slots, so the copy
        // stays inside the old buffer. Even the 8-byte block receives both stored row indices,
        // which keeps the layout valid and leaves the capacity as the one thing to object to.
        std::memcpy(block, old, std::min<std::size_t>(c.bytes, 16));
        replace(block);
        qxFree_proxy(old);
    }
    // Changes the recorded number without resizing a buffer, which is how the cases with 5 and 3
    // come to differ from the blocks.
    qxSetNzmax_730_proxy(m_array, c.capacity);
    // Turns the outcome into a string, empty when the binding succeeds. An exception of another
    // type passes through and fails the test.
    const auto bindsOrSays = [](auto bind) -> std::string {
        try {
            bind();
        } catch (const hv::MalformedArray& error) {
            return error.what();
        }
        return "";
    };
    const std::string expected = *c.message ? "The sparse array is malformed: " + std::string(c.message) + "." : "";
    EXPECT_EQ(bindsOrSays([this] { View view(m_array); }), expected) << "the view";
    EXPECT_EQ(bindsOrSays([this] { hv::SparseLookup<double> lookup(m_array, 0, true); }), expected) << "the lookup";
    // In ShortImaginaryBlock the limit of 3 comes from the imaginary buffer, so a lookup of the
    // real part alone is not held to that message.
    if (c.replaced != Replaced::Imaginary) {
        EXPECT_EQ(bindsOrSays([this] { hv::SparseLookup<double> lookup(m_array, 0, false); }), expected)
            << "the lookup of the real part";
    }
}

// The smallest known block decides, counted in whole elements: 12 bytes are 3 row indices, 24
// bytes are 3 doubles, and 31 bytes are also 3, with 7 bytes left over. A capacity below what the
// blocks hold passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferExtents,
    ::testing::Values(
        ExtentCase{"AsCreated", Replaced::None, false, 0, 4, ""},
        ExtentCase{"CapacityAboveEveryBlock", Replaced::None, false, 0, 5,
                   "its capacity of 5 element(s) exceeds the 4 its buffers hold"},
        ExtentCase{"CapacityBelowTheBlocks", Replaced::None, false, 0, 3, ""},
        ExtentCase{"ShortRowIndexBlock", Replaced::RowIndex, false, 12, 4,
                   "its capacity of 4 element(s) exceeds the 3 its buffers hold"},
        ExtentCase{"ShortRealBlock", Replaced::Real, false, 31, 4,
                   "its capacity of 4 element(s) exceeds the 3 its buffers hold"},
        ExtentCase{"ShortImaginaryBlock", Replaced::Imaginary, false, 24, 4,
                   "its capacity of 4 element(s) exceeds the 3 its buffers hold"},
        ExtentCase{"LargerRealBlock", Replaced::Real, false, 64, 4, ""},
        // Memory the allocator did not make is trusted to hold the capacity.
        ExtentCase{"ForeignRowIndexBuffer", Replaced::RowIndex, true, 8, 4, ""},
        ExtentCase{"ForeignRealBuffer", Replaced::Real, true, 16, 4, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Growth through the view publishes blocks of the allocator whose extents
// are the capacity granted, so that the next binding passes its checks.
TEST_F(ViewBinding, GrownBuffersAreKnownBlocksOfTheirCapacity)
{
    m_array = makeSparse<double>(10, 10, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}, 1);
    // The array is kept between the passes, so each writes rows 1 to 5 into a column of its own;
    // with the same column the second pass would only overwrite.
    for (const bool moving : {false, true}) {
        qxSetMovingRealloc(moving);
        {
            View view(m_array);
            const double value = 5;
            for (std::uint32_t i = 1; i < 6; ++i)
                ASSERT_TRUE(view.set(i, moving ? 2 : 1, &value, true));
        }
        // Compared after the view's scope has closed, since the new capacity and buffers reach the
        // array on release.
        EXPECT_EQ(qxSparseHeldCapacity(m_array), qxGetNzmax_730_proxy(m_array)) << moving;
        EXPECT_NO_THROW(View{m_array});
    }
    qxSetMovingRealloc(false);
}

} // namespace
