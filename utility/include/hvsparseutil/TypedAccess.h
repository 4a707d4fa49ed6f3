// Typed access: one element read or written as a value of the array's
// element type, without runtime arrays.
//
// The checks of every typed call and their order are stated once, in code:
// checkTypedCall and findTypedElement below, each with its checks listed
// beside it (HVSparseMatrixUtilAbi.h states them for C callers). The try
// operations and the throwing ones run that one sequence, the try operations
// giving up at the first check that fails, the others throwing its error. A
// failed call leaves the target's elements as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>

#include <qclqcrrt79/qxArray.h>

#include <hvsparse/SparseLookup.h>

#include "ClassTraits.h"
#include "ElementPart.h"
#include "HandleCheck.h"
#include "IndexVector.h"

namespace hv {

namespace detail {

// UnsupportedClass for a class without an element type, else WrongElementType.
[[noreturn, gnu::cold, gnu::noinline]] void throwNotTypedAs(qxClassID classId, qxClassID valueClass);

// InvalidValueArray (Parameter::Part): the part is unknown or the class has none such.
[[noreturn, gnu::cold, gnu::noinline]] void throwNoSuchPart(qxClassID classId, Part part);

// InvalidValueArray (Parameter::Value): the caller's value pointer is null.
[[noreturn, gnu::cold, gnu::noinline]] void throwNullValuePointer();

// A check that failed once passed when it was run again to throw its error.
[[noreturn, gnu::cold, gnu::noinline]] void throwCheckChanged();

} // namespace detail

// What a typed call does at the first check that fails: the try operations
// give up (GiveUp: an empty result, never an exception), the others throw
// that check's error (Raise).
struct GiveUp {
    static constexpr bool raises = false;
};
struct Raise {
    static constexpr bool raises = true;
};

namespace detail {

// The refusal of a failed check under Policy: thrower() throws its error
// under Raise; under GiveUp nothing is called and the result is empty.
template <class Policy, class Thrower>
[[gnu::always_inline]] inline std::nullopt_t refuse(Thrower&& thrower) noexcept(!Policy::raises)
{
    if constexpr (Policy::raises) {
        thrower();
        throwCheckChanged();
    }
    return std::nullopt;
}

} // namespace detail

// Whether the class is supported and valueClass is it.
[[gnu::always_inline]] inline bool typedClassMatches(qxClassID classId, qxClassID valueClass) noexcept
{
    return classId == valueClass && isSupportedClass(classId);
}

// Whether the part names a part that arrays of classId have: a logical array
// has only the real one.
[[gnu::always_inline]] inline bool partExists(qxClassID classId, Part part) noexcept
{
    const bool known = part == Part::Real || part == Part::Imaginary || part == Part::Both;
    return known && (classId != qxLOGICAL_CLASS || part == Part::Real);
}

// The checks every typed call starts with, in order: (1) the target names a
// live sparse array (InvalidTarget), (2) its class is logical or one of the six
// numeric ones (UnsupportedClass: a typed call has no null result to give) and
// (3) valueClass is that class (WrongElementType; the error's index is the
// array's class code), (4) the part exists for the class (InvalidValueArray,
// Parameter::Part), (5) when checkValue, the caller's value pointer
// (InvalidValueArray, Parameter::Value). Returns the array's class.
template <class Policy>
[[gnu::always_inline]] inline std::optional<qxClassID> checkTypedCall(const qxArray_tag* target, qxClassID valueClass,
                                                                      Part part, const void* value = nullptr,
                                                                      bool checkValue = false) noexcept(!Policy::raises)
{
    if (!qxIsSparse_proxy(target)) [[unlikely]]
        return detail::refuse<Policy>([&] { detail::throwInvalidTarget(target); });
    const qxClassID classId = qxGetClassID_proxy(target);
    if (!typedClassMatches(classId, valueClass)) [[unlikely]]
        return detail::refuse<Policy>([&] { detail::throwNotTypedAs(classId, valueClass); });
    if (!partExists(classId, part)) [[unlikely]]
        return detail::refuse<Policy>([&] { detail::throwNoSuchPart(classId, part); });
    if (checkValue && value == nullptr) [[unlikely]]
        return detail::refuse<Policy>([] { detail::throwNullValuePointer(); });
    return classId;
}

// The checks of the element, after checkTypedCall, in order: (6) the target's
// structure where the lookup binds (MalformedArray), (7) the position within
// the array (IndexOutOfRange, Parameter::Row or Parameter::Column), (8) the
// column searched (MalformedArray). Returns the element's values and whether
// it is stored.
template <class T, class Policy>
[[gnu::always_inline]] inline std::optional<typename SparseLookup<T>::Stored>
findTypedElement(const SparseLookup<T>& lookup, const qxArray_tag* target, const IndexVector::Position& position,
                 bool withImaginary) noexcept(!Policy::raises)
{
    if (!lookup.bound()) [[unlikely]]
        return detail::refuse<Policy>([&] { SparseLookup<T>(target, position.column, withImaginary); });
    if (!positionWithin(position, lookup.numRows(), lookup.numColumns())) [[unlikely]]
        return detail::refuse<Policy>([&] { requireWithin(position, lookup.numRows(), lookup.numColumns()); });
    if constexpr (Policy::raises) {
        // A column out of order throws.
        return lookup.element(position.row, position.column);
    } else {
        // Returned as made: a copy of the optional would be a store of its parts and a wider load back.
        return lookup.tryElement(position.row, position.column);
    }
}

// Checks (1) to (3), throwing, and returns the array's class.
[[gnu::always_inline]] inline qxClassID requireTypedClass(const qxArray_tag* target, qxClassID valueClass)
{
    // Real always exists: the part check passes.
    return *checkTypedCall<Raise>(target, valueClass, Part::Real);
}

// Check (4), throwing.
inline void requirePart(qxClassID classId, Part part)
{
    if (!partExists(classId, part)) [[unlikely]]
        detail::throwNoSuchPart(classId, part);
}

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
