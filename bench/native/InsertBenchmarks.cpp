// W2 insert: distinct random positions written one at a time into an empty
// array, which is a valid compressed-column array after every call.
//
// The floor is a bare in-place insertion: binary search in the column, one
// memmove per buffer, the column starts after the column raised, capacity
// doubled when full. Eigen is measured twice: with makeCompressed() after
// every insertion (the same contract) and in its recommended form (reserve
// per column, insert, one makeCompressed() at the end).
//
// W2b, the same elements written in one call, is in BatchInsertBenchmarks.cpp.
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvtesting/CompressedColumnCheck.h>
#include <hvsparseutil/UtilityOperations.h>

#include "Inputs.h"
#include "Registry.h"

namespace hvbench {
namespace {

// pairs holds the 1-based positions flat, in the order of elements: element k has its row at 2 * k
// and its column at 2 * k + 1.
struct InsertInputs {
    std::uint32_t dim = 0;
    std::vector<Element> elements;
    std::vector<std::int32_t> pairs;
};

// Built on the first call and kept until the process ends. Later calls return the same inputs
// whatever sizes they pass, so one run must use one set of sizes.
const InsertInputs& insertInputs(const Sizes& sizes)
{
    static const InsertInputs* inputs = [&] {
        auto* in = new InsertInputs;
        in->dim = sizes.insertDim;
        in->elements = distinctElements(sizes.insertDim, sizes.insertDim, sizes.inserts, kInsertSeed);
        in->pairs = indexPairs(positionsOf(in->elements));
        return in;
    }();
    return *inputs;
}

// Asks for capacity 0, so the growth of the buffers is part of the insertion run.
OwnedArray emptyTarget(std::uint32_t dim)
{
    OwnedArray target(qxCreateSparseMatrix(dim, dim, 0, qxDOUBLE_CLASS, qxREAL));
    if (!target)
        throw std::runtime_error("the runtime could not create the target array");
    return target;
}

// A 1 x 1 double that is reused for each write, which keeps the creation of value arrays out of
// the timings and out of the allocation count in insertFacts().
OwnedArray valueArray()
{
    OwnedArray value(qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxREAL));
    if (!value)
        throw std::runtime_error("the runtime could not create the value array");
    return value;
}

// Every element written is stored with its value, and nothing else is.
bool holdsExactly(const qxArray_tag* array, const std::vector<Element>& elements)
{
    const Csc expected = toCsc(qxGetM_proxy(array), qxGetN_proxy(array), elements);
    const std::uint32_t n = qxGetN_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    // The order of the comparisons matters: equal column starts prove that the array stores
    // exactly nnz elements, and only then are that many row indices and values read from it.
    return std::memcmp(jc, expected.columnStart.data(), (std::size_t{n} + 1) * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(qxGetIr_730_proxy(array), expected.rowIndex.data(), expected.nnz() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(qxGetData_proxy(array), expected.real.data(), expected.nnz() * sizeof(double)) == 0;
}

void projectInsert(benchmark::State& state, const Sizes& sizes)
{
    const InsertInputs& in = insertInputs(sizes);
    const OwnedArray value = valueArray();
    // Points into the value array, so storing through it changes what the next setElement() call
    // is given.
    auto* slot = static_cast<double*>(qxGetData_proxy(value.get()));
    for (auto _ : state) {
        state.PauseTiming();
        OwnedArray target = emptyTarget(in.dim);
        state.ResumeTiming();
        for (std::size_t k = 0; k < in.elements.size(); ++k) {
            *slot = in.elements[k].real;
            // Passes element k's own two indices: k = 3 uses pairs[6] and pairs[7].
            hv::setElement(target.get(), {&in.pairs[2 * k], 2}, true, value.get());
        }
        // The check and the destruction of the target stay outside the timed region. The capacity
        // counter keeps the figure of the last iteration.
        state.PauseTiming();
        if (!holdsExactly(target.get(), in.elements))
            state.SkipWithError("the array does not hold the elements written");
        state.counters["capacity"] = qxGetNzmax_730_proxy(target.get());
        target.reset();
        state.ResumeTiming();
    }
    state.counters["ops"] = static_cast<double>(in.elements.size());
}

// A compressed-column double array grown in place.
class BareCsc {
public:
    // Equal column starts mean that the columns are empty. The two buffers stay null until the
    // first insert() calls grow().
    explicit BareCsc(std::uint32_t columns) : m_columnStart(std::size_t{columns} + 1, 0) {}
    ~BareCsc()
    {
        std::free(m_rows);
        std::free(m_values);
    }
    BareCsc(const BareCsc&) = delete;
    BareCsc& operator=(const BareCsc&) = delete;

    // Requires j below the column count and a position that is not stored yet, since a repeated
    // one would be stored twice. Example: starts {0, 2, 3} and rows {1, 4, 0}; inserting row 3 in
    // column 0 finds offset 1, moves the 2 entries behind it, and leaves rows {1, 3, 4, 0} and
    // starts {0, 3, 4}.
    void insert(std::uint32_t i, std::uint32_t j, double value)
    {
        const std::uint32_t* first = m_rows + m_columnStart[j];
        const std::uint32_t* last = m_rows + m_columnStart[j + 1];
        // Kept as an index and not a pointer because grow() may move the buffers, after which
        // first and last are no longer valid.
        const auto offset = static_cast<std::size_t>(std::lower_bound(first, last, i) - m_rows);
        // Must come before the shift, which writes one entry past the current end.
        if (m_nnz == m_capacity)
            grow();
        // The tail includes the entries of all later columns, since the columns lie back to back.
        // Source and target overlap, hence memmove.
        const std::size_t tail = m_nnz - offset;
        std::memmove(m_rows + offset + 1, m_rows + offset, tail * sizeof(std::uint32_t));
        std::memmove(m_values + offset + 1, m_values + offset, tail * sizeof(double));
        m_rows[offset] = i;
        m_values[offset] = value;
        // The start of column j itself stays, even when the new element becomes the column's
        // first.
        for (std::size_t k = std::size_t{j} + 1; k < m_columnStart.size(); ++k)
            ++m_columnStart[k];
        ++m_nnz;
    }

    std::uint32_t capacity() const { return m_capacity; }
    std::uint32_t reallocations() const { return m_reallocations; }

private:
    void grow()
    {
        // Capacities run 64, 128, 256 and so on: 200 insertions end at 256 after three growths,
        // which count as six reallocations because each growth resizes both buffers.
        m_capacity = m_capacity == 0 ? 64 : 2 * m_capacity;
        m_rows = static_cast<std::uint32_t*>(std::realloc(m_rows, std::size_t{m_capacity} * sizeof(std::uint32_t)));
        m_values = static_cast<double*>(std::realloc(m_values, std::size_t{m_capacity} * sizeof(double)));
        if (m_rows == nullptr || m_values == nullptr)
            throw std::bad_alloc();
        m_reallocations += 2;
    }

    std::vector<std::uint32_t> m_columnStart;
    std::uint32_t* m_rows = nullptr;
    double* m_values = nullptr;
    std::uint32_t m_nnz = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_reallocations = 0;
};

void floorInsert(benchmark::State& state, const Sizes& sizes)
{
    const InsertInputs& in = insertInputs(sizes);
    for (auto _ : state) {
        // Built and destroyed inside the timed region, unlike the target in projectInsert().
        BareCsc csc(in.dim);
        for (const Element& e : in.elements)
            csc.insert(e.position.row, e.position.column, e.real);
        benchmark::ClobberMemory();
        state.PauseTiming();
        state.counters["capacity"] = csc.capacity();
        state.counters["reallocations"] = csc.reallocations();
        state.ResumeTiming();
    }
    state.counters["ops"] = static_cast<double>(in.elements.size());
}

void eigenInsertCompressEach(benchmark::State& state, const Sizes& sizes)
{
    const InsertInputs& in = insertInputs(sizes);
    const auto dim = static_cast<Eigen::Index>(in.dim);
    for (auto _ : state) {
        Eigen::SparseMatrix<double> a(dim, dim);
        for (const Element& e : in.elements) {
            // insert() requires that the element does not exist yet. Inserting into a compressed
            // matrix takes Eigen out of compressed mode, so the makeCompressed() that follows has
            // to pack the matrix again for each element.
            a.insert(e.position.row, e.position.column) = e.real;
            a.makeCompressed();
        }
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        // Compares only the number of elements, not their positions or values.
        if (a.nonZeros() != static_cast<Eigen::Index>(in.elements.size()))
            state.SkipWithError("Eigen lost elements");
        state.ResumeTiming();
    }
    state.counters["ops"] = static_cast<double>(in.elements.size());
}

// Eigen's recommended form: room reserved per column for 1.2 times the mean
// count of a column, then one makeCompressed() after the last insertion.
void eigenInsertReserved(benchmark::State& state, const Sizes& sizes)
{
    const InsertInputs& in = insertInputs(sizes);
    const auto dim = static_cast<Eigen::Index>(in.dim);
    // The cast rounds down and the added 1 keeps at least one slot per column. For 24 elements in
    // 10 columns, 1.2 * 2.4 = 2.88 becomes 2, plus 1 gives 3.
    const int perColumn = static_cast<int>(1.2 * static_cast<double>(in.elements.size()) / static_cast<double>(in.dim)) + 1;
    for (auto _ : state) {
        Eigen::SparseMatrix<double> a(dim, dim);
        // The room is a reservation, not a limit: a column that receives more elements still takes
        // them, at the cost of extra work in Eigen.
        a.reserve(Eigen::VectorXi::Constant(dim, perColumn));
        for (const Element& e : in.elements)
            a.insert(e.position.row, e.position.column) = e.real;
        // Closes the unused gaps that the reservation left between columns.
        a.makeCompressed();
        benchmark::DoNotOptimize(a.valuePtr());
    }
    state.counters["ops"] = static_cast<double>(in.elements.size());
    state.counters["reservedPerColumn"] = perColumn;
}

} // namespace

// One iteration is already a full run of insertions, so the count is fixed at 1. The closures copy
// sizes because they run after this function has returned.
void registerInsertBenchmarks(const Sizes& sizes)
{
    const auto add = [&](const char* name, void (*fn)(benchmark::State&, const Sizes&)) {
        return benchmark::RegisterBenchmark(name, [fn, sizes](benchmark::State& state) { fn(state, sizes); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    };
    add("W2Insert/HV.setElement", projectInsert);
    add("W2Insert/Floor.memmoveInsert", floorInsert);
    add("W2Insert/Eigen.insertCompressEach", eigenInsertCompressEach);
    add("W2Insert/Eigen.reservedInsertCompressOnce", eigenInsertReserved);
}

// What the project's insertion run does to the array: the capacities it
// passes through, the reallocations (every allocation point reached: the
// value array is made before), and whether the array is a valid
// compressed-column array at checkpoints along the way and at the end.
std::map<std::string, std::string> insertFacts(const Sizes& sizes)
{
    const InsertInputs& in = insertInputs(sizes);
    const OwnedArray value = valueArray();
    auto* slot = static_cast<double*>(qxGetData_proxy(value.get()));
    OwnedArray target = emptyTarget(in.dim);
    // Spreads about 200 checks over the run. With 1000 elements it is 5, so calls 1, 6, 11 and so
    // on are checked, 200 in all, plus the last one. The lower bound of 1 avoids a remainder by
    // zero when there are fewer than 200 elements.
    const std::size_t checkEvery = std::max<std::size_t>(1, in.elements.size() / 200);

    // Starts with the capacity granted at creation, so the number of growths is the list's size
    // minus one.
    std::vector<std::uint32_t> capacities{qxGetNzmax_730_proxy(target.get())};
    std::size_t checks = 0;
    std::string violation;
    // Reset after both arrays exist, so the count covers the insertion loop alone.
    qxResetAllocationPointCount();
    for (std::size_t k = 0; k < in.elements.size(); ++k) {
        *slot = in.elements[k].real;
        hv::setElement(target.get(), {&in.pairs[2 * k], 2}, true, value.get());
        const std::uint32_t capacity = qxGetNzmax_730_proxy(target.get());
        if (capacity != capacities.back())
            capacities.push_back(capacity);
        // Checking stops at the first violation, which keeps the earliest one for the report; the
        // number of checks then ends there too.
        if (violation.empty() && (k % checkEvery == 0 || k + 1 == in.elements.size())) {
            ++checks;
            if (auto v = hv::compressedColumnViolation(target.get()))
                violation = "after call " + std::to_string(k + 1) + ": " + *v;
        }
    }
    const std::uint64_t reallocations = qxAllocationPointCount();

    std::ostringstream steps;
    for (std::size_t k = 0; k < capacities.size(); ++k)
        steps << (k ? " " : "") << capacities[k];
    return {
        {"w2_capacities", steps.str()},
        {"w2_final_capacity", std::to_string(capacities.back())},
        {"w2_growths", std::to_string(capacities.size() - 1)},
        {"w2_reallocations", std::to_string(reallocations)},
        {"w2_validity_checks", std::to_string(checks)},
        {"w2_valid", violation.empty() ? "yes" : violation},
        {"w2_holds_exactly", holdsExactly(target.get(), in.elements) ? "yes" : "no"},
    };
}

// Uses the shared inputs and so describes the very positions the benchmarks insert; values do not
// enter.
std::uint64_t insertFingerprint(const Sizes& sizes)
{
    return fingerprint(positionsOf(insertInputs(sizes).elements));
}

} // namespace hvbench
