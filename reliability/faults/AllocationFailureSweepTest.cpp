// Every allocation point of every operation that allocates fails in turn,
// counting up from the first until the operation completes. After each
// failure the call reports out of memory, the array holds exactly what the
// model holds, buffers that were already grown are the array's own, and
// nothing leaked. The points swept equal the points of a clean run.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hvtesting/RuntimeTrace.h>

#include "model/Harness.h"

namespace {

using namespace hvrel;
using ::testing::HasSubstr;

const char* const writeFailed = "could not be written: the runtime could not allocate memory";
// This message differs from writeFailed because the call stops halfway: the real part is already
// in the array when the temporary is refused.
const char* const temporaryFailed = "could not create the temporary array for the imaginary part. The real part has been "
                                    "written; the imaginary part has not.";
const char* const readFailed = "could not be read: the runtime could not create the";

// One row of the sweep: the starting array, the operation and what is expected of it. The messages
// list has one entry for each allocation point, in the order in which the points are reached.
struct Path {
    std::string name;
    bool complex;
    std::uint32_t spareCapacity;
    Operation op;
    std::uint64_t points;              // allocation points of a clean run
    std::vector<const char*> messages; // part of the message when point i fails
};

Operation call(OperationKind kind, std::int32_t row, std::int32_t column, bool real = true,
               ValueKind value = ValueKind::SameClass)
{
    Operation op;
    op.kind = kind;
    op.real = real;
    op.row = row;
    op.column = column;
    op.value = value;
    // Every byte of both numbers is nonzero and differs from the others, so whatever bytes an
    // element takes from them, it is not zero and the parts cannot be mistaken for each other.
    op.valueReal = 0x4142434445464748ull;
    op.valueImag = 0x5152535455565758ull;
    return op;
}

// On a 4 x 3 checkerboard: (1, 1) is stored, (2, 1) is not and goes ahead of
// five stored elements.
const std::vector<Path> numericPaths{
    {"InsertionIntoSpareRoomReal", false, 4, call(OperationKind::SetPart, 2, 1), 0, {}},
    {"InsertionIntoSpareRoomComplex", true, 4, call(OperationKind::SetPart, 2, 1), 0, {}},
    {"InsertionWithGrowthReal", false, 0, call(OperationKind::SetPart, 2, 1), 2, {writeFailed, writeFailed}},
    {"InsertionWithGrowthComplex", true, 0, call(OperationKind::SetPart, 2, 1), 3, {writeFailed, writeFailed, writeFailed}},
    {"FirstImaginaryPartOfAStoredElement", false, 0, call(OperationKind::SetPart, 1, 1, false), 1, {writeFailed}},
    {"FirstImaginaryPartOfAnInsertedElement", false, 4, call(OperationKind::SetPart, 2, 1, false), 1, {writeFailed}},
    {"FirstImaginaryPartOfAnInsertedElementWithGrowth", false, 0, call(OperationKind::SetPart, 2, 1, false), 3,
     {writeFailed, writeFailed, writeFailed}},
    {"WholeComplexWriteOfAStoredElement", true, 0,
     call(OperationKind::SetWhole, 1, 1, true, ValueKind::SameClassComplex), 1, {temporaryFailed}},
    {"WholeComplexWriteWithGrowth", true, 0, call(OperationKind::SetWhole, 2, 1, true, ValueKind::SameClassComplex), 4,
     {writeFailed, writeFailed, writeFailed, temporaryFailed}},
    {"WholeComplexWriteFromTheTargetItself", true, 0, call(OperationKind::SetWhole, 2, 1, true, ValueKind::Target), 4,
     {writeFailed, writeFailed, writeFailed, temporaryFailed}},
    {"ReadOfTheRealPart", true, 0, call(OperationKind::GetPart, 1, 1), 1, {readFailed}},
    {"ReadOfTheImaginaryPart", true, 0, call(OperationKind::GetPart, 1, 1, false), 1, {readFailed}},
    {"WholeReadOfARealElement", false, 0, call(OperationKind::GetWhole, 1, 1), 1, {readFailed}},
    {"WholeReadOfAComplexElement", true, 0, call(OperationKind::GetWhole, 1, 1), 3, {readFailed, readFailed, readFailed}},
};

// Logical arrays have no imaginary part, so these paths are kept out of the table that runs for
// the numeric classes.
const std::vector<Path> logicalPaths{
    {"LogicalWholeRead", false, 0, call(OperationKind::GetWhole, 1, 1), 1, {readFailed}},
    {"LogicalWholeWriteWithGrowth", false, 0, call(OperationKind::SetWhole, 2, 1), 2, {writeFailed, writeFailed}},
};

struct Sweep {
    Path path;
    qxClassID classId;
    bool moving; // every reallocation moves its block and poisons the old one
};

// Builds the full product: six numeric classes with 14 paths each plus two logical paths make 86
// sweeps, and running them with and without moving reallocation makes 172.
std::vector<Sweep> sweeps()
{
    std::vector<Sweep> all;
    for (bool moving : {false, true}) {
        for (qxClassID classId : {qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS, qxINT32_CLASS, qxINT64_CLASS})
            for (const Path& path : numericPaths)
                all.push_back({path, classId, moving});
        for (const Path& path : logicalPaths)
            all.push_back({path, qxLOGICAL_CLASS, moving});
    }
    return all;
}

std::uint64_t g_pointsSwept = 0;

class SweepTotal : public ::testing::Environment {
public:
    void TearDown() override { std::cout << "allocation failure points swept: " << g_pointsSwept << std::endl; }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. The initializer
// registers it before the tests run, and its TearDown prints the total once after all of them.
const auto* const sweepTotal = ::testing::AddGlobalTestEnvironment(new SweepTotal);

// Compares the text of the names, not the addresses of the strings.
bool named(const qxTraceRecord& record, const char* function) { return std::string(record.function) == function; }

// Buffers a failed call grew are the array's own; a failed growth leaves the
// old capacity recorded.
void expectGrownBuffersPublished(const std::vector<qxTraceRecord>& records, qxArray_tag* target,
                                 std::uint32_t capacityBefore)
{
    // Read after the call, so these are the buffers the array holds now. An entry can be null when
    // the array has no such part.
    const void* buffers[] = {qxGetData_proxy(target), qxGetImagData_proxy(target), qxGetIr_730_proxy(target)};
    const qxTraceRecord* failed = nullptr;
    for (const qxTraceRecord& record : records) {
        const bool allocation = named(record, "qxRealloc_proxy") || named(record, "qxCalloc_proxy");
        // A matrix creation failed if it returned no array, a reallocation or calloc if it
        // returned no block. A matrix that was created successfully matches neither branch, since
        // a temporary does not belong to the target's buffers.
        if (named(record, "qxCreateNumericMatrix_730_proxy") ? record.array == nullptr
                                                               : allocation && record.pointer == nullptr) {
            failed = &record;
        } else if (allocation) {
            EXPECT_THAT(buffers, ::testing::Contains(record.pointer)) << record.function << " block not published";
        }
    }
    // Leaves only this helper, not the calling test, and protects the dereference below.
    ASSERT_NE(failed, nullptr) << "no allocation failed";
    // The capacity is checked only when a reallocation failed. A later point, such as the
    // temporary for the imaginary part, can fail after the growth has completed, and then a new
    // capacity is legitimate.
    if (named(*failed, "qxRealloc_proxy")) {
        EXPECT_EQ(qxGetNzmax_730_proxy(target), capacityBefore) << "a failed growth keeps the old capacity";
        for (const qxTraceRecord& record : records)
            EXPECT_FALSE(named(record, "qxSetNzmax_730_proxy")) << "capacity published after a failed growth";
    }
}

class AllocationFailureSweep : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<Sweep> {};

// A clean run first counts the allocation points, then each point fails in a run of its own. For
// InsertionWithGrowthReal, points 0 and 1 fail, and point 2 lies past the last allocation, so the
// operation completes there.
TEST_P(AllocationFailureSweep, EveryPointFailsCleanlyUntilTheOperationCompletes)
{
    const Sweep& sweep = GetParam();
    StartingArray setup;
    setup.rows = 4;
    setup.columns = 3;
    setup.classId = sweep.classId;
    setup.complex = sweep.path.complex;
    setup.start = Start::Checkerboard;
    // A fixed content seed gives every harness below the same starting array, so point numbers
    // from the clean run apply to the later runs.
    setup.contentSeed = 7;
    setup.spareCapacity = sweep.path.spareCapacity;
    // Set for both values, so the choice of an earlier sweep does not carry over.
    qxSetMovingRealloc(sweep.moving);

    std::uint64_t clean = 0;
    {
        Harness harness(setup);
        ASSERT_EQ(harness.apply(sweep.path.op), std::nullopt);
        ASSERT_EQ(harness.lastStatus(), HVSMU_OK);
        clean = harness.lastAllocationPoints();
    }
    EXPECT_EQ(clean, sweep.path.points);

    std::uint64_t point = 0;
    for (;; ++point) {
        // Bounds the loop, which otherwise ends only on success. A point equal to the clean count
        // is allowed, because that is the round expected to complete.
        ASSERT_LE(point, clean) << "the operation still fails past the points of a clean run";
        Harness harness(setup);
        // Has to be read before the operation, which may change it.
        const std::uint32_t capacityBefore = qxGetNzmax_730_proxy(harness.target());
        Operation op = sweep.path.op;
        op.failAt = static_cast<std::int32_t>(point);
        // Starts after the harness is built and stops right after the operation, so the records
        // hold neither the setup's allocations nor calls made by the checks below.
        hvtesting::TraceScope trace;
        const std::optional<std::string> problem = harness.apply(op);
        trace.stop();
        ASSERT_EQ(problem, std::nullopt) << "point " << point;
        if (harness.lastStatus() == HVSMU_OK)
            break;
        ASSERT_EQ(harness.lastStatus(), HVSMU_OUT_OF_MEMORY) << "point " << point;
        // Protects the lookup in the next statement when a path lists fewer messages than there
        // are failing points.
        ASSERT_LT(point, sweep.path.messages.size());
        EXPECT_THAT(harness.lastMessage(), HasSubstr(sweep.path.messages[point])) << "point " << point;
        expectGrownBuffersPublished(trace.records(), harness.target(), capacityBefore);
    }
    EXPECT_EQ(point, clean) << "points swept";
    // Reached only if no assertion above ended the test, so the total leaves out sweeps that were
    // cut short. Paths without allocations add zero.
    g_pointsSwept += point;
}

std::string sweepName(const ::testing::TestParamInfo<Sweep>& info)
{
    // GoogleTest requires unique names made of letters, digits and underscores. Path, class and
    // reallocation mode together identify a sweep.
    return info.param.path.name + "_class" + std::to_string(info.param.classId) +
           (info.param.moving ? "_movingRealloc" : "");
}

INSTANTIATE_TEST_SUITE_P(Paths, AllocationFailureSweep, ::testing::ValuesIn(sweeps()), sweepName);

} // namespace
