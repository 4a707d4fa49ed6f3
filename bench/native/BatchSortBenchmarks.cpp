// The sort of a batch write alone, on W2b's two batches: the engine's
// least-significant-digit radix sort (BatchSort::sortPacked) against
// boost::sort::spreadsort::integer_sort, both from the batch's keys to its
// sorted packed 8-byte words (position, source index). The words are unique,
// so both give the same order; the first run of each checks it against
// std::sort.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/sort/spreadsort/integer_sort.hpp>

#include <hvsparse/BatchSort.h>

#include "Registry.h"

namespace hvbench {
namespace {

// The keys of a batch as BatchPositions holds them (column high, row low).
struct SortInput {
    std::vector<std::uint64_t> keys;
    hv::PackedLayout layout;
    std::vector<std::uint64_t> expected; // the sorted words
};

SortInput sortInput(const Sizes& sizes, bool second)
{
    const auto all = distinctElements(sizes.insertDim, sizes.insertDim, 2 * sizes.inserts, kInsertSeed);
    const std::size_t begin = second ? sizes.inserts : 0;
    SortInput in{{}, hv::PackedLayout::of(sizes.insertDim, sizes.insertDim, sizes.inserts), {}};
    for (std::size_t n = begin; n < begin + sizes.inserts; ++n)
        in.keys.push_back((std::uint64_t{all[n].position.column} << 32) | all[n].position.row);
    for (std::size_t i = 0; i < in.keys.size(); ++i)
        in.expected.push_back((in.layout.compact(in.keys[i]) << in.layout.sourceBits) | i);
    std::sort(in.expected.begin(), in.expected.end());
    return in;
}

const SortInput& inputOf(const Sizes& sizes, bool second)
{
    static const SortInput* first = new SortInput(sortInput(sizes, false));
    static const SortInput* merged = new SortInput(sortInput(sizes, true));
    return second ? *merged : *first;
}

void radixSort(benchmark::State& state, const SortInput& in)
{
    std::vector<std::uint64_t> keys;
    const auto spare = std::make_unique_for_overwrite<std::uint64_t[]>(in.keys.size());
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        keys = in.keys;
        state.ResumeTiming();
        const std::uint64_t* sorted = hv::BatchSort::sortPacked(keys.data(), keys.size(), in.layout, spare.get());
        benchmark::DoNotOptimize(sorted);
        if (!checked && !std::equal(in.expected.begin(), in.expected.end(), sorted))
            state.SkipWithError("the radix sort disagrees with std::sort");
        checked = true;
    }
    state.counters["ops"] = static_cast<double>(in.keys.size());
}

void spreadSort(benchmark::State& state, const SortInput& in)
{
    std::vector<std::uint64_t> keys;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        keys = in.keys;
        state.ResumeTiming();
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = (in.layout.compact(keys[i]) << in.layout.sourceBits) | i;
        boost::sort::spreadsort::integer_sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        if (!checked && keys != in.expected)
            state.SkipWithError("spreadsort disagrees with std::sort");
        checked = true;
    }
    state.counters["ops"] = static_cast<double>(in.keys.size());
}

} // namespace

void registerBatchSortBenchmarks(const Sizes& sizes)
{
    const auto add = [&](const std::string& name, void (*fn)(benchmark::State&, const SortInput&), bool second) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, sizes, second](benchmark::State& state) {
            fn(state, inputOf(sizes, second));
        });
        b->Unit(benchmark::kMicrosecond)->UseRealTime();
        if (sizes.singleIteration)
            b->Iterations(1);
    };
    for (const bool second : {false, true}) {
        const std::string batch = second ? "W2bSort/merge/" : "W2bSort/empty/";
        add(batch + "HV.radixSort", radixSort, second);
        add(batch + "boost.spreadsort", spreadSort, second);
    }
}

} // namespace hvbench
