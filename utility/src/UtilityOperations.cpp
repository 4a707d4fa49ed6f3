#include <hvsparseutil/UtilityOperations.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <qclqcrrt79/qxRuntimeTools.h>

#include <hvsparseutil/ClassTraits.h>
#include <hvsparseutil/GetArrayElement.h>
#include <hvsparseutil/HandleCheck.h>
#include <hvsparseutil/ScopedArray.h>
#include <hvsparseutil/SetArrayElement.h>
#include <hvsparseutil/TypedAccess.h>
#include <hvsparseutil/UtilityError.h>

namespace hv {
namespace {

// Callers pass just the predicate of the sentence, such as "has no element."; the subject is put
// in front here.
[[noreturn]] void invalidValue(const std::string& why)
{
    throw UtilityError(UtilityError::Kind::InvalidValueArray, "The value array " + why, UtilityError::Parameter::Value);
}

// The real buffer of the value array when it is a live array, else null:
// the first call on the value array, made before the class dispatch.
const void* valueData(const qxArray_tag* value)
{
    return qxIsLiveArray(value) ? qxGetData_proxy(value) : nullptr;
}

// The value array, whose real buffer is data (valueData), must supply one
// value of width bytes at the start of that buffer (and, being complex, of
// its imaginary buffer): returns data. Nothing of the value is read before.
const void* requireValueOfWidth(const qxArray_tag* value, const void* data, std::uint32_t width)
{
    requireLiveValueArray(value);
    const std::uint32_t elementSize = qxGetElementSize_proxy(value);
    if (elementSize < width)
        invalidValue("holds elements of " + std::to_string(elementSize) + " byte(s); the target needs " +
                     std::to_string(width) + ".");
    if (qxIsSparse_proxy(value)) {
        const std::uint32_t* columnStarts = qxGetJc_730_proxy(value);
        if (columnStarts == nullptr)
            invalidValue("is sparse and has no column-start buffer.");
        if (columnStarts[qxGetN_proxy(value)] == 0)
            invalidValue("is sparse and stores no element.");
    } else if (std::uint64_t{qxGetM_proxy(value)} * qxGetN_proxy(value) == 0) {
        invalidValue("has no element.");
    }
    if (data == nullptr)
        invalidValue("has no data buffer.");
    return data;
}

template <qxClassID C>
constexpr std::uint32_t widthOf = sizeof(ElementOf<C>);

// The trailing nullptr is the result for a class that the numeric dispatch does not cover;
// getWholeElement tests for it.
qxArray_tag* readPart(qxArray_tag* target, const IndexVector& indices, bool realComponent)
{
    return dispatchNumericClass<qxArray_tag*>(
        qxGetClassID_proxy(target),
        [&](auto c) { return GetArrayElement<decltype(c)::value>(target, indices, realComponent); }, nullptr);
}

// The runtime calls in order: the target's class, the value array's real
// buffer, then the write of the class (none for a class without one).
void writePart(qxArray_tag* target, const IndexVector& indices, bool realComponent, qxArray_tag* value)
{
    const qxClassID classId = qxGetClassID_proxy(target);
    const void* data = valueData(value);
    dispatchNumericClass<bool>(
        classId,
        [&](auto c) {
            constexpr qxClassID C = decltype(c)::value;
            SetArrayElement<C>(target, indices, realComponent, requireValueOfWidth(value, data, widthOf<C>));
            return true;
        },
        false);
}

// The first imaginary value of a complex array that is also the target,
// copied before the real write may move the target's elements.
struct ImaginaryValueCopy {
    // Room for a double or a 64-bit integer.
    unsigned char bytes[8];
};

// The imaginary part of a whole-element write comes from a real 1-by-1
// temporary whose data buffer is the value array's imaginary buffer, or
// holds the copy taken of it.
void writeImaginaryPart(qxArray_tag* target, const IndexVector& indices, qxArray_tag* value, qxClassID classId,
                        const std::optional<ImaginaryValueCopy>& copy)
{
    const char* realWritten = " The real part has been written; the imaginary part has not.";
    ScopedArray temporary(qxCreateNumericMatrix_730_proxy(1, 1, classId, qxREAL));
    if (temporary.get() == nullptr)
        throw AllocationFailure(std::string("The runtime could not create the temporary array for the imaginary part.") +
                                realWritten);
    if (copy) {
        // The temporary keeps its own buffer here, so it is destroyed in the ordinary way.
        std::memcpy(qxGetData_proxy(temporary.get()), copy->bytes, qxGetElementSize_proxy(temporary.get()));
    } else {
        void* imagData = qxGetImagData_proxy(value);
        // The temporary's own buffer has to be freed before the pointer is replaced, or it would
        // leak.
        qxFree_proxy(qxGetData_proxy(temporary.get()));
        qxSetData_proxy(temporary.get(), imagData);
        // The borrowed buffer still belongs to the value array. Detaching must come before the
        // write, which can throw: the temporary's destructor would otherwise free memory that the
        // value array still uses.
        temporary.detachDataOnRelease();
    }
    // The exception keeps its type and gains the note that the element is half written.
    try {
        writePart(target, indices, false, temporary.get());
    } catch (const AllocationFailure& failure) {
        throw AllocationFailure(std::string(failure.what()) + realWritten);
    }
}

} // namespace

// Returns a new 1-by-1 array that the caller must destroy.
qxArray_tag* getElement(qxArray_tag* target, const IndexVector& indices, bool realComponent)
{
    requireSparseTarget(target);
    return readPart(target, indices, realComponent);
}

qxArray_tag* getWholeElement(qxArray_tag* target, const IndexVector& indices)
{
    requireSparseTarget(target);
    if (qxIsLogical_proxy(target))
        return GetArrayElement<qxLOGICAL_CLASS>(target, indices, true);

    ScopedArray realPart(readPart(target, indices, true));
    // A real target needs no joining, and a null part means that the class was not dispatched;
    // both are passed on as they are.
    if (!qxIsComplex_proxy(target) || realPart.get() == nullptr)
        return realPart.release();
    ScopedArray imagPart(readPart(target, indices, false));

    const qxClassID classId = qxGetClassID_proxy(realPart.get());
    // The result is created before any buffer changes hands, so if this fails the two parts still
    // own their data and release it.
    ScopedArray result(qxCreateNumericMatrix_730_proxy(1, 1, classId, qxCOMPLEX));
    if (result.get() == nullptr)
        throw AllocationFailure("The element could not be read: the runtime could not create the complex result array.");
    void* realData = qxGetData_proxy(realPart.get());
    void* imagData = qxGetData_proxy(imagPart.get());
    void* ownReal = qxGetData_proxy(result.get());
    void* ownImag = qxGetImagData_proxy(result.get());
    // The result's own buffers are freed first because the setters below overwrite the last
    // pointers to them.
    qxFree_proxy(ownReal);
    qxFree_proxy(ownImag);
    qxSetData_proxy(result.get(), realData);
    qxSetImagData_proxy(result.get(), imagData);
    // The parts' buffers now belong to the result.
    realPart.detachDataOnRelease();
    imagPart.detachDataOnRelease();
    // Once detached, the parts give up just their headers here. Without the detaching, these
    // resets would free the buffers that the result now points to.
    realPart.reset();
    imagPart.reset();
    return result.release();
}

// realComponent chooses the part of the target to write. The number itself comes from the value's
// real buffer in both cases.
void setElement(qxArray_tag* target, const IndexVector& indices, bool realComponent, qxArray_tag* value)
{
    requireSparseTarget(target);
    writePart(target, indices, realComponent, value);
}

void setWholeElement(qxArray_tag* target, const IndexVector& indices, qxArray_tag* value)
{
    requireSparseTarget(target);
    const void* data = valueData(value);
    if (qxIsLogical_proxy(target)) {
        SetArrayElement<qxLOGICAL_CLASS>(target, indices, true,
                                         requireValueOfWidth(value, data, widthOf<qxLOGICAL_CLASS>));
        return;
    }
    std::optional<ImaginaryValueCopy> imagCopy;
    if (value == target && qxIsComplex_proxy(target) && isNumericClass(qxGetClassID_proxy(target))) {
        requireValueOfWidth(value, data, qxGetElementSize_proxy(target));
        // A complex array without an imaginary buffer reads as imaginary part zero.
        imagCopy.emplace();
        if (const void* imag = qxGetImagData_proxy(target))
            std::memcpy(imagCopy->bytes, imag, std::min<std::size_t>(qxGetElementSize_proxy(target), 8));
        else
            std::memset(imagCopy->bytes, 0, sizeof imagCopy->bytes);
    }

    writePart(target, indices, true, value);
    if (!qxIsComplex_proxy(target) || !qxIsComplex_proxy(value))
        return;
    const qxClassID classId = qxGetClassID_proxy(target);
    if (!isNumericClass(classId))
        return;
    writeImaginaryPart(target, indices, value, classId, imagCopy);
}

bool toArray(qxArray_tag* target, bool real, DenseArrayFactory& factory)
{
    requireSparseTarget(target);
    return dispatchNumericClass<bool>(
        qxGetClassID_proxy(target),
        [&](auto c) {
            ConvertToNative<decltype(c)::value>(target, real, factory);
            return true;
        },
        false);
}

// For an array that is not logical the answer is false and the factory is not called.
bool toLogicalArray(qxArray_tag* target, DenseArrayFactory& factory)
{
    requireSparseTarget(target);
    if (!qxIsLogical_proxy(target))
        return false;
    ConvertLogicalToNative(target, factory);
    return true;
}

void toTypedArray(qxArray_tag* target, qxClassID valueClass, bool real, DenseArrayFactory& factory)
{
    // Both checks run before the factory is used. The class then picks the branch, which is why
    // the bool results of the two export functions can be dropped.
    const qxClassID classId = requireTypedClass(target, valueClass);
    requirePart(classId, real ? Part::Real : Part::Imaginary);
    if (classId == qxLOGICAL_CLASS)
        toLogicalArray(target, factory);
    else
        toArray(target, real, factory);
}

} // namespace hv
