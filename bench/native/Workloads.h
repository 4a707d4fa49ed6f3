// Inputs of the benchmark workloads, built from fixed seeds.
//
// The generator is SplitMix64 and every derived draw is written out here in
// plain integer arithmetic, so that the Python and .NET harnesses
// (bench/scipy/workloads.py, bench/dotnet/Workloads.cs) build exactly the same
// positions, values and read order. fingerprint() lets the report check that.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace hvbench {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A draw in [0, n); the modulo bias is irrelevant at these sizes.
    std::uint64_t below(std::uint64_t n) { return next() % n; }

    // A value in [0.5, 1.5): never zero, so a stored element reads back non-zero.
    double value() { return 0.5 + static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

// 0-based position of one element.
struct Position {
    std::uint32_t row;
    std::uint32_t column;
};

struct Element {
    Position position;
    double real;
    double imag;
};

// count distinct positions of a rows x columns array, in the order drawn:
// each draw is key = below(rows * columns), row = key % rows,
// column = key / rows; a key drawn before is skipped. Each element then draws
// its real and imaginary value, in that order, from a second generator.
inline std::vector<Element> distinctElements(std::uint32_t rows, std::uint32_t columns, std::uint32_t count,
                                             std::uint64_t seed)
{
    SplitMix64 positions(seed);
    SplitMix64 values(seed ^ 0x5DEECE66Dull);
    const std::uint64_t cells = std::uint64_t{rows} * columns;
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(count * 2u);
    std::vector<Element> elements;
    elements.reserve(count);
    while (elements.size() < count) {
        const std::uint64_t key = positions.below(cells);
        if (!seen.insert(key).second)
            continue;
        const double real = values.value();
        const double imag = values.value();
        elements.push_back({{static_cast<std::uint32_t>(key % rows), static_cast<std::uint32_t>(key / rows)}, real, imag});
    }
    return elements;
}

// Read order: half the reads pick a stored element (index below(nnz)), half a
// uniformly random position (row = below(rows), column = below(columns)), then
// a Fisher-Yates shuffle (for i from n - 1 down to 1: swap i with below(i + 1)).
inline std::vector<Position> readOrder(const std::vector<Element>& stored, std::uint32_t rows, std::uint32_t columns,
                                       std::uint32_t reads, std::uint64_t seed)
{
    SplitMix64 rng(seed);
    std::vector<Position> order;
    order.reserve(reads);
    const std::uint32_t half = reads / 2;
    for (std::uint32_t k = 0; k < half; ++k)
        order.push_back(stored[rng.below(stored.size())].position);
    for (std::uint32_t k = half; k < reads; ++k) {
        const auto row = static_cast<std::uint32_t>(rng.below(rows));
        const auto column = static_cast<std::uint32_t>(rng.below(columns));
        order.push_back({row, column});
    }
    for (std::size_t i = order.size(); i-- > 1;)
        std::swap(order[i], order[rng.below(i + 1)]);
    return order;
}

// count triplets of a rows x columns array with repeated positions, in the
// order drawn: triplet n (n > 0) repeats the position of triplet
// below(n) when below(4) == 0 (a quarter of the triplets, roughly), else
// draws key = below(rows * columns), row = key % rows, column = key / rows;
// every triplet then draws its value from a second generator.
inline std::vector<Element> repeatingTriplets(std::uint32_t rows, std::uint32_t columns, std::uint32_t count,
                                              std::uint64_t seed)
{
    SplitMix64 positions(seed);
    SplitMix64 values(seed ^ 0x5DEECE66Dull);
    const std::uint64_t cells = std::uint64_t{rows} * columns;
    std::vector<Element> triplets;
    triplets.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        Position p;
        if (n > 0 && positions.below(4) == 0) {
            p = triplets[positions.below(n)].position;
        } else {
            const std::uint64_t key = positions.below(cells);
            p = {static_cast<std::uint32_t>(key % rows), static_cast<std::uint32_t>(key / rows)};
        }
        triplets.push_back({p, values.value(), 0.0});
    }
    return triplets;
}

// FNV-1a over the positions (row, column as 32-bit little-endian words).
inline std::uint64_t fingerprint(const std::vector<Position>& positions)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto mix = [&h](std::uint32_t word) {
        for (int b = 0; b < 4; ++b) {
            h ^= (word >> (8 * b)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    };
    for (const Position& p : positions) {
        mix(p.row);
        mix(p.column);
    }
    return h;
}

inline std::vector<Position> positionsOf(const std::vector<Element>& elements)
{
    std::vector<Position> positions;
    positions.reserve(elements.size());
    for (const Element& e : elements)
        positions.push_back(e.position);
    return positions;
}

// Seeds of the workloads, shared by every harness.
inline constexpr std::uint64_t kReadStoredSeed = 1;
inline constexpr std::uint64_t kReadOrderSeed = 2;
inline constexpr std::uint64_t kInsertSeed = 3;
inline constexpr std::uint64_t kExportSeed = 4;  // + index of the size
inline constexpr std::uint64_t kAssemblySeed = 6;
inline constexpr std::uint64_t kLargeBatchSeed = 7;

// Sizes of the workloads; the smoke sizes only keep the harness running.
struct Sizes {
    std::uint32_t readDim;
    std::uint32_t readStored;
    std::uint32_t reads;
    std::uint32_t insertDim;
    std::uint32_t inserts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> exportShapes;  // stored: 1 % of the positions
    bool singleIteration = false;  // one iteration per benchmark, for instruction counts
    std::uint32_t assemblyDim = 100000;       // W6: triplets with repeats into assemblyDim x assemblyDim
    std::uint32_t assemblyTriplets = 2000000;
    std::uint32_t largeBatch = 16000000;      // the large batch write: distinct positions into readDim x readDim
};

inline Sizes fullSizes()
{
    return {100000, 1000000, 1000000, 2000, 200000, {{1000, 1000}, {4000, 4000}, {10000, 2000}}};
}

inline Sizes smokeSizes()
{
    Sizes sizes{1000, 10000, 10000, 200, 2000, {{100, 100}, {200, 50}}};
    sizes.assemblyDim = 1000;
    sizes.assemblyTriplets = 20000;
    sizes.largeBatch = 20000;
    return sizes;
}

} // namespace hvbench
