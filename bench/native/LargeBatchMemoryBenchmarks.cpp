// The large batch write: 16,000,000 distinct positions of a 100,000 x
// 100,000 array written into an empty one in one call (setElements), its
// time and its peak memory per position, beside Eigen's setFromTriplets of
// the same positions. The result alone takes 12 bytes per element of its
// capacity (a row index and a double) plus the column starts.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvsparseutil/BatchOperations.h>

#include "Inputs.h"
#include "PeakMemory.h"
#include "Registry.h"

namespace hvbench {
namespace {

using EigenMatrix = Eigen::SparseMatrix<double>;

// One batch as parallel 1-based arrays, shared read-only by both benchmarks. The project's write
// takes it through indices() and realValues(), which pass pointers into these vectors, so the
// vectors must stay alive and unchanged during a write.
struct LargeBatch {
    std::uint32_t dim = 0;
    std::vector<std::int32_t> rows;    // 1-based
    std::vector<std::int32_t> columns; // 1-based
    std::vector<double> values;

    std::int32_t size() const { return static_cast<std::int32_t>(values.size()); }
    // Rows come first, then columns, each with the same count as the values.
    hv::BatchIndices indices() const { return {{rows.data(), size()}, {columns.data(), size()}}; }
    hv::BatchValues realValues() const { return {{values.data(), size()}, qxDOUBLE_CLASS}; }
};

const LargeBatch& largeBatch(const Sizes& sizes)
{
    // A function-local static, so the costly generation happens once, on first use, and the sizes
    // of that first call decide the batch for the whole process.
    static const LargeBatch* batch = [&] {
        auto* b = new LargeBatch;
        b->dim = sizes.readDim;
        // The positions are distinct, so the number of elements stored must equal the batch size;
        // the check after each write relies on this.
        for (const Element& e : distinctElements(sizes.readDim, sizes.readDim, sizes.largeBatch, kLargeBatchSeed)) {
            b->rows.push_back(static_cast<std::int32_t>(e.position.row + 1));
            b->columns.push_back(static_cast<std::int32_t>(e.position.column + 1));
            b->values.push_back(e.real);
        }
        return b;
    }();
    return *batch;
}

// Starts with no capacity requested, so the write under measurement has to provide for the whole
// result. Throws if the runtime returns null.
OwnedArray emptyArray(std::uint32_t dim)
{
    OwnedArray array(qxCreateSparseMatrix(dim, dim, 0, qxDOUBLE_CLASS, qxREAL));
    if (!array)
        throw std::runtime_error("the runtime could not create the target array");
    return array;
}

// Times only setElements; creating, checking and destroying the target happen with the clock
// paused. Each iteration writes into a new array, since a second write into the same one would
// meet positions already stored.
void projectSetElements(benchmark::State& state, const Sizes& sizes)
{
    const LargeBatch& batch = largeBatch(sizes);
    for (auto _ : state) {
        state.PauseTiming();
        OwnedArray array = emptyArray(batch.dim);
        state.ResumeTiming();
        hv::setElements(array.get(), batch.indices(), batch.realValues());
        state.PauseTiming();
        // The entry after the last column's start is the total element count. Reading it costs one
        // lookup, so it can run in every iteration, but it compares neither positions nor values.
        if (qxGetJc_730_proxy(array.get())[batch.dim] != static_cast<std::uint32_t>(batch.size()))
            state.SkipWithError("the array does not hold the batch");
        array.reset();
        state.ResumeTiming();
    }
    const OwnedArray measured = emptyArray(batch.dim);
    // One more write into an untouched array, outside the timing loop, gives the peak that is
    // divided by the batch size below.
    const std::int64_t peak =
        peakBytesOf([&] { hv::setElements(measured.get(), batch.indices(), batch.realValues()); });
    state.counters["positions"] = batch.size();
    state.counters["peak_bytes_per_position"] = static_cast<double>(peak) / batch.size();
}

void eigenSetFromTriplets(benchmark::State& state, const Sizes& sizes)
{
    const LargeBatch& batch = largeBatch(sizes);
    const auto dim = static_cast<Eigen::Index>(batch.dim);
    // The triplets are prepared before the loop and reused by every iteration, so converting the
    // input counts neither in Eigen's time nor inside the measured call.
    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(batch.values.size());
    // Turns the 1-based indices back into Eigen's 0-based ones: row 1, column 5 becomes 0, 4.
    for (std::int32_t n = 0; n < batch.size(); ++n)
        triplets.emplace_back(batch.rows[n] - 1, batch.columns[n] - 1, batch.values[n]);
    for (auto _ : state) {
        state.PauseTiming();
        EigenMatrix a(dim, dim);
        state.ResumeTiming();
        a.setFromTriplets(triplets.begin(), triplets.end());
        // Makes the result count as used, so the compiler cannot drop the build.
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        // Replacing the matrix with an empty one frees its buffers before the clock resumes.
        a = EigenMatrix();
        state.ResumeTiming();
    }
    // A matrix without elements, as in the loop, so the peak covers building the whole result.
    EigenMatrix measured(dim, dim);
    const std::int64_t peak = peakBytesOf([&] { measured.setFromTriplets(triplets.begin(), triplets.end()); });
    state.counters["positions"] = batch.size();
    state.counters["peak_bytes_per_position"] = static_cast<double>(peak) / batch.size();
}

} // namespace

void registerLargeBatchMemoryBenchmarks(const Sizes& sizes)
{
    // Captures by value, since the registered lambda outlives this call. Real time is reported, in
    // milliseconds, for both subjects.
    const auto add = [&](const char* name, void (*fn)(benchmark::State&, const Sizes&)) {
        auto* b = benchmark::RegisterBenchmark(name, [fn, sizes](benchmark::State& state) { fn(state, sizes); })
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        // One iteration still makes two writes, the timed one and the one that measures the peak.
        if (sizes.singleIteration)
            b->Iterations(1);
    };
    add("LargeBatchWrite/HV.setElements", projectSetElements);
    add("LargeBatchWrite/Eigen.setFromTriplets", eigenSetFromTriplets);
}

} // namespace hvbench
