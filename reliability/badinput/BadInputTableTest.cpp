// Bad inputs through the C interface, one row per case: the status and the
// message (or the null result, or no effect), the target bit for bit as it
// was wherever nothing is to be written, and nothing leaked. Each row also
// runs against the dense model. Malformed targets (a table of broken
// structures by every entry) and very tall targets (indices below 1 where
// the row count exceeds 2^31 - 1) follow.

#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/RuntimeTrace.h>
#include <qclqcrrt79/qxRuntimeTools.h>

#include "model/Harness.h"

namespace {

using namespace hvrel;
using Return = Harness::Return;
using hvtesting::ArraySnapshot;

// Says what the call should hand back and whether the target may differ afterwards. The test maps
// it to a Harness::Return; None and Written both map to Return::Nothing and differ only in the
// snapshot comparison.
enum class Effect {
    None,        // a failure, or a write with no effect: the target as it was
    NullResult,  // a read answering the null handle
    Result,      // a read answering an array
    NotProduced, // an export creating no array
    Produced,    // an export filling an array
    // The one effect for which the snapshots before and after must differ, so a row that stores
    // the bytes already present would fail.
    Written,     // a write that worked
};

// One case of the table: apply op to a harness built from array, then compare status, message and
// effect exactly. The name becomes the test's parameter name, so it must be unique and hold only
// letters, digits and underscores.
struct Row {
    std::string name;
    StartingArray array;
    Operation op;
    hvsmu_status status;
    // Compared as a whole string, and empty in the rows that expect HVSMU_OK.
    std::string message;
    Effect effect;
};

// 3 x 2 complex double: (1, 1), (3, 1) and (2, 2) stored, (2, 1) not.
StartingArray fixture(qxClassID classId = qxDOUBLE_CLASS, bool complex = true)
{
    // The message helpers below spell out "3-by-2" and its limits, so a change of these dimensions
    // has to be carried over to them. The stored pattern gives column starts {0, 2, 3} and
    // zero-based rows {0, 2 | 1}.
    StartingArray array;
    array.rows = 3;
    array.columns = 2;
    array.classId = classId;
    array.complex = complex;
    array.start = Start::Checkerboard;
    array.contentSeed = 11;
    return array;
}

// Same shape and class with nothing stored; used where the target serves as its own value and so
// has no first element to give.
StartingArray emptyFixture()
{
    StartingArray array = fixture();
    array.start = Start::Empty;
    return array;
}

// A call with no fault in it: position (2, 1) is inside the fixture and not stored, so a working
// write has to insert. Rows then spoil one field or several of the result. The batch list stays
// unset and is filled by the tests that run batch kinds.
Operation call(OperationKind kind, bool real = true)
{
    Operation op;
    op.kind = kind;
    op.real = real;
    op.row = 2;
    op.column = 1;
    // A whole write takes both parts from its value array, a flagged write one, hence the complex
    // value for SetWhole only.
    op.value = kind == OperationKind::SetWhole ? ValueKind::SameClassComplex : ValueKind::SameClass;
    // The parts are given as bit patterns and differ from each other, so a mix-up of real and
    // imaginary would show.
    op.valueReal = 0x400921FB54442D18ull;
    op.valueImag = 0xC005BF0A8B145769ull;
    return op;
}

// Builds the entry's part of a test name. The flag counts only for kinds that work on one part,
// such as GetPart with false giving "GetImag"; for the others both flag values give the same name.
const char* entryName(OperationKind kind, bool real)
{
    switch (kind) {
    case OperationKind::GetPart: return real ? "GetReal" : "GetImag";
    case OperationKind::GetWhole: return "GetWhole";
    case OperationKind::SetPart: return real ? "SetReal" : "SetImag";
    case OperationKind::SetWhole: return "SetWhole";
    case OperationKind::ToArray: return real ? "ToArrayReal" : "ToArrayImag";
    case OperationKind::ToLogicalArray: return "ToLogicalArray";
    case OperationKind::SetElements: return "SetElements";
    case OperationKind::SetComplexElements: return "SetComplexElements";
    case OperationKind::GetElements: return real ? "GetElementsReal" : "GetElementsImag";
    }
    // Reached only by a kind the switch does not list. A question mark is not allowed in a
    // parameter name, so GoogleTest would reject such a test when registering it.
    return "?";
}

// Effect of a call that does its work. Whatever is neither a read nor an export counts as a write,
// so a new kind of another sort would be taken for Written.
Effect successOf(OperationKind kind)
{
    return isRead(kind) ? Effect::Result : isExport(kind) ? Effect::Produced : Effect::Written;
}

// Effect of a call that succeeds without an instance for the class: status HVSMU_OK, yet a null
// handle, no dense array or an untouched target. Same three-way split as successOf.
Effect unsupportedOf(OperationKind kind)
{
    return isRead(kind) ? Effect::NullResult : isExport(kind) ? Effect::NotProduced : Effect::None;
}

// Here count is the length handed to the call, so shortVector(1) belongs to a vector holding a row
// but no column.
std::string shortVector(int count)
{
    return "The index vector has " + std::to_string(count) + " element(s); a row and a column are needed.";
}

// Valid only for targets shaped like fixture(): rowOutside(4) ends in "valid rows are 1 to 3."
std::string rowOutside(std::int32_t index)
{
    return "Row index " + std::to_string(index) + " is outside the 3-by-2 array; valid rows are 1 to 3.";
}

std::string columnOutside(std::int32_t index)
{
    return "Column index " + std::to_string(index) + " is outside the 3-by-2 array; valid columns are 1 to 2.";
}

// Turns a number into something a test name may contain, as a minus sign is not allowed there: -1
// becomes "Minus1", 4 stays "4".
std::string numberName(std::int32_t value)
{
    // Has to come before the negation below: -INT_MIN does not fit an int and would overflow.
    if (value == INT_MIN)
        return "IntMin";
    if (value == INT_MAX)
        return "IntMax";
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// Builds the whole table when the suite is instantiated, before any test runs. Most blocks change
// one Operation step by step, so a field set for one row stays set for the next until op is
// rebuilt with call().
std::vector<Row> rows()
{
    std::vector<Row> table;
    // Takes array and op by value, so the caller can go on changing its op without touching rows
    // already added.
    const auto add = [&](std::string name, StartingArray array, Operation op, hvsmu_status status, std::string message,
                         Effect effect) { table.push_back({std::move(name), array, op, status, std::move(message), effect}); };

    // Index vectors, for every entry that reads one.
    const std::pair<OperationKind, bool> indexed[] = {{OperationKind::GetPart, true},
                                                      {OperationKind::GetWhole, true},
                                                      {OperationKind::SetPart, true},
                                                      {OperationKind::SetWhole, true}};
    // Only the index vector or an index is wrong here; target and value stay usable, so the
    // expected message can come from no other check.
    for (const auto& [kind, real] : indexed) {
        const std::string entry = entryName(kind, real);
        Operation op = call(kind, real);
        op.form = IndexForm::Null;
        add(entry + "_NullIndexVector", fixture(), op, HVSMU_NULL_INDEX_VECTOR, "The index vector is null.", Effect::None);
        op.form = IndexForm::Empty;
        add(entry + "_EmptyIndexVector", fixture(), op, HVSMU_SHORT_INDEX_VECTOR, shortVector(0), Effect::None);
        op.form = IndexForm::Single;
        add(entry + "_OneElementIndexVector", fixture(), op, HVSMU_SHORT_INDEX_VECTOR, shortVector(1), Effect::None);
        // The extra index must be skipped, not refused. Position (2, 1) is not stored, and a read
        // there still answers an array, not the null handle.
        op.form = IndexForm::Triple;
        add(entry + "_ThirdIndexIgnored", fixture(), op, HVSMU_OK, "", successOf(kind));
        // 0 and -1 lie just below the 1-based range and 4 just above the three rows. The extremes
        // catch index arithmetic that leaves 32 bits: INT_MIN - 1, for one, overflows.
        for (std::int32_t bad : {0, -1, INT_MIN, INT_MAX, 4}) {
            // Starts from a fresh call, which drops the three-element form set above and the index
            // of the previous pass.
            op = call(kind, real);
            op.row = bad;
            add(entry + "_Row" + numberName(bad), fixture(), op, HVSMU_INDEX_OUT_OF_RANGE, rowOutside(bad), Effect::None);
        }
        // As for the rows, with 3 as the first column past the two there are; the row stays at its
        // valid 2.
        for (std::int32_t bad : {0, -1, INT_MIN, INT_MAX, 3}) {
            op = call(kind, real);
            op.column = bad;
            add(entry + "_Column" + numberName(bad), fixture(), op, HVSMU_INDEX_OUT_OF_RANGE, columnOutside(bad),
                Effect::None);
        }
        // With both indices outside, just the row is reported, which fixes the order of the two
        // range checks.
        op = call(kind, real);
        op.row = 4;
        op.column = 3;
        add(entry + "_RowAndColumnOutsideReportsTheRow", fixture(), op, HVSMU_INDEX_OUT_OF_RANGE, rowOutside(4),
            Effect::None);
    }

    // Target handles, for every entry.
    const std::pair<OperationKind, bool> entries[] = {
        {OperationKind::GetPart, true},  {OperationKind::GetPart, false}, {OperationKind::GetWhole, true},
        {OperationKind::SetPart, true},  {OperationKind::SetPart, false}, {OperationKind::SetWhole, true},
        {OperationKind::ToArray, true},  {OperationKind::ToArray, false}, {OperationKind::ToLogicalArray, true}};
    // Both parts of the flagged entries appear, since each pair must refuse a bad target with the
    // same status and message.
    for (const auto& [kind, real] : entries) {
        Operation op = call(kind, real);
        op.target = TargetKind::Null;
        add(std::string(entryName(kind, real)) + "_NullHandle", fixture(), op, HVSMU_INVALID_TARGET,
            "The sparse array handle is null.", Effect::None);
        // Replaces the null handle in the same op; a dense array is a usable handle but no sparse
        // target, and has a message of its own.
        op.target = TargetKind::Dense;
        add(std::string(entryName(kind, real)) + "_DenseArray", fixture(), op, HVSMU_INVALID_TARGET,
            "The array is not a sparse array.", Effect::None);
    }

    // Value arrays that cannot supply a value, and those that can.
    const std::pair<OperationKind, bool> writes[] = {
        {OperationKind::SetPart, true}, {OperationKind::SetPart, false}, {OperationKind::SetWhole, true}};
    // Each step replaces only the kind of value array. Index vector and target remain valid, so
    // either the value is refused or the write goes through.
    for (const auto& [kind, real] : writes) {
        const std::string entry = entryName(kind, real);
        Operation op = call(kind, real);
        op.value = ValueKind::Null;
        add(entry + "_NullValueArray", fixture(), op, HVSMU_INVALID_VALUE_ARRAY, "The value array handle is null.",
            Effect::None);
        op.value = ValueKind::EmptyDense;
        add(entry + "_EmptyValueArray", fixture(), op, HVSMU_INVALID_VALUE_ARRAY, "The value array has no element.",
            Effect::None);
        // The fixture's double elements take 8 bytes, so a value array of 4-byte elements could
        // not fill one.
        op.value = ValueKind::Narrower;
        add(entry + "_NarrowerValueArray", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array holds elements of 4 byte(s); the target needs 8.", Effect::None);
        op.value = ValueKind::EmptySparse;
        add(entry + "_SparseValueArrayStoringNothing", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array is sparse and stores no element.", Effect::None);
        op.value = ValueKind::NoDataBuffer;
        add(entry + "_ValueArrayWithoutDataBuffer", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array has no data buffer.", Effect::None);
        // The opposite case is accepted: an element wider than the target's is no error, and the
        // write must change the target.
        op.value = ValueKind::Wider;
        add(entry + "_WiderValueArrayTakenByteForByte", fixture(), op, HVSMU_OK, "", Effect::Written);
        op.value = ValueKind::SparseStored;
        add(entry + "_SparseValueArrayGivesItsFirstElement", fixture(), op, HVSMU_OK, "", Effect::Written);
        // The target supplies its own first stored element, here (1, 1), while the write inserts
        // at (2, 1) and shifts what follows. The test body checks the copied bits for these rows.
        op.value = ValueKind::Target;
        add(entry + "_TargetAsItsOwnValue", fixture(), op, HVSMU_OK, "", Effect::Written);
        add(entry + "_EmptyTargetAsItsOwnValue", emptyFixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array is sparse and stores no element.", Effect::None);
    }
    // One value array for a whole write into a logical target; the name completes the test name.
    struct LogicalValue {
        ValueKind value;
        const char* name;
        const char* message; // empty: the write works
    };
    // Logical targets get their own loop because SetWhole is the only write they have.
    for (const LogicalValue& v : {LogicalValue{ValueKind::Null, "NullValueArray", "The value array handle is null."},
                                  LogicalValue{ValueKind::EmptyDense, "EmptyValueArray", "The value array has no element."},
                                  LogicalValue{ValueKind::EmptySparse, "SparseValueArrayStoringNothing",
                                               "The value array is sparse and stores no element."},
                                  LogicalValue{ValueKind::NoDataBuffer, "ValueArrayWithoutDataBuffer",
                                               "The value array has no data buffer."},
                                  LogicalValue{ValueKind::Target, "TargetAsItsOwnValue", ""}}) {
        Operation op = call(OperationKind::SetWhole);
        op.value = v.value;
        // The message decides status and effect together, so an entry cannot expect an error text
        // along with HVSMU_OK.
        const bool works = *v.message == '\0';
        add(std::string("LogicalSetWhole_") + v.name, fixture(qxLOGICAL_CLASS, false), op,
            works ? HVSMU_OK : HVSMU_INVALID_VALUE_ARRAY, v.message, works ? Effect::Written : Effect::None);
    }

    // Several faults at once: target, then class, then value, then index
    // vector, then range.
    {
        // Starts with target, value and index vector all bad, then repairs one at a time; each row
        // shows which fault is reported while the later ones are still there.
        Operation op = call(OperationKind::SetPart);
        op.form = IndexForm::Null;
        op.value = ValueKind::Null;
        op.target = TargetKind::Null;
        add("Order_NullTargetBeforeEverything", fixture(), op, HVSMU_INVALID_TARGET, "The sparse array handle is null.",
            Effect::None);
        op.target = TargetKind::Dense;
        add("Order_DenseTargetBeforeEverything", fixture(), op, HVSMU_INVALID_TARGET, "The array is not a sparse array.",
            Effect::None);
        // With a good target the class comes next. Value and index vector are still null, yet the
        // call succeeds without effect, so neither was checked for this class.
        op.target = TargetKind::Own;
        add("Order_ClassWithoutInstanceChecksNothingElse", fixture(qxUINT16_CLASS), op, HVSMU_OK, "", Effect::None);
        add("Order_LogicalHasNoFlaggedWriteAndChecksNothingElse", fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            Effect::None);
        // The same faulty op on a double target, which does have an instance, now reports the
        // value array ahead of the null index vector.
        add("Order_ValueBeforeIndexVector", fixture(), op, HVSMU_INVALID_VALUE_ARRAY, "The value array handle is null.",
            Effect::None);
        // Logical has a whole write, so unlike the flagged write two rows up this one does look at
        // its value.
        op.kind = OperationKind::SetWhole;
        add("Order_LogicalWholeWriteValueBeforeIndexVector", fixture(qxLOGICAL_CLASS, false), op,
            HVSMU_INVALID_VALUE_ARRAY, "The value array handle is null.", Effect::None);
        op.value = ValueKind::Target;
        add("Order_EmptyTargetAsValueBeforeIndexVector", emptyFixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array is sparse and stores no element.", Effect::None);
        // Rebuilt, since the op above still carries a null index vector, which would come before
        // the range check under test.
        op = call(OperationKind::SetPart);
        op.value = ValueKind::Narrower;
        op.row = INT_MIN;
        add("Order_ValueBeforeRange", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array holds elements of 4 byte(s); the target needs 8.", Effect::None);
        // Both faults again: a vector of one element whose row, 0, is also out of range. The
        // length is reported.
        op = call(OperationKind::SetWhole);
        op.form = IndexForm::Single;
        op.row = 0;
        add("Order_IndexVectorBeforeRange", fixture(), op, HVSMU_SHORT_INDEX_VECTOR, shortVector(1), Effect::None);
        // Reads take no value array, so the order to show is target, class, then index vector.
        op = call(OperationKind::GetPart);
        op.form = IndexForm::Null;
        op.target = TargetKind::Null;
        add("Order_ReadNullTargetBeforeIndexVector", fixture(), op, HVSMU_INVALID_TARGET,
            "The sparse array handle is null.", Effect::None);
        op.target = TargetKind::Own;
        add("Order_ReadOfAClassWithoutInstanceIgnoresTheIndexVector", fixture(qxUINT32_CLASS), op, HVSMU_OK, "",
            Effect::NullResult);
        add("Order_FlaggedReadOfLogicalIgnoresTheIndexVector", fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            Effect::NullResult);
        // The same null index vector that the flagged read ignored is an error here, because
        // logical does have a whole read.
        op.kind = OperationKind::GetWhole;
        add("Order_WholeReadOfLogicalReadsTheIndexVector", fixture(qxLOGICAL_CLASS, false), op, HVSMU_NULL_INDEX_VECTOR,
            "The index vector is null.", Effect::None);
        // The allocator is set to refuse throughout the export rows, so HVSMU_DENSE_ARRAY_FAILED
        // appears exactly where the call gets as far as asking it.
        op = call(OperationKind::ToArray);
        op.refuseDense = true;
        op.target = TargetKind::Dense;
        add("Order_ExportTargetBeforeTheAllocator", fixture(), op, HVSMU_INVALID_TARGET,
            "The array is not a sparse array.", Effect::None);
        // A flagged export of a logical array succeeds with no array although the allocator would
        // refuse. The next row runs the same op on a double array and does fail, which shows that
        // the refusal takes effect.
        op.target = TargetKind::Own;
        add("Order_ExportOfLogicalNeverAsksTheAllocator", fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            Effect::NotProduced);
        add("ExportRefusedByTheAllocator", fixture(), op, HVSMU_DENSE_ARRAY_FAILED, "The dense array could not be created.",
            Effect::None);
        // The mirror image: for the logical export it is the numeric array that has no instance
        // and the logical one that reaches the allocator.
        op.kind = OperationKind::ToLogicalArray;
        add("Order_LogicalExportOfANumericArrayNeverAsksTheAllocator", fixture(), op, HVSMU_OK, "", Effect::NotProduced);
        add("LogicalExportRefusedByTheAllocator", fixture(qxLOGICAL_CLASS, false), op, HVSMU_DENSE_ARRAY_FAILED,
            "The dense array could not be created.", Effect::None);
    }

    // Classes without an instance give the null result or no effect, with a
    // null index vector and a null value array that would fail any check.
    const qxClassID unsupported[] = {0, 1, 2, 4, 5, 8, 11, 13, 15, 16, -1, 1000, INT_MIN, INT_MAX};
    // 14 class ids, real and complex, through nine entries give 252 rows.
    for (qxClassID classId : unsupported) {
        for (bool complex : {false, true}) {
            for (const auto& [kind, real] : entries) {
                // Null index vector, null value and refusing allocator are all set at once; a call
                // that looked at one of them would return an error instead of HVSMU_OK.
                Operation op = call(kind, real);
                op.form = IndexForm::Null;
                op.value = ValueKind::Null;
                op.refuseDense = true;
                add("Class" + numberName(classId) + (complex ? "Complex_" : "Real_") + entryName(kind, real),
                    fixture(classId, complex), op, HVSMU_OK, "", unsupportedOf(kind));
            }
        }
    }
    // Logical has no flagged read, write or export; numeric arrays no logical export.
    for (const auto& [kind, real] : entries) {
        // These three are the entries logical does support. Left over are the real and imaginary
        // forms of GetPart, SetPart and ToArray, six rows.
        if (kind == OperationKind::GetWhole || kind == OperationKind::SetWhole || kind == OperationKind::ToLogicalArray)
            continue;
        Operation op = call(kind, real);
        op.form = IndexForm::Null;
        op.value = ValueKind::Null;
        add(std::string("Logical_") + entryName(kind, real), fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            unsupportedOf(kind));
    }
    // A numeric class has no logical export whatever its width, so each call succeeds and creates
    // no array.
    for (qxClassID classId : {qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS, qxINT32_CLASS, qxINT64_CLASS})
        add("Class" + numberName(classId) + "_ToLogicalArray", fixture(classId, true), call(OperationKind::ToLogicalArray),
            HVSMU_OK, "", Effect::NotProduced);
    return table;
}

// Raised once per BadInputTable test that runs, so a filtered run counts just the rows it
// selected.
std::size_t g_rowsRun = 0;

// Prints the count after the last test; GoogleTest calls TearDown of a global environment once all
// tests have run.
class RowTotal : public ::testing::Environment {
public:
    void TearDown() override { std::cout << "bad-input rows: " << g_rowsRun << std::endl; }
};
// Registered by a namespace-scope initializer because the environment must be known before the
// tests start. GoogleTest takes ownership of the object, so nothing here deletes it; the variable
// exists only to run the call.
const auto* const rowTotal = ::testing::AddGlobalTestEnvironment(new RowTotal);

// The element of (row, column), 1-based, as (real, imaginary) bytes; false when not stored.
bool elementAt(const qxArray_tag* array, std::int32_t row, std::int32_t column, Bits& real, Bits& imag)
{
    // Compressed column storage: the elements of 1-based column c sit at offsets jc[c - 1] up to,
    // but not including, jc[c].
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    const std::uint32_t size = qxGetElementSize_proxy(array);
    // After an insert at (2, 1) the fixture has column starts {0, 3, 4} and rows {0, 1, 2 | 1};
    // looking up (2, 1) scans offsets 0 to 2 and stops at 1.
    for (std::uint32_t p = jc[column - 1]; p < jc[column]; ++p) {
        // Stored rows are zero-based. The scan compares each one and does not rely on ascending
        // order.
        if (ir[p] != static_cast<std::uint32_t>(row - 1))
            continue;
        // Cleared first, because an element narrower than Bits fills only some of the bytes, and a
        // real array leaves imag untouched.
        real = imag = 0;
        // The offset is widened to size_t before it is multiplied, so a large p cannot wrap in 32
        // bits.
        std::memcpy(&real, static_cast<const unsigned char*>(qxGetData_proxy(array)) + std::size_t{p} * size, size);
        // A null imaginary buffer marks a real array; its imaginary part is then reported as zero.
        if (const void* pi = qxGetImagData_proxy(array))
            std::memcpy(&imag, static_cast<const unsigned char*>(pi) + std::size_t{p} * size, size);
        return true;
    }
    return false;
}

// Packs the first element of a snapshot the way elementAt packs a stored one, so the two can be
// compared directly. The vector must hold at least size bytes, and size must not exceed that of
// Bits.
Bits firstBits(const std::vector<unsigned char>& bytes, std::uint32_t size)
{
    Bits bits = 0;
    std::memcpy(&bits, bytes.data(), size);
    return bits;
}

class BadInputTable : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<Row> {};

// Runs one row: snapshot, call, comparison with the model, then with the table, then the target's
// state. The table's own status and message would still catch an error that model and module
// shared.
TEST_P(BadInputTable, GivesItsResultAndLeavesTheTargetAsItWas)
{
    const Row& row = GetParam();
    ++g_rowsRun;
    Harness harness(row.array);
    // Has to be taken before the call, as it is the only record of the old contents, including the
    // element a self-valued write copies.
    const ArraySnapshot before = ArraySnapshot::of(harness.target());
    // An empty optional means that the harness found no difference from the model.
    EXPECT_EQ(harness.apply(row.op), std::nullopt) << "against the model";
    EXPECT_EQ(harness.lastStatus(), row.status);
    EXPECT_EQ(harness.lastMessage(), row.message);

    // The last branch covers None and Written: neither a refused call nor a write hands anything
    // back.
    const Return expectedReturn = row.effect == Effect::NullResult    ? Return::NullHandle
                                  : row.effect == Effect::Result      ? Return::Array
                                  : row.effect == Effect::NotProduced ? Return::NoDenseArray
                                  : row.effect == Effect::Produced    ? Return::DenseArray
                                                                      : Return::Nothing;
    EXPECT_EQ(harness.lastReturn(), expectedReturn);

    const ArraySnapshot after = ArraySnapshot::of(harness.target());
    // Covers successful reads and exports as well as failures: none of them may alter the target.
    if (row.effect != Effect::Written) {
        EXPECT_TRUE(after == before) << "the target changed";
        return;
    }
    // The written rows go to the unstored (2, 1), so even a value equal to a neighbour's changes
    // the column starts.
    EXPECT_FALSE(after == before) << "nothing was written";
    if (row.op.value != ValueKind::Target)
        return;
    // The value was copied from the target's first stored element before the
    // write moved it.
    Bits real = 0;
    Bits imag = 0;
    // Fatal, since without a stored element the bits compared below would be just the zeros set
    // above.
    ASSERT_TRUE(elementAt(harness.target(), row.op.row, row.op.column, real, imag));
    // The first stored element is (1, 1). A target storing nothing does not get here, as its row
    // expects Effect::None.
    const Bits firstReal = firstBits(before.realBytes, before.elementSize);
    // Only a whole write into a complex target also copies the imaginary part; a logical target is
    // real and stops at the first comparison.
    const bool wholeComplex = row.op.kind == OperationKind::SetWhole && before.complex;
    // A flagged write takes the real part of its value array whichever part it sets, so SetImag
    // must leave the first element's real bits in the imaginary part.
    EXPECT_EQ(row.op.real ? real : imag, firstReal);
    if (wholeComplex) {
        EXPECT_EQ(imag, firstBits(before.imagBytes, before.elementSize));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// --- Malformed targets --------------------------------------------------------

// What an entry makes of a malformed array, by the part of the structure it
// relies on: the element paths the searched column, the exports and the
// batch read every column start, the batch writes every stored row too.
enum class Reach { Element, Columns, Rows };

// One untyped entry of the malformed-target table, with how far into the structure it reads and so
// which of a malformation's three messages it should give.
struct Entry {
    OperationKind kind;
    bool real;
    Reach reach;
    bool realArray = false; // on a real target instead of the complex one
};

constexpr Entry malformedEntries[] = {
    {OperationKind::GetPart, true, Reach::Element},        {OperationKind::GetWhole, true, Reach::Element},
    {OperationKind::SetPart, true, Reach::Element},        {OperationKind::SetWhole, true, Reach::Element},
    {OperationKind::ToArray, true, Reach::Columns},        {OperationKind::ToLogicalArray, true, Reach::Columns},
    {OperationKind::GetElements, true, Reach::Columns},    {OperationKind::SetElements, true, Reach::Rows},
    {OperationKind::SetComplexElements, true, Reach::Rows},
    // the imaginary part of a real array reads as zero only once its structure is checked
    {OperationKind::GetPart, false, Reach::Element, true}, {OperationKind::GetPart, false, Reach::Element},
    {OperationKind::ToArray, false, Reach::Columns, true}};

// A malformation of the 3 x 4 checkerboard (column starts {0, 2, 3, 5, 6},
// rows {0, 2 | 1 | 0, 2 | 1}, capacity 6), the column (1-based) the calls
// touch, and the message each reach gives ("" when the call works: a row out
// of order is defined behaviour where the rows are not all read).
struct Malformed {
    Malformation malformation;
    // For the Element reach this is what makes the fault visible, because only the searched column
    // is examined: the descending starts show in column 2, hence 2 there.
    std::int32_t column;
    std::string element, columns, rows;

    // The message of a call that relies on the structure as far as reach.
    const std::string& message(Reach reach) const
    {
        // Returns a reference into this object, which therefore has to outlive the result.
        return reach == Reach::Element ? element : reach == Reach::Columns ? columns : rows;
    }
};

// Adds the common start and the full stop, so callers pass the bare reason.
std::string malformed(const std::string& what) { return "The sparse array is malformed: " + what + "."; }

// Lists the ten malformations with their messages. The numbers follow from the 3 x 4 checkerboard,
// so another shape or pattern would need new texts.
std::vector<Malformed> malformations()
{
    const std::string descending = malformed("its column starts are not ascending at column 2 (start 6, end 0)");
    const std::string firstStart = malformed("its first column start is 1, not 0");
    const std::string aboveCapacity = malformed("its last column start, 6, exceeds its capacity of 5 element(s)");
    const std::string noRows = malformed("it stores 6 element(s) but has no row-index buffer");
    const std::string noValues = malformed("it stores 6 element(s) but has no value buffer");
    const std::string aboveBuffers = malformed("its capacity of 7 element(s) exceeds the 6 its buffers hold");
    // With 1073741824 as the second column start, column 1 runs from 0 to that value and column 2
    // from there down to 3. A search in column 1 reports the end past the six stored elements,
    // while a walk over the column starts reports the descent at column 2.
    const std::string hugeWalked =
        malformed("its column starts are not ascending at column 2 (start 1073741824, end 3)");
    // The three row-index faults give an empty message for Element and Columns, whose calls must
    // work. Rows are zero-based, so with 3 rows the index 3 is already one too many.
    return {
        {Malformation::ColumnStartsDescending, 2, descending, descending, descending},
        {Malformation::MiddleColumnStartHuge, 1,
         malformed("column 1 (start 0, end 1073741824) reaches past its 6 stored element(s)"), hugeWalked, hugeWalked},
        {Malformation::FirstColumnStartNotZero, 1, firstStart, firstStart, firstStart},
        {Malformation::CountAboveCapacity, 1, aboveCapacity, aboveCapacity, aboveCapacity},
        {Malformation::NoRowBuffer, 1, noRows, noRows, noRows},
        {Malformation::NoValueBuffer, 1, noValues, noValues, noValues},
        {Malformation::RowsDescending, 1, "", "",
         malformed("its row indices are not strictly ascending in column 1 at offset 1 (row index 0 after 2)")},
        {Malformation::RowRepeated, 1, "", "",
         malformed("its row indices are not strictly ascending in column 1 at offset 1 (row index 0 after 0)")},
        {Malformation::RowAtRowCount, 1, "", "", malformed("the row index 3 at offset 1 (column 1) is not below its 3 rows")},
        {Malformation::CapacityAboveBuffers, 1, aboveBuffers, aboveBuffers, aboveBuffers},
    };
}

struct MalformedRow {
    std::string name;
    StartingArray array;
    Operation op;
    // Also decides the status: empty means HVSMU_OK, anything else HVSMU_MALFORMED_ARRAY.
    std::string message; // "" when the call works
};

// Crosses ten malformations with twelve entries into 120 rows.
std::vector<MalformedRow> malformedRows()
{
    std::vector<MalformedRow> table;
    for (const Malformed& m : malformations()) {
        for (const Entry& entry : malformedEntries) {
            // The logical export needs a logical target; on a numeric one it succeeds without an
            // array, and the expected message would not appear.
            StartingArray array = entry.kind == OperationKind::ToLogicalArray ? fixture(qxLOGICAL_CLASS, false)
                                  : entry.realArray                       ? fixture(qxDOUBLE_CLASS, false)
                                                                          : fixture();
            // Widens the two-column fixture to the 3 x 4 array with six stored elements that the
            // messages describe.
            array.columns = 4;
            array.malformation = m.malformation;
            Operation op = call(entry.kind, entry.real);
            op.column = m.column;
            // Rows 2 and 1 of the touched column: in the intact checkerboard exactly one of them
            // is stored, so a batch write both overwrites and inserts.
            if (isBatch(entry.kind))
                op.batch = {{2, m.column, 0x4000000000000000ull, 0x3FF0000000000000ull},
                            {1, m.column, 0x4008000000000000ull, 0xBFF0000000000000ull}};
            const std::string& message = m.message(entry.reach);
            // The suffix keeps names unique, as GetImag runs on a complex and on a real target.
            table.push_back({std::string(malformationName(m.malformation)) + "_" + entryName(entry.kind, entry.real) +
                                 (entry.realArray ? "OfARealArray" : ""),
                             array, op, message});
        }
    }
    return table;
}

class MalformedTargetTable : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<MalformedRow> {};

// The call is refused with a message saying what is malformed and changes
// nothing, or, where rows out of order are defined behaviour, works; under
// the sanitizers neither reads nor writes outside a buffer.
TEST_P(MalformedTargetTable, RefusesOrWorksWithinTheBuffers)
{
    const MalformedRow& row = GetParam();
    Harness harness(row.array);
    // Fatal, because on an intact array an HVSMU_OK would say nothing about malformed ones.
    ASSERT_TRUE(harness.malformed());
    const ArraySnapshot before = ArraySnapshot::of(harness.target());
    EXPECT_EQ(harness.apply(row.op), std::nullopt);
    EXPECT_EQ(harness.lastStatus(), row.message.empty() ? HVSMU_OK : HVSMU_MALFORMED_ARRAY);
    EXPECT_EQ(harness.lastMessage(), row.message);
    // The batch writes are named beside isWrite so that a working one, too, is allowed to change
    // the target.
    const bool writes = isWrite(row.op.kind) || row.op.kind == OperationKind::SetElements ||
                        row.op.kind == OperationKind::SetComplexElements;
    // A refused call and a read must leave the broken structure exactly as it was; only a write
    // that worked is exempt.
    if (!row.message.empty() || !writes) {
        EXPECT_TRUE(ArraySnapshot::of(harness.target()) == before) << "the target changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Malformations, MalformedTargetTable, ::testing::ValuesIn(malformedRows()),
                         [](const ::testing::TestParamInfo<MalformedRow>& info) { return info.param.name; });

// The typed entries over the same malformations: each relies on the part of
// the structure its untyped counterpart does. The try entries refuse without
// an error where the others raise one.
enum class TypedEffect { Reads, Writes, Tries };

// One typed entry as a plain function pointer, which the captureless lambdas below convert to. The
// column comes from the malformation; rows and values are fixed in each call.
struct TypedCall {
    const char* name;
    Reach reach;
    TypedEffect effect;
    hvsmu_status (*call)(qxArray_tag* target, std::int32_t column);
};

// The rows and values the calls write: two positions in the column.
constexpr std::int32_t typedRows[] = {2, 1};
// Serves as one complex value where both parts are set, and as the real and the imaginary list in
// the batch write.
constexpr double typedValues[2] = {2.0, -1.0};

// Exports the whole array, so the column is ignored. The vector behind the storage lives until the
// call has returned.
hvsmu_status exportTyped(qxArray_tag* target, std::int32_t)
{
    std::vector<double> exported;
    // Captures nothing, which lets it become a C callback; the vector arrives through the context
    // pointer instead.
    const auto allocate = [](void* context, std::int32_t, std::int32_t, std::int32_t r, std::int32_t c, void** storage,
                             std::int32_t* zeroed) -> std::int32_t {
        auto* vector = static_cast<std::vector<double>*>(context);
        // Multiplies in size_t, not in 32 bits. The elements start at zero, and the callback says
        // so through its last output.
        vector->assign(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), 0.0);
        *storage = vector->data();
        *zeroed = 1;
        return 0;
    };
    std::int32_t produced = 0;
    // The unary plus turns the lambda into the function pointer the C interface takes.
    return hvsmu_to_typed_array(target, qxDOUBLE_CLASS, 1, +allocate, &exported, &produced);
}

constexpr TypedCall typedCalls[] = {
    {"GetValue", Reach::Element, TypedEffect::Reads,
     [](qxArray_tag* t, std::int32_t j) {
         // Two doubles leave room for both parts, though this call reads one.
         double read[2];
         return hvsmu_get_value(t, 2, j, qxDOUBLE_CLASS, HVSMU_PART_REAL, read, nullptr);
     }},
    {"GetComplex", Reach::Element, TypedEffect::Reads,
     [](qxArray_tag* t, std::int32_t j) {
         double read[2];
         return hvsmu_get_value(t, 2, j, qxDOUBLE_CLASS, HVSMU_PART_BOTH, read, nullptr);
     }},
    {"SetReal", Reach::Element, TypedEffect::Writes,
     [](qxArray_tag* t, std::int32_t j) {
         return hvsmu_set_value(t, 2, j, qxDOUBLE_CLASS, HVSMU_PART_REAL, typedValues);
     }},
    {"SetImaginary", Reach::Element, TypedEffect::Writes,
     [](qxArray_tag* t, std::int32_t j) {
         return hvsmu_set_value(t, 2, j, qxDOUBLE_CLASS, HVSMU_PART_IMAGINARY, typedValues);
     }},
    {"SetComplex", Reach::Element, TypedEffect::Writes,
     [](qxArray_tag* t, std::int32_t j) {
         return hvsmu_set_value(t, 2, j, qxDOUBLE_CLASS, HVSMU_PART_BOTH, typedValues);
     }},
    {"GetValues", Reach::Columns, TypedEffect::Reads,
     [](qxArray_tag* t, std::int32_t j) {
         // Paired with typedRows this addresses (2, j) and (1, j), so both positions fall into the
         // column the malformation concerns.
         const std::int32_t columns[] = {j, j};
         double read[2];
         return hvsmu_get_values(t, typedRows, 2, columns, 2, qxDOUBLE_CLASS, 1, read, 2);
     }},
    {"SetValues", Reach::Rows, TypedEffect::Writes,
     [](qxArray_tag* t, std::int32_t j) {
         const std::int32_t columns[] = {j, j};
         return hvsmu_set_values(t, typedRows, 2, columns, 2, qxDOUBLE_CLASS, typedValues, 2, typedValues, 2);
     }},
    {"ToTypedArray", Reach::Columns, TypedEffect::Reads, exportTyped},
    {"TryGetValue", Reach::Element, TypedEffect::Tries,
     [](qxArray_tag* t, std::int32_t j) {
         double read[2];
         return hvsmu_try_get_value(t, 2, j, qxDOUBLE_CLASS, HVSMU_PART_BOTH, read, nullptr);
     }},
    {"TryOverwrite", Reach::Element, TypedEffect::Tries,
     [](qxArray_tag* t, std::int32_t j) {
         // Row 1, unlike the other single-element calls: overwriting needs a stored element, and
         // (1, 1) is one in the checkerboard.
         return hvsmu_try_overwrite_value(t, 1, j, qxDOUBLE_CLASS, HVSMU_PART_BOTH, typedValues);
     }},
};

// The parameter is a pair of indices, first into malformations(), then into typedCalls.
class MalformedTargetTypedTable : public hvtesting::RuntimeTest,
                                  public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {};

TEST_P(MalformedTargetTypedTable, RefusesOrWorksWithinTheBuffers)
{
    // A copy, not a reference: malformations() returns a temporary vector that is gone after this
    // statement.
    const Malformed m = malformations()[std::get<0>(GetParam())];
    const TypedCall& c = typedCalls[std::get<1>(GetParam())];
    // Complex double for all typed calls, which name qxDOUBLE_CLASS and may address either part.
    StartingArray array = fixture();
    array.columns = 4;
    array.malformation = m.malformation;
    Harness harness(array);
    ASSERT_TRUE(harness.malformed());
    qxArray_tag* target = harness.target();
    const ArraySnapshot before = ArraySnapshot::of(target);

    // Calls the interface directly, without harness.apply, so the model takes no part in this
    // comparison.
    const hvsmu_status status = c.call(target, m.column);
    const std::string& message = m.message(c.reach);
    // The try entries answer HVSMU_NOT_DONE where the others answer HVSMU_MALFORMED_ARRAY. With an
    // empty message nothing further is checked here.
    if (c.effect == TypedEffect::Tries) {
        // A malformed array is refused without an error; a working one reads, or overwrites a stored element.
        if (!message.empty()) {
            EXPECT_EQ(status, HVSMU_NOT_DONE);
            EXPECT_TRUE(ArraySnapshot::of(target) == before) << "the target changed";
        }
        return;
    }
    EXPECT_EQ(status, message.empty() ? HVSMU_OK : HVSMU_MALFORMED_ARRAY);
    // The error text is read only after a failure; on success an empty string stands in, so the
    // check does not depend on what the last-error buffer then holds.
    EXPECT_EQ(status == HVSMU_OK ? std::string() : std::string(hvsmu_last_error_message()), message);
    if (!message.empty() || c.effect == TypedEffect::Reads) {
        EXPECT_TRUE(ArraySnapshot::of(target) == before) << "the target changed";
    }
}

// Range leaves out its end, so each index is valid; ten malformations and ten calls give 100
// tests.
INSTANTIATE_TEST_SUITE_P(Malformations, MalformedTargetTypedTable,
                         ::testing::Combine(::testing::Range<std::size_t>(0, malformations().size()),
                                            ::testing::Range<std::size_t>(0, std::size(typedCalls))),
                         [](const auto& info) {
                             return std::string(malformationName(malformations()[std::get<0>(info.param)].malformation)) +
                                    "_" + typedCalls[std::get<1>(info.param)].name;
                         });

// With nothing stored, a missing row-index or value buffer stands for
// capacity 0: a write allocates fresh buffers and publishes them with the
// capacity granted, a read finds nothing.
class EmptyTargetWithoutBuffers : public hvtesting::RuntimeTest,
                                  public ::testing::WithParamInterface<std::tuple<Malformation, OperationKind>> {};

// Reads first, to show that finding nothing leaves the target alone, then writes 2.0 at (2, 1) and
// inspects the new buffers directly.
TEST_P(EmptyTargetWithoutBuffers, WritesIntoFreshBuffers)
{
    const auto [malformation, kind] = GetParam();
    StartingArray array = emptyFixture();
    array.malformation = malformation;
    Harness harness(array);
    const ArraySnapshot before = ArraySnapshot::of(harness.target());
    Operation read = call(OperationKind::GetPart);
    EXPECT_EQ(harness.apply(read), std::nullopt);
    EXPECT_EQ(harness.lastStatus(), HVSMU_OK);
    EXPECT_TRUE(ArraySnapshot::of(harness.target()) == before) << "a read changed the target";

    Operation write = call(kind);
    write.valueReal = 0x4000000000000000ull; // 2.0
    // Used by the batch kinds only; it names the same position and real value as the single write,
    // so the checks below hold for all four kinds.
    write.batch = {{2, 1, write.valueReal, 0x3FF0000000000000ull}};
    EXPECT_EQ(harness.apply(write), std::nullopt);
    // Fatal like the two null checks below, because the last lines read through these pointers.
    ASSERT_EQ(harness.lastStatus(), HVSMU_OK) << harness.lastMessage();
    qxArray_tag* target = harness.target();
    ASSERT_NE(qxGetIr_730_proxy(target), nullptr);
    ASSERT_NE(qxGetData_proxy(target), nullptr);
    // Only a lower bound: the granted capacity may be larger than the one element stored.
    EXPECT_GE(qxGetNzmax_730_proxy(target), 1u);
    // The last of the three column starts of a two-column array is the number of stored elements,
    // here 1.
    EXPECT_EQ(qxGetJc_730_proxy(target)[2], 1u);
    // Row 2 as a zero-based index.
    EXPECT_EQ(qxGetIr_730_proxy(target)[0], 1u);
    EXPECT_EQ(*static_cast<const double*>(qxGetData_proxy(target)), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    MissingBuffers, EmptyTargetWithoutBuffers,
    ::testing::Combine(::testing::Values(Malformation::NoRowBuffer, Malformation::NoValueBuffer),
                       ::testing::Values(OperationKind::SetPart, OperationKind::SetWhole, OperationKind::SetElements,
                                         OperationKind::SetComplexElements)),
    [](const auto& info) {
        return std::string(malformationName(std::get<0>(info.param))) + "_" + entryName(std::get<1>(info.param), true);
    });

// --- Very tall targets ----------------------------------------------------------

// A sparse rows x 1 double array storing nothing; the runtime allocates only
// its column starts and one-element buffers.
struct TallCase {
    // Unsigned, because 2147483648 and above do not fit the signed 32-bit type used for indices.
    std::uint32_t rows;
    OperationKind kind;
    // The 1-based index to be refused; each case uses a value below 1.
    std::int32_t row;
};

// Gives, for example, "2147483648Rows_GetReal_RowMinus1".
std::string tallCaseName(const ::testing::TestParamInfo<TallCase>& info)
{
    return std::to_string(info.param.rows) + "Rows_" + entryName(info.param.kind, true) + "_Row" +
           numberName(info.param.row);
}

class TallTarget : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<TallCase> {};

// Looks for signed indices compared as unsigned. Taken as 32-bit unsigned, -1 is 4294967295 and
// INT_MIN is 2147483648, exactly the two row counts used, so such a comparison would let them pass
// as the last row.
TEST_P(TallTarget, IndexBelowOneIsOutOfRange)
{
    const TallCase& c = GetParam();
    qxArray_tag* target = qxCreateSparseMatrix(c.rows, 1, 1, qxDOUBLE_CLASS, qxREAL);
    ASSERT_NE(target, nullptr);
    // A valid value array, so that the writes have no fault but the index.
    qxArray_tag* value = qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxCOMPLEX);
    ASSERT_NE(value, nullptr);
    const ArraySnapshot before = ArraySnapshot::of(target);

    const std::int32_t indices[2] = {c.row, 1};
    const std::int32_t columns[1] = {1};
    const double values[1] = {2.0};
    // Result and, further down, produced start at values the final checks expect to find again: a
    // refused call must leave its outputs alone.
    qxArray_tag* result = nullptr;
    std::vector<double> read;
    const auto allocate = [](void* context, std::int32_t, std::int32_t, std::int32_t count, std::int32_t, void** storage,
                             std::int32_t*) -> std::int32_t {
        auto* vector = static_cast<std::vector<double>*>(context);
        vector->assign(static_cast<std::size_t>(count), 0.0);
        *storage = vector->data();
        return 0;
    };
    std::int32_t produced = -1;
    hvsmu_status status = HVSMU_OK;
    switch (c.kind) {
    case OperationKind::GetPart: status = hvsmu_get_element(target, indices, 2, 1, &result); break;
    case OperationKind::GetWhole: status = hvsmu_get_whole_element(target, indices, 2, &result); break;
    case OperationKind::SetPart: status = hvsmu_set_element(target, indices, 2, 1, value); break;
    case OperationKind::SetWhole: status = hvsmu_set_whole_element(target, indices, 2, value); break;
    case OperationKind::SetElements:
        // The single row index is passed by address as a list of one.
        status = hvsmu_set_elements(target, &c.row, 1, columns, 1, qxDOUBLE_CLASS, values, 1);
        break;
    case OperationKind::SetComplexElements:
        status = hvsmu_set_complex_elements(target, &c.row, 1, columns, 1, qxDOUBLE_CLASS, values, 1, values, 1);
        break;
    case OperationKind::GetElements:
        status = hvsmu_get_elements(target, &c.row, 1, columns, 1, 1, allocate, &read, &produced);
        break;
    // Guards against adding a kind to tallCases without a call for it here, which would otherwise
    // leave status at HVSMU_OK.
    default: FAIL() << "not an indexed entry";
    }
    // The row count is printed unsigned, so the larger array must read "valid rows are 1 to
    // 4294967295."
    const std::string limits = " is outside the " + std::to_string(c.rows) + "-by-1 array; valid rows are 1 to " +
                               std::to_string(c.rows) + ".";
    // Batch calls also say which entry of the row vector is at fault, counted from 0.
    const std::string at = isBatch(c.kind) ? " at element 0 of the row vector" : "";
    EXPECT_EQ(status, HVSMU_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(std::string(hvsmu_last_error_message()), "Row index " + std::to_string(c.row) + at + limits);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(produced, -1);
    EXPECT_TRUE(ArraySnapshot::of(target) == before) << "the target changed";
    // These arrays are created without a harness, so the test releases them itself.
    qxDestroyArray_proxy(value);
    qxDestroyArray_proxy(target);
}

std::vector<TallCase> tallCases()
{
    std::vector<TallCase> cases;
    // Two heights, seven kinds and three indices give 42 cases. The first height, 2147483648, is
    // the smallest above the signed maximum; the second is the largest a 32-bit count can hold.
    for (std::uint32_t rows : {std::uint32_t{1} << 31, std::uint32_t{0xFFFFFFFFu}})
        for (OperationKind kind : {OperationKind::GetPart, OperationKind::GetWhole, OperationKind::SetPart,
                                   OperationKind::SetWhole, OperationKind::SetElements,
                                   OperationKind::SetComplexElements, OperationKind::GetElements})
            for (std::int32_t row : {0, -1, INT_MIN})
                cases.push_back({rows, kind, row});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(TallArrays, TallTarget, ::testing::ValuesIn(tallCases()), tallCaseName);

} // namespace
