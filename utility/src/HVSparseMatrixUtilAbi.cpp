/*
 * Exposes the hv library's sparse array operations as C functions that report through a status
 * instead of exceptions. Most entries run their work inside guarded, converting integer flags and
 * pointer/count pairs to library types there, so that an exception thrown on the way becomes the
 * returned status. Results whose size the caller cannot know beforehand go through a factory:
 * CallbackFactory asks the caller's allocator for storage, while CallerBlock accepts a block the
 * caller already owns. The two try entries bypass guarded and answer HVSMU_NOT_DONE whenever the
 * full entry has to do the job. After a failure, the message and detail are fetched through the
 * two last-error functions.
 */
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvsparseutil/HVSparseMatrixUtilDiagnostics.h>

#include <new>
#include <stdexcept>
#include <cstdint>
#include <string>

#include <boost/numeric/conversion/cast.hpp>

#include <qclqcrrt79/qxRuntimeTools.h>

#include <hvsparse/Error.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/TypedAccess.h>
#include <hvsparseutil/UtilityError.h>
#include <hvsparseutil/UtilityOperations.h>

#include "AbiGuard.h"

namespace {

using hv::abi::batchIndices;
using hv::abi::fail;
using hv::abi::guarded;

// The parameters of the library's error value and of the C interface are
// numbered alike.
static_assert(static_cast<int32_t>(hv::Error::Parameter::None) == HVSMU_PARAMETER_NONE &&
              static_cast<int32_t>(hv::Error::Parameter::Indices) == HVSMU_PARAMETER_INDICES &&
              static_cast<int32_t>(hv::Error::Parameter::Value) == HVSMU_PARAMETER_VALUE &&
              static_cast<int32_t>(hv::Error::Parameter::Rows) == HVSMU_PARAMETER_ROWS &&
              static_cast<int32_t>(hv::Error::Parameter::Columns) == HVSMU_PARAMETER_COLUMNS &&
              static_cast<int32_t>(hv::Error::Parameter::Values) == HVSMU_PARAMETER_VALUES &&
              static_cast<int32_t>(hv::Error::Parameter::RealValues) == HVSMU_PARAMETER_REAL_VALUES &&
              static_cast<int32_t>(hv::Error::Parameter::ImaginaryValues) == HVSMU_PARAMETER_IMAGINARY_VALUES &&
              static_cast<int32_t>(hv::Error::Parameter::Row) == HVSMU_PARAMETER_ROW &&
              static_cast<int32_t>(hv::Error::Parameter::Column) == HVSMU_PARAMETER_COLUMN &&
              static_cast<int32_t>(hv::Error::Parameter::Part) == HVSMU_PARAMETER_PART &&
              static_cast<int32_t>(hv::Error::Parameter::Destination) == HVSMU_PARAMETER_DESTINATION);
// The value entries cast the caller's part code straight to hv::Part, without a translation table,
// so the two numberings have to agree; a renumbering on either side stops the build here.
static_assert(static_cast<int32_t>(hv::Part::Real) == HVSMU_PART_REAL &&
              static_cast<int32_t>(hv::Part::Imaginary) == HVSMU_PART_IMAGINARY &&
              static_cast<int32_t>(hv::Part::Both) == HVSMU_PART_BOTH);

// A null out-pointer, refused before anything else is done.
hvsmu_status nullOut(int32_t parameter, const char* message) noexcept
{
    // This runs outside guarded, so it has to record the failure without throwing; the parameter
    // number tells the caller which pointer was null.
    return fail(HVSMU_NULL_VECTOR, message, {parameter, -1, 0});
}

// The caller's allocator as the factory of an export's dense array and of a
// batch read's vector; a refusal stops the call.
class CallbackFactory final : public hv::DenseArrayFactory, public hv::BatchVectorFactory {
public:
    // The allocator is stored unchecked; a null one is refused only when storage is first
    // requested, so a call that never reaches create does not fail because of it.
    CallbackFactory(hvsmu_allocator allocate, void* context) : m_allocate(allocate), m_context(context) {}

    // Dense results are requested with rank 2, which lets the allocator tell an n-by-1 matrix from
    // a vector of n elements.
    hv::DenseStorage create(qxClassID elementClass, std::int32_t rows, std::int32_t columns) override
    {
        return allocate(elementClass, 2, rows, columns, "The dense array could not be created.");
    }

    void* create(qxClassID elementClass, std::int32_t count) override
    {
        // A vector is passed on as count rows by 1 column with rank 1. The fixed 1 keeps the
        // emptiness test in allocate valid: count 0 gives 0 rows, so null storage is then
        // accepted. Only the pointer is returned, so the allocator's zeroed report has no effect
        // for vectors.
        return allocate(elementClass, 1, count, 1, "The result vector could not be created.").data;
    }

private:
    // Both create overloads end here, differing only in rank, shape and refusal text. The storage
    // stays the caller's: this class never releases it, so if the library throws after a
    // successful allocation, the caller still has to dispose of what its callback handed out.
    hv::DenseStorage allocate(qxClassID elementClass, std::int32_t rank, std::int32_t rows, std::int32_t columns,
                              const char* refused)
    {
        // Both outputs start at the cautious value: a callback that leaves them alone is read as
        // having given no storage and as making no promise about its contents.
        void* storage = nullptr;
        std::int32_t zeroed = 0;
        // The null test must come first, since the second operand calls through the pointer. A
        // non-zero return from the callback means refusal, whatever it wrote to storage.
        if (m_allocate == nullptr || m_allocate(m_context, elementClass, rank, rows, columns, &storage, &zeroed) != 0)
            throw hv::UtilityError(hv::UtilityError::Kind::ManagedAllocationFailed, refused);
        // An allocator that claims success without storage for a non-empty result is refused as well.
        if (storage == nullptr && rows > 0 && columns > 0)
            throw hv::UtilityError(hv::UtilityError::Kind::ManagedAllocationFailed,
                                   std::string(refused) + " The allocator gave no storage.");
        // Reporting allZero is a promise that every element is already zero. An allocator that
        // sets the flag for memory it did not clear would let stale values pass for zeros, so
        // without the flag the contents count as unknown.
        return {storage, zeroed != 0 ? hv::DestinationContents::allZero : hv::DestinationContents::unknown};
    }

    hvsmu_allocator m_allocate;
    // Opaque to this class: it is handed back to the callback unchanged and never dereferenced.
    void* m_context;
};

// The caller's row-major block as the factory of an export into it: it must
// have the array's shape.
class CallerBlock final : public hv::DenseArrayFactory {
public:
    // The block is borrowed and must outlive the export; its dimensions are compared only once the
    // library asks for storage.
    CallerBlock(void* data, std::int32_t rows, std::int32_t columns) : m_data(data), m_rows(rows), m_columns(columns) {}

    // The element class is ignored, and neither it nor the block's byte size can be checked here:
    // the caller must supply room for rows times columns elements of the class it asked for.
    hv::DenseStorage create(qxClassID, std::int32_t rows, std::int32_t columns) override
    {
        // Dimensions above 2^31 - 1 arrive negative: named as the unsigned counts they are.
        const auto shape = [](std::int32_t r, std::int32_t c) {
            // The cast undoes the wrap: a count of 3000000000 arrives as -1294967296 and is
            // printed as 3000000000 again.
            return std::to_string(static_cast<std::uint32_t>(r)) + "-by-" + std::to_string(static_cast<std::uint32_t>(c));
        };
        // Both dimensions must match, not just the element count: a 2-by-3 block is refused for a
        // 3-by-2 array although each holds six elements.
        if (rows != m_rows || columns != m_columns)
            throw hv::Error(hv::Error::Kind::LengthMismatch,
                            "The destination is " + shape(m_rows, m_columns) + "; the array is " +
                                shape(rows, columns) + ".",
                            hv::Error::Parameter::Destination);
        // A null block is fine for an empty array, say 0-by-5, because no element will be written.
        if (m_data == nullptr && rows > 0 && columns > 0)
            throw hv::Error(hv::Error::Kind::LengthMismatch,
                            "The destination is null; the array is " + shape(rows, columns) + ".",
                            hv::Error::Parameter::Destination);
        // The caller's memory may hold anything, so the library is told not to assume zeros.
        return {m_data, hv::DestinationContents::unknown};
    }

private:
    void* m_data;
    std::int32_t m_rows;
    std::int32_t m_columns;
};

} // namespace

extern "C" {

hvsmu_status hvsmu_get_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount, int32_t realComponent,
                               qxArray_tag** result)
{
    if (result == nullptr)
        return nullOut(HVSMU_PARAMETER_RESULT, "The result pointer is null.");
    // The result is assigned only once the library call has returned, so when it throws, the
    // caller's pointer keeps its old value.
    return guarded([&] { *result = hv::getElement(target, {indices, indexCount}, realComponent != 0); });
}

hvsmu_status hvsmu_get_whole_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount,
                                     qxArray_tag** result)
{
    if (result == nullptr)
        return nullOut(HVSMU_PARAMETER_RESULT, "The result pointer is null.");
    return guarded([&] { *result = hv::getWholeElement(target, {indices, indexCount}); });
}

hvsmu_status hvsmu_set_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount, int32_t realComponent,
                               qxArray_tag* value)
{
    return guarded([&] { hv::setElement(target, {indices, indexCount}, realComponent != 0, value); });
}

hvsmu_status hvsmu_set_whole_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount,
                                     qxArray_tag* value)
{
    return guarded([&] { hv::setWholeElement(target, {indices, indexCount}, value); });
}

// A successful call can still leave 0 in produced, when the library reports that it made no array;
// callers have to look at both the status and produced. When the call throws, produced is not
// written.
hvsmu_status hvsmu_to_array(qxArray_tag* target, int32_t real, hvsmu_allocator allocate, void* context,
                            int32_t* produced)
{
    if (produced == nullptr)
        return nullOut(HVSMU_PARAMETER_PRODUCED, "The produced pointer is null.");
    return guarded([&] {
        CallbackFactory factory(allocate, context);
        *produced = hv::toArray(target, real != 0, factory) ? 1 : 0;
    });
}

hvsmu_status hvsmu_to_logical_array(qxArray_tag* target, hvsmu_allocator allocate, void* context,
                                    int32_t* produced)
{
    if (produced == nullptr)
        return nullOut(HVSMU_PARAMETER_PRODUCED, "The produced pointer is null.");
    return guarded([&] {
        CallbackFactory factory(allocate, context);
        *produced = hv::toLogicalArray(target, factory) ? 1 : 0;
    });
}

hvsmu_status hvsmu_to_typed_array(qxArray_tag* target, int32_t valueClass, int32_t real, hvsmu_allocator allocate,
                                  void* context, int32_t* produced)
{
    if (produced == nullptr)
        return nullOut(HVSMU_PARAMETER_PRODUCED, "The produced pointer is null.");
    return guarded([&] {
        CallbackFactory factory(allocate, context);
        // This overload reports failure only by throwing, so reaching the next statement already
        // means that the array was produced.
        hv::toTypedArray(target, static_cast<qxClassID>(valueClass), real != 0, factory);
        *produced = 1;
    });
}

hvsmu_status hvsmu_copy_to_typed_array(qxArray_tag* target, int32_t valueClass, int32_t real, void* destination,
                                       int32_t destinationRows, int32_t destinationColumns)
{
    return guarded([&] {
        // The factory lives on the stack for this one call. No produced flag is needed, as the
        // result lands in the destination the caller passed.
        CallerBlock block(destination, destinationRows, destinationColumns);
        hv::toTypedArray(target, static_cast<qxClassID>(valueClass), real != 0, block);
    });
}

hvsmu_status hvsmu_set_elements(qxArray_tag* target, const int32_t* rows, int32_t rowCount, const int32_t* columns,
                                int32_t columnCount, int32_t valueClass, const void* values, int32_t valueCount)
{
    return guarded([&] {
        // The index batch is built inside the guard so that an exception from building it also
        // ends as a status.
        hv::setElements(target, batchIndices(rows, rowCount, columns, columnCount), {{values, valueCount}, valueClass});
    });
}

hvsmu_status hvsmu_set_complex_elements(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                        const int32_t* columns, int32_t columnCount, int32_t valueClass,
                                        const void* realValues, int32_t realCount, const void* imagValues,
                                        int32_t imagCount)
{
    return guarded([&] {
        // Real and imaginary values share one valueClass but carry separate counts.
        hv::setComplexElements(target, batchIndices(rows, rowCount, columns, columnCount),
                               {{realValues, realCount}, valueClass}, {{imagValues, imagCount}, valueClass});
    });
}

hvsmu_status hvsmu_get_elements(qxArray_tag* target, const int32_t* rows, int32_t rowCount, const int32_t* columns,
                                int32_t columnCount, int32_t realComponent, hvsmu_allocator allocate,
                                void* context, int32_t* produced)
{
    if (produced == nullptr)
        return nullOut(HVSMU_PARAMETER_PRODUCED, "The produced pointer is null.");
    return guarded([&] {
        CallbackFactory factory(allocate, context);
        *produced = hv::getElements(target, batchIndices(rows, rowCount, columns, columnCount), realComponent != 0,
                                    factory)
                        ? 1
                        : 0;
    });
}

// An element that is not stored is no error: its value is still written and stored receives 0. For
// the part Both, value must have room for two consecutive elements of the class, real first, so 16
// bytes for doubles.
hvsmu_status hvsmu_get_value(qxArray_tag* target, int32_t row, int32_t column, int32_t valueClass, int32_t part,
                             void* value, int32_t* stored)
{
    return guarded([&] {
        const bool isStored = hv::getValue(target, hv::IndexVector::Position::of(row, column),
                                           static_cast<qxClassID>(valueClass), static_cast<hv::Part>(part), value);
        // The flag is optional, unlike produced in the export entries, so null simply means the
        // caller does not want it.
        if (stored != nullptr)
            *stored = isStored ? 1 : 0;
    });
}

hvsmu_status hvsmu_set_value(qxArray_tag* target, int32_t row, int32_t column, int32_t valueClass, int32_t part,
                             const void* value)
{
    return guarded([&] {
        // With the part Both, value is read as two consecutive elements, real first; the position
        // need not be stored yet, since the write can insert it.
        hv::setValue(target, hv::IndexVector::Position::of(row, column), static_cast<qxClassID>(valueClass),
                     static_cast<hv::Part>(part), value);
    });
}

// Runs without guarded, which is possible because hv::tryGetValue is noexcept. HVSMU_NOT_DONE
// gives no reason and records no error here; the caller repeats the request through
// hvsmu_get_value, which performs the checks again and throws for the one that fails. On that
// return, stored has not been written.
hvsmu_status hvsmu_try_get_value(qxArray_tag* target, int32_t row, int32_t column, int32_t valueClass, int32_t part,
                                 void* value, int32_t* stored)
{
    // The trace locks and allocates: with it on, the full entry does the work.
    if (qxTraceEnabled()) [[unlikely]]
        return HVSMU_NOT_DONE;
    bool isStored = false;
    if (!hv::tryGetValue(target, hv::IndexVector::Position::of(row, column), static_cast<qxClassID>(valueClass),
                         static_cast<hv::Part>(part), value, isStored))
        return HVSMU_NOT_DONE;
    if (stored != nullptr)
        *stored = isStored ? 1 : 0;
    return HVSMU_OK;
}

hvsmu_status hvsmu_try_overwrite_value(qxArray_tag* target, int32_t row, int32_t column, int32_t valueClass,
                                       int32_t part, const void* value)
{
    if (qxTraceEnabled()) [[unlikely]]
        return HVSMU_NOT_DONE;
    // Only an element that is already stored is changed, in place. A position without a stored
    // element, or an imaginary write to an array lacking that buffer, gives HVSMU_NOT_DONE with
    // nothing written, and hvsmu_set_value then does the insertion or creates the buffer.
    return hv::tryOverwriteValue(target, hv::IndexVector::Position::of(row, column),
                                 static_cast<qxClassID>(valueClass), static_cast<hv::Part>(part), value)
               ? HVSMU_OK
               : HVSMU_NOT_DONE;
}

hvsmu_status hvsmu_get_values(qxArray_tag* target, const int32_t* rows, int32_t rowCount, const int32_t* columns,
                              int32_t columnCount, int32_t valueClass, int32_t realComponent, void* destination,
                              int32_t destinationCount)
{
    return guarded([&] {
        // The destination is the caller's buffer, with its count passed along, so no allocator
        // takes part, unlike in hvsmu_get_elements.
        hv::getTypedElements(target, batchIndices(rows, rowCount, columns, columnCount),
                             static_cast<qxClassID>(valueClass), realComponent != 0, destination, destinationCount);
    });
}

hvsmu_status hvsmu_set_values(qxArray_tag* target, const int32_t* rows, int32_t rowCount, const int32_t* columns,
                              int32_t columnCount, int32_t valueClass, const void* realValues, int32_t realCount,
                              const void* imagValues, int32_t imagCount)
{
    return guarded([&] {
        // Declared outside the call's argument list because its address is passed on; it has to
        // live until setTypedElements returns.
        const hv::BorrowedVector<void> imag{imagValues, imagCount};
        // Absence needs both signs: null with count -1 means no imaginary values, whereas null
        // with count 0 is passed on as an imaginary vector that happens to be empty.
        const bool realOnly = imagValues == nullptr && imagCount < 0;
        hv::setTypedElements(target, batchIndices(rows, rowCount, columns, columnCount),
                             static_cast<qxClassID>(valueClass), {realValues, realCount}, realOnly ? nullptr : &imag);
    });
}

const char* hvsmu_last_error_message(void)
{
    return hv::abi::lastErrorMessage();
}

void hvsmu_last_error_detail(hvsmu_error_detail* detail)
{
    // With no status to return, a null detail is simply ignored.
    if (detail != nullptr)
        *detail = hv::abi::lastErrorDetail();
}

// Lets a caller observe how guarded reports each kind of exception; every path through the switch
// throws.
hvsmu_status hvsmu_diagnostic_raise(int32_t kind)
{
    // Not derived from std::exception, so a handler for that base does not catch it; only a
    // catch-all can.
    struct NonStandard {};
    return guarded([&] {
        switch (kind) {
        case 0: throw std::bad_alloc();
        case 1: throw std::length_error("diagnostic length error");
        case 2: throw boost::numeric::positive_overflow();
        case 3: throw std::runtime_error("diagnostic runtime error");
        default: throw NonStandard{};
        }
    });
}

} // extern "C"
