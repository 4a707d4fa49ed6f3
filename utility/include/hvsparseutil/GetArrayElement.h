// Typed read of one element into a new 1-by-1 runtime array.
#pragma once

#include <hvsparse/HVSparseMatrix.h>

#include "ClassTraits.h"
#include "IndexVector.h"
#include "ScopedArray.h"
#include "UtilityError.h"

namespace hv {

// A new real 1-by-1 array of class C holding the real (or imaginary) part of
// the element at indices, zero when not stored. The index vector is read
// before anything is created; an index outside the array destroys the result
// again and throws.
template <qxClassID C>
qxArray_tag* GetArrayElement(qxArray_tag* pQXArray, const IndexVector& indices, bool realComponent)
{
    using T = ElementOf<C>;
    const IndexVector::Position position = indices.rowColumn();

    ScopedArray result(qxCreateNumericMatrix_730_proxy(1, 1, C, qxREAL));
    if (result.get() == nullptr)
        throw AllocationFailure("The element could not be read: the runtime could not create the result array.");
    auto* data = static_cast<T*>(qxGetData_proxy(result.get()));

    const HVSparseMatrix<T> view(pQXArray);
    requireWithin(position, view.numRows(), view.numColumns());
    *data = view.get(position.row, position.column, realComponent);
    return result.release();
}

} // namespace hv
