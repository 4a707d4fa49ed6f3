// W2b batch insert: the elements of W2 written in one call, into an empty
// array and merged into an array that already holds elements.
//
// The two batches come from W2's generator drawn on to twice W2's count: the
// first half is exactly W2's elements, the second half as many further
// distinct positions, none of them stored in the first.
//
//   empty: the first batch into an empty array (W2 in one call).
//   merge: the second batch into the array W2 leaves (the first batch
//          stored, at the capacity W2 reaches), which then holds both.
//
// Eigen is measured on the same inputs in the same forms: setFromTriplets of
// the batch (a last-wins duplicate functor, as the project's batch resolves
// duplicates; none occur here); for the merge, setFromTriplets of the second
// batch summed into the existing matrix (the positions are disjoint, so the
// sum is the write), and, beside it, setFromTriplets of the union, which
// needs the stored elements as triplets too. Eigen's recommended insertion
// (reserve per column, insert, one makeCompressed()) into the empty matrix is
// W2's own figure; into the existing matrix it is measured here.
#include <cstring>
#include <map>
#include <string>

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvtesting/CompressedColumnCheck.h>
#include <hvsparseutil/BatchOperations.h>

#include "Inputs.h"
#include "Registry.h"

namespace hvbench {
namespace {

using EigenMatrix = Eigen::SparseMatrix<double>;
using Triplet = Eigen::Triplet<double>;

// One batch in the forms the subjects take.
struct Batch {
    std::vector<Element> elements;
    std::vector<std::int32_t> rows;     // 1-based
    std::vector<std::int32_t> columns;  // 1-based
    std::vector<double> values;
    std::vector<Triplet> triplets;      // 0-based

    explicit Batch(std::vector<Element> in) : elements(std::move(in))
    {
        rows.reserve(elements.size());
        columns.reserve(elements.size());
        values.reserve(elements.size());
        triplets.reserve(elements.size());
        for (const Element& e : elements) {
            rows.push_back(static_cast<std::int32_t>(e.position.row + 1));
            columns.push_back(static_cast<std::int32_t>(e.position.column + 1));
            values.push_back(e.real);
            triplets.emplace_back(e.position.row, e.position.column, e.real);
        }
    }

    std::int32_t size() const { return static_cast<std::int32_t>(elements.size()); }
    hv::BatchIndices indices() const { return {{rows.data(), size()}, {columns.data(), size()}}; }
    hv::BatchValues realValues() const { return {{values.data(), size()}, qxDOUBLE_CLASS}; }
};

struct BatchInputs {
    std::uint32_t dim = 0;
    Batch first;
    Batch second;
    std::vector<Element> both;
    std::vector<Triplet> unionTriplets;
    EigenMatrix eigenFirst;  // the first batch, compressed

    BatchInputs(std::uint32_t d, std::vector<Element> all, std::size_t half)
        : dim(d),
          first({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(half)}),
          second({all.begin() + static_cast<std::ptrdiff_t>(half), all.end()}),
          both(std::move(all)),
          eigenFirst(d, d)
    {
        unionTriplets = first.triplets;
        unionTriplets.insert(unionTriplets.end(), second.triplets.begin(), second.triplets.end());
        eigenFirst.setFromTriplets(first.triplets.begin(), first.triplets.end());
    }
};

const BatchInputs& batchInputs(const Sizes& sizes)
{
    static const BatchInputs* inputs = [&] {
        auto all = distinctElements(sizes.insertDim, sizes.insertDim, 2 * sizes.inserts, kInsertSeed);
        return new BatchInputs(sizes.insertDim, std::move(all), sizes.inserts);
    }();
    return *inputs;
}

double lastWins(const double&, const double& later) { return later; }

OwnedArray emptyArray(std::uint32_t dim)
{
    OwnedArray target(qxCreateSparseMatrix(dim, dim, 0, qxDOUBLE_CLASS, qxREAL));
    if (!target)
        throw std::runtime_error("the runtime could not create the target array");
    return target;
}

// The array W2 leaves: the first batch stored, at the capacity that writing
// it one element at a time reaches (a batch write grants the same).
OwnedArray arrayAfterW2(const BatchInputs& in)
{
    OwnedArray target = emptyArray(in.dim);
    hv::setElements(target.get(), in.first.indices(), in.first.realValues());
    return target;
}

// The array holds exactly these elements, with their values, and is a valid
// compressed-column array.
bool holdsExactly(const qxArray_tag* array, const std::vector<Element>& elements)
{
    if (hv::compressedColumnViolation(array))
        return false;
    const Csc expected = toCsc(qxGetM_proxy(array), qxGetN_proxy(array), elements);
    return std::memcmp(qxGetJc_730_proxy(array), expected.columnStart.data(),
                       expected.columnStart.size() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(qxGetIr_730_proxy(array), expected.rowIndex.data(), expected.nnz() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(qxGetData_proxy(array), expected.real.data(), expected.nnz() * sizeof(double)) == 0;
}

// Eigen's matrix holds exactly these elements (compressed, same buffers).
bool eigenHoldsExactly(const EigenMatrix& a, const std::vector<Element>& elements)
{
    if (!a.isCompressed())
        return false;
    const Csc expected = toCsc(static_cast<std::uint32_t>(a.rows()), static_cast<std::uint32_t>(a.cols()), elements);
    if (a.nonZeros() != static_cast<Eigen::Index>(expected.nnz()))
        return false;
    for (std::size_t k = 0; k < expected.columnStart.size(); ++k)
        if (static_cast<std::uint32_t>(a.outerIndexPtr()[k]) != expected.columnStart[k])
            return false;
    for (std::uint32_t p = 0; p < expected.nnz(); ++p)
        if (static_cast<std::uint32_t>(a.innerIndexPtr()[p]) != expected.rowIndex[p] ||
            a.valuePtr()[p] != expected.real[p])
            return false;
    return true;
}

void projectBatchEmpty(benchmark::State& state, const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        OwnedArray target = emptyArray(in.dim);
        state.ResumeTiming();
        hv::setElements(target.get(), in.first.indices(), in.first.realValues());
        state.PauseTiming();
        if (!checked && !holdsExactly(target.get(), in.first.elements))
            state.SkipWithError("the array does not hold the batch written");
        checked = true;
        state.counters["capacity"] = qxGetNzmax_730_proxy(target.get());
        target.reset();
        state.ResumeTiming();
    }
    state.counters["ops"] = in.first.size();
}

void projectBatchMerge(benchmark::State& state, const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        OwnedArray target = arrayAfterW2(in);
        state.ResumeTiming();
        hv::setElements(target.get(), in.second.indices(), in.second.realValues());
        state.PauseTiming();
        if (!checked && !holdsExactly(target.get(), in.both))
            state.SkipWithError("the array does not hold both batches");
        checked = true;
        state.counters["capacity"] = qxGetNzmax_730_proxy(target.get());
        target.reset();
        state.ResumeTiming();
    }
    state.counters["ops"] = in.second.size();
}

void eigenFromTripletsEmpty(benchmark::State& state, const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    const auto dim = static_cast<Eigen::Index>(in.dim);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        EigenMatrix a(dim, dim);
        state.ResumeTiming();
        a.setFromTriplets(in.first.triplets.begin(), in.first.triplets.end(), lastWins);
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        if (!checked && !eigenHoldsExactly(a, in.first.elements))
            state.SkipWithError("Eigen does not hold the batch");
        checked = true;
        a = EigenMatrix();
        state.ResumeTiming();
    }
    state.counters["ops"] = in.first.size();
}

// The new batch built alone and summed into the existing matrix.
void eigenFromTripletsPlusSum(benchmark::State& state, const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    const auto dim = static_cast<Eigen::Index>(in.dim);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        EigenMatrix a = in.eigenFirst;
        EigenMatrix b(dim, dim);
        state.ResumeTiming();
        b.setFromTriplets(in.second.triplets.begin(), in.second.triplets.end(), lastWins);
        a += b;
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        if (!checked && !eigenHoldsExactly(a, in.both))
            state.SkipWithError("Eigen does not hold both batches");
        checked = true;
        a = EigenMatrix();
        b = EigenMatrix();
        state.ResumeTiming();
    }
    state.counters["ops"] = in.second.size();
}

// The whole matrix rebuilt from the triplets of both batches.
void eigenFromTripletsUnion(benchmark::State& state, const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    const auto dim = static_cast<Eigen::Index>(in.dim);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        EigenMatrix a(dim, dim);
        state.ResumeTiming();
        a.setFromTriplets(in.unionTriplets.begin(), in.unionTriplets.end(), lastWins);
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        if (!checked && !eigenHoldsExactly(a, in.both))
            state.SkipWithError("Eigen does not hold both batches");
        checked = true;
        a = EigenMatrix();
        state.ResumeTiming();
    }
    state.counters["ops"] = in.second.size();
}

// Eigen's recommended insertion into the existing matrix: room reserved per
// column for 1.2 times the mean count of new elements in a column, insert,
// one makeCompressed(); as W2 reserves for the empty matrix.
void eigenReservedInsertMerge(benchmark::State& state, const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    const int perColumn =
        static_cast<int>(1.2 * static_cast<double>(in.second.elements.size()) / static_cast<double>(in.dim)) + 1;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        EigenMatrix a = in.eigenFirst;
        state.ResumeTiming();
        a.reserve(Eigen::VectorXi::Constant(static_cast<Eigen::Index>(in.dim), perColumn));
        for (const Element& e : in.second.elements)
            a.insert(e.position.row, e.position.column) = e.real;
        a.makeCompressed();
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        if (!checked && !eigenHoldsExactly(a, in.both))
            state.SkipWithError("Eigen does not hold both batches");
        checked = true;
        a = EigenMatrix();
        state.ResumeTiming();
    }
    state.counters["ops"] = in.second.size();
    state.counters["reservedPerColumn"] = perColumn;
}

} // namespace

void registerBatchInsertBenchmarks(const Sizes& sizes)
{
    const int iterations = sizes.singleIteration ? 1 : 20;
    const auto add = [&](const char* name, void (*fn)(benchmark::State&, const Sizes&)) {
        return benchmark::RegisterBenchmark(name, [fn, sizes](benchmark::State& state) { fn(state, sizes); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    };
    add("W2bBatch/empty/HV.setElements", projectBatchEmpty);
    add("W2bBatch/empty/Eigen.setFromTriplets", eigenFromTripletsEmpty);
    add("W2bBatch/merge/HV.setElements", projectBatchMerge);
    add("W2bBatch/merge/Eigen.setFromTripletsPlusSum", eigenFromTripletsPlusSum);
    add("W2bBatch/merge/Eigen.setFromTripletsUnion", eigenFromTripletsUnion);
    add("W2bBatch/merge/Eigen.reservedInsertCompressOnce", eigenReservedInsertMerge);
}

// The batches' sizes and overlap, the capacities the project's writes reach,
// and whether the arrays hold exactly what was written.
std::map<std::string, std::string> batchInsertFacts(const Sizes& sizes)
{
    const BatchInputs& in = batchInputs(sizes);
    const auto w2 = distinctElements(sizes.insertDim, sizes.insertDim, sizes.inserts, kInsertSeed);
    const bool sameAsW2 = fingerprint(positionsOf(w2)) == fingerprint(positionsOf(in.first.elements));

    OwnedArray target = emptyArray(in.dim);
    qxResetAllocationPointCount();
    hv::setElements(target.get(), in.first.indices(), in.first.realValues());
    const std::uint64_t firstAllocations = qxAllocationPointCount();
    const std::uint32_t firstCapacity = qxGetNzmax_730_proxy(target.get());
    const bool firstExact = holdsExactly(target.get(), in.first.elements);
    qxResetAllocationPointCount();
    hv::setElements(target.get(), in.second.indices(), in.second.realValues());
    const std::uint64_t secondAllocations = qxAllocationPointCount();
    const std::uint32_t secondCapacity = qxGetNzmax_730_proxy(target.get());
    const bool secondExact = holdsExactly(target.get(), in.both);

    return {
        {"w2b_batch", std::to_string(in.first.size())},
        {"w2b_first_is_w2", sameAsW2 ? "yes" : "no"},
        {"w2b_second_fingerprint", std::to_string(fingerprint(positionsOf(in.second.elements)))},
        {"w2b_empty_capacity", std::to_string(firstCapacity)},
        {"w2b_empty_allocations", std::to_string(firstAllocations)},
        {"w2b_empty_holds_exactly", firstExact ? "yes" : "no"},
        {"w2b_merge_capacity", std::to_string(secondCapacity)},
        {"w2b_merge_allocations", std::to_string(secondAllocations)},
        {"w2b_merge_holds_exactly", secondExact ? "yes" : "no"},
    };
}

} // namespace hvbench
