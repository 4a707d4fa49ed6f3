// Export of a whole sparse array into a dense row-major array of the caller's.
#pragma once

#include <cstdint>

#include <hvsparse/HVSparseMatrix.h>

#include "ClassTraits.h"
#include "UtilityError.h"

namespace hv {

// Creates the caller's dense array of elementClass with rows x columns
// elements, stored row-major and contiguous, and returns its storage (null
// when it has no element). Throws when it cannot be created.
class DenseArrayFactory {
public:
    virtual void* create(qxClassID elementClass, std::int32_t rows, std::int32_t columns) = 0;

protected:
    ~DenseArrayFactory() = default;
};

namespace detail {

// Fills rows x columns values through the walk, a row at a time.
template <class T, class Out, class Convert>
void fillDense(typename HVSparseMatrix<T>::Iterator it, Out* out, std::uint32_t rows, std::uint32_t columns, Convert convert)
{
    if (rows == 0 || columns == 0)
        return;
    for (std::uint32_t r = 0; r < rows; ++r)
        out = it.copyRestOfRow(out, convert);
}

} // namespace detail

// The real (or imaginary) part of a numeric array of class C as a dense array
// of the factory's, zero where not stored.
template <qxClassID C>
void ConvertToNative(qxArray_tag* pQXArray, bool real, DenseArrayFactory& factory)
{
    using T = ElementOf<C>;
    const HVSparseMatrix<T> view(pQXArray);
    view.requireColumnStartsAscend();
    auto it = real ? view.realBegin() : view.imagBegin();
    void* storage = factory.create(C, static_cast<std::int32_t>(view.numRows()), static_cast<std::int32_t>(view.numColumns()));
    detail::fillDense<T>(std::move(it), static_cast<T*>(storage), view.numRows(), view.numColumns(), [](T v) { return v; });
}

// A logical array as a dense array of one-byte booleans, each 0 or 1.
inline void ConvertLogicalToNative(qxArray_tag* pQXArray, DenseArrayFactory& factory)
{
    const HVSparseMatrix<Logical> view(pQXArray);
    view.requireColumnStartsAscend();
    auto it = view.realBegin();
    void* storage = factory.create(qxLOGICAL_CLASS, static_cast<std::int32_t>(view.numRows()),
                                   static_cast<std::int32_t>(view.numColumns()));
    detail::fillDense<Logical>(std::move(it), static_cast<std::uint8_t*>(storage), view.numRows(), view.numColumns(),
                               [](Logical v) { return static_cast<std::uint8_t>(v != Logical{0}); });
}

} // namespace hv
