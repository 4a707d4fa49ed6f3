// W6 assembly: 2,000,000 (row, column, value) triplets, about a quarter of
// them at a position drawn before, summed into an empty 100,000 x 100,000
// array in one call of the additive batch (hvsmu_add_values), against
// Eigen's setFromTriplets (which sums repeated positions too), with the
// peak memory of the call per triplet beside the time.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvsparseutil/HVSparseMatrixViewAbi.h>

#include "Inputs.h"
#include "PeakMemory.h"
#include "Registry.h"

namespace hvbench {
namespace {

using EigenMatrix = Eigen::SparseMatrix<double>;

// The same triplets in the forms both subjects take, entry n of each container being the same
// element: 1-based parallel arrays for the additive batch, 0-based triplets for Eigen. Both
// benchmarks read one shared instance and never change it, so they work on identical input.
struct AssemblyInputs {
    std::uint32_t dim = 0;
    std::vector<std::int32_t> rows;    // 1-based
    std::vector<std::int32_t> columns; // 1-based
    std::vector<double> values;
    std::vector<Eigen::Triplet<double>> triplets;
    EigenMatrix summed; // the reference result

    // Counts every triplet, repeats included, so it is larger than summed.nonZeros() whenever a
    // position recurs.
    std::int32_t size() const { return static_cast<std::int32_t>(values.size()); }
};

const AssemblyInputs& assemblyInputs(const Sizes& sizes)
{
    // Built on the first call and kept for the life of the process; a later call with other sizes
    // still gets this first instance. The benchmarks call it before their timing loops, so
    // generating the input is never timed.
    static const AssemblyInputs* inputs = [&] {
        auto* in = new AssemblyInputs;
        in->dim = sizes.assemblyDim;
        for (const Element& e : repeatingTriplets(sizes.assemblyDim, sizes.assemblyDim, sizes.assemblyTriplets,
                                                  kAssemblySeed)) {
            // An element at row 0, column 4 is stored here as 1 and 5, while its Eigen triplet
            // keeps 0 and 4.
            in->rows.push_back(static_cast<std::int32_t>(e.position.row + 1));
            in->columns.push_back(static_cast<std::int32_t>(e.position.column + 1));
            in->values.push_back(e.real);
            in->triplets.emplace_back(e.position.row, e.position.column, e.real);
        }
        // setFromTriplets takes the dimensions from the matrix, so they must be set first.
        in->summed.resize(in->dim, in->dim);
        in->summed.setFromTriplets(in->triplets.begin(), in->triplets.end());
        return in;
    }();
    return *inputs;
}

// Asks for room for zero elements, so obtaining storage for the result is left to the measured
// call. The caller owns the array, and a null result becomes an exception.
OwnedArray emptyArray(std::uint32_t dim)
{
    OwnedArray array(qxCreateSparseMatrix(dim, dim, 0, qxDOUBLE_CLASS, qxREAL));
    if (!array)
        throw std::runtime_error("the runtime could not create the target array");
    return array;
}

hvsmu_status addAll(qxArray_tag* array, const AssemblyInputs& in)
{
    const std::int32_t k = in.size();
    // The three arrays share the count k, entry n of each forming one triplet. The status goes
    // back to the caller instead of being thrown.
    return hvsmu_add_values(array, in.rows.data(), k, in.columns.data(), k, qxDOUBLE_CLASS, in.values.data(), k,
                            nullptr, -1, nullptr);
}

// The array holds the reference's positions, and its sums to within the
// rounding that a different order of addition gives.
bool holdsTheSums(const qxArray_tag* array, const EigenMatrix& expected)
{
    // The last column start, jc[n], is the number of stored elements. Comparing it first keeps the
    // loops below within the reference's buffers.
    const std::uint32_t n = qxGetN_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    const auto* pr = static_cast<const double*>(qxGetData_proxy(array));
    if (jc[n] != static_cast<std::uint32_t>(expected.nonZeros()))
        return false;
    // Once all column starts agree, slot p belongs to the same column in both, so comparing row
    // indices is enough to compare positions.
    for (std::uint32_t k = 0; k <= n; ++k)
        if (jc[k] != static_cast<std::uint32_t>(expected.outerIndexPtr()[k]))
            return false;
    // The tolerance is relative: an expected sum of 2.0 allows a difference of 2e-12, and an
    // expected sum of exactly 0 allows none.
    for (std::uint32_t p = 0; p < jc[n]; ++p)
        if (ir[p] != static_cast<std::uint32_t>(expected.innerIndexPtr()[p]) ||
            std::abs(pr[p] - expected.valuePtr()[p]) > 1e-12 * std::abs(expected.valuePtr()[p]))
            return false;
    return true;
}

void projectAddValues(benchmark::State& state, const Sizes& sizes)
{
    const AssemblyInputs& in = assemblyInputs(sizes);
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh array, because adding into the previous one would double
        // the sums and find the positions already stored.
        OwnedArray array = emptyArray(in.dim);
        state.ResumeTiming();
        if (addAll(array.get(), in) != HVSMU_OK)
            state.SkipWithError(hvsmu_last_error_message());
        state.PauseTiming();
        // The comparison walks every stored element, so it runs once, with the clock paused.
        if (!checked && !holdsTheSums(array.get(), in.summed))
            state.SkipWithError("the array does not hold the sums");
        checked = true;
        array.reset();
        state.ResumeTiming();
    }
    // The peak is taken from a separate call on a new array after the loop, which keeps the
    // measurement out of the timings.
    const OwnedArray measured = emptyArray(in.dim);
    const std::int64_t peak = peakBytesOf([&] { addAll(measured.get(), in); });
    state.counters["triplets"] = in.size();
    state.counters["stored"] = static_cast<double>(in.summed.nonZeros());
    // Divides by all triplets, not by distinct positions: a peak of 48,000,000 bytes over
    // 2,000,000 triplets gives 24.
    state.counters["peak_bytes_per_triplet"] = static_cast<double>(peak) / in.size();
}

void eigenSetFromTriplets(benchmark::State& state, const Sizes& sizes)
{
    const AssemblyInputs& in = assemblyInputs(sizes);
    const auto dim = static_cast<Eigen::Index>(in.dim);
    for (auto _ : state) {
        state.PauseTiming();
        EigenMatrix a(dim, dim);
        state.ResumeTiming();
        a.setFromTriplets(in.triplets.begin(), in.triplets.end());
        benchmark::DoNotOptimize(a.valuePtr());
        state.PauseTiming();
        // Releases the storage while the clock is paused; left to the end of the scope, it would
        // be freed after timing resumes.
        a = EigenMatrix();
        state.ResumeTiming();
    }
    EigenMatrix measured(dim, dim);
    const std::int64_t peak = peakBytesOf([&] { measured.setFromTriplets(in.triplets.begin(), in.triplets.end()); });
    state.counters["triplets"] = in.size();
    state.counters["peak_bytes_per_triplet"] = static_cast<double>(peak) / in.size();
}

} // namespace

void registerAssemblyBenchmarks(const Sizes& sizes)
{
    // The lambda copies fn and sizes because the benchmark runs only after this function has
    // returned.
    const auto add = [&](const char* name, void (*fn)(benchmark::State&, const Sizes&)) {
        auto* b = benchmark::RegisterBenchmark(name, [fn, sizes](benchmark::State& state) { fn(state, sizes); })
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        // Without a fixed count, the library chooses the number of iterations itself.
        if (sizes.singleIteration)
            b->Iterations(1);
    };
    add("W6Assembly/HV.addValues", projectAddValues);
    add("W6Assembly/Eigen.setFromTriplets", eigenSetFromTriplets);
}

} // namespace hvbench
