// Typed write of one element, in place or by insertion.
#pragma once

#include <cstring>
#include <string>

#include <hvsparse/HVSparseMatrix.h>

#include "ClassTraits.h"
#include "IndexVector.h"
#include "UtilityError.h"

namespace hv {

namespace detail {

inline std::string elementName(const IndexVector::Position& position)
{
    return "element (" + std::to_string(position.row1) + ", " + std::to_string(position.column1) + ")";
}

} // namespace detail

// Writes the value of class C at pValue as the real (or imaginary) part of
// the element at position. The value is copied before the view binds, so
// pValue may point into the target itself. Whatever the view grew is
// published before an error is thrown; a failed write leaves every element
// as it was.
template <qxClassID C>
void SetArrayElement(qxArray_tag* pQXArray, const IndexVector::Position& position, bool realComponent,
                     const void* pValue)
{
    using T = ElementOf<C>;
    T value;
    std::memcpy(&value, pValue, sizeof(T));

    WriteFailure failure = WriteFailure::None;
    std::uint32_t limit = 0;
    {
        HVSparseMatrix<T> view(pQXArray);
        requireWithin(position, view.numRows(), view.numColumns());
        failure = view.set(position.row, position.column, value, realComponent);
        limit = view.capacityLimit();
    }
    switch (failure) {
    case WriteFailure::None:
        return;
    case WriteFailure::CapacityLimit:
        throw AllocationFailure("The " + detail::elementName(position) +
                                " could not be inserted: the array already holds its largest capacity of " +
                                std::to_string(limit) + " elements.");
    case WriteFailure::OutOfMemory:
        throw AllocationFailure("The " + detail::elementName(position) +
                                " could not be written: the runtime could not allocate memory. No element has changed.");
    }
}

} // namespace hv
