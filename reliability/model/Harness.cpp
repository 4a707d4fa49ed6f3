/*
 * Runs operations on a sparse array through the hvsmu calls and on a DenseModel side by side, and
 * reports the first difference as text. The Harness constructor derives one element list from the
 * setup's seed and builds both sides from it, then may damage the array on purpose. Harness::apply
 * lets the model predict first, makes the one real call with an optional allocation failure armed,
 * checks what came back and finally has checkState compare the whole array with the model. Live
 * array and block counts recorded at the end of construction are the baseline for spotting leaks,
 * so whatever a step creates has to be released before the counts are compared.
 */
#include "Harness.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include <hvtesting/CompressedColumnCheck.h>
#include <hvtesting/SparseArrayBuilder.h>
#include <qclqcrrt79/qxRuntimeTools.h>

#include <hvtesting/SplitMix.h>

namespace hvrel {

using hvtesting::SplitMix64;

namespace {

// One starting element. The parts are kept at full width here and narrowed to the element size
// when the array is built.
struct Placed {
    std::uint32_t row;
    std::uint32_t column;
    Bits real;
    Bits imag;
};

// A zero drawn here is still a stored element, so the array can hold explicit zeros. That is why
// checkState asks the model whether a position is stored and does not infer it from the value.
Bits randomValue(SplitMix64& random)
{
    // Zero often, any bit pattern otherwise: values are copied, never converted.
    return random.chance(15) ? 0 : random.next();
}

// The list comes out column by column with rows ascending and no position twice. The array and the
// model are both filled from this one list, so they start equal.
std::vector<Placed> startingElements(const StartingArray& setup)
{
    SplitMix64 random(setup.contentSeed);
    // Drawn for every kind of start, also where it goes unused, so that the values begin at the
    // same point of the random sequence.
    const std::uint32_t density = 5 + random.below(60);
    std::vector<Placed> elements;
    for (std::uint32_t column = 0; column < setup.columns; ++column) {
        for (std::uint32_t row = 0; row < setup.rows; ++row) {
            bool stored = false;
            switch (setup.start) {
            case Start::Empty: break;
            case Start::Random: stored = random.chance(density); break;
            case Start::Full: stored = true; break;
            // In a 3-by-3 array column 0 gets rows 0 and 2, column 1 gets row 1 and column 2 gets
            // rows 0 and 2.
            case Start::Checkerboard: stored = (row + column) % 2 == 0; break;
            }
            if (stored) {
                const Bits real = randomValue(random);
                // A real array draws nothing for this part, so one seed gives different contents
                // for the real and the complex form of a setup.
                const Bits imag = setup.complex ? randomValue(random) : 0;
                elements.push_back({row, column, real, imag});
            }
        }
    }
    return elements;
}

// U is an unsigned integer as wide as one element. The casts keep the low bits, so 0x1234 becomes
// 0x34 in a one-byte class.
template <class U>
qxArray_tag* buildArray(const StartingArray& setup, const std::vector<Placed>& elements, std::uint32_t capacity)
{
    std::vector<hvtesting::Element<U>> list;
    list.reserve(elements.size());
    for (const Placed& e : elements)
        list.push_back({e.row, e.column, static_cast<U>(e.real), static_cast<U>(e.imag)});
    return hvtesting::makeSparse<U>(setup.rows, setup.columns, setup.classId, setup.complex, std::move(list), capacity);
}

// Chosen by element size and not by class: only bit patterns are stored, so classes of equal width
// share a builder. Any size other than 1, 2 or 4 is built with eight bytes.
qxArray_tag* buildTarget(const StartingArray& setup, const std::vector<Placed>& elements, std::uint32_t capacity)
{
    switch (qxClassElementSize(setup.classId)) {
    case 1: return buildArray<std::uint8_t>(setup, elements, capacity);
    case 2: return buildArray<std::uint16_t>(setup, elements, capacity);
    case 4: return buildArray<std::uint32_t>(setup, elements, capacity);
    default: return buildArray<std::uint64_t>(setup, elements, capacity);
    }
}

DenseModel startingModel(const StartingArray& setup, const std::vector<Placed>& elements)
{
    DenseModel model(setup.rows, setup.columns, setup.classId, qxClassElementSize(setup.classId), setup.complex,
                     static_cast<std::uint32_t>(elements.size()) + setup.spareCapacity);
    for (const Placed& e : elements)
        model.place(e.row, e.column, e.real, e.imag);
    return model;
}

// The offset counts elements, not bytes: offset 3 with size 2 reads bytes 6 and 7. Bytes beyond
// the element stay zero, which lets callers compare whole Bits values. This relies on
// little-endian order and on elementSize not exceeding the size of Bits; memcpy makes alignment
// irrelevant.
Bits readBits(const void* buffer, std::size_t offset, std::uint32_t elementSize)
{
    Bits bits = 0;
    std::memcpy(&bits, static_cast<const unsigned char*>(buffer) + offset * elementSize, elementSize);
    return bits;
}

// Writes the low bytes of bits at the start of buffer; the caller advances the pointer for later
// elements. The cap of eight keeps the copy inside bits when a class has wider elements.
void writeBits(void* buffer, Bits bits, std::uint32_t elementSize)
{
    std::memcpy(buffer, &bits, elementSize < 8 ? elementSize : 8);
}

std::string hex(Bits bits)
{
    std::ostringstream out;
    out << "0x" << std::hex << bits;
    return out.str();
}

// The value array of a write, owned for the length of one call.
class ValueArray {
public:
    // The recipe, worked out from the value kind and the target's class, settles the shape, class
    // and contents. The result is the target itself, no array at all, or a new array owned by this
    // object.
    ValueArray(const Operation& op, qxArray_tag* target, qxClassID targetClass) : m_recipe(valueArrayRecipe(op.value, targetClass))
    {
        // The write gets its own target as the value. It belongs to the harness, so it must not be
        // destroyed here, and changed() skips it because the write may rightly alter it.
        if (op.value == ValueKind::Target) {
            m_array = target;
            m_owned = false;
            return;
        }
        if (!m_recipe.present)
            return;
        if (m_recipe.sparse) {
            m_array = qxCreateSparseMatrix(m_recipe.rows, m_recipe.columns, 2, m_recipe.classId, qxREAL);
            if (m_array != nullptr && m_recipe.storesElement) {
                // One element at (1, 0): jc = {0, 1, 1}.
                qxGetIr_730_proxy(m_array)[0] = 1;
                // jc[0] is not written and keeps what creation put there. Row 1 and the entry
                // jc[2] need a recipe with at least two rows and two columns.
                qxGetJc_730_proxy(m_array)[1] = 1;
                qxGetJc_730_proxy(m_array)[2] = 1;
            }
        } else {
            m_array = qxCreateNumericMatrix_730_proxy(m_recipe.rows, m_recipe.columns, m_recipe.classId,
                                                      m_recipe.complex ? qxCOMPLEX : qxREAL);
        }
        if (m_array == nullptr)
            throw std::runtime_error("the runtime could not create a value array");
        // The array keeps its shape but loses its buffer, which is remembered for the destructor.
        // A recipe for this kind must not store an element, because the writes below would then go
        // through the null data pointer.
        if (op.value == ValueKind::NoDataBuffer) {
            m_detachedData = qxGetData_proxy(m_array);
            qxSetData_proxy(m_array, nullptr);
        }
        // Only the first element is written. The masked bits are remembered, since readBits later
        // returns no more than the element's width: 0x1234 in a one-byte class has to be compared
        // as 0x34.
        if (m_recipe.storesElement) {
            m_real = maskTo(op.valueReal, m_recipe.elementSize);
            writeBits(qxGetData_proxy(m_array), m_real, m_recipe.elementSize);
            if (m_recipe.complex) {
                m_imag = maskTo(op.valueImag, m_recipe.elementSize);
                writeBits(qxGetImagData_proxy(m_array), m_imag, m_recipe.elementSize);
            }
        }
    }

    // The array no longer points to a detached buffer, so that buffer is freed separately and only
    // once.
    ~ValueArray()
    {
        if (m_owned)
            qxDestroyArray_proxy(m_array);
        if (m_detachedData != nullptr)
            qxFree_proxy(m_detachedData);
    }

    // A copy would destroy the same array and free the same buffer a second time.
    ValueArray(const ValueArray&) = delete;
    ValueArray& operator=(const ValueArray&) = delete;

    qxArray_tag* get() const { return m_array; }

    // The value array is never changed by a write, its imaginary part included.
    std::optional<std::string> changed() const
    {
        // An aliased target, an absent value and an array without a stored element have no
        // remembered bits to compare with.
        if (!m_owned || m_array == nullptr || !m_recipe.storesElement)
            return std::nullopt;
        // Checked ahead of the parts, because the imaginary buffer can only be read while the
        // array is still complex.
        if (qxIsComplex_proxy(m_array) != m_recipe.complex)
            return "the value array's complexity changed";
        if (readBits(qxGetData_proxy(m_array), 0, m_recipe.elementSize) != m_real)
            return "the value array's real part changed";
        if (m_recipe.complex && readBits(qxGetImagData_proxy(m_array), 0, m_recipe.elementSize) != m_imag)
            return "the value array's imaginary part changed";
        return std::nullopt;
    }

private:
    ValueArrayRecipe m_recipe;
    qxArray_tag* m_array = nullptr;
    // False only when the value is the target itself.
    bool m_owned = true;
    void* m_detachedData = nullptr; // the data buffer a NoDataBuffer value had
    Bits m_real = 0;
    Bits m_imag = 0;
};

// The caller's dense array of an export.
struct DenseArray {
    // Makes allocate report failure, to play a caller that cannot provide the array.
    bool refuse = false;
    // Counts refused requests too, so checkExport can tell a refused request from one that was
    // never made.
    int calls = 0;
    std::int32_t elementClass = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<unsigned char> bytes;

    // Handed to the export as a callback, with the DenseArray itself as context. The request is
    // recorded before it can be refused, a nonzero return means refusal, and storage is then left
    // unset.
    static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t rows,
                                 std::int32_t columns, void** storage, std::int32_t*)
    {
        auto* dense = static_cast<DenseArray*>(context);
        ++dense->calls;
        dense->elementClass = elementClass;
        dense->rows = rows;
        dense->columns = columns;
        if (dense->refuse || rows < 0 || columns < 0)
            return 1;
        // Logical elements take one byte; the other classes take their own element size.
        const std::size_t width = elementClass == qxLOGICAL_CLASS ? 1 : qxClassElementSize(elementClass);
        // Filled with a marker, so that an element the export skips shows.
        dense->bytes.assign(std::size_t(rows) * std::size_t(columns) * width, 0xEE);
        *storage = dense->bytes.empty() ? nullptr : dense->bytes.data();
        return 0;
    }
};

// Where a call writes no result, the sentinel stays.
char sentinelStorage;
// An address that is no array, used only for comparison and never to be passed to a qx function.
// It separates "nothing was written" from "null was written".
qxArray_tag* const resultSentinel = reinterpret_cast<qxArray_tag*>(&sentinelStorage);

// Three cases: a failed call must leave the sentinel, a success without a due result must write
// null, and otherwise a real 1-by-1 array must match the expected scalar. Values are compared as
// bits, so a negative zero differs from zero and equal NaN patterns match.
std::optional<std::string> checkResult(const Expected& expected, qxArray_tag* result)
{
    if (expected.outcome != Outcome::Ok)
        return result == resultSentinel ? std::nullopt : std::optional<std::string>("a result was written on failure");
    if (!expected.result)
        return result == nullptr ? std::nullopt : std::optional<std::string>("a result came back where none is due");
    if (result == nullptr || result == resultSentinel)
        return "no result came back";
    const Scalar& want = *expected.result;
    std::ostringstream problem;
    const std::uint32_t elementSize = qxGetElementSize_proxy(result);
    // The order of the tests matters: element 0 is read only once shape and class are right, and
    // the imaginary part only once the array is known to be complex.
    if (qxIsSparse_proxy(result) || qxGetM_proxy(result) != 1 || qxGetN_proxy(result) != 1)
        problem << "the result is not a dense 1-by-1 array";
    else if (qxGetClassID_proxy(result) != want.classId)
        problem << "the result has class " << qxGetClassID_proxy(result) << ", expected " << want.classId;
    else if (qxIsComplex_proxy(result) != want.complex)
        problem << "the result is " << (want.complex ? "real" : "complex");
    else if (readBits(qxGetData_proxy(result), 0, elementSize) != want.real)
        problem << "the result's real part is " << hex(readBits(qxGetData_proxy(result), 0, elementSize))
                << ", expected " << hex(want.real);
    else if (want.complex && readBits(qxGetImagData_proxy(result), 0, elementSize) != want.imag)
        problem << "the result's imaginary part is " << hex(readBits(qxGetImagData_proxy(result), 0, elementSize))
                << ", expected " << hex(want.imag);
    if (problem.str().empty())
        return std::nullopt;
    return problem.str();
}

// Checks how often the allocator was called and what was left in produced before it looks at any
// value. The model has already applied the operation at this point.
std::optional<std::string> checkExport(const Operation& op, const Expected& expected, const DenseModel& model,
                                       const DenseArray& dense, std::int32_t produced)
{
    const bool logical = op.kind == OperationKind::ToLogicalArray;
    // The allocator was asked once and refused, and produced must still hold the -1 that apply put
    // there.
    if (expected.outcome == Outcome::DenseArrayFailed)
        return dense.calls == 1 && produced == -1 ? std::nullopt
                                                  : std::optional<std::string>("a refused export went on");
    // Any other failure has to be found before the caller is asked for memory.
    if (expected.outcome != Outcome::Ok)
        return dense.calls == 0 ? std::nullopt : std::optional<std::string>("a failed export created an array");
    // An unsupported export is a success that reports 0 and asks for nothing.
    if (!expected.produced)
        return dense.calls == 0 && produced == 0 ? std::nullopt
                                                 : std::optional<std::string>("an unsupported export created an array");
    if (produced != 1 || dense.calls != 1)
        return "the export produced no array";
    if (dense.elementClass != (logical ? qxLOGICAL_CLASS : model.classId()) ||
        dense.rows != static_cast<std::int32_t>(model.rows()) || dense.columns != static_cast<std::int32_t>(model.columns()))
        return "the export asked for a " + std::to_string(dense.rows) + "-by-" + std::to_string(dense.columns) +
               " array of class " + std::to_string(dense.elementClass);
    const std::uint32_t width = logical ? 1 : model.elementSize();
    // The export is laid out row by row, although the sparse array is stored by columns: in a
    // 2-by-3 array position (1, 0) is element 3.
    std::size_t i = 0;
    for (std::uint32_t row = 0; row < model.rows(); ++row) {
        for (std::uint32_t column = 0; column < model.columns(); ++column, ++i) {
            // The logical export looks at the real part whatever op.real says, and any nonzero
            // pattern is expected as 1.
            const Bits stored = model.part(row, column, logical || op.real);
            const Bits want = logical ? Bits{stored != 0} : stored;
            const Bits got = readBits(dense.bytes.data(), i, width);
            if (got != want)
                return "export at (" + std::to_string(row) + ", " + std::to_string(column) + ") is " + hex(got) +
                       ", expected " + hex(want);
        }
    }
    return std::nullopt;
}

// The caller's vector of a batch read.
struct BatchVector {
    int calls = 0;
    std::int32_t elementClass = 0;
    std::int32_t count = 0;
    std::vector<unsigned char> bytes;

    // The argument that DenseArray takes as the row count carries the number of values here. This
    // allocator never refuses, so a batch read cannot fail because of it.
    static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t count,
                                 std::int32_t, void** storage, std::int32_t*)
    {
        auto* vector = static_cast<BatchVector*>(context);
        ++vector->calls;
        vector->elementClass = elementClass;
        vector->count = count;
        const std::size_t width = elementClass == qxLOGICAL_CLASS ? 1 : qxClassElementSize(elementClass);
        vector->bytes.assign(static_cast<std::size_t>(count) * width, 0xEE);
        *storage = vector->bytes.empty() ? nullptr : vector->bytes.data();
        return 0;
    }
};

// When no vector is due, produced may be -1 or 0 but not 1, and the allocator must not have been
// called.
std::optional<std::string> checkBatchRead(const Expected& expected, const DenseModel& model, const BatchVector& vector,
                                          std::int32_t produced)
{
    if (expected.outcome != Outcome::Ok || !expected.produced)
        return vector.calls == 0 && produced != 1 ? std::nullopt
                                                  : std::optional<std::string>("a batch read created a vector it should not");
    if (produced != 1 || vector.calls != 1)
        return "the batch read produced no vector";
    const std::uint32_t width = model.isLogical() ? 1 : model.elementSize();
    if (vector.elementClass != model.classId() || vector.count != static_cast<std::int32_t>(expected.values.size()))
        return "the batch read asked for " + std::to_string(vector.count) + " values of class " +
               std::to_string(vector.elementClass);
    // Values are matched by their place in the request, not by position in the array.
    for (std::size_t n = 0; n < expected.values.size(); ++n) {
        const Bits got = readBits(vector.bytes.data(), n, width);
        if (got != expected.values[n])
            return "batch read value " + std::to_string(n) + " is " + hex(got) + ", expected " + hex(expected.values[n]);
    }
    return std::nullopt;
}

// Breaks the structure of a well-formed target as malformation says;
// returns the buffer taken away, if any, for the caller to free.
void* malform(qxArray_tag* array, Malformation malformation)
{
    // The sizes, pointers and element count are read while the structure is intact; the cases
    // below overwrite the very fields they come from.
    const std::uint32_t m = qxGetM_proxy(array);
    const std::uint32_t n = qxGetN_proxy(array);
    std::uint32_t* jc = qxGetJc_730_proxy(array);
    std::uint32_t* ir = qxGetIr_730_proxy(array);
    const std::uint32_t count = jc[n];
    // The first column holding at least `least` elements, or n.
    const auto columnHolding = [&](std::uint32_t least) {
        // With jc = {0, 1, 3} and least = 2, column 0 holds one element and column 1 holds two, so
        // the answer is 1.
        std::uint32_t k = 0;
        while (k < n && jc[k + 1] - jc[k] < least)
            ++k;
        return k;
    };
    switch (malformation) {
    case Malformation::None: break;
    case Malformation::ColumnStartsDescending:
        // With three columns and 5 elements, jc becomes {0, 5, 0, 5}. Needing three columns keeps
        // jc[2] apart from the final entry, so the total count stays right and only the order is
        // broken.
        if (n >= 3 && count > 0) {
            jc[1] = count;
            jc[2] = 0;
        }
        break;
    case Malformation::MiddleColumnStartHuge:
        // With a single column jc[1] would be the total count, not a middle start.
        if (n >= 2)
            jc[1] = std::uint32_t{1} << 30;
        break;
    case Malformation::FirstColumnStartNotZero:
        if (n >= 1)
            jc[0] = 1;
        break;
    case Malformation::CountAboveCapacity:
        // With 5 elements the capacity becomes 4. With none, the subtraction would wrap round to
        // 2^32 - 1.
        if (count > 0)
            qxSetNzmax_730_proxy(array, count - 1);
        break;
    case Malformation::NoRowBuffer:
        // The buffer is still allocated; the harness keeps the returned pointer and frees it in
        // its destructor.
        qxSetIr_730_proxy(array, nullptr);
        return ir;
    case Malformation::NoValueBuffer: {
        void* pr = qxGetData_proxy(array);
        qxSetData_proxy(array, nullptr);
        return pr;
    }
    case Malformation::RowsDescending:
    case Malformation::RowRepeated: {
        // Needs two elements in one column: rows 2 and 5 become 5 and 2, or 2 and 2 when repeated.
        // If no column has two, the array stays as it was, yet the harness still treats it as
        // malformed.
        const std::uint32_t k = columnHolding(2);
        if (k < n) {
            const std::uint32_t p = jc[k];
            if (malformation == Malformation::RowRepeated)
                ir[p + 1] = ir[p];
            else
                std::swap(ir[p], ir[p + 1]);
        }
        break;
    }
    case Malformation::RowAtRowCount: {
        // The last element of the first nonempty column gets row m, one past the last valid row.
        // Being last, it leaves the rows ascending, so the range is the only rule broken.
        const std::uint32_t k = columnHolding(1);
        if (k < n)
            ir[jc[k + 1] - 1] = m;
        break;
    }
    case Malformation::CapacityAboveBuffers:
        // Neither buffer is enlarged, so the recorded capacity promises one element more than was
        // allocated.
        qxSetNzmax_730_proxy(array, qxGetNzmax_730_proxy(array) + 1);
        break;
    }
    return nullptr;
}

} // namespace

const char* malformationName(Malformation malformation)
{
    switch (malformation) {
    case Malformation::None: return "None";
    case Malformation::ColumnStartsDescending: return "ColumnStartsDescending";
    case Malformation::MiddleColumnStartHuge: return "MiddleColumnStartHuge";
    case Malformation::FirstColumnStartNotZero: return "FirstColumnStartNotZero";
    case Malformation::CountAboveCapacity: return "CountAboveCapacity";
    case Malformation::NoRowBuffer: return "NoRowBuffer";
    case Malformation::NoValueBuffer: return "NoValueBuffer";
    case Malformation::RowsDescending: return "RowsDescending";
    case Malformation::RowRepeated: return "RowRepeated";
    case Malformation::RowAtRowCount: return "RowAtRowCount";
    case Malformation::CapacityAboveBuffers: return "CapacityAboveBuffers";
    }
    // Reached only for a value outside the enumerators above; without a default case a compiler
    // can warn when a new one is not handled.
    return "?";
}

std::string describe(const StartingArray& setup)
{
    // Indexed by the value of Start, so the order here must follow the enumeration.
    static const char* const starts[] = {"empty", "random", "full", "checkerboard"};
    std::ostringstream out;
    out << setup.rows << "x" << setup.columns << " class " << setup.classId << (setup.complex ? " complex" : " real")
        << ", " << starts[static_cast<int>(setup.start)] << " (content seed " << setup.contentSeed << "), spare capacity "
        << setup.spareCapacity;
    if (setup.malformation != Malformation::None)
        out << ", malformed: " << malformationName(setup.malformation);
    return out.str();
}

hvsmu_status statusOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok: return HVSMU_OK;
    case Outcome::OutOfMemory: return HVSMU_OUT_OF_MEMORY;
    case Outcome::NullIndexVector: return HVSMU_NULL_INDEX_VECTOR;
    case Outcome::ShortIndexVector: return HVSMU_SHORT_INDEX_VECTOR;
    case Outcome::InvalidTarget: return HVSMU_INVALID_TARGET;
    case Outcome::InvalidValueArray: return HVSMU_INVALID_VALUE_ARRAY;
    case Outcome::IndexOutOfRange: return HVSMU_INDEX_OUT_OF_RANGE;
    case Outcome::DenseArrayFailed: return HVSMU_DENSE_ARRAY_FAILED;
    case Outcome::MalformedArray: return HVSMU_MALFORMED_ARRAY;
    }
    return HVSMU_INVALID_OPERATION;
}

// The lambda fills m_target while m_model is being initialized, so that one element list serves
// both. If m_target has an initializer of its own, it must be declared ahead of m_model, or that
// initializer would overwrite the pointer.
Harness::Harness(const StartingArray& setup)
    : m_model([&] {
        const std::vector<Placed> elements = startingElements(setup);
        DenseModel model = startingModel(setup, elements);
        // The capacity is taken from the model and not computed again, so both sides start with
        // the same number.
        m_target = buildTarget(setup, elements, model.capacity());
        return model;
    }())
    , m_startedComplex(setup.complex)
{
    // Stands in as the target for operations aimed at an array that is not sparse.
    m_dense = qxCreateNumericMatrix_730_proxy(2, 2, setup.classId, qxREAL);
    if (m_dense == nullptr)
        throw std::runtime_error("the runtime could not create the dense array");
    // Lets checkState tell a capacity that has grown from the one the array was built with.
    m_startCapacity = m_model.capacity();
    m_malformed = setup.malformation != Malformation::None;
    m_detached = malform(m_target, setup.malformation);
    // Taken last, so that both arrays and a buffer detached by malform, which is still allocated,
    // belong to the baseline.
    m_baseArrays = qxLiveArrayCount();
    m_baseBlocks = qxLiveBlockCount();
}

Harness::~Harness()
{
    qxDestroyArray_proxy(m_dense);
    qxDestroyArray_proxy(m_target);
    if (m_detached != nullptr)
        qxFree_proxy(m_detached);
}

// Returns the first problem found, or nothing. The model moves on before the real call, so later
// comparisons are against the state after the operation. Status, message and kind of return are
// also kept in members.
std::optional<std::string> Harness::apply(const Operation& op)
{
    // The model of a malformed array is not followed.
    const Expected expected = m_malformed ? Expected{} : m_model.apply(op);
    const hvtesting::ArraySnapshot before = hvtesting::ArraySnapshot::of(m_target);

    qxArray_tag* target = op.target == TargetKind::Own ? m_target : op.target == TargetKind::Dense ? m_dense : nullptr;
    // The storage always has three entries, so an index count of 3 stays within it; the other
    // counts merely claim fewer.
    const std::int32_t indexStorage[3] = {op.row, op.column, 99};
    // Indexed by the value of op.form, so the order must follow IndexForm.
    const std::int32_t indexCount[] = {2, 3, 1, 0, -1};
    const std::int32_t count = indexCount[static_cast<int>(op.form)];
    const std::int32_t* indices = op.form == IndexForm::Null ? nullptr : indexStorage;

    std::optional<ValueArray> value;
    // SetPart and SetWhole dereference value below, so isWrite must hold for both.
    if (isWrite(op.kind))
        value.emplace(op, m_target, m_model.classId());
    qxArray_tag* result = resultSentinel;
    DenseArray dense;
    dense.refuse = op.refuseDense;
    // Neither 0 nor 1, so a call that leaves it alone can be recognized afterwards.
    std::int32_t produced = -1;
    BatchVector batchVector;
    std::vector<std::int32_t> batchRows;
    std::vector<std::int32_t> batchColumns;
    std::vector<unsigned char> batchReal;
    std::vector<unsigned char> batchImag;
    const qxClassID classId = m_model.classId();
    const std::uint32_t width = classId == qxLOGICAL_CLASS ? 1 : qxClassElementSize(classId);
    for (const BatchEntry& e : op.batch) {
        batchRows.push_back(e.row);
        batchColumns.push_back(e.column);
        // Grows by one element and then writes into the new tail: with width 4 the third entry
        // extends the buffer to 12 bytes and lands at byte 8.
        batchReal.resize(batchReal.size() + width);
        writeBits(batchReal.data() + batchReal.size() - width, e.real, width);
        batchImag.resize(batchImag.size() + width);
        writeBits(batchImag.data() + batchImag.size() - width, e.imag, width);
    }
    const auto batchCount = static_cast<std::int32_t>(op.batch.size());

    // Done after all inputs are built, so that creating the value array neither counts as an
    // allocation point nor uses up the armed failure.
    qxResetAllocationPointCount();
    qxFailAllocation(op.failAt);
    switch (op.kind) {
    case OperationKind::GetPart:
        m_lastStatus = hvsmu_get_element(target, indices, count, op.real, &result);
        break;
    case OperationKind::GetWhole:
        m_lastStatus = hvsmu_get_whole_element(target, indices, count, &result);
        break;
    case OperationKind::SetPart:
        m_lastStatus = hvsmu_set_element(target, indices, count, op.real, value->get());
        break;
    case OperationKind::SetWhole:
        m_lastStatus = hvsmu_set_whole_element(target, indices, count, value->get());
        break;
    case OperationKind::ToArray:
        m_lastStatus = hvsmu_to_array(target, op.real, &DenseArray::allocate, &dense, &produced);
        break;
    case OperationKind::ToLogicalArray:
        m_lastStatus = hvsmu_to_logical_array(target, &DenseArray::allocate, &dense, &produced);
        break;
    case OperationKind::SetElements:
        m_lastStatus = hvsmu_set_elements(target, batchRows.data(), batchCount, batchColumns.data(), batchCount, classId,
                                          batchReal.data(), batchCount);
        break;
    case OperationKind::SetComplexElements:
        m_lastStatus = hvsmu_set_complex_elements(target, batchRows.data(), batchCount, batchColumns.data(), batchCount,
                                                  classId, batchReal.data(), batchCount, batchImag.data(), batchCount);
        break;
    case OperationKind::GetElements:
        m_lastStatus = hvsmu_get_elements(target, batchRows.data(), batchCount, batchColumns.data(), batchCount, op.real,
                                          &BatchVector::allocate, &batchVector, &produced);
        break;
    }
    // Disarmed before anything else, since the checks below need runtime calls of their own. The
    // point count is read next, before those calls can add to it.
    qxFailAllocation(-1);
    m_lastAllocationPoints = qxAllocationPointCount();
    m_lastMessage = m_lastStatus == HVSMU_OK ? "" : hvsmu_last_error_message();

    std::optional<std::string> problem;
    // With a malformed array any status is accepted, success included. A refusal as malformed must
    // carry the prefix and leave the array equal to the snapshot; any failure needs a message.
    if (m_malformed) {
        const std::string prefix = "The sparse array is malformed: ";
        if (m_lastStatus == HVSMU_MALFORMED_ARRAY && m_lastMessage.compare(0, prefix.size(), prefix) != 0)
            problem = "the malformation message \"" + m_lastMessage + "\" does not say so";
        else if (m_lastStatus == HVSMU_MALFORMED_ARRAY && !(hvtesting::ArraySnapshot::of(m_target) == before))
            problem = "a call refused as malformed changed the array";
        else if (m_lastStatus != HVSMU_OK && m_lastMessage.empty())
            problem = "a failure without a message";
    } else if (m_lastStatus != statusOf(expected.outcome)) {
        problem = "status " + std::to_string(m_lastStatus) + " (" + m_lastMessage + "), expected " +
                  std::to_string(statusOf(expected.outcome)) + " (" + outcomeName(expected.outcome) + ")";
    } else if (m_lastAllocationPoints != expected.allocationPoints) {
        problem = "the call reached " + std::to_string(m_lastAllocationPoints) + " allocation points, expected " +
                  std::to_string(expected.allocationPoints);
    } else if (m_lastStatus != HVSMU_OK && m_lastMessage.empty()) {
        problem = "a failure without a message";
    } else if (expected.outcome == Outcome::OutOfMemory &&
               (m_lastMessage.find("The real part has been written") != std::string::npos) != expected.realPartWritten) {
        // The message has to mention the written real part exactly when the model says it was
        // written, so both a missing and an unfounded mention are reported.
        problem = "the message \"" + m_lastMessage + "\" " +
                  (expected.realPartWritten ? "does not say" : "wrongly says") + " that the real part was written";
    } else if (isRead(op.kind)) {
        problem = checkResult(expected, result);
    } else if (isExport(op.kind)) {
        problem = checkExport(op, expected, m_model, dense, produced);
    } else if (op.kind == OperationKind::GetElements) {
        problem = checkBatchRead(expected, m_model, batchVector, produced);
    } else if (value) {
        // Batch writes have no value array and come here with nothing to check; their effect shows
        // in checkState.
        problem = value->changed();
    }
    // Result is looked at first, and produced counts only while the sentinel is untouched. An
    // export that reports 0 gives NoDenseArray, while a write that leaves both alone gives
    // Nothing.
    m_lastReturn = result == nullptr          ? Return::NullHandle
                   : result != resultSentinel ? Return::Array
                   : produced == 1            ? Return::DenseArray
                   : produced == 0            ? Return::NoDenseArray
                                              : Return::Nothing;
    // Cleaned up before the first return, also when a problem was found. The live counts would
    // otherwise include the result and the value array.
    if (result != resultSentinel)
        qxDestroyArray_proxy(result);
    value.reset();
    if (problem)
        return problem;
    if (m_malformed) {
        if (qxLiveArrayCount() != m_baseArrays)
            return "live arrays " + std::to_string(qxLiveArrayCount()) + ", expected " + std::to_string(m_baseArrays);
        return std::nullopt;
    }
    return checkState();
}

// Goes from the structure to the contents to the live counts. The layout check has to come first,
// because the rest walks jc and ir without bounds checks of its own.
std::optional<std::string> Harness::checkState() const
{
    // The buffers of a damaged array may be missing or their offsets wrong, so it must not be
    // walked.
    if (m_malformed)
        return std::nullopt;
    if (const auto violation = hv::compressedColumnViolation(m_target))
        return "layout: " + *violation;
    const DenseModel& model = m_model;
    if (qxGetClassID_proxy(m_target) != model.classId() || qxGetM_proxy(m_target) != model.rows() ||
        qxGetN_proxy(m_target) != model.columns())
        return "the class or the dimensions changed";
    const std::uint32_t nzmax = qxGetNzmax_730_proxy(m_target);
    const std::uint32_t* jc = qxGetJc_730_proxy(m_target);
    const std::uint32_t* ir = qxGetIr_730_proxy(m_target);
    const std::uint32_t count = jc[model.columns()];
    if (nzmax != model.capacity())
        return "capacity " + std::to_string(nzmax) + ", the growth policy gives " + std::to_string(model.capacity());
    // Independent of the policy's code: a grown capacity is a multiple of 64
    // or rows x columns, and never above rows x columns.
    const std::uint64_t positions = std::uint64_t{model.rows()} * model.columns();
    // For 10 by 10 positions a grown capacity may be 64 or 100, but not 128 or 70. The starting
    // capacity is exempt, as the setup chooses it freely.
    if (nzmax != m_startCapacity && (nzmax > positions || (nzmax != positions && nzmax % 64 != 0)))
        return "grown capacity " + std::to_string(nzmax) + " for " + std::to_string(positions) + " positions";
    // Given that no row repeats within a column, equal counts and every stored element being known
    // to the model make the two sets the same, so the loop need not search for missing elements.
    if (count != model.count())
        return "element count " + std::to_string(count) + ", expected " + std::to_string(model.count());
    if (qxIsComplex_proxy(m_target) != model.complex())
        return std::string("the array is ") + (model.complex() ? "real" : "complex") + " against the model";
    const void* pr = qxGetData_proxy(m_target);
    const void* pi = qxGetImagData_proxy(m_target);
    const std::uint32_t elementSize = model.elementSize();
    for (std::uint32_t column = 0; column < model.columns(); ++column) {
        for (std::uint32_t p = jc[column]; p < jc[column + 1]; ++p) {
            const std::uint32_t row = ir[p];
            const auto where = [&] { return " at (" + std::to_string(row) + ", " + std::to_string(column) + ")"; };
            if (!model.stored(row, column))
                return "an element is stored" + where() + " that the model does not hold";
            const Bits real = readBits(pr, p, elementSize);
            if (real != model.part(row, column, true))
                return "real part " + hex(real) + where() + ", expected " + hex(model.part(row, column, true));
            if (pi != nullptr) {
                const Bits imag = readBits(pi, p, elementSize);
                if (imag != model.part(row, column, false))
                    return "imaginary part " + hex(imag) + where() + ", expected " + hex(model.part(row, column, false));
            }
        }
    }
    if (qxLiveArrayCount() != m_baseArrays)
        return "live arrays " + std::to_string(qxLiveArrayCount()) + ", expected " + std::to_string(m_baseArrays);
    // A real array that has become complex owns one block more, its imaginary buffer. Growing
    // replaces blocks and does not change their number. An array that started complex has that
    // block in the baseline already.
    const std::int64_t blocks = m_baseBlocks + (model.complex() && !m_startedComplex ? 1 : 0);
    if (qxLiveBlockCount() != blocks)
        return "live blocks " + std::to_string(qxLiveBlockCount()) + ", expected " + std::to_string(blocks);
    return std::nullopt;
}

// Position 0 in the failure means the starting state and i + 1 the operation at index i. The run
// stops at the first failure, because array and model may no longer agree and later differences
// would say little.
std::optional<CaseFailure> runCase(const StartingArray& setup, const std::vector<Operation>& operations)
{
    Harness harness(setup);
    if (auto problem = harness.checkState())
        return CaseFailure{0, "starting state: " + *problem};
    for (std::size_t i = 0; i < operations.size(); ++i)
        if (auto problem = harness.apply(operations[i]))
            return CaseFailure{i + 1, *problem};
    return std::nullopt;
}

} // namespace hvrel
