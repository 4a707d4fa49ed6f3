/*
 * Checks a bulk copy of a sparse matrix's dense row-major walk against the same walk taken one
 * step at a time. For each element type and recipe, a random sparse array is bound to a view, and
 * one copy of the iterator is stepped while the other calls copyRest. The two must agree on the
 * bytes written and on the cursor state left behind, so a walk can go on after either.
 * Destinations start as zeros or as garbage, because copyRest is told which it gets and must write
 * the zeros itself in the second case.
 */
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/HVSparseMatrix.h>
#include <hvtesting/LiteralWalk.h>
#include <hvtesting/RandomSparseArray.h>
#include <hvtesting/RuntimeTrace.h>

namespace {

using hv::DestinationContents;
using hvtesting::literalWalk;
using hvtesting::RandomArrayRecipe;

// Ties a C++ type to its runtime class id in a single type, since a typed test suite takes one
// type parameter per instance.
template <class T, qxClassID C>
struct ElementClass {
    using Type = T;
    static constexpr qxClassID code = C;
};

// Holds one array and one view at a time. The test bodies reach these members through this->,
// because the base class depends on the template parameter.
template <class Element>
class DenseCopy : public hvtesting::RuntimeTest {
protected:
    using T = typename Element::Type;

    void TearDown() override
    {
        qxDestroyArray_proxy(m_array);
        RuntimeTest::TearDown();
    }

    // Replaces the fixture's array and view and returns an iterator over the chosen part. An
    // iterator from an earlier call belongs to an array that is gone, so finish with it before
    // calling again.
    typename hv::HVSparseMatrix<T>::Iterator begin(const RandomArrayRecipe& recipe, bool complex, bool real)
    {
        qxDestroyArray_proxy(m_array);
        m_array = hvtesting::makeRandomSparse(recipe, Element::code, complex);
        m_view.emplace(m_array);
        return real ? m_view->realBegin() : m_view->imagBegin();
    }

    // A destination of count values: all zero, or a non-zero garbage pattern.
    static std::vector<T> destination(std::size_t count, DestinationContents contents)
    {
        std::vector<T> values(count);
        // memset must not be given the null pointer that an empty vector may return from data().
        // With the fill, each std::int16_t starts as the bytes A5 A5, so a zero that copyRest
        // leaves out shows up as a mismatch.
        if (contents == DestinationContents::unknown && count != 0)
            std::memset(values.data(), 0xA5, count * sizeof(T));
        return values;
    }

    // Compares bytes rather than values, so a NaN matches itself and -0.0 differs from 0.0. Two
    // empty vectors are equal without passing their possibly null pointers to memcmp.
    static bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
    }

    qxArray_tag* m_array = nullptr;
    std::optional<hv::HVSparseMatrix<T>> m_view;
};

using Elements = ::testing::Types<ElementClass<double, qxDOUBLE_CLASS>, ElementClass<float, qxSINGLE_CLASS>,
                                  ElementClass<std::uint8_t, qxUINT8_CLASS>, ElementClass<std::int16_t, qxINT16_CLASS>,
                                  ElementClass<std::int32_t, qxINT32_CLASS>, ElementClass<std::int64_t, qxINT64_CLASS>,
                                  ElementClass<hv::Logical, qxLOGICAL_CLASS>>;
TYPED_TEST_SUITE(DenseCopy, Elements);

// Whether two iterators would walk on alike: the same cursor state.
template <class It>
void expectSameCursors(const It& a, const It& b, std::uint32_t columns)
{
    for (std::uint32_t k = 0; k < columns; ++k)
        EXPECT_EQ(a.columnHasNextNonZeroRow(k), b.columnHasNextNonZeroRow(k)) << "column " << k;
    // Without columns there is no cursor to dereference. Otherwise the values are compared as
    // bytes, since a NaN would fail an ordinary equality check.
    if (columns != 0) {
        const auto x = *a, y = *b;
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "the value at the end position";
    }
}

TYPED_TEST(DenseCopy, CopyRestFromTheStartGivesTheLiteralWalkBitForBit)
{
    using T = typename TypeParam::Type;
    for (const RandomArrayRecipe& recipe : hvtesting::randomArrayRecipes()) {
        for (const bool complex : {false, true}) {
            for (const bool real : {true, false}) {
                for (const DestinationContents contents : {DestinationContents::allZero, DestinationContents::unknown}) {
                    SCOPED_TRACE(::testing::Message() << recipe.name << (complex ? " complex" : " real")
                                                      << (real ? " real part" : " imaginary part")
                                                      << (contents == DestinationContents::allZero ? " into zeros" : " into garbage"));
                    auto it = this->begin(recipe, complex, real);
                    auto walked = it;
                    const std::vector<T> expected = literalWalk<T>(walked, recipe.rows, recipe.columns);
                    // Counting from the start relies on literalWalk having left walked unmoved.
                    // The product is formed in 64 bits so that large dimensions cannot wrap.
                    for (std::uint64_t s = 0; s < std::uint64_t{recipe.rows} * recipe.columns; ++s)
                        ++walked;

                    std::vector<T> out = this->destination(expected.size(), contents);
                    it.copyRest(out.data(), contents, [](T v) { return v; });

                    EXPECT_TRUE(this->sameBits(out, expected));
                    expectSameCursors(it, walked, recipe.columns);
                }
            }
        }
    }
}

TYPED_TEST(DenseCopy, CopyRestFromMidWalkGivesTheRestOfTheLiteralWalk)
{
    using T = typename TypeParam::Type;
    for (const RandomArrayRecipe& recipe : hvtesting::randomArrayRecipes()) {
        const std::uint64_t total = std::uint64_t{recipe.rows} * recipe.columns;
        // Mid-row, at a row start, and on the last position.
        for (const std::uint64_t steps : {total / 3, std::uint64_t{recipe.rows / 2} * recipe.columns, total - (total != 0)}) {
            for (const DestinationContents contents : {DestinationContents::allZero, DestinationContents::unknown}) {
                SCOPED_TRACE(::testing::Message() << recipe.name << " after " << steps << " steps"
                                                  << (contents == DestinationContents::allZero ? " into zeros" : " into garbage"));
                auto it = this->begin(recipe, false, true);
                const std::vector<T> whole = literalWalk<T>(it, recipe.rows, recipe.columns);
                for (std::uint64_t s = 0; s < steps; ++s)
                    ++it;
                // Copied after the first steps, so both iterators share a starting point; this one
                // then goes to the end singly while the other gets there in one copyRest.
                auto walked = it;
                for (std::uint64_t s = steps; s < total; ++s)
                    ++walked;
                const std::vector<T> expected(whole.begin() + static_cast<std::ptrdiff_t>(steps), whole.end());

                std::vector<T> out = this->destination(expected.size(), contents);
                it.copyRest(out.data(), contents, [](T v) { return v; });

                EXPECT_TRUE(this->sameBits(out, expected));
                expectSameCursors(it, walked, recipe.columns);
            }
        }
    }
}

} // namespace
