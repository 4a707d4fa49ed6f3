#include <hvsparseutil/TypedAccess.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include <hvsparse/SparseLookup.h>
#include <hvsparseutil/SetArrayElement.h>
#include <hvsparseutil/UtilityError.h>

namespace hv {

void detail::throwNotTypedAs(qxClassID classId, qxClassID valueClass)
{
    if (!isSupportedClass(classId))
        throw Error(Error::Kind::UnsupportedClass,
                    "The array is of " + className(classId) +
                        "; typed access reads and writes logical, double, single, uint8, int16, int32 and int64 "
                        "arrays.",
                    Error::Parameter::None, -1, classId);
    throw Error(Error::Kind::WrongElementType,
                "The values are of " + className(valueClass) + "; the array is " + className(classId) + ".",
                Error::Parameter::None, -1, classId);
}

void detail::throwNoSuchPart(qxClassID classId, Part part)
{
    const auto code = static_cast<std::int32_t>(part);
    if (code < 0 || code > static_cast<std::int32_t>(Part::Both))
        throw Error(Error::Kind::InvalidValueArray, "The part code " + std::to_string(code) + " names no part.",
                    Error::Parameter::Part);
    throw Error(Error::Kind::InvalidValueArray,
                "A " + className(classId) + " array has no imaginary part.", Error::Parameter::Part);
}

void detail::throwNullValuePointer()
{
    throw Error(Error::Kind::InvalidValueArray, "The value pointer is null.", Error::Parameter::Value);
}

void detail::throwCheckChanged()
{
    throw std::logic_error("A check of the typed call failed, yet passes when run again: the array changed meanwhile.");
}

namespace {

// Stores the part of a found element to out.
template <qxClassID C>
void storeValue(const typename SparseLookup<ElementOf<C>>::Stored& element, Part part, void* out) noexcept
{
    using T = ElementOf<C>;
    auto* values = static_cast<T*>(out);
    if constexpr (C == qxLOGICAL_CLASS) {
        values[0] = Logical{canonicalBoolean(*element.real)};
    } else {
        switch (part) {
        case Part::Real: values[0] = *element.real; break;
        case Part::Imaginary: values[0] = *element.imag; break;
        case Part::Both:
            values[0] = *element.real;
            values[1] = *element.imag;
            break;
        }
    }
}

// Reads the part at position under Policy: false (GiveUp) or the check's
// error (Raise) where a check fails.
template <qxClassID C, class Policy>
bool read(qxArray_tag* target, const IndexVector::Position& position, Part part, void* out,
          bool& stored) noexcept(!Policy::raises)
{
    const bool withImaginary = part != Part::Real;
    const SparseLookup<ElementOf<C>> lookup(target, position.column, withImaginary, std::nothrow);
    const auto element = findTypedElement<ElementOf<C>, Policy>(lookup, target, position, withImaginary);
    if (!element) [[unlikely]]
        return false;
    storeValue<C>(*element, part, out);
    stored = element->stored;
    return true;
}

// Overwrites the stored element at position in place, the part or, for
// Part::Both, the two values at pValue; false, with nothing written, when the
// element is not stored, the part written has no buffer yet, or a check
// fails. Never throws, allocates or waits.
template <qxClassID C>
bool tryOverwrite(qxArray_tag* pQXArray, const IndexVector::Position& position, Part part, const void* pValue) noexcept
{
    using T = ElementOf<C>;
    T values[2];
    std::memcpy(values, pValue, part == Part::Both ? 2 * sizeof(T) : sizeof(T));
    const bool withImaginary = part != Part::Real;
    const SparseLookup<T> lookup(pQXArray, position.column, withImaginary, std::nothrow);
    const auto element = findTypedElement<T, GiveUp>(lookup, pQXArray, position, withImaginary);
    if (!element || !element->stored || (withImaginary && !lookup.hasImaginary()))
        return false;
    // The addresses are in the array's own buffers: only the binding is read-only.
    if (part != Part::Imaginary)
        *const_cast<T*>(element->real) = values[0];
    if (part != Part::Real)
        *const_cast<T*>(element->imag) = part == Part::Both ? values[1] : values[0];
    return true;
}

// Part::Both writes the imaginary part first: should it fail (an insertion
// that cannot grow the buffers, or a real array's imaginary buffer that cannot
// be created), no element has changed (as with every failed write, a growth
// that succeeded may stay); the real part then overwrites the
// element now stored, in place, which cannot fail. The array ends as the real
// write and then the imaginary write would leave it.
template <qxClassID C>
void writeValue(qxArray_tag* target, const IndexVector::Position& position, Part part, const void* value)
{
    if (part != Part::Both) {
        writeElementAt<C>(target, position, part == Part::Real, value);
        return;
    }
    // Both values are copied before anything is written: value may point
    // into the buffers that a write moves.
    ElementOf<C> parts[2];
    std::memcpy(parts, value, sizeof parts);
    writeElementAt<C>(target, position, false, &parts[1]);
    writeElementAt<C>(target, position, true, &parts[0]);
}

} // namespace

bool tryGetValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
                 void* value, bool& stored) noexcept
{
    const auto classId = checkTypedCall<GiveUp>(target, valueClass, part, value, true);
    return classId && dispatchClass<ClassSet::NumericAndLogical, bool>(
                          *classId,
                          [&](auto c) { return read<decltype(c)::value, GiveUp>(target, position, part, value, stored); },
                          false);
}

bool tryOverwriteValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
                       const void* value) noexcept
{
    const auto classId = checkTypedCall<GiveUp>(target, valueClass, part, value, true);
    return classId && dispatchClass<ClassSet::NumericAndLogical, bool>(
                          *classId, [&](auto c) { return tryOverwrite<decltype(c)::value>(target, position, part, value); },
                          false);
}

bool getValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
              void* value)
{
    bool stored = false;
    if (tryGetValue(target, position, valueClass, part, value, stored)) [[likely]]
        return stored;
    // Refused: the same checks once more, in order, the first that fails throwing its error.
    const qxClassID classId = *checkTypedCall<Raise>(target, valueClass, part, value, true);
    dispatchClass<ClassSet::NumericAndLogical, bool>(
        classId, [&](auto c) { return read<decltype(c)::value, Raise>(target, position, part, value, stored); },
        false);
    detail::throwCheckChanged();
}

void setValue(qxArray_tag* target, const IndexVector::Position& position, qxClassID valueClass, Part part,
              const void* value)
{
    dispatchClass<ClassSet::NumericAndLogical, bool>(
        *checkTypedCall<Raise>(target, valueClass, part, value, true),
        [&](auto c) {
            writeValue<decltype(c)::value>(target, position, part, value);
            return true;
        },
        false);
}

} // namespace hv
