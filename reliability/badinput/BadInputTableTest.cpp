// Bad inputs through the C interface, one row per case: the status and the
// message (or the null result, or no effect), the target bit for bit as it
// was wherever nothing is to be written, and nothing leaked. Each row also
// runs against the dense model.

#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/RuntimeTrace.h>

#include "model/Harness.h"

namespace {

using namespace hvrel;
using Return = Harness::Return;
using hvtesting::ArraySnapshot;

enum class Effect {
    None,        // a failure, or a write with no effect: the target as it was
    NullResult,  // a read answering the null handle
    Result,      // a read answering an array
    NotProduced, // an export creating no array
    Produced,    // an export filling an array
    Written,     // a write that worked
};

struct Row {
    std::string name;
    StartingArray array;
    Operation op;
    hvsmu_status status;
    std::string message;
    Effect effect;
};

// 3 x 2 complex double: (1, 1), (3, 1) and (2, 2) stored, (2, 1) not.
StartingArray fixture(qxClassID classId = qxDOUBLE_CLASS, bool complex = true)
{
    StartingArray array;
    array.rows = 3;
    array.columns = 2;
    array.classId = classId;
    array.complex = complex;
    array.start = Start::Checkerboard;
    array.contentSeed = 11;
    return array;
}

StartingArray emptyFixture()
{
    StartingArray array = fixture();
    array.start = Start::Empty;
    return array;
}

Operation call(OperationKind kind, bool real = true)
{
    Operation op;
    op.kind = kind;
    op.real = real;
    op.row = 2;
    op.column = 1;
    op.value = kind == OperationKind::SetWhole ? ValueKind::SameClassComplex : ValueKind::SameClass;
    op.valueReal = 0x400921FB54442D18ull;
    op.valueImag = 0xC005BF0A8B145769ull;
    return op;
}

const char* entryName(OperationKind kind, bool real)
{
    switch (kind) {
    case OperationKind::GetPart: return real ? "GetReal" : "GetImag";
    case OperationKind::GetWhole: return "GetWhole";
    case OperationKind::SetPart: return real ? "SetReal" : "SetImag";
    case OperationKind::SetWhole: return "SetWhole";
    case OperationKind::ToArray: return real ? "ToArrayReal" : "ToArrayImag";
    case OperationKind::ToLogicalArray: return "ToLogicalArray";
    }
    return "?";
}

Effect successOf(OperationKind kind)
{
    return isRead(kind) ? Effect::Result : isExport(kind) ? Effect::Produced : Effect::Written;
}

Effect unsupportedOf(OperationKind kind)
{
    return isRead(kind) ? Effect::NullResult : isExport(kind) ? Effect::NotProduced : Effect::None;
}

std::string shortVector(int count)
{
    return "The index vector has " + std::to_string(count) + " element(s); a row and a column are needed.";
}

std::string rowOutside(std::int32_t index)
{
    return "Row index " + std::to_string(index) + " is outside the 3-by-2 array; valid rows are 1 to 3.";
}

std::string columnOutside(std::int32_t index)
{
    return "Column index " + std::to_string(index) + " is outside the 3-by-2 array; valid columns are 1 to 2.";
}

std::string numberName(std::int32_t value)
{
    if (value == INT_MIN)
        return "IntMin";
    if (value == INT_MAX)
        return "IntMax";
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

std::vector<Row> rows()
{
    std::vector<Row> table;
    const auto add = [&](std::string name, StartingArray array, Operation op, hvsmu_status status, std::string message,
                         Effect effect) { table.push_back({std::move(name), array, op, status, std::move(message), effect}); };

    // Index vectors, for every entry that reads one.
    const std::pair<OperationKind, bool> indexed[] = {{OperationKind::GetPart, true},
                                                      {OperationKind::GetWhole, true},
                                                      {OperationKind::SetPart, true},
                                                      {OperationKind::SetWhole, true}};
    for (const auto& [kind, real] : indexed) {
        const std::string entry = entryName(kind, real);
        Operation op = call(kind, real);
        op.form = IndexForm::Null;
        add(entry + "_NullIndexVector", fixture(), op, HVSMU_NULL_INDEX_VECTOR, "The index vector is null.", Effect::None);
        op.form = IndexForm::Empty;
        add(entry + "_EmptyIndexVector", fixture(), op, HVSMU_SHORT_INDEX_VECTOR, shortVector(0), Effect::None);
        op.form = IndexForm::Single;
        add(entry + "_OneElementIndexVector", fixture(), op, HVSMU_SHORT_INDEX_VECTOR, shortVector(1), Effect::None);
        op.form = IndexForm::Triple;
        add(entry + "_ThirdIndexIgnored", fixture(), op, HVSMU_OK, "", successOf(kind));
        for (std::int32_t bad : {0, -1, INT_MIN, INT_MAX, 4}) {
            op = call(kind, real);
            op.row = bad;
            add(entry + "_Row" + numberName(bad), fixture(), op, HVSMU_INDEX_OUT_OF_RANGE, rowOutside(bad), Effect::None);
        }
        for (std::int32_t bad : {0, -1, INT_MIN, INT_MAX, 3}) {
            op = call(kind, real);
            op.column = bad;
            add(entry + "_Column" + numberName(bad), fixture(), op, HVSMU_INDEX_OUT_OF_RANGE, columnOutside(bad),
                Effect::None);
        }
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
    for (const auto& [kind, real] : entries) {
        Operation op = call(kind, real);
        op.target = TargetKind::Null;
        add(std::string(entryName(kind, real)) + "_NullHandle", fixture(), op, HVSMU_INVALID_TARGET,
            "The sparse array handle is null.", Effect::None);
        op.target = TargetKind::Dense;
        add(std::string(entryName(kind, real)) + "_DenseArray", fixture(), op, HVSMU_INVALID_TARGET,
            "The array is not a sparse array.", Effect::None);
    }

    // Value arrays that cannot supply a value, and those that can.
    const std::pair<OperationKind, bool> writes[] = {
        {OperationKind::SetPart, true}, {OperationKind::SetPart, false}, {OperationKind::SetWhole, true}};
    for (const auto& [kind, real] : writes) {
        const std::string entry = entryName(kind, real);
        Operation op = call(kind, real);
        op.value = ValueKind::Null;
        add(entry + "_NullValueArray", fixture(), op, HVSMU_INVALID_VALUE_ARRAY, "The value array handle is null.",
            Effect::None);
        op.value = ValueKind::EmptyDense;
        add(entry + "_EmptyValueArray", fixture(), op, HVSMU_INVALID_VALUE_ARRAY, "The value array has no element.",
            Effect::None);
        op.value = ValueKind::Narrower;
        add(entry + "_NarrowerValueArray", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array holds elements of 4 byte(s); the target needs 8.", Effect::None);
        op.value = ValueKind::EmptySparse;
        add(entry + "_SparseValueArrayStoringNothing", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array is sparse and stores no element.", Effect::None);
        op.value = ValueKind::Wider;
        add(entry + "_WiderValueArrayTakenByteForByte", fixture(), op, HVSMU_OK, "", Effect::Written);
        op.value = ValueKind::SparseStored;
        add(entry + "_SparseValueArrayGivesItsFirstElement", fixture(), op, HVSMU_OK, "", Effect::Written);
        op.value = ValueKind::Target;
        add(entry + "_TargetAsItsOwnValue", fixture(), op, HVSMU_OK, "", Effect::Written);
        add(entry + "_EmptyTargetAsItsOwnValue", emptyFixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array is sparse and stores no element.", Effect::None);
    }
    struct LogicalValue {
        ValueKind value;
        const char* name;
        const char* message; // empty: the write works
    };
    for (const LogicalValue& v : {LogicalValue{ValueKind::Null, "NullValueArray", "The value array handle is null."},
                                  LogicalValue{ValueKind::EmptyDense, "EmptyValueArray", "The value array has no element."},
                                  LogicalValue{ValueKind::EmptySparse, "SparseValueArrayStoringNothing",
                                               "The value array is sparse and stores no element."},
                                  LogicalValue{ValueKind::Target, "TargetAsItsOwnValue", ""}}) {
        Operation op = call(OperationKind::SetWhole);
        op.value = v.value;
        const bool works = *v.message == '\0';
        add(std::string("LogicalSetWhole_") + v.name, fixture(qxLOGICAL_CLASS, false), op,
            works ? HVSMU_OK : HVSMU_INVALID_VALUE_ARRAY, v.message, works ? Effect::Written : Effect::None);
    }

    // Several faults at once: target, then class, then value, then index
    // vector, then range.
    {
        Operation op = call(OperationKind::SetPart);
        op.form = IndexForm::Null;
        op.value = ValueKind::Null;
        op.target = TargetKind::Null;
        add("Order_NullTargetBeforeEverything", fixture(), op, HVSMU_INVALID_TARGET, "The sparse array handle is null.",
            Effect::None);
        op.target = TargetKind::Dense;
        add("Order_DenseTargetBeforeEverything", fixture(), op, HVSMU_INVALID_TARGET, "The array is not a sparse array.",
            Effect::None);
        op.target = TargetKind::Own;
        add("Order_ClassWithoutInstanceChecksNothingElse", fixture(qxUINT16_CLASS), op, HVSMU_OK, "", Effect::None);
        add("Order_LogicalHasNoFlaggedWriteAndChecksNothingElse", fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            Effect::None);
        add("Order_ValueBeforeIndexVector", fixture(), op, HVSMU_INVALID_VALUE_ARRAY, "The value array handle is null.",
            Effect::None);
        op.kind = OperationKind::SetWhole;
        add("Order_LogicalWholeWriteValueBeforeIndexVector", fixture(qxLOGICAL_CLASS, false), op,
            HVSMU_INVALID_VALUE_ARRAY, "The value array handle is null.", Effect::None);
        op.value = ValueKind::Target;
        add("Order_EmptyTargetAsValueBeforeIndexVector", emptyFixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array is sparse and stores no element.", Effect::None);
        op = call(OperationKind::SetPart);
        op.value = ValueKind::Narrower;
        op.row = INT_MIN;
        add("Order_ValueBeforeRange", fixture(), op, HVSMU_INVALID_VALUE_ARRAY,
            "The value array holds elements of 4 byte(s); the target needs 8.", Effect::None);
        op = call(OperationKind::SetWhole);
        op.form = IndexForm::Single;
        op.row = 0;
        add("Order_IndexVectorBeforeRange", fixture(), op, HVSMU_SHORT_INDEX_VECTOR, shortVector(1), Effect::None);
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
        op.kind = OperationKind::GetWhole;
        add("Order_WholeReadOfLogicalReadsTheIndexVector", fixture(qxLOGICAL_CLASS, false), op, HVSMU_NULL_INDEX_VECTOR,
            "The index vector is null.", Effect::None);
        op = call(OperationKind::ToArray);
        op.refuseDense = true;
        op.target = TargetKind::Dense;
        add("Order_ExportTargetBeforeTheAllocator", fixture(), op, HVSMU_INVALID_TARGET,
            "The array is not a sparse array.", Effect::None);
        op.target = TargetKind::Own;
        add("Order_ExportOfLogicalNeverAsksTheAllocator", fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            Effect::NotProduced);
        add("ExportRefusedByTheAllocator", fixture(), op, HVSMU_DENSE_ARRAY_FAILED, "The dense array could not be created.",
            Effect::None);
        op.kind = OperationKind::ToLogicalArray;
        add("Order_LogicalExportOfANumericArrayNeverAsksTheAllocator", fixture(), op, HVSMU_OK, "", Effect::NotProduced);
        add("LogicalExportRefusedByTheAllocator", fixture(qxLOGICAL_CLASS, false), op, HVSMU_DENSE_ARRAY_FAILED,
            "The dense array could not be created.", Effect::None);
    }

    // Classes without an instance give the null result or no effect, with a
    // null index vector and a null value array that would fail any check.
    const qxClassID unsupported[] = {0, 1, 2, 4, 5, 8, 11, 13, 15, 16, -1, 1000, INT_MIN, INT_MAX};
    for (qxClassID classId : unsupported) {
        for (bool complex : {false, true}) {
            for (const auto& [kind, real] : entries) {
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
        if (kind == OperationKind::GetWhole || kind == OperationKind::SetWhole || kind == OperationKind::ToLogicalArray)
            continue;
        Operation op = call(kind, real);
        op.form = IndexForm::Null;
        op.value = ValueKind::Null;
        add(std::string("Logical_") + entryName(kind, real), fixture(qxLOGICAL_CLASS, false), op, HVSMU_OK, "",
            unsupportedOf(kind));
    }
    for (qxClassID classId : {qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS, qxINT32_CLASS, qxINT64_CLASS})
        add("Class" + numberName(classId) + "_ToLogicalArray", fixture(classId, true), call(OperationKind::ToLogicalArray),
            HVSMU_OK, "", Effect::NotProduced);
    return table;
}

std::size_t g_rowsRun = 0;

class RowTotal : public ::testing::Environment {
public:
    void TearDown() override { std::cout << "bad-input rows: " << g_rowsRun << std::endl; }
};
const auto* const rowTotal = ::testing::AddGlobalTestEnvironment(new RowTotal);

// The element of (row, column), 1-based, as (real, imaginary) bytes; false when not stored.
bool elementAt(const qxArray_tag* array, std::int32_t row, std::int32_t column, Bits& real, Bits& imag)
{
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    const std::uint32_t size = qxGetElementSize_proxy(array);
    for (std::uint32_t p = jc[column - 1]; p < jc[column]; ++p) {
        if (ir[p] != static_cast<std::uint32_t>(row - 1))
            continue;
        real = imag = 0;
        std::memcpy(&real, static_cast<const unsigned char*>(qxGetData_proxy(array)) + std::size_t{p} * size, size);
        if (const void* pi = qxGetImagData_proxy(array))
            std::memcpy(&imag, static_cast<const unsigned char*>(pi) + std::size_t{p} * size, size);
        return true;
    }
    return false;
}

Bits firstBits(const std::vector<unsigned char>& bytes, std::uint32_t size)
{
    Bits bits = 0;
    std::memcpy(&bits, bytes.data(), size);
    return bits;
}

class BadInputTable : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<Row> {};

TEST_P(BadInputTable, GivesItsResultAndLeavesTheTargetAsItWas)
{
    const Row& row = GetParam();
    ++g_rowsRun;
    Harness harness(row.array);
    const ArraySnapshot before = ArraySnapshot::of(harness.target());
    EXPECT_EQ(harness.apply(row.op), std::nullopt) << "against the model";
    EXPECT_EQ(harness.lastStatus(), row.status);
    EXPECT_EQ(harness.lastMessage(), row.message);

    const Return expectedReturn = row.effect == Effect::NullResult    ? Return::NullHandle
                                  : row.effect == Effect::Result      ? Return::Array
                                  : row.effect == Effect::NotProduced ? Return::NoDenseArray
                                  : row.effect == Effect::Produced    ? Return::DenseArray
                                                                      : Return::Nothing;
    EXPECT_EQ(harness.lastReturn(), expectedReturn);

    const ArraySnapshot after = ArraySnapshot::of(harness.target());
    if (row.effect != Effect::Written) {
        EXPECT_TRUE(after == before) << "the target changed";
        return;
    }
    EXPECT_FALSE(after == before) << "nothing was written";
    if (row.op.value != ValueKind::Target)
        return;
    // The value was copied from the target's first stored element before the
    // write moved it.
    Bits real = 0;
    Bits imag = 0;
    ASSERT_TRUE(elementAt(harness.target(), row.op.row, row.op.column, real, imag));
    const Bits firstReal = firstBits(before.realBytes, before.elementSize);
    const bool wholeComplex = row.op.kind == OperationKind::SetWhole && before.complex;
    EXPECT_EQ(row.op.real ? real : imag, firstReal);
    if (wholeComplex) {
        EXPECT_EQ(imag, firstBits(before.imagBytes, before.elementSize));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
