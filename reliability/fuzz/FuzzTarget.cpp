// libFuzzer target: decodes its input into a starting array (shape, class,
// complexity, contents, now and then a broken structure) and a sequence of
// operations, single and batch, and runs them with the checks of the
// differential test, against the same dense model; on a broken array a
// malformation refusal must leave it unchanged, and the sanitizers catch any
// access outside a buffer. One case in four runs the typed entries, the
// error detail, dead handles, wide batches and streamed exports instead
// (TypedCrossCheck.h).

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "TypedCrossCheck.h"
#include "model/Harness.h"

namespace {

using namespace hvrel;

// Chosen by position through PickValueInArray, so reordering or extending this table, or the
// kinds, malformations and values below, changes what a saved input means. The last three entries
// are plain numbers instead of named classes.
constexpr qxClassID classes[] = {qxLOGICAL_CLASS, qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS,
                                 qxINT32_CLASS,   qxINT64_CLASS,  qxINT8_CLASS,   qxUINT16_CLASS, qxUINT32_CLASS,
                                 qxUINT64_CLASS,  qxCHAR_CLASS,   0,              -1,             INT_MAX};

constexpr OperationKind kinds[] = {OperationKind::GetPart,     OperationKind::GetWhole,
                                   OperationKind::SetPart,     OperationKind::SetWhole,
                                   OperationKind::ToArray,     OperationKind::ToLogicalArray,
                                   OperationKind::SetElements, OperationKind::SetComplexElements,
                                   OperationKind::GetElements};

constexpr Malformation malformations[] = {
    Malformation::ColumnStartsDescending, Malformation::MiddleColumnStartHuge, Malformation::FirstColumnStartNotZero,
    Malformation::CountAboveCapacity,     Malformation::NoRowBuffer,           Malformation::NoValueBuffer,
    Malformation::RowsDescending,         Malformation::RowRepeated,           Malformation::RowAtRowCount,
    Malformation::CapacityAboveBuffers};

constexpr std::size_t maxBatch = 12;

constexpr ValueKind values[] = {ValueKind::SameClass,   ValueKind::SameClassComplex, ValueKind::Wider,
                                ValueKind::SparseStored, ValueKind::Target,          ValueKind::Null,
                                ValueKind::Narrower,    ValueKind::EmptyDense,       ValueKind::EmptySparse,
                                ValueKind::NoDataBuffer};

// Shapes past the small ones: the linear phase of the growth policy.
struct Shape {
    std::uint32_t rows, columns;
};
constexpr Shape largeShapes[] = {{100, 100}, {1, 1300}, {200, 3}, {3, 200}};

constexpr std::size_t maxOperations = 256;

std::int32_t decodeIndex(FuzzedDataProvider& in, std::uint32_t extent)
{
    // The byte is taken before extent is looked at, so an index costs one byte in every array.
    // Bytes from 240 up, 16 of 256, give an outside index: with extent 24, byte 50 gives 3 and
    // byte 244 gives 25, the fifth choice.
    const auto byte = in.ConsumeIntegral<std::uint8_t>();
    if (extent == 0 || byte >= 240) {
        const std::int32_t outside[] = {0, -1, INT_MIN, INT_MAX, static_cast<std::int32_t>(extent) + 1,
                                        -static_cast<std::int32_t>(extent)};
        return outside[byte % 6];
    }
    return static_cast<std::int32_t>(1 + byte % extent);
}

// Value, batch and refuseDense take bytes only when the kind uses them, so fewer mutations of an
// input are without effect. Once the input runs out, the provider returns the lowest value of each
// range, so an operation cut off in the middle still decodes, with target Null if that draw found
// no bytes.
Operation decodeOperation(FuzzedDataProvider& in, const StartingArray& array)
{
    Operation op;
    op.kind = in.PickValueInArray(kinds);
    op.real = in.ConsumeBool();
    const auto target = in.ConsumeIntegralInRange<std::uint8_t>(0, 31);
    op.target = target == 0 ? TargetKind::Null : target == 1 ? TargetKind::Dense : TargetKind::Own;
    const auto form = in.ConsumeIntegralInRange<std::uint8_t>(0, 15);
    op.form = form == 0 ? IndexForm::Triple : form == 1 ? IndexForm::Single : form == 2 ? IndexForm::Empty
              : form == 3 ? IndexForm::Null : IndexForm::Pair;
    op.row = decodeIndex(in, array.rows);
    op.column = decodeIndex(in, array.columns);
    if (isWrite(op.kind)) {
        op.value = in.PickValueInArray(values);
        op.valueReal = in.ConsumeIntegral<std::uint64_t>();
        op.valueImag = in.ConsumeIntegral<std::uint64_t>();
    }
    if (isBatch(op.kind)) {
        const auto count = in.ConsumeIntegralInRange<std::size_t>(0, maxBatch);
        // Stops with the input; otherwise an exhausted provider would fill up the batch with
        // copies of one entry.
        for (std::size_t n = 0; n < count && in.remaining_bytes() > 0; ++n) {
            BatchEntry entry;
            entry.row = decodeIndex(in, array.rows);
            entry.column = decodeIndex(in, array.columns);
            entry.real = in.ConsumeIntegral<std::uint64_t>();
            entry.imag = op.kind == OperationKind::SetComplexElements ? in.ConsumeIntegral<std::uint64_t>() : 0;
            op.batch.push_back(entry);
        }
    }
    if (isExport(op.kind))
        op.refuseDense = in.ConsumeIntegralInRange<std::uint8_t>(0, 15) == 0;
    const auto fail = in.ConsumeIntegral<std::uint8_t>();
    // 16 of 256 bytes arm a failure: byte 7 gives failAt 2, and from 16 up it is -1, no failure.
    op.failAt = fail < 16 ? fail % 5 : -1;
    return op;
}

StartingArray decodeArray(FuzzedDataProvider& in)
{
    StartingArray array;
    const auto shape = in.ConsumeIntegral<std::uint8_t>();
    // 8 of 256 bytes choose a large shape, 248 the first; the rest take two more draws, which
    // include 0 rows or columns.
    if (shape >= 248) {
        array.rows = largeShapes[shape % 4].rows;
        array.columns = largeShapes[shape % 4].columns;
    } else {
        array.rows = in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
        array.columns = in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
    }
    array.classId = in.PickValueInArray(classes);
    // The && leaves the bool undrawn for logical arrays, which are never complex here.
    array.complex = array.classId != qxLOGICAL_CLASS && in.ConsumeBool();
    // Relies on Start having the values 0 to 3; a further start kind would not be reached until
    // this range grows.
    array.start = static_cast<Start>(in.ConsumeIntegralInRange<int>(0, 3));
    array.contentSeed = in.ConsumeIntegral<std::uint64_t>();
    array.spareCapacity = in.ConsumeIntegralInRange<std::uint32_t>(0, 80);
    if (in.ConsumeIntegralInRange<std::uint8_t>(0, 7) == 0)
        array.malformation = in.PickValueInArray(malformations);
    return array;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // Has to come first: the operations' indexes are decoded against the array's rows and columns.
    const StartingArray array = decodeArray(in);
    // One case in four checks the typed entries against the element and batch entries instead.
    if (in.ConsumeIntegralInRange<std::uint8_t>(0, 3) == 0) {
        if (const auto failure = hvfuzz::runTypedCase(array, in)) {
            std::fprintf(stderr, "typed cross-check failure\n  array: %s\n  %s\n", describe(array).c_str(),
                         failure->c_str());
            // An abort is what libFuzzer records as a finding and keeps the input for; a returned
            // 0 just means that the input is done.
            std::abort();
        }
        return 0;
    }
    std::vector<Operation> operations;
    // Every decoded operation takes at least one byte while some remain, so the loop ends; the cap
    // bounds the work on long inputs.
    while (in.remaining_bytes() > 0 && operations.size() < maxOperations)
        operations.push_back(decodeOperation(in, array));

    if (const auto failure = runCase(array, operations)) {
        std::fprintf(stderr, "differential failure\n  array: %s\n", describe(array).c_str());
        // failure->applied counts the operations up to the failing one, so the list ends with it.
        // Nothing is shortened here as in DifferentialTest's shrink(); libFuzzer can minimize the
        // saved input itself.
        for (std::size_t i = 0; i < failure->applied; ++i)
            std::fprintf(stderr, "    %zu. %s\n", i + 1, describe(operations[i]).c_str());
        std::fprintf(stderr, "  after operation %zu: %s\n", failure->applied, failure->message.c_str());
        std::abort();
    }
    return 0;
}
