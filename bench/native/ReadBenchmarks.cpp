// W1 read: reads of single elements at stored and at random positions.
//
// Each read through the project creates its 1-by-1 result array and releases
// it again inside the timed loop, as a caller would. The floor is the bare
// work of a read: a binary search in the column's slice and one small
// allocation and release that holds the value.
#include <complex>
#include <cstdlib>
#include <utility>

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvsparse/HVSparseMatrix.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/TypedAccess.h>
#include <hvsparseutil/UtilityOperations.h>

#include "Inputs.h"
#include "Profile.h"
#include "Registry.h"

namespace hvbench {
namespace {

struct ReadInputs {
    Csc csc;
    OwnedArray real;
    OwnedArray complex;
    std::vector<Position> order;
    std::vector<std::int32_t> pairs;
    Eigen::SparseMatrix<double> eigenReal;
    Eigen::SparseMatrix<std::complex<double>> eigenComplex;
};

const ReadInputs& readInputs(const Sizes& sizes)
{
    static const ReadInputs* inputs = [&] {
        auto* in = new ReadInputs;
        const auto stored = distinctElements(sizes.readDim, sizes.readDim, sizes.readStored, kReadStoredSeed);
        in->csc = toCsc(sizes.readDim, sizes.readDim, stored);
        in->real = runtimeArray(in->csc, false);
        in->complex = runtimeArray(in->csc, true);
        in->order = readOrder(stored, sizes.readDim, sizes.readDim, sizes.reads, kReadOrderSeed);
        in->pairs = indexPairs(in->order);
        std::vector<Eigen::Triplet<double>> real;
        std::vector<Eigen::Triplet<std::complex<double>>> complex;
        for (const Element& e : stored) {
            const auto i = static_cast<int>(e.position.row);
            const auto j = static_cast<int>(e.position.column);
            real.emplace_back(i, j, e.real);
            complex.emplace_back(i, j, std::complex<double>(e.real, e.imag));
        }
        in->eigenReal.resize(sizes.readDim, sizes.readDim);
        in->eigenReal.setFromTriplets(real.begin(), real.end());
        in->eigenComplex.resize(sizes.readDim, sizes.readDim);
        in->eigenComplex.setFromTriplets(complex.begin(), complex.end());
        return in;
    }();
    return *inputs;
}

void finish(benchmark::State& state, std::size_t reads, double checksum)
{
    state.counters["ops"] = static_cast<double>(reads);
    state.counters["checksum"] = checksum;
}

// Times the reads of the order, read(k) giving the value of read k, and
// reports them.
template <class Read>
void timeReads(benchmark::State& state, const ReadInputs& in, Read read)
{
    double sum = 0;
    const CollectedRegion collected;
    for (auto _ : state) {
        for (std::size_t k = 0; k < in.order.size(); ++k)
            sum += read(k);
        benchmark::DoNotOptimize(sum);
    }
    finish(state, in.order.size(), sum / static_cast<double>(state.iterations()));
}

void projectRead(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    timeReads(state, in, [&](std::size_t k) {
        qxArray_tag* result = hv::getElement(in.real.get(), {&in.pairs[2 * k], 2}, true);
        const double value = *static_cast<const double*>(qxGetData_proxy(result));
        qxDestroyArray_proxy(result);
        return value;
    });
}

void projectReadComplex(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    timeReads(state, in, [&](std::size_t k) {
        qxArray_tag* result = hv::getWholeElement(in.complex.get(), {&in.pairs[2 * k], 2});
        const double value = *static_cast<const double*>(qxGetData_proxy(result)) +
                             *static_cast<const double*>(qxGetImagData_proxy(result));
        qxDestroyArray_proxy(result);
        return value;
    });
}

// The engine alone: bind a typed view and look the element up, as the read
// does, without the class dispatch and without a result array.
void engineRead(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    timeReads(state, in, [&](std::size_t k) {
        const hv::HVSparseMatrix<double> view(in.real.get());
        return view.get(in.order[k].row, in.order[k].column, true);
    });
}

void eigenRead(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    timeReads(state, in, [&](std::size_t k) {
        const Position& p = in.order[k];
        return in.eigenReal.coeff(static_cast<Eigen::Index>(p.row), static_cast<Eigen::Index>(p.column));
    });
}

void eigenReadComplex(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    timeReads(state, in, [&](std::size_t k) {
        const Position& p = in.order[k];
        const std::complex<double> v =
            in.eigenComplex.coeff(static_cast<Eigen::Index>(p.row), static_cast<Eigen::Index>(p.column));
        return v.real() + v.imag();
    });
}

// The typed read: the value into the caller's memory, no result array,
// through the try read that the managed GetValue calls.
void typedRead(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    bool refused = false;
    timeReads(state, in, [&](std::size_t k) {
        double value = 0;
        bool stored = false;
        refused |= !hv::tryGetValue(in.real.get(), hv::IndexVector::Position::of(in.pairs[2 * k], in.pairs[2 * k + 1]),
                                    qxDOUBLE_CLASS, hv::Part::Real, &value, stored);
        return value;
    });
    if (refused) // a refusal writes nothing: the figure would be the refusal's
        state.SkipWithError("the typed read refused a position of the workload");
}

// The typed batch read: every position in one call, into the caller's vector.
void typedBatchRead(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    std::vector<std::int32_t> rows, columns;
    for (std::size_t k = 0; k < in.order.size(); ++k) {
        rows.push_back(in.pairs[2 * k]);
        columns.push_back(in.pairs[2 * k + 1]);
    }
    const auto count = static_cast<std::int32_t>(rows.size());
    std::vector<double> values(rows.size());
    double sum = 0;
    const CollectedRegion collected;
    for (auto _ : state) {
        hv::getTypedElements(in.real.get(), {{rows.data(), count}, {columns.data(), count}}, qxDOUBLE_CLASS, true,
                             values.data(), count);
        for (double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    finish(state, in.order.size(), sum / static_cast<double>(state.iterations()));
}

// The floors' search over the compressed columns of the inputs: the offset
// of row p.row in column p.column, or the column's end when not stored.
struct ColumnSearch {
    const std::uint32_t* rows;
    const std::uint32_t* starts;

    explicit ColumnSearch(const Csc& csc) : rows(csc.rowIndex.data()), starts(csc.columnStart.data()) {}

    // (offset, stored)
    std::pair<std::size_t, bool> operator()(const Position& p) const
    {
        const std::uint32_t* last = rows + starts[p.column + 1];
        const std::uint32_t* at = std::lower_bound(rows + starts[p.column], last, p.row);
        return {static_cast<std::size_t>(at - rows), at != last && *at == p.row};
    }
};

// Binary search in the column's slice, nothing else: the floor of the typed
// read.
void floorSearch(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    const ColumnSearch search(in.csc);
    const double* real = in.csc.real.data();
    timeReads(state, in, [&, search, real](std::size_t k) {
        const auto [at, stored] = search(in.order[k]);
        return stored ? real[at] : 0.0;
    });
}

// Binary search in the column's slice, the value boxed in one small
// allocation that is released again.
template <bool Complex>
void floorRead(benchmark::State& state, const Sizes& sizes)
{
    const ReadInputs& in = readInputs(sizes);
    const ColumnSearch search(in.csc);
    const double* real = in.csc.real.data();
    const double* imag = in.csc.imag.data();
    timeReads(state, in, [&, search, real, imag](std::size_t k) {
        const auto [at, stored] = search(in.order[k]);
        auto* box = static_cast<double*>(std::malloc(Complex ? 2 * sizeof(double) : sizeof(double)));
        benchmark::DoNotOptimize(box);
        box[0] = stored ? real[at] : 0.0;
        if constexpr (Complex)
            box[1] = stored ? imag[at] : 0.0;
        benchmark::ClobberMemory();
        const double value = Complex ? box[0] + box[1] : box[0];
        std::free(box);
        return value;
    });
}

} // namespace

void registerReadBenchmarks(const Sizes& sizes)
{
    const auto add = [&](const char* name, void (*fn)(benchmark::State&, const Sizes&)) {
        auto* b = benchmark::RegisterBenchmark(name, [fn, sizes](benchmark::State& state) { fn(state, sizes); })
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (sizes.singleIteration)
            b->Iterations(1);
    };
    add("W1Read/real/HV.getElement", projectRead);
    add("W1Read/real/HV.engineViewGet", engineRead);
    add("W1Read/real/Eigen.coeff", eigenRead);
    add("W1Read/real/Floor.searchPlusAlloc", floorRead<false>);
    add("W1Read/real/HV.getValue", typedRead);
    add("W1Read/real/Floor.search", floorSearch);
    add("W1Read/real/HV.getValues", typedBatchRead);
    add("W1Read/complex/HV.getWholeElement", projectReadComplex);
    add("W1Read/complex/Eigen.coeff", eigenReadComplex);
    add("W1Read/complex/Floor.searchPlusAlloc", floorRead<true>);
}

std::uint64_t readFingerprint(const Sizes& sizes)
{
    const auto stored = distinctElements(sizes.readDim, sizes.readDim, sizes.readStored, kReadStoredSeed);
    return fingerprint(readOrder(stored, sizes.readDim, sizes.readDim, sizes.reads, kReadOrderSeed));
}

} // namespace hvbench
