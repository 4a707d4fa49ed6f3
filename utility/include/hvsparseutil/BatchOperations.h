// Batch writes and reads of many elements behind the managed utility class.
//
// Every operation checks, before it writes or creates anything, in the order
// that HVSparseMatrixUtilAbi.h states for the batches (its Batches section,
// the structure checks in its file comment), the order of the code of each
// operation in utility/src/BatchOperations.cpp. A failed call leaves the
// target exactly as it was.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <qclqcrrt79/qxArray.h>

namespace hv {

// A borrowed vector of the caller's; length -1 stands for no vector at all.
// An empty vector may have null data.
template <class T>
struct BorrowedVector {
    const T* data = nullptr;
    std::int32_t length = -1;

    bool present() const noexcept { return length >= 0 && (data != nullptr || length == 0); }
};

// The 1-based rows and columns of a batch, position n being
// (rows.data[n], columns.data[n]).
struct BatchIndices {
    BorrowedVector<std::int32_t> rows;
    BorrowedVector<std::int32_t> columns;
};

// A vector of values of the class elementClass (a class code); logical
// values are one byte each.
struct BatchValues {
    BorrowedVector<void> vector;
    qxClassID elementClass = qxUNKNOWN_CLASS;
};

// Creates the caller's vector of count elements of elementClass and returns
// its storage (null when count is 0). Throws when it cannot be created.
class BatchVectorFactory {
public:
    virtual void* create(qxClassID elementClass, std::int32_t count) = 0;

protected:
    ~BatchVectorFactory() = default;
};

// Writes values[n] to position n for every n, in one merge, with the result
// of Set(indices, value) for each in order with a real value: the last write
// to a position wins, every write stores, a complex array keeps the
// imaginary parts of stored elements and gives new ones zero. For the six
// numeric classes and logical (bytes stored unchanged); no effect for any
// other class.
void setElements(qxArray_tag* target, const BatchIndices& indices, const BatchValues& values);

// Writes both parts of position n from realValues[n] and imagValues[n],
// with the result of writing the real and then the imaginary part of each in
// order: a real array becomes complex, with a zero-filled imaginary buffer.
// For the six numeric classes; a logical array refuses imaginary values
// (InvalidValueArray); no effect for any other class.
void setComplexElements(qxArray_tag* target, const BatchIndices& indices, const BatchValues& realValues,
                        const BatchValues& imagValues);

// Fills a new vector of the factory's with the real (or imaginary) part at
// each position, zero where not stored, one binary search each. For the six
// numeric classes the vector is of the array's class; for a logical array
// and realComponent it is logical, each byte canonical 0 or 1 as in the
// logical export. False, with no vector created, for the imaginary part of a
// logical array and for any other class.
bool getElements(qxArray_tag* target, const BatchIndices& indices, bool realComponent, BatchVectorFactory& factory);

// The typed forms (TypedAccess.h): first the typed checks (target, a
// supported class, valueClass the array's class, the part), then as
// setElements (imagValues null) or setComplexElements.
void setTypedElements(qxArray_tag* target, const BatchIndices& indices, qxClassID valueClass,
                      const BorrowedVector<void>& realValues, const BorrowedVector<void>* imagValues);

// The additive batch of the views, after the typed checks (target, a
// supported class, valueClass the array's class): a logical array is
// refused (InvalidValueArray, Parameter::Values, or Parameter::RealValues
// with imagValues); then the checks of setElements (imagValues null) or
// setComplexElements, and each position's values are added to the element
// (BatchMerge::add): duplicates summed in order, integer sums wrapping, a
// real array given imaginary values made complex. A failed call leaves the
// target exactly as it was.
void addTypedElements(qxArray_tag* target, const BatchIndices& indices, qxClassID valueClass,
                      const BorrowedVector<void>& realValues, const BorrowedVector<void>* imagValues);

// As getElements, into the caller's destination of destinationCount
// elements of valueClass: after the typed checks and the position vectors,
// a destination shorter than them is refused (LengthMismatch,
// Parameter::Destination); the imaginary part of a logical array is refused
// (InvalidValueArray, Parameter::Part). Only the first count elements of the
// destination are written, and only once every check has passed.
void getTypedElements(qxArray_tag* target, const BatchIndices& indices, qxClassID valueClass, bool realComponent,
                      void* destination, std::int32_t destinationCount);

} // namespace hv
