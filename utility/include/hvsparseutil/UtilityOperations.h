// The operations behind the public methods of the managed utility class.
//
// Every operation checks in the order that HVSparseMatrixUtilAbi.h states for
// the element entries and the exports (its file comment), the order of the
// code of each operation in utility/src/UtilityOperations.cpp. Errors are thrown as
// UtilityError, MalformedArray, AllocationFailure or the standard library's
// exceptions; a failed call leaves the target's elements as they were and
// leaves no runtime array behind.
#pragma once

#include <qclqcrrt79/qxArray.h>

#include "ConvertToNative.h"
#include "IndexVector.h"

namespace hv {

// Get(indices, realComponent): a new real 1-by-1 array, or null for a class
// other than the six numeric ones.
qxArray_tag* getElement(qxArray_tag* target, const IndexVector& indices, bool realComponent);

// Get(indices): the whole element; complex 1-by-1 for a complex array.
qxArray_tag* getWholeElement(qxArray_tag* target, const IndexVector& indices);

// Set(indices, realComponent, value): one part, from the value array's first
// real value. No effect for a class other than the six numeric ones.
void setElement(qxArray_tag* target, const IndexVector& indices, bool realComponent, qxArray_tag* value);

// Set(indices, value): the whole element.
void setWholeElement(qxArray_tag* target, const IndexVector& indices, qxArray_tag* value);

// ToArray(real): false (no array created) for a class other than the six
// numeric ones.
bool toArray(qxArray_tag* target, bool real, DenseArrayFactory& factory);

// ToArray(): false for an array that is not logical.
bool toLogicalArray(qxArray_tag* target, DenseArrayFactory& factory);

// ToArray<T>(real): the typed checks (TypedAccess.h), then the export of the
// part (a logical array has only the real one).
void toTypedArray(qxArray_tag* target, qxClassID valueClass, bool real, DenseArrayFactory& factory);

} // namespace hv
