// Random sparse runtime arrays for the export tests, well-formed or with
// malformed rows within columns, built directly in the runtime's buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <qclqcrrt79/qxRuntimeTools.h>

#include "SplitMix.h"

namespace hvtesting {

// One random array of the export tests. With malformedRows, about half the
// columns get rows out of order, repeated, or at or past the row count.
struct RandomArrayRecipe {
    std::string name;
    std::uint32_t rows;
    std::uint32_t columns;
    bool malformedRows;
    std::uint64_t seed;
    std::uint32_t perColumn = 3; // stored elements per column, on average
};

// Shapes 0 x n, n x 0, 1 x 1, one row, one column, tall and wide, and a large
// one past the walk's streaming threshold in 8-byte elements, each
// well-formed and malformed.
inline std::vector<RandomArrayRecipe> randomArrayRecipes()
{
    struct Shape {
        const char* name;
        std::uint32_t rows;
        std::uint32_t columns;
        std::uint32_t perColumn = 3;
    };
    const Shape shapes[] = {{"ZeroRows", 0, 5},  {"ZeroColumns", 6, 0}, {"OneByOne", 1, 1},
                            {"OneRow", 1, 40},   {"OneColumn", 50, 1},  {"Tall", 97, 7},
                            {"Wide", 5, 131},    {"Square", 33, 33},    {"Large", 24000, 48, 40}};
    std::vector<RandomArrayRecipe> recipes;
    std::uint64_t seed = 1;
    for (const Shape& s : shapes)
        for (bool malformed : {false, true})
            recipes.push_back({std::string(s.name) + (malformed ? "Malformed" : "WellFormed"), s.rows, s.columns,
                               malformed, seed++, s.perColumn});
    return recipes;
}

namespace detail {

// Value bytes: all zero, the sign bit alone (-0.0, the most negative
// integer), a NaN-like pattern with a payload, or random.
inline void randomValue(SplitMix64& rng, unsigned char* out, std::uint32_t width)
{
    const std::uint32_t kind = rng.below(8);
    for (std::uint32_t b = 0; b < width; ++b)
        out[b] = static_cast<unsigned char>(rng.next());
    if (kind < 2)
        std::memset(out, 0, width);
    else if (kind == 2) {
        std::memset(out, 0, width);
        out[width - 1] = 0x80;
    } else if (kind == 3) {
        out[width - 1] = 0x7F;
        if (width > 1)
            out[width - 2] |= 0xF0;
    }
}

// The rows of one column: about perColumn distinct ascending rows below
// rows, then, when malformed, one disorder.
inline std::vector<std::uint32_t> columnRows(SplitMix64& rng, std::uint32_t rows, std::uint32_t perColumn, bool malformed)
{
    std::vector<std::uint32_t> result;
    for (std::uint32_t r = 0; r < rows; ++r)
        if (rng.below(rows) < perColumn)
            result.push_back(r);
    if (!malformed || rng.below(2) == 0)
        return result;
    const auto at = [&] { return rng.below(static_cast<std::uint32_t>(result.size()) + 1); };
    switch (rng.below(4)) {
    case 0: // a row below its predecessor
        if (result.size() >= 2) {
            const std::uint32_t k = 1 + rng.below(static_cast<std::uint32_t>(result.size()) - 1);
            std::swap(result[k - 1], result[k]);
            break;
        }
        [[fallthrough]];
    case 1: // a repeated row
        if (!result.empty()) {
            const std::uint32_t k = rng.below(static_cast<std::uint32_t>(result.size()));
            result.insert(result.begin() + k, result[k]);
            break;
        }
        [[fallthrough]];
    case 2: // a row at or past the row count
        result.insert(result.begin() + at(), rows + rng.below(3));
        break;
    default: // the largest row there is
        result.insert(result.begin() + at(), 0xFFFFFFFFu);
        break;
    }
    return result;
}

} // namespace detail

// A sparse array of classId (real or complex) after the recipe, its values
// random bit patterns. Throws when the runtime cannot create it.
inline qxArray_tag* makeRandomSparse(const RandomArrayRecipe& recipe, qxClassID classId, bool complex)
{
    SplitMix64 rng(recipe.seed * 7919 + static_cast<std::uint64_t>(classId) * 2 + (complex ? 1 : 0));
    std::vector<std::vector<std::uint32_t>> columns(recipe.columns);
    std::uint32_t count = 0;
    for (auto& rows : columns) {
        rows = detail::columnRows(rng, recipe.rows, recipe.perColumn, recipe.malformedRows);
        count += static_cast<std::uint32_t>(rows.size());
    }
    qxArray_tag* array =
        qxCreateSparseMatrix(recipe.rows, recipe.columns, std::max(count, 1u), classId, complex ? qxCOMPLEX : qxREAL);
    if (array == nullptr)
        throw std::runtime_error("cannot create a sparse array");
    const std::uint32_t width = qxGetElementSize_proxy(array);
    std::uint32_t* jc = qxGetJc_730_proxy(array);
    std::uint32_t* ir = qxGetIr_730_proxy(array);
    auto* pr = static_cast<unsigned char*>(qxGetData_proxy(array));
    auto* pi = static_cast<unsigned char*>(qxGetImagData_proxy(array));
    std::uint32_t p = 0;
    for (std::uint32_t k = 0; k < recipe.columns; ++k) {
        jc[k] = p;
        for (std::uint32_t row : columns[k]) {
            ir[p] = row;
            detail::randomValue(rng, pr + std::size_t{p} * width, width);
            if (pi != nullptr)
                detail::randomValue(rng, pi + std::size_t{p} * width, width);
            ++p;
        }
    }
    jc[recipe.columns] = p;
    return array;
}

} // namespace hvtesting
