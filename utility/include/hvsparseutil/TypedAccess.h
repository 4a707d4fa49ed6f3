// Typed access: one element read or written as a value of the array's
// element type, without runtime arrays.
//
// Every operation checks, in order: (1) the target handle names a live
// sparse array, (2) its class is logical or one of the six numeric ones
// (UnsupportedClass otherwise: a typed call has no null result to give),
// (3) valueClass is that class (WrongElementType otherwise; the error's index
// is the array's class code), (4) the part: a logical array has none but the
// real one (InvalidValueArray, Parameter::Part), and the caller's value
// pointer, (5) the target's structure
// where the view binds, (6) the row and column within the array, (7) the
// column searched. A failed call leaves the target's elements as they were.
#pragma once

#include <cstdint>

#include <qclqcrrt79/qxArray.h>

#include "ClassTraits.h"
#include "ElementPart.h"
#include "HandleCheck.h"
#include "IndexVector.h"

namespace hv {

namespace detail {

// UnsupportedClass for a class without an element type, else WrongElementType.
[[noreturn, gnu::cold, gnu::noinline]] void throwNotTypedAs(qxClassID classId, qxClassID valueClass);

} // namespace detail

// Check (2) and (3): the class is supported and valueClass is it.
[[gnu::always_inline]] inline bool typedClassMatches(qxClassID classId, qxClassID valueClass) noexcept
{
    return classId == valueClass && isSupportedClass(classId);
}

// Check (4): the part names a part that arrays of classId have.
[[gnu::always_inline]] inline bool partExists(qxClassID classId, Part part) noexcept
{
    const bool known = part == Part::Real || part == Part::Imaginary || part == Part::Both;
    return known && (classId != qxLOGICAL_CLASS || part == Part::Real);
}

// Checks (1) to (3), throwing, and returns the array's class.
[[gnu::always_inline]] inline qxClassID requireTypedClass(const qxArray_tag* target, qxClassID valueClass)
{
    requireSparseTarget(target);
    const qxClassID classId = qxGetClassID_proxy(target);
    if (!typedClassMatches(classId, valueClass)) [[unlikely]]
        detail::throwNotTypedAs(classId, valueClass);
    return classId;
}

// Check (4), throwing.
void requirePart(qxClassID classId, Part part);

// The caller's value pointer is present (InvalidValueArray, Parameter::Value).
void requireValuePointer(const void* value);

// The two operations below without an error: true when done, false, with
// nothing written, where they would throw (or, for the overwrite, where the
// element is not stored, or the imaginary part written has no buffer yet).
// They never throw, allocate or wait: the entries that take no GC transition
// call them, and the caller asks the throwing operation why when they refuse.
bool tryGetValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
                 void* value, bool& stored) noexcept;
bool tryOverwriteValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
                       const void* value) noexcept;

// Writes the part at position to value (two values for Part::Both), zero
// where the element is not stored or the array is real, and returns whether
// the element is stored (explicit zeros are). Logical values are canonical
// booleans, one byte 0 or 1.
bool getValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
              void* value);

// Writes the part at position from value, as the element write of a real
// 1-by-1 value array of the class holding it does: in place, or by insertion
// with the same growth; writing the imaginary part of a real array makes it
// complex. Part::Both leaves the array as writing the real part and then the
// imaginary part does, and a failed call changes no element. value may point
// into the target's buffers: it is copied before anything is written.
void setValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
              const void* value);

} // namespace hv
