// Runs operations on a runtime array through the C interface and on a dense
// model side by side, and reports the first disagreement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvtesting/ArraySnapshot.h>

#include "DenseModel.h"
#include "Operation.h"

namespace hvrel {

enum class Start : std::uint8_t {
    Empty,
    Random,       // each position stored with a density drawn from the seed
    Full,         // every position stored
    Checkerboard, // positions with row + column even stored
};

// A break of the compressed-column structure made in the starting array,
// when the array has what it needs (stored elements, columns); otherwise the
// array stays as built.
enum class Malformation : std::uint8_t {
    None,
    ColumnStartsDescending,  // starts 1 and 2 become nnz and 0 (three columns or more)
    MiddleColumnStartHuge,   // start 1 becomes 2^30 (two columns or more)
    FirstColumnStartNotZero, // start 0 becomes 1
    CountAboveCapacity,      // the capacity recorded becomes nnz - 1
    NoRowBuffer,             // the row-index buffer is taken away
    NoValueBuffer,           // the real buffer is taken away
    RowsDescending,          // the first two rows of the first column holding two swap
    RowRepeated,             // the second row of that column repeats the first
    RowAtRowCount,           // the last row of the first column holding one becomes M
    CapacityAboveBuffers,    // the capacity recorded becomes one more than the buffers hold
};

const char* malformationName(Malformation malformation);

// The starting array of a run. Values are drawn from contentSeed; the
// capacity is the element count plus spareCapacity.
struct StartingArray {
    std::uint32_t rows = 3;
    std::uint32_t columns = 2;
    qxClassID classId = qxDOUBLE_CLASS;
    bool complex = false;
    Start start = Start::Empty;
    std::uint64_t contentSeed = 0;
    std::uint32_t spareCapacity = 0;
    Malformation malformation = Malformation::None;
};

std::string describe(const StartingArray& setup);

hvsmu_status statusOf(Outcome outcome);

// Owns the target array of one run (and a dense array for calls on a
// non-sparse target) and the model that shadows it.
class Harness {
public:
    explicit Harness(const StartingArray& setup);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Runs op on the array and on the model; checks the status, the result,
    // the value array, the allocation points reached and then checkState().
    // On a malformed array (one the setup broke) the model stands aside:
    // HVSMU_MALFORMED_ARRAY must leave the array bit for bit as it was, and
    // every call must leave no runtime array behind.
    std::optional<std::string> apply(const Operation& op);

    // The array against the model: the compressed-column layout, class,
    // dimensions, capacity, element count, complexity, every stored value,
    // and the live array and block counts.
    std::optional<std::string> checkState() const;

    qxArray_tag* target() const { return m_target; }
    bool malformed() const { return m_malformed; }
    const DenseModel& model() const { return m_model; }

    // Of the last apply().
    hvsmu_status lastStatus() const { return m_lastStatus; }
    const std::string& lastMessage() const { return m_lastMessage; }
    std::uint64_t lastAllocationPoints() const { return m_lastAllocationPoints; }
    enum class Return { Nothing, NullHandle, Array, DenseArray, NoDenseArray };
    Return lastReturn() const { return m_lastReturn; }

private:
    qxArray_tag* m_target = nullptr;
    qxArray_tag* m_dense = nullptr;
    void* m_detached = nullptr; // a buffer the malformation took from the target
    bool m_malformed = false;
    DenseModel m_model;
    bool m_startedComplex;
    std::uint32_t m_startCapacity = 0;
    std::int64_t m_baseArrays = 0;
    std::int64_t m_baseBlocks = 0;
    hvsmu_status m_lastStatus = HVSMU_OK;
    std::string m_lastMessage;
    std::uint64_t m_lastAllocationPoints = 0;
    Return m_lastReturn = Return::Nothing;
};

struct CaseFailure {
    std::size_t applied; // operations applied when the check failed; 0 = the starting state
    std::string message;
};

// Runs the operations from setup, checking after each; the first failure.
std::optional<CaseFailure> runCase(const StartingArray& setup, const std::vector<Operation>& operations);

} // namespace hvrel
