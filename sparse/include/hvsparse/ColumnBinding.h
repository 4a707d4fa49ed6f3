// What every view of a sparse array checks when it binds, and the search of
// an element within its column: the structure the views rely on, checked in
// one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <qclqcrrt79/qxRuntimeTools.h>

#include "MalformedArray.h"

namespace hv {

// Where a row belongs among the strictly ascending rows [first, last):
// lower is the first not below row; stored says whether it holds row.
struct RowBound {
    const std::uint32_t* lower;
    bool stored;
};

// The search of a row within a column, shared by findInColumn and the
// batch's locator. O(log(last - first)), without a branch on the rows
// compared: a column's rows are few and their order is unpredictable, so a
// conditional move costs less than the mispredicted branches of
// std::lower_bound.
[[gnu::always_inline]] inline RowBound lowerRow(const std::uint32_t* first, const std::uint32_t* last,
                                                std::uint32_t row) noexcept
{
    std::size_t length = static_cast<std::size_t>(last - first);
    if (length == 0)
        return {first, false};
    const std::uint32_t* base = first;
    while (length > 1) {
        const std::size_t half = length / 2;
        base = base[half] < row ? base + half : base;
        length -= half;
    }
    const std::uint32_t* lower = base + (*base < row);
    // The last row of the column stands in for lower when lower is past it,
    // so that the test reads inside the column and needs no branch.
    const std::uint32_t* probe = lower - (lower == last);
    return {lower, static_cast<bool>((lower != last) & (*probe == row))};
}

// The capacity that qx's buffers hold as the runtime's allocator knows them
// (qxSparseHeldCapacity): UINT32_MAX for buffers it did not make, which are
// trusted to hold the recorded capacity.
[[gnu::always_inline]] inline std::uint32_t heldCapacityOf(const qxArray_tag* qx) noexcept
{
    return qxSparseHeldCapacity(qx);
}

// The stored count and the usable capacity of a bound array.
struct BoundColumns {
    std::uint32_t numNonZeros; // the last column start
    std::uint32_t capacity;    // the recorded capacity, or 0 without a row-index or real buffer
};

namespace detail {

[[noreturn, gnu::cold, gnu::noinline]] inline void throwMalformedBinding(std::uint32_t firstStart,
                                                                         std::uint32_t numNonZeros,
                                                                         std::uint32_t nzmax, bool noRowBuffer,
                                                                         bool noBuffer, std::uint32_t held)
{
    if (firstStart != 0)
        throwMalformed("its first column start is " + std::to_string(firstStart) + ", not 0");
    if (numNonZeros > nzmax)
        throwMalformed("its last column start, " + std::to_string(numNonZeros) + ", exceeds its capacity of " +
                       std::to_string(nzmax) + " element(s)");
    if (noBuffer)
        throwMalformed("it stores " + std::to_string(numNonZeros) + " element(s) but has no " +
                       (noRowBuffer ? "row-index" : "value") + " buffer");
    throwMalformed("its capacity of " + std::to_string(nzmax) + " element(s) exceeds the " + std::to_string(held) +
                   " its buffers hold");
}

} // namespace detail

// The binding checks, O(1): the column-start buffer [numColumns + 1] is
// present and starts at 0, the stored count is within the capacity, and the
// capacity within what the buffers hold (held: heldCapacityOf). Without a
// row-index or real buffer the capacity is 0: nothing may be stored, and
// growth allocates afresh. Empty when a check fails.
[[gnu::always_inline]] inline std::optional<BoundColumns> tryBindColumns(const std::uint32_t* columnBegin,
                                                                         std::uint32_t numColumns,
                                                                         std::uint32_t recordedNzmax,
                                                                         bool missingRows, bool missingReal,
                                                                         std::uint32_t held) noexcept
{
    if (columnBegin == nullptr) [[unlikely]]
        return std::nullopt;
    const std::uint32_t capacity = (missingRows | missingReal) ? 0 : recordedNzmax;
    const std::uint32_t numNonZeros = columnBegin[numColumns];
    if ((columnBegin[0] != 0) | (numNonZeros > capacity) | (capacity > held)) [[unlikely]]
        return std::nullopt;
    return BoundColumns{numNonZeros, capacity};
}

// The binding checks, throwing MalformedArray with what failed.
[[gnu::always_inline]] inline BoundColumns bindColumns(const std::uint32_t* columnBegin, std::uint32_t numColumns,
                                                       std::uint32_t recordedNzmax, bool missingRows,
                                                       bool missingReal, std::uint32_t held)
{
    if (const auto bound = tryBindColumns(columnBegin, numColumns, recordedNzmax, missingRows, missingReal, held))
        [[likely]] return *bound;
    if (columnBegin == nullptr)
        detail::throwNoColumnStarts();
    detail::throwMalformedBinding(columnBegin[0], columnBegin[numColumns], recordedNzmax, missingRows,
                                  missingRows | missingReal, held);
}

// Throws MalformedArray unless columnBegin[k] <= columnBegin[k + 1] for every
// column k; with the binding checks every column then lies within the
// numNonZeros stored elements, so that any column may be read unchecked.
// O(numColumns).
inline void requireColumnStartsAscend(const std::uint32_t* columnBegin, std::uint32_t numColumns,
                                      std::uint32_t numNonZeros)
{
    for (std::uint32_t k = 0; k < numColumns; ++k)
        if (columnBegin[k] > columnBegin[k + 1]) [[unlikely]]
            detail::throwMalformedColumn(k, columnBegin[k], columnBegin[k + 1], numNonZeros);
}

// (lower, upper) of row i in column j of a bound array: lower is the first
// offset of the column whose row is not below i, upper the first whose row is
// above i. Stored: upper = lower + 1; not stored: lower = upper, the offset
// at which row i belongs. Checks the column it searches: empty unless
// columnBegin[j] <= columnBegin[j + 1] <= numNonZeros. beforeSearch(start)
// runs once the column is checked, before its rows are read.
template <class BeforeSearch = void (*)(std::uint32_t)>
[[gnu::always_inline]] inline std::optional<std::pair<std::uint32_t, std::uint32_t>> trySearchColumn(
    const std::uint32_t* columnBegin, const std::uint32_t* rows, std::uint32_t numNonZeros, std::uint32_t i,
    std::uint32_t j, BeforeSearch beforeSearch = [](std::uint32_t) {}) noexcept
{
    const std::uint32_t start = columnBegin[j];
    const std::uint32_t end = columnBegin[j + 1];
    if (start > end || end > numNonZeros) [[unlikely]]
        return std::nullopt;
    beforeSearch(start);
    const RowBound bound = lowerRow(rows + start, rows + end, i);
    // Rows are unique within a column: the upper bound is one past lower
    // exactly when lower holds row i.
    const auto lower = static_cast<std::uint32_t>(bound.lower - rows);
    return std::pair<std::uint32_t, std::uint32_t>{lower, bound.stored ? lower + 1 : lower};
}

// trySearchColumn, throwing MalformedArray for a column out of order.
template <class BeforeSearch = void (*)(std::uint32_t)>
[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t> findInColumn(
    const std::uint32_t* columnBegin, const std::uint32_t* rows, std::uint32_t numNonZeros, std::uint32_t i,
    std::uint32_t j, BeforeSearch beforeSearch = [](std::uint32_t) {})
{
    if (const auto range = trySearchColumn(columnBegin, rows, numNonZeros, i, j, beforeSearch)) [[likely]]
        return *range;
    detail::throwMalformedColumn(j, columnBegin[j], columnBegin[j + 1], numNonZeros);
}

} // namespace hv
