// W5 enumerate: every stored entry of W1's array visited through a binding
// (its column starts, rows and values, no call per entry) and the values
// summed, against Eigen's InnerIterator and a plain loop over the same
// compressed-column buffers; and the cost of opening a view: the validated
// bind (hvsmu_bind: the binding checks and one pass over the column starts
// and rows), beside one pass over the array's buffers.
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvsparseutil/HVSparseMatrixViewAbi.h>

#include "Inputs.h"
#include "Registry.h"

namespace hvbench {
namespace {

struct EnumerateInputs {
    Csc csc;
    OwnedArray array;
    Eigen::SparseMatrix<double> eigen;
};

// W1's array: readStored distinct positions of readDim x readDim.
const EnumerateInputs& enumerateInputs(const Sizes& sizes)
{
    static const EnumerateInputs* inputs = [&] {
        auto* in = new EnumerateInputs;
        const auto stored = distinctElements(sizes.readDim, sizes.readDim, sizes.readStored, kReadStoredSeed);
        in->csc = toCsc(sizes.readDim, sizes.readDim, stored);
        in->array = runtimeArray(in->csc, false);
        std::vector<Eigen::Triplet<double>> triplets;
        for (const Element& e : stored)
            triplets.emplace_back(static_cast<int>(e.position.row), static_cast<int>(e.position.column), e.real);
        in->eigen.resize(sizes.readDim, sizes.readDim);
        in->eigen.setFromTriplets(triplets.begin(), triplets.end());
        return in;
    }();
    return *inputs;
}

hvsmu_binding bind(qxArray_tag* array)
{
    hvsmu_binding binding{};
    if (hvsmu_bind(array, qxDOUBLE_CLASS, &binding) != HVSMU_OK)
        throw std::runtime_error(hvsmu_last_error_message());
    return binding;
}

// The entries as an enumerator yields them: (row, column, value); the sum
// of the values, with the rows and columns folded in so that every buffer
// is read.
struct Visit {
    double sum = 0;
    std::uint64_t positions = 0;

    void operator()(std::uint32_t row, std::uint32_t column, double value) noexcept
    {
        sum += value;
        positions += row ^ column;
    }
};

template <class Walk>
void enumerate(benchmark::State& state, const Sizes& sizes, Walk walk)
{
    const EnumerateInputs& in = enumerateInputs(sizes);
    const double expected = [&] {
        double sum = 0;
        for (double v : in.csc.real)
            sum += v;
        return sum;
    }();
    bool checked = false;
    for (auto _ : state) {
        Visit visit;
        walk(in, visit);
        // The const forms: GCC miscompiles the read-write form on a double.
        benchmark::DoNotOptimize(std::as_const(visit.sum));
        benchmark::DoNotOptimize(std::as_const(visit.positions));
        if (!checked && visit.sum != expected)
            state.SkipWithError("the sum differs from the stored values' sum");
        checked = true;
    }
    const double entries = in.csc.nnz();
    state.counters["entries"] = entries;
    state.counters["ns_per_entry"] =
        benchmark::Counter(entries * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Column by column through the binding's buffers.
template <class Visitor>
void walkBinding(const hvsmu_binding& b, Visitor& visit)
{
    const auto* values = static_cast<const double*>(b.realValues);
    for (std::uint32_t j = 0; j < b.columns; ++j)
        for (std::uint32_t p = b.columnStarts[j], end = b.columnStarts[j + 1]; p < end; ++p)
            visit(b.rowIndices[p], j, values[p]);
}

void bindAndEnumerate(benchmark::State& state, const Sizes& sizes)
{
    enumerate(state, sizes, [](const EnumerateInputs& in, Visit& visit) { walkBinding(bind(in.array.get()), visit); });
}

void enumerateBound(benchmark::State& state, const Sizes& sizes)
{
    const hvsmu_binding binding = bind(enumerateInputs(sizes).array.get());
    enumerate(state, sizes, [&binding](const EnumerateInputs&, Visit& visit) { walkBinding(binding, visit); });
}

void eigenInnerIterator(benchmark::State& state, const Sizes& sizes)
{
    enumerate(state, sizes, [](const EnumerateInputs& in, Visit& visit) {
        for (Eigen::Index j = 0; j < in.eigen.outerSize(); ++j)
            for (Eigen::SparseMatrix<double>::InnerIterator it(in.eigen, j); it; ++it)
                visit(static_cast<std::uint32_t>(it.row()), static_cast<std::uint32_t>(j), it.value());
    });
}

void plainLoop(benchmark::State& state, const Sizes& sizes)
{
    enumerate(state, sizes, [](const EnumerateInputs& in, Visit& visit) {
        const Csc& c = in.csc;
        for (std::uint32_t j = 0; j < c.columns; ++j)
            for (std::uint32_t p = c.columnStart[j]; p < c.columnStart[j + 1]; ++p)
                visit(c.rowIndex[p], j, c.real[p]);
    });
}

// Opening a view: the validated bind alone, per stored entry.
void viewOpen(benchmark::State& state, const Sizes& sizes)
{
    const EnumerateInputs& in = enumerateInputs(sizes);
    for (auto _ : state) {
        const hvsmu_binding binding = bind(in.array.get());
        benchmark::DoNotOptimize(binding.numNonZeros);
    }
    state.counters["entries"] = in.csc.nnz();
}

// One pass over the buffers a bind validates and a walk reads: column
// starts, rows and values, each read once in order.
void onePass(benchmark::State& state, const Sizes& sizes)
{
    const EnumerateInputs& in = enumerateInputs(sizes);
    const Csc& c = in.csc;
    for (auto _ : state) {
        std::uint64_t starts = 0, rows = 0;
        double values = 0;
        for (std::uint32_t start : c.columnStart)
            starts += start;
        for (std::uint32_t row : c.rowIndex)
            rows += row;
        for (double value : c.real)
            values += value;
        benchmark::DoNotOptimize(std::as_const(starts));
        benchmark::DoNotOptimize(std::as_const(rows));
        benchmark::DoNotOptimize(std::as_const(values));
    }
    state.counters["entries"] = c.nnz();
}

} // namespace

void registerViewBenchmarks(const Sizes& sizes)
{
    const auto add = [&](const char* name, void (*fn)(benchmark::State&, const Sizes&)) {
        auto* b = benchmark::RegisterBenchmark(name, [fn, sizes](benchmark::State& state) { fn(state, sizes); })
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (sizes.singleIteration)
            b->Iterations(1);
    };
    add("W5Enumerate/HV.bindAndEnumerate", bindAndEnumerate);
    add("W5Enumerate/HV.enumerateBound", enumerateBound);
    add("W5Enumerate/Eigen.innerIterator", eigenInnerIterator);
    add("W5Enumerate/Floor.plainLoop", plainLoop);
    add("ViewOpen/HV.bind", viewOpen);
    add("ViewOpen/Floor.onePass", onePass);
}

} // namespace hvbench
