// Typed write of one element, in place or by insertion.
#pragma once

#include <cstring>
#include <string>

#include <hvsparse/HVSparseMatrix.h>
#include <hvsparse/SparseLookup.h>

#include "ClassTraits.h"
#include "IndexVector.h"
#include "ElementPart.h"
#include "UtilityError.h"

namespace hv {

namespace detail {

inline std::string elementName(const IndexVector::Position& position)
{
    return "element (" + std::to_string(position.row1) + ", " + std::to_string(position.column1) + ")";
}

} // namespace detail

// Overwrites the stored element at position in place, the part or, for
// Part::Both, the two values at pValue; false, with nothing written, when the
// element is not stored, the part written has no buffer yet, or a binding or
// range check fails. Never throws, allocates or waits.
template <qxClassID C>
bool tryOverwrite(qxArray_tag* pQXArray, const IndexVector::Position& position, Part part, const void* pValue) noexcept
{
    using T = ElementOf<C>;
    T values[2];
    std::memcpy(values, pValue, part == Part::Both ? 2 * sizeof(T) : sizeof(T));
    const SparseLookup<T> lookup(pQXArray, position.column, part != Part::Real, std::nothrow);
    if (!lookup.bound() || !positionWithin(position, lookup.numRows(), lookup.numColumns())) [[unlikely]]
        return false;
    const auto element = lookup.tryElement(position.row, position.column);
    if (!element || !element->stored || (part != Part::Real && !lookup.hasImaginary()))
        return false;
    // The addresses are in the array's own buffers: only the binding is read-only.
    if (part != Part::Imaginary)
        *const_cast<T*>(element->real) = values[0];
    if (part != Part::Real)
        *const_cast<T*>(element->imag) = part == Part::Both ? values[1] : values[0];
    return true;
}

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

    // A stored element is overwritten in place; an insertion, an imaginary
    // part the array has no buffer for, or a check that fails binds the view
    // that grows, whose checks throw.
    if (tryOverwrite<C>(pQXArray, position, realComponent ? Part::Real : Part::Imaginary, &value))
        return;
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
