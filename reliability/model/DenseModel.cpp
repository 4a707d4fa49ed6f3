/*
 * Predicts the outcome, the result and the new state of each operation on a sparse array by
 * carrying it out on dense, column-major vectors. apply checks the target, picks a handler by
 * operation and class, and passes one allocation counter through it, so the order of the fails()
 * calls is part of the prediction. Single writes end in write, while batches check everything
 * first and then commit at once. Two rules hold throughout: m_count equals the number of stored
 * positions, and the imaginary values of a real array are zero.
 */
#include "DenseModel.h"

#include <limits>

#include "GrowthReference.h"

namespace hvrel {

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::OutOfMemory: return "out of memory";
    case Outcome::NullIndexVector: return "null index vector";
    case Outcome::ShortIndexVector: return "short index vector";
    case Outcome::InvalidTarget: return "invalid target";
    case Outcome::InvalidValueArray: return "invalid value array";
    case Outcome::IndexOutOfRange: return "index out of range";
    case Outcome::DenseArrayFailed: return "dense array failed";
    case Outcome::MalformedArray: return "malformed array";
    }
    return "?";
}

// Widths of 8 and more return early because shifting a 64-bit value by 64 is undefined. For a
// width of 2 the mask is 0xFFFF, so 0x12345 becomes 0x2345.
Bits maskTo(Bits bits, std::uint32_t elementSize)
{
    return elementSize >= 8 ? bits : bits & ((Bits{1} << (8 * elementSize)) - 1);
}

// m_real and m_imag take their size from m_stored, which works because m_stored is declared before
// them; keep that order in the class. rows is widened before the multiplication so that the
// product does not wrap at 32 bits.
DenseModel::DenseModel(std::uint32_t rows, std::uint32_t columns, qxClassID classId, std::uint32_t elementSize,
                       bool complex, std::uint32_t capacity)
    : m_rows(rows)
    , m_columns(columns)
    , m_classId(classId)
    , m_elementSize(elementSize)
    , m_complex(complex)
    , m_capacity(capacity)
    , m_stored(std::size_t{rows} * columns, 0)
    , m_real(m_stored.size(), 0)
    , m_imag(m_stored.size(), 0)
{
}

// Placing a position twice replaces its values but counts it once. The position must lie inside
// the array, as nothing here checks it.
void DenseModel::place(std::uint32_t row, std::uint32_t column, Bits real, Bits imag)
{
    const std::size_t p = position(row, column);
    if (m_stored[p] == 0)
        ++m_count;
    m_stored[p] = 1;
    m_real[p] = maskTo(real, m_elementSize);
    // Dropping the imaginary value of a real array keeps its zeros intact, so turning complex
    // later needs no clearing.
    m_imag[p] = m_complex ? maskTo(imag, m_elementSize) : 0;
}

bool DenseModel::isNumeric() const
{
    switch (m_classId) {
    case qxDOUBLE_CLASS:
    case qxSINGLE_CLASS:
    case qxUINT8_CLASS:
    case qxINT16_CLASS:
    case qxINT32_CLASS:
    case qxINT64_CLASS:
        return true;
    default:
        return false;
    }
}

Bits DenseModel::part(std::uint32_t row, std::uint32_t column, bool real) const
{
    const std::size_t p = position(row, column);
    if (m_stored[p] == 0)
        return 0;
    return real ? m_real[p] : m_imag[p];
}

Expected DenseModel::apply(const Operation& op)
{
    Expected expected;
    // Numbering restarts at 0 for each operation. A failAt of -1 never matches, so nothing fails.
    Allocations allocations{op.failAt};
    if (op.target != TargetKind::Own) {
        expected.outcome = Outcome::InvalidTarget;
        return expected;
    }
    switch (op.kind) {
    case OperationKind::GetPart:
        // For any other class nothing runs, and the outcome stays Ok with no result.
        if (isNumeric())
            readPart(op, op.real, allocations, expected);
        break;
    case OperationKind::GetWhole:
        getWhole(op, allocations, expected);
        break;
    case OperationKind::SetPart:
        if (isNumeric())
            setPart(op, op.real, allocations, expected);
        break;
    case OperationKind::SetWhole:
        setWhole(op, allocations, expected);
        break;
    case OperationKind::ToArray:
    case OperationKind::ToLogicalArray: {
        const bool supported = op.kind == OperationKind::ToArray ? isNumeric() : isLogical();
        // A refused dense array matters only where the class supports the export; otherwise the
        // call gives the null result without trying to create one.
        if (supported && op.refuseDense)
            expected.outcome = Outcome::DenseArrayFailed;
        else
            expected.produced = supported;
        break;
    }
    case OperationKind::SetElements:
        if (isNumeric() || isLogical())
            setBatch(op, false, allocations, expected);
        break;
    case OperationKind::SetComplexElements:
        // Refused before the positions are looked at, so a logical array reports this even when an
        // entry is out of range.
        if (isLogical())
            expected.outcome = Outcome::InvalidValueArray;
        else if (isNumeric())
            setBatch(op, true, allocations, expected);
        break;
    case OperationKind::GetElements:
        if (isNumeric() || (isLogical() && op.real))
            getBatch(op, expected);
        break;
    }
    // The failing point is counted too: with failAt 0 the call reports one point reached.
    expected.allocationPoints = allocations.reached;
    return expected;
}

// Three entries pass just as two do; only fewer than two, or no vector at all, is an error.
std::optional<Outcome> DenseModel::indexError(const Operation& op) const
{
    switch (op.form) {
    case IndexForm::Null: return Outcome::NullIndexVector;
    case IndexForm::Empty:
    case IndexForm::Single: return Outcome::ShortIndexVector;
    case IndexForm::Pair:
    case IndexForm::Triple: break;
    }
    return std::nullopt;
}

namespace {

// Whether the 1-based (row, column) lies inside rows x columns.
bool inside(std::int32_t row, std::int32_t column, std::uint32_t rows, std::uint32_t columns)
{
    // The lower bound is tested before the cast, which would turn a negative index into a large
    // unsigned one.
    return row >= 1 && static_cast<std::uint32_t>(row) <= rows && column >= 1 &&
           static_cast<std::uint32_t>(column) <= columns;
}

bool inside(const Operation& op, std::uint32_t rows, std::uint32_t columns)
{
    return inside(op.row, op.column, rows, columns);
}

bool batchInside(const Operation& op, std::uint32_t rows, std::uint32_t columns)
{
    // An empty batch passes. Which entry is outside makes no difference to the outcome.
    for (const BatchEntry& e : op.batch)
        if (!inside(e.row, e.column, rows, columns))
            return false;
    return true;
}

} // namespace

std::optional<Scalar> DenseModel::writeValue(const Operation& op) const
{
    // The target serves as its own value array here, so with nothing stored there is no value to
    // take and the write is refused.
    if (op.value == ValueKind::Target) {
        // The first stored element, in column-major order.
        for (std::size_t p = 0; p < m_stored.size(); ++p)
            if (m_stored[p] != 0)
                return Scalar{m_classId, m_complex, m_real[p], m_imag[p]};
        return std::nullopt;
    }
    const ValueArrayRecipe recipe = valueArrayRecipe(op.value, m_classId);
    if (!recipe.present || recipe.elementSize < m_elementSize || !recipe.storesElement)
        return std::nullopt;
    // The bytes are taken as they are, with no conversion between classes: a wider value gives its
    // low m_elementSize bytes.
    return Scalar{recipe.classId, recipe.complex, maskTo(op.valueReal, m_elementSize), maskTo(op.valueImag, m_elementSize)};
}

void DenseModel::readPart(const Operation& op, bool real, Allocations& allocations, Expected& expected) const
{
    if (const auto error = indexError(op)) {
        expected.outcome = *error;
        return;
    }
    // The allocation comes before the range check, so an out-of-range read still uses a point, and
    // a failure there hides the range error.
    if (allocations.fails()) {
        expected.outcome = Outcome::OutOfMemory;
        return;
    }
    if (!inside(op, m_rows, m_columns)) {
        expected.outcome = Outcome::IndexOutOfRange;
        return;
    }
    const auto row = static_cast<std::uint32_t>(op.row - 1);
    const auto column = static_cast<std::uint32_t>(op.column - 1);
    expected.result = Scalar{m_classId, false, part(row, column, real), 0};
}

void DenseModel::getWhole(const Operation& op, Allocations& allocations, Expected& expected) const
{
    if (isLogical()) {
        readPart(op, true, allocations, expected);
        return;
    }
    if (!isNumeric())
        return;
    // A complex element takes three points: one array for each part and one for the combined
    // result. With failAt 2 both parts are read and the last creation fails. The result is cleared
    // in between so that a failure does not hand back a lone part.
    readPart(op, true, allocations, expected);
    if (expected.outcome != Outcome::Ok || !m_complex)
        return;
    const Scalar realPart = *expected.result;
    expected.result.reset();
    readPart(op, false, allocations, expected);
    if (expected.outcome != Outcome::Ok)
        return;
    const Scalar imagPart = *expected.result;
    expected.result.reset();
    if (allocations.fails()) {
        expected.outcome = Outcome::OutOfMemory;
        return;
    }
    // readPart returns either part in the real field, hence imagPart.real.
    expected.result = Scalar{m_classId, true, realPart.real, imagPart.real};
}

void DenseModel::setPart(const Operation& op, bool real, Allocations& allocations, Expected& expected)
{
    const std::optional<Scalar> value = writeValue(op);
    if (!value) {
        expected.outcome = Outcome::InvalidValueArray;
        return;
    }
    if (const auto error = indexError(op)) {
        expected.outcome = *error;
        return;
    }
    if (!inside(op, m_rows, m_columns)) {
        expected.outcome = Outcome::IndexOutOfRange;
        return;
    }
    // The value's real part is written even when the imaginary part of the element is the
    // destination. Unlike a read, a write that is out of range has returned by now without
    // reaching an allocation point.
    if (!write(static_cast<std::uint32_t>(op.row - 1), static_cast<std::uint32_t>(op.column - 1), value->real, real,
               allocations))
        expected.outcome = Outcome::OutOfMemory;
}

void DenseModel::setWhole(const Operation& op, Allocations& allocations, Expected& expected)
{
    if (isLogical()) {
        setPart(op, true, allocations, expected);
        return;
    }
    if (!isNumeric())
        return;
    // Taken before the real part is written, which may move the target's elements.
    const std::optional<Scalar> value = writeValue(op);
    setPart(op, true, allocations, expected);
    // value can be dereferenced here: had it been empty, setPart would have taken the same value
    // and reported the invalid array. A real target drops the imaginary value.
    if (expected.outcome != Outcome::Ok || !m_complex || !value->complex)
        return;
    if (allocations.fails()) {
        expected.outcome = Outcome::OutOfMemory;
        expected.realPartWritten = true;
        return;
    }
    // The result can be ignored: the element is stored and the array complex by now, so write
    // reaches no allocation and cannot fail.
    write(static_cast<std::uint32_t>(op.row - 1), static_cast<std::uint32_t>(op.column - 1), value->imag, false,
          allocations);
}

void DenseModel::setBatch(const Operation& op, bool withImag, Allocations& allocations, Expected& expected)
{
    if (!batchInside(op, m_rows, m_columns)) {
        expected.outcome = Outcome::IndexOutOfRange;
        return;
    }
    // Marks positions that this batch adds, so that repeats count once: three entries on two free
    // positions raise the count by 2.
    std::vector<std::uint8_t> inserted(m_stored.size(), 0);
    std::uint64_t newCount = m_count;
    for (const BatchEntry& e : op.batch) {
        const std::size_t p = position(static_cast<std::uint32_t>(e.row - 1), static_cast<std::uint32_t>(e.column - 1));
        if (m_stored[p] == 0 && inserted[p] == 0) {
            inserted[p] = 1;
            ++newCount;
        }
    }
    // Nothing is allocated for an empty batch, so even one with imaginary values leaves a real
    // array real.
    if (op.batch.empty())
        return;
    const std::uint64_t positions = std::uint64_t{m_rows} * m_columns;
    const auto limit = static_cast<std::uint32_t>(
        positions < std::numeric_limits<std::uint32_t>::max() ? positions : std::numeric_limits<std::uint32_t>::max());
    // Distinct positions never outnumber rows x columns, so this applies only when that product
    // exceeds the 32-bit maximum and limit was clamped.
    if (newCount > limit) {
        expected.outcome = Outcome::OutOfMemory;
        return;
    }
    const auto needed = static_cast<std::uint32_t>(newCount);
    const std::uint32_t capacity = needed <= m_capacity ? m_capacity : referenceGrowTo(needed, m_capacity, limit);
    if (capacity < needed) {
        expected.outcome = Outcome::OutOfMemory;
        return;
    }
    const bool grow = capacity != m_capacity;
    const bool createImag = withImag && !m_complex;
    // The order is that of the allocations: real, imaginary, row indices. The two middle terms
    // exclude each other, since createImag needs a real array. Evaluation stops at the first
    // failure, which keeps the count of points reached exact.
    if ((grow && allocations.fails()) || (grow && m_complex && allocations.fails()) ||
        (createImag && allocations.fails()) || (grow && allocations.fails())) {
        expected.outcome = Outcome::OutOfMemory;
        return;
    }
    // The state changes only from here on, after every check and allocation has passed.
    m_capacity = capacity;
    m_complex = m_complex || createImag;
    for (const BatchEntry& e : op.batch) {
        const std::size_t p = position(static_cast<std::uint32_t>(e.row - 1), static_cast<std::uint32_t>(e.column - 1));
        if (m_stored[p] == 0) {
            m_stored[p] = 1;
            // Both parts are cleared so that a batch without imaginary values leaves zero there
            // for a new element; an element already stored keeps its imaginary part.
            m_real[p] = m_imag[p] = 0;
            ++m_count;
        }
        m_real[p] = maskTo(e.real, m_elementSize);
        if (withImag)
            m_imag[p] = maskTo(e.imag, m_elementSize);
    }
}

void DenseModel::getBatch(const Operation& op, Expected& expected) const
{
    if (!batchInside(op, m_rows, m_columns)) {
        expected.outcome = Outcome::IndexOutOfRange;
        return;
    }
    expected.produced = true;
    for (const BatchEntry& e : op.batch) {
        const Bits value = part(static_cast<std::uint32_t>(e.row - 1), static_cast<std::uint32_t>(e.column - 1), op.real);
        // A batch read gives logical values as 0 or 1, so a stored byte of 5 comes back as 1,
        // whereas a single read returns the stored byte.
        expected.values.push_back(isLogical() ? Bits{value != 0} : value);
    }
}

bool DenseModel::write(std::uint32_t row, std::uint32_t column, Bits value, bool real, Allocations& allocations)
{
    const std::size_t p = position(row, column);
    if (m_stored[p] == 0) {
        const std::uint32_t needed = m_count + 1;
        if (needed > m_capacity) {
            const std::uint64_t positions = std::uint64_t{m_rows} * m_columns;
            const auto limit = static_cast<std::uint32_t>(
                positions < std::numeric_limits<std::uint32_t>::max() ? positions : std::numeric_limits<std::uint32_t>::max());
            const std::uint32_t granted = referenceGrowTo(needed, m_capacity, limit);
            // When the limit leaves no room, the write fails without reaching an allocation point.
            if (granted < needed)
                return false;
            if (allocations.fails() || (m_complex && allocations.fails()) || allocations.fails())
                return false;
            // This stays even if the imaginary buffer below fails. Take a full real array and an
            // imaginary write with failAt 2: growth uses points 0 and 1, point 2 fails, and the
            // capacity has grown while the elements are unchanged.
            m_capacity = granted;
        }
    }
    if (!real && !m_complex) {
        if (allocations.fails())
            return false;
        m_complex = true; // every imaginary part starts at zero
    }
    // The insertion waits until no allocation is left to fail, so a false return never leaves a
    // half-added element or a wrong count.
    if (m_stored[p] == 0) {
        m_stored[p] = 1;
        m_real[p] = 0;
        m_imag[p] = 0;
        ++m_count;
    }
    (real ? m_real : m_imag)[p] = maskTo(value, m_elementSize);
    return true;
}

} // namespace hvrel
