// The dense walk over arrays large enough for its streaming stores: a row at
// a time it must yield exactly what the step-by-step walk yields.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/HVSparseMatrix.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>

#include "../Workloads.h"

namespace {

// Expands a sparse array into dense row-major output and compares it with a dense model, for three
// element types. The fixture draws elements from a fixed seed, writing each to the model and to
// the list the sparse array is built from, so both describe the same contents. Each test takes an
// iterator from a view of that array and hands the output pointer returned by one row copy to the
// next. The imaginary walk is held against zeros instead of the model.
template <class T, qxClassID Code>
struct ElementClass {
    using Type = T;
    static constexpr qxClassID code = Code;
};

// Double and single take the streaming stores; int16 stays on plain stores
// at the same size.
using Classes = ::testing::Types<ElementClass<double, qxDOUBLE_CLASS>, ElementClass<float, qxSINGLE_CLASS>,
                                 ElementClass<std::int16_t, qxINT16_CLASS>>;

template <class C>
class LargeWalk : public hvtesting::RuntimeTest {
protected:
    using T = typename C::Type;
    // An odd width: a row of doubles takes 8248 bytes, 8 more than a multiple of 16, so
    // consecutive output rows start at different alignments.
    static constexpr std::uint32_t kColumns = 1031;
    // Just past the streaming threshold.
    static constexpr std::uint32_t kRows =
        static_cast<std::uint32_t>(hv::HVSparseMatrixIterator<T>::kStreamingBytes / (kColumns * sizeof(T)) + 2);

    void SetUp() override
    {
        hvtesting::RuntimeTest::SetUp();
        hvbench::SplitMix64 rng(7);
        std::vector<hvtesting::Element<T>> elements;
        m_expected.assign(std::size_t{kRows} * kColumns, T{});
        // Draws that hit a taken slot are skipped and not repeated, so slightly under 1 % of the
        // positions may end up stored.
        for (std::uint32_t k = 0; k < kRows * kColumns / 100; ++k) {
            const auto row = static_cast<std::uint32_t>(rng.below(kRows));
            const auto column = static_cast<std::uint32_t>(rng.below(kColumns));
            T& slot = m_expected[std::size_t{row} * kColumns + column];
            if (slot != T{})
                continue;
            // Values run from 1 to 100: exact in all three types and never zero, which lets a
            // non-zero slot mean "already taken" and keeps duplicates out of the list.
            slot = static_cast<T>(1 + rng.below(100));
            elements.push_back({row, column, slot});
        }
        // The corners, so that the first and the last step store something.
        for (auto [row, column] : {std::pair{0u, 0u}, std::pair{kRows - 1, kColumns - 1}}) {
            T& slot = m_expected[std::size_t{row} * kColumns + column];
            if (slot == T{}) {
                slot = T(-3);
                elements.push_back({row, column, slot});
            }
        }
        m_array = hvtesting::makeSparse<T>(kRows, kColumns, C::code, false, elements);
    }

    void TearDown() override
    {
        qxDestroyArray_proxy(m_array);
        hvtesting::RuntimeTest::TearDown();
    }

    std::vector<T> m_expected;
    qxArray_tag* m_array = nullptr;
};

TYPED_TEST_SUITE(LargeWalk, Classes);

TYPED_TEST(LargeWalk, RowAtATimeYieldsEveryPosition)
{
    using T = typename TypeParam::Type;
    const hv::HVSparseMatrix<T> view(this->m_array);
    // Prefilled with 99, so an expected zero that the walk fails to write shows up as a mismatch.
    std::vector<T> rows(this->m_expected.size(), T(99));
    auto it = view.realBegin();
    T* out = rows.data();
    for (std::uint32_t r = 0; r < this->kRows; ++r)
        out = it.copyRestOfRow(out, [](T v) { return v; });
    EXPECT_EQ(out, rows.data() + rows.size());
    EXPECT_EQ(rows, this->m_expected);
    EXPECT_EQ(*it, T{}) << "past the last row every cursor is exhausted";
}

TYPED_TEST(LargeWalk, RowFinishedFromMidRowAgreesWithSteps)
{
    using T = typename TypeParam::Type;
    const hv::HVSparseMatrix<T> view(this->m_array);
    auto stepped = view.realBegin();
    auto rowwise = view.realBegin();
    std::vector<T> a, b(this->m_expected.size());
    T* out = b.data();
    // Steps to the middle of row 0, then a row at a time.
    const std::uint32_t middle = this->kColumns / 2;
    for (std::uint32_t k = 0; k < middle; ++k, ++rowwise)
        *out++ = *rowwise;
    // Still kRows calls: the first writes only the remaining 516 columns of row 0, after the 515
    // stepped ones.
    for (std::uint32_t r = 0; r < this->kRows; ++r)
        out = rowwise.copyRestOfRow(out, [](T v) { return v; });
    for (std::size_t step = 0; step < this->m_expected.size(); ++step, ++stepped)
        a.push_back(*stepped);
    EXPECT_EQ(a, this->m_expected);
    EXPECT_EQ(b, this->m_expected);
}

TYPED_TEST(LargeWalk, ImaginaryWalkOfARealArrayIsZero)
{
    using T = typename TypeParam::Type;
    const hv::HVSparseMatrix<T> view(this->m_array);
    std::vector<T> rows(this->m_expected.size(), T(99));
    auto it = view.imagBegin();
    T* out = rows.data();
    for (std::uint32_t r = 0; r < this->kRows; ++r)
        out = it.copyRestOfRow(out, [](T v) { return v; });
    EXPECT_EQ(rows, std::vector<T>(rows.size(), T{}));
}

} // namespace
