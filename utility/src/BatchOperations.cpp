/*
 * Reads, overwrites or adds many elements of a sparse array in one call, with positions and values
 * given as parallel vectors. The public functions check the target, pick the element type from its
 * class at run time, and end in writeValues or readValues. Both of these check every position
 * before an element is written or a result vector is requested, so one bad entry refuses the whole
 * batch. The typed entries add stricter checks in front and then share the same paths.
 */
#include <hvsparseutil/BatchOperations.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <hvsparse/BatchMerge.h>
#include <hvsparse/HVSparseMatrix.h>
#include <hvsparse/SparseLookup.h>
#include <hvsparseutil/ClassTraits.h>
#include <hvsparseutil/HandleCheck.h>
#include <hvsparseutil/IndexVector.h>
#include <hvsparseutil/TypedAccess.h>
#include <hvsparseutil/UtilityError.h>
#include <hvsparseutil/WriteFailureError.h>

namespace hv {
namespace {

using Kind = Error::Kind;
using Parameter = Error::Parameter;

// A vector of a batch call: its name in messages and the argument it is.
struct VectorName {
    const char* name;
    Parameter parameter;
};

constexpr VectorName kRowVector{"row vector", Parameter::Rows};
constexpr VectorName kColumnVector{"column vector", Parameter::Columns};
constexpr VectorName kValueVector{"value vector", Parameter::Values};
constexpr VectorName kRealValueVector{"real value vector", Parameter::RealValues};
constexpr VectorName kImagValueVector{"imaginary value vector", Parameter::ImaginaryValues};

[[noreturn]] void throwNullVector(const VectorName& vector)
{
    throw Error(Kind::NullVector, std::string("The ") + vector.name + " is null.", vector.parameter);
}

void requireValues(const BatchValues& values, qxClassID targetClass, const VectorName& vector)
{
    // Presence comes before class, so an absent vector is reported as null whatever class it
    // claims. The classes must be equal because the data is later read as the target's element
    // type without conversion; the error carries the class that was supplied as its index.
    if (!values.vector.present())
        throwNullVector(vector);
    if (values.elementClass != targetClass)
        throw Error(Kind::InvalidValueArray,
                    std::string("The ") + vector.name + " holds " + className(values.elementClass) +
                        " values; the array is " + className(targetClass) + ".",
                    vector.parameter, -1, values.elementClass);
}

void requireLength(std::int32_t length, std::int32_t expected, const VectorName& vector)
{
    // expected is the row vector's length: it sets the size of the batch, and the other vectors
    // are measured against it.
    if (length != expected)
        throw Error(Kind::LengthMismatch,
                    std::string("The ") + vector.name + " has " + std::to_string(length) +
                        " element(s); the row vector has " + std::to_string(expected) + ".",
                    vector.parameter);
}

// The batch's positions are present and as long as each other.
std::int32_t requirePositions(const BatchIndices& indices)
{
    if (!indices.rows.present())
        throwNullVector(kRowVector);
    if (!indices.columns.present())
        throwNullVector(kColumnVector);
    // With 3 rows and 2 columns this names the column vector as the one at fault, since the row
    // count is taken as given.
    requireLength(indices.columns.length, indices.rows.length, kColumnVector);
    return indices.rows.length;
}

using Position = IndexVector::Position;

// Position n, or IndexOutOfRange naming entry n of the batch.
[[gnu::always_inline]] inline Position positionWithin(const BatchIndices& indices, std::int32_t n,
                                                      std::uint32_t numRows, std::uint32_t numColumns)
{
    const std::int32_t row1 = indices.rows.data[n];
    const std::int32_t column1 = indices.columns.data[n];
    // The range is tested on the signed 1-based values, before the unsigned subtraction below:
    // index 0 would wrap to 4294967295 there. The row is tested first, so an entry with both
    // indices outside is reported by its row.
    const bool rowWithin = indexWithin(row1, numRows);
    if (rowWithin && indexWithin(column1, numColumns)) [[likely]]
        return {row1, column1, static_cast<std::uint32_t>(row1) - 1u, static_cast<std::uint32_t>(column1) - 1u};
    detail::throwOutsideArray(row1, column1, !rowWithin, numRows, numColumns, n);
}

// How a batch's values meet the elements.
enum class Combine {
    Overwrite, // the last write to a position wins
    Add,       // every value is added to the element
};

// Builds the position list, then merges the values in one step. imagValues is null when the call
// writes no imaginary part. For two entries at (2, 3) with values 5 and 7, Overwrite leaves 7,
// while Add raises the element by 12.
template <qxClassID C, Combine How = Combine::Overwrite>
void writeValues(qxArray_tag* target, const BatchIndices& indices, std::int32_t count, const void* realValues,
                const void* imagValues)
{
    // Failure and limit are declared outside the block so that they outlive the view: the view is
    // destroyed first, and only then is the error thrown.
    WriteFailure failure = WriteFailure::None;
    std::uint32_t limit = 0;
    {
        HVSparseMatrix<ElementOf<C>> view(target);
        BatchPositions positions;
        positions.reserve(static_cast<std::size_t>(count));
        const std::uint32_t numRows = view.numRows();
        const std::uint32_t numColumns = view.numColumns();
        // The positions are all checked and collected before the merge starts, so an
        // IndexOutOfRange at the last entry still leaves every element as it was.
        for (std::int32_t n = 0; n < count; ++n) {
            const Position p = positionWithin(indices, n, numRows, numColumns);
            positions.add(p.row, p.column);
        }
        // The batch's entry order is the order in which positions were added, and the values stay
        // in the caller's vectors, matched to positions by that order.
        if constexpr (How == Combine::Add)
            failure = addBatch(view, std::move(positions), static_cast<const ElementOf<C>*>(realValues),
                               static_cast<const ElementOf<C>*>(imagValues));
        else
            failure = writeBatch(view, std::move(positions), realValues, imagValues);
        // Read while the view still exists; it is used only in the message of a failure.
        limit = view.capacityLimit();
    }
    if (failure != WriteFailure::None)
        throwWriteFailure(failure, WriteScope::Batch, "batch of " + std::to_string(count) + " element(s)", limit);
}

// Reads the positions in order through a pipeline that fetches the column
// start of the position 2 * kAhead ahead and the rows and values of the one
// kAhead ahead, so that the memory reads of about 2 * kAhead lookups overlap.
template <qxClassID C, class Out, class Convert>
void readValues(qxArray_tag* target, const BatchIndices& indices, bool realComponent, qxClassID resultClass,
               BatchVectorFactory& factory, Convert convert)
{
    using T = ElementOf<C>;
    constexpr std::int32_t kAhead = 8;
    // The vectors are checked before the lookup is built, because the next line already reads the
    // first column index.
    const std::int32_t count = requirePositions(indices);
    // An empty batch has no first entry to read, so column 0 stands in. The index is not
    // range-checked yet: the array's size is known only once the lookup is bound.
    const std::uint32_t firstColumn = count > 0 ? static_cast<std::uint32_t>(indices.columns.data[0]) - 1u : 0;
    const SparseLookup<T> lookup(target, firstColumn, !realComponent);
    // Run only for its exception; the returned positions are dropped. It lets the read loop below
    // convert indices to 0-based without testing them again.
    for (std::int32_t n = 0; n < count; ++n)
        positionWithin(indices, n, lookup.numRows(), lookup.numColumns());
    lookup.requireColumnStartsAscend();
    // The result is requested only after positions and column starts have passed, so a batch
    // refused by those checks creates none.
    auto* out = static_cast<Out*>(factory.create(resultClass, count));
    const std::int32_t* rows = indices.rows.data;
    const std::int32_t* columns = indices.columns.data;
    const auto column = [columns](std::int32_t n) { return static_cast<std::uint32_t>(columns[n]) - 1u; };
    for (std::int32_t n = 0; n < count; ++n) {
        // With 20 entries, step 0 fetches the column start of entry 16 and the rows and values of
        // entry 8. From step 4 on the first fetch is skipped, and from step 12 on the second, as
        // they would index past the vectors.
        if (n + 2 * kAhead < count)
            lookup.fetchColumnStartAhead(column(n + 2 * kAhead));
        if (n + kAhead < count)
            lookup.fetchColumnAhead(column(n + kAhead));
        const auto element = lookup.element(static_cast<std::uint32_t>(rows[n]) - 1u, column(n));
        // The imaginary part is read only when realComponent is false, which is also the case in
        // which the lookup was built with it.
        out[n] = convert(realComponent ? *element.real : *element.imag);
    }
}

// setElements, or with Combine::Add its additive form (numeric classes only).
template <Combine How>
void writeElements(qxArray_tag* target, const BatchIndices& indices, const BatchValues& values)
{
    requireSparseTarget(target);
    // A class outside the set takes the fallback false, which is ignored here, so the call returns
    // with nothing written and no error. The typed entries refuse such a class before they get
    // this far.
    dispatchClass<ClassSet::NumericAndLogical, bool>(
        qxGetClassID_proxy(target),
        [&](auto c) {
            constexpr qxClassID C = decltype(c)::value;
            // Value class, then positions, then value length: this order decides which error a
            // call with several mistakes reports.
            requireValues(values, C, kValueVector);
            const std::int32_t count = requirePositions(indices);
            requireLength(values.vector.length, count, kValueVector);
            // addTypedElements refuses logical arrays before coming here. The compile-time branch
            // also keeps the additive merge from being instantiated for the logical class.
            if constexpr (How == Combine::Add && C == qxLOGICAL_CLASS)
                throw std::logic_error("A logical batch cannot be added.");
            else
                writeValues<C, How>(target, indices, count, values.vector.data, nullptr);
            return true;
        },
        false);
}

// setComplexElements, or with Combine::Add its additive form.
template <Combine How>
void writeComplexElements(qxArray_tag* target, const BatchIndices& indices, const BatchValues& realValues,
                          const BatchValues& imagValues)
{
    requireSparseTarget(target);
    dispatchClass<ClassSet::NumericAndLogical, bool>(
        qxGetClassID_proxy(target),
        [&](auto c) {
            constexpr qxClassID C = decltype(c)::value;
            // Refused before any vector is looked at, so a logical target gives this error even
            // when the vectors are null or of unequal length.
            if constexpr (C == qxLOGICAL_CLASS) {
                throw Error(Kind::InvalidValueArray, "A logical array takes no imaginary values.",
                            Parameter::ImaginaryValues);
            } else {
                requireValues(realValues, C, kRealValueVector);
                requireValues(imagValues, C, kImagValueVector);
                const std::int32_t count = requirePositions(indices);
                // Both parts must match the row count, since one entry index n serves the position
                // and both values.
                requireLength(realValues.vector.length, count, kRealValueVector);
                requireLength(imagValues.vector.length, count, kImagValueVector);
                writeValues<C, How>(target, indices, count, realValues.vector.data, imagValues.vector.data);
            }
            return true;
        },
        false);
}

} // namespace

void setElements(qxArray_tag* target, const BatchIndices& indices, const BatchValues& values)
{
    writeElements<Combine::Overwrite>(target, indices, values);
}

void setComplexElements(qxArray_tag* target, const BatchIndices& indices, const BatchValues& realValues,
                        const BatchValues& imagValues)
{
    writeComplexElements<Combine::Overwrite>(target, indices, realValues, imagValues);
}

// Returns false, without asking the factory for a vector, when the array has no such part or its
// class is not supported. In that case the index vectors are not checked either.
bool getElements(qxArray_tag* target, const BatchIndices& indices, bool realComponent, BatchVectorFactory& factory)
{
    requireSparseTarget(target);
    const qxClassID classId = qxGetClassID_proxy(target);
    if (classId == qxLOGICAL_CLASS) {
        // A logical array has no imaginary part, and no part read of its
        // own; its values come as canonical booleans, as in its export.
        if (!realComponent)
            return false;
        // The output type is named separately from the element type because the values pass
        // through canonicalBoolean and leave as one byte each.
        readValues<qxLOGICAL_CLASS, std::uint8_t>(target, indices, true, qxLOGICAL_CLASS, factory,
                                                 canonicalBoolean);
        return true;
    }
    return dispatchNumericClass<bool>(
        classId,
        [&](auto c) {
            constexpr qxClassID C = decltype(c)::value;
            using T = ElementOf<C>;
            readValues<C, T>(target, indices, realComponent, C, factory, [](T v) { return v; });
            return true;
        },
        false);
}

namespace {

// The caller's vector, already checked to hold the batch.
class CallerVector final : public BatchVectorFactory {
public:
    explicit CallerVector(void* destination) : m_destination(destination) {}

    // Class and count are ignored because getTypedElements has already compared them with the
    // destination. The pointer may be null for an empty batch, where nothing is written through
    // it.
    void* create(qxClassID, std::int32_t) override { return m_destination; }

private:
    // Borrowed from the caller and never freed here.
    void* m_destination;
};

} // namespace

void setTypedElements(qxArray_tag* target, const BatchIndices& indices, qxClassID valueClass,
                      const BorrowedVector<void>& realValues, const BorrowedVector<void>* imagValues)
{
    // A logical array refuses imaginary values in setComplexElements.
    requireTypedClass(target, valueClass);
    // A null pointer means the call has no imaginary values at all. A pointer to an absent vector
    // is different: it takes the complex path and is refused there as a null vector.
    if (imagValues == nullptr)
        setElements(target, indices, {realValues, valueClass});
    else
        setComplexElements(target, indices, {realValues, valueClass}, {*imagValues, valueClass});
}

void addTypedElements(qxArray_tag* target, const BatchIndices& indices, qxClassID valueClass,
                      const BorrowedVector<void>& realValues, const BorrowedVector<void>* imagValues)
{
    // The error names the argument as the caller knows it: Values in the form with one value
    // vector, RealValues in the form with two.
    if (requireTypedClass(target, valueClass) == qxLOGICAL_CLASS)
        throw Error(Kind::InvalidValueArray, "Values cannot be added to a logical array.",
                    imagValues == nullptr ? Parameter::Values : Parameter::RealValues);
    if (imagValues == nullptr)
        writeElements<Combine::Add>(target, indices, {realValues, valueClass});
    else
        writeComplexElements<Combine::Add>(target, indices, {realValues, valueClass}, {*imagValues, valueClass});
}

void getTypedElements(qxArray_tag* target, const BatchIndices& indices, qxClassID valueClass, bool realComponent,
                      void* destination, std::int32_t destinationCount)
{
    const qxClassID classId = requireTypedClass(target, valueClass);
    // For a logical array this throws on the imaginary part, where getElements would merely return
    // false.
    requirePart(classId, realComponent ? Part::Real : Part::Imaginary);
    const std::int32_t count = requirePositions(indices);
    // A larger destination is accepted: with 3 positions and room for 5, the first 3 places are
    // written. A null destination passes only when there is nothing to write, and a negative room
    // is reported as 0.
    if (destinationCount < count || (destination == nullptr && count > 0))
        throw Error(Kind::LengthMismatch,
                    (destination == nullptr
                         ? std::string("The destination is null")
                         : "The destination has room for " +
                               std::to_string(destinationCount < 0 ? 0 : destinationCount) + " element(s)") +
                        "; the row vector has " + std::to_string(count) + ".",
                    Parameter::Destination);
    CallerVector vector(destination);
    // The result can be ignored: the class and part checks above have ruled out both cases in
    // which getElements returns false.
    getElements(target, indices, realComponent, vector);
}

} // namespace hv
