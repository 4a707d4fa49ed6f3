// Typed write of one element, in place or by insertion.
#pragma once

#include <cstring>
#include <string>

#include <hvsparse/HVSparseMatrix.h>

#include "ClassTraits.h"
#include "IndexVector.h"
#include "WriteFailureError.h"

namespace hv {

// Writes the value of class C at pValue as the real (or imaginary) part of
// the element at position. The value is copied before the view binds, so
// pValue may point into the target itself. Whatever the view grew is
// published before an error is thrown; a failed write leaves every element
// as it was.
template <qxClassID C>
void writeElementAt(qxArray_tag* pQXArray, const IndexVector::Position& position, bool realComponent,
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
        if (!view.set(position.row, position.column, value, realComponent)) [[unlikely]] {
            failure = view.writeFailure(position.row, position.column);
            limit = view.capacityLimit();
        }
    }
    if (failure != WriteFailure::None) [[unlikely]]
        throwWriteFailure(failure, WriteScope::Element,
                          "element (" + std::to_string(position.row1) + ", " + std::to_string(position.column1) + ")",
                          limit);
}

// The write of one element by index vector: reads the value at pValue, then
// the row and column from indices, then binds the view (writeElementAt).
template <qxClassID C>
void SetArrayElement(qxArray_tag* pQXArray, const IndexVector& indices, bool realComponent, const void* pValue)
{
    ElementOf<C> value;
    std::memcpy(&value, pValue, sizeof value);
    const IndexVector::Position position = indices.rowColumn();
    writeElementAt<C>(pQXArray, position, realComponent, &value);
}

} // namespace hv
