// Export of a whole sparse array into a dense row-major array of the caller's.
#pragma once

#include <cstdint>

#include <hvsparse/HVSparseMatrix.h>

#include "ClassTraits.h"
#include "UtilityError.h"

namespace hv {

// The caller's dense array: its first element (null when it has none) and
// what it holds before the export writes it.
struct DenseStorage {
    void* data;
    DestinationContents contents;
};

// Creates the caller's dense array of elementClass with rows x columns
// elements, stored row-major and contiguous. Throws when it cannot be created.
class DenseArrayFactory {
public:
    virtual DenseStorage create(qxClassID elementClass, std::int32_t rows, std::int32_t columns) = 0;

protected:
    ~DenseArrayFactory() = default;
};

// The real (or imaginary) part of a numeric array of class C as a dense array
// of the factory's: exactly what the walk yields, zero where not stored.
template <qxClassID C>
void ConvertToNative(qxArray_tag* pQXArray, bool real, DenseArrayFactory& factory)
{
    using T = ElementOf<C>;
    const HVSparseMatrix<T> view(pQXArray);
    view.requireColumnStartsAscend();
    auto it = real ? view.realBegin() : view.imagBegin();
    const DenseStorage storage =
        factory.create(C, static_cast<std::int32_t>(view.numRows()), static_cast<std::int32_t>(view.numColumns()));
    it.copyRest(static_cast<T*>(storage.data), storage.contents, [](T v) { return v; });
}

// A logical array as a dense array of one-byte booleans, each 0 or 1.
inline void ConvertLogicalToNative(qxArray_tag* pQXArray, DenseArrayFactory& factory)
{
    const HVSparseMatrix<Logical> view(pQXArray);
    view.requireColumnStartsAscend();
    auto it = view.realBegin();
    const DenseStorage storage = factory.create(qxLOGICAL_CLASS, static_cast<std::int32_t>(view.numRows()),
                                                static_cast<std::int32_t>(view.numColumns()));
    it.copyRest(static_cast<std::uint8_t*>(storage.data), storage.contents,
                canonicalBoolean);
}

} // namespace hv
