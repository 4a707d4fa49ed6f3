// The view's fields by name, type and declaration order, and the types of
// the engine's operations: a change to any of them fails to compile or fails
// here.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/HVSparseMatrix.h>

using View = hv::HVSparseMatrixImpl<hv::DefaultGrowth>;

// Pins the shape of the sparse view at two stages. The assertions in this specialization, and
// those after it on bases, construction and signatures, are settled while compiling, so a renamed
// or retyped member stops the build. Field order is settled when the test runs: offsets() supplies
// the positions and the test compares neighbours. No view is constructed and no runtime array is
// needed.
template <>
struct hv::ViewLayout<View> {
    // decltype of an unparenthesized member gives its declared type exactly, so even an added
    // const fails the comparison.
    static_assert(std::is_same_v<decltype(View::m_ownsArray), bool>);
    static_assert(std::is_same_v<decltype(View::m_array), qxArray_tag*>);
    static_assert(std::is_same_v<decltype(View::m_numRows), std::uint32_t>);
    static_assert(std::is_same_v<decltype(View::m_numColumns), std::uint32_t>);
    static_assert(std::is_same_v<decltype(View::m_nzmax), std::uint32_t>);
    static_assert(std::is_same_v<decltype(View::m_numNonZeros), std::uint32_t>);
    static_assert(std::is_same_v<decltype(View::m_rowAtOffset), std::uint32_t*>);
    static_assert(std::is_same_v<decltype(View::m_columnBegin), std::uint32_t*>);
    static_assert(std::is_same_v<decltype(View::m_columnEnd), std::uint32_t*>);
    static_assert(std::is_same_v<decltype(View::m_realData), void*>);
    static_assert(std::is_same_v<decltype(View::m_imagData), void*>);
    static_assert(std::is_same_v<decltype(View::m_elementSize), std::uint32_t>);
    // The four committed fields have the same types as m_nzmax, m_rowAtOffset, m_realData and
    // m_imagData; retyping one of a pair means changing both assertions.
    static_assert(std::is_same_v<decltype(View::m_committedNzmax), std::uint32_t>);
    static_assert(std::is_same_v<decltype(View::m_committedRowAtOffset), std::uint32_t*>);
    static_assert(std::is_same_v<decltype(View::m_committedRealData), void*>);
    static_assert(std::is_same_v<decltype(View::m_committedImagData), void*>);

    // The offsets in declaration order.
    static std::vector<std::size_t> offsets()
    {
        // Kept in order by hand. A field left out here would go unnoticed by the order comparison,
        // because the remaining offsets still ascend.
        return {offsetof(View, m_ownsArray),         offsetof(View, m_array),
                offsetof(View, m_numRows),           offsetof(View, m_numColumns),
                offsetof(View, m_nzmax),             offsetof(View, m_numNonZeros),
                offsetof(View, m_rowAtOffset),       offsetof(View, m_columnBegin),
                offsetof(View, m_columnEnd),         offsetof(View, m_realData),
                offsetof(View, m_imagData),          offsetof(View, m_elementSize),
                offsetof(View, m_committedNzmax),    offsetof(View, m_committedRowAtOffset),
                offsetof(View, m_committedRealData), offsetof(View, m_committedImagData)};
    }

    // The sum of the sixteen fields' sizes: no field beyond them.
    static constexpr std::size_t fieldBytes = sizeof(bool) + 7 * sizeof(std::uint32_t) + 8 * sizeof(void*);
};

namespace {

using Layout = hv::ViewLayout<View>;
using std::uint32_t;

// An empty base can hold no state, so the growth policy brings no field of its own into the view.
static_assert(std::is_base_of_v<hv::DefaultGrowth, View> && std::is_empty_v<hv::DefaultGrowth>);
// A virtual function would add a hidden pointer to each view. Shifting every field equally would
// still pass the order test, so this is checked separately.
static_assert(!std::is_polymorphic_v<View>);
static_assert(!std::is_copy_constructible_v<View> && !std::is_copy_assignable_v<View>);
// This holds for an explicit constructor too, so it does not show that a handle converts to a view
// implicitly.
static_assert(std::is_constructible_v<View, qxArray_tag*>);

// The untyped view's operations.
static_assert(std::is_same_v<decltype(&View::init), void (View::*)(qxArray_tag*)>);
// noexcept is part of a function's type since C++17, so dropping it here fails, as does adding it
// to init. An added overload also fails, because the address becomes ambiguous.
static_assert(std::is_same_v<decltype(&View::commitChanges), void (View::*)() noexcept>);
static_assert(std::is_same_v<decltype(&View::destroy), void (View::*)() noexcept>);
static_assert(std::is_same_v<decltype(&View::numRows), uint32_t (View::*)() const noexcept>);
static_assert(std::is_same_v<decltype(&View::numColumns), uint32_t (View::*)() const noexcept>);
// Types cannot tell a row from a column: swapping the two arguments, or the two halves of the
// pair, would still compile.
static_assert(std::is_same_v<decltype(&View::findElement),
                             std::pair<uint32_t, uint32_t> (View::*)(uint32_t, uint32_t) const>);
static_assert(std::is_same_v<decltype(&View::get), void* (View::*)(uint32_t, uint32_t, bool) const>);
static_assert(std::is_same_v<decltype(&View::set), bool (View::*)(uint32_t, uint32_t, const void*, bool)>);
static_assert(std::is_same_v<decltype(&View::insert),
                             bool (View::*)(uint32_t, uint32_t, uint32_t, const void*, bool)>);
static_assert(std::is_same_v<decltype(&View::reserve), bool (View::*)(uint32_t)>);

// The growth policy's.
using Growth = hv::DefaultGrowth;
static_assert(std::is_same_v<Growth, hv::ExpLinPercentGrowth<200, 5, 1>>);
// A plain function pointer, not a member pointer, matches only a static member, so the policy is
// callable without an object.
static_assert(std::is_same_v<decltype(&Growth::growTo), uint32_t (*)(uint32_t, uint32_t, uint32_t)>);
static_assert(std::is_same_v<decltype(&Growth::scale), uint32_t (*)(uint32_t, uint32_t, uint32_t)>);
static_assert(std::is_same_v<decltype(&Growth::round_up<6>), uint32_t (*)(uint32_t)>);

// The typed view's, for one element type (the others are the same template).
using Typed = hv::HVSparseMatrix<double>;
// Equal sizes mean that the typed view adds no storage to the untyped one.
static_assert(std::is_base_of_v<View, Typed> && sizeof(Typed) == sizeof(View));
// The class in the pointer type matters: a get merely inherited would have type View::*, so Typed
// must declare its own.
static_assert(std::is_same_v<decltype(&Typed::get), double (Typed::*)(uint32_t, uint32_t, bool) const>);
static_assert(std::is_same_v<decltype(&Typed::set), bool (Typed::*)(uint32_t, uint32_t, double, bool)>);
static_assert(std::is_same_v<decltype(&Typed::realBegin), hv::HVSparseMatrixIterator<double> (Typed::*)() const>);
static_assert(std::is_same_v<decltype(&Typed::imagBegin), hv::HVSparseMatrixIterator<double> (Typed::*)() const>);

TEST(ViewLayout, SixteenFieldsInDeclarationOrder)
{
    // Neighbours must strictly ascend. If the third and fourth fields were swapped, k = 3 would
    // fail and report that field 4 is not after field 3.
    const std::vector<std::size_t> offsets = Layout::offsets();
    for (std::size_t k = 1; k < offsets.size(); ++k)
        EXPECT_LT(offsets[k - 1], offsets[k]) << "field " << k + 1 << " is not after field " << k;
    EXPECT_LE(sizeof(View) - Layout::fieldBytes, 3 * alignof(void*)) << "only padding beyond the sixteen fields";
}

} // namespace
