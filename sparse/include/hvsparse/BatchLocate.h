// Where each kept write of a batch goes among the stored elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "HVSparseMatrixImpl.h"

namespace hv {

// Where a kept write goes: the offset at which findElement places its
// position among the stored elements (high half), its source index and
// whether the position is stored (low half).
class Place {
public:
    static constexpr std::uint32_t storedBit = std::uint32_t{1} << 31;

    // The word of a write of source (below 2^31) at offset.
    static std::uint64_t word(std::uint32_t offset, std::uint32_t source, bool stored) noexcept
    {
        return (std::uint64_t{offset} << 32) | source | (stored ? storedBit : 0);
    }

    explicit Place(std::uint64_t word) noexcept : m_word(word) {}

    std::uint32_t offset() const noexcept { return static_cast<std::uint32_t>(m_word >> 32); }
    std::uint32_t source() const noexcept { return static_cast<std::uint32_t>(m_word) & ~storedBit; }
    bool stored() const noexcept { return (m_word & storedBit) != 0; }

private:
    std::uint64_t m_word;
};

// Answers findElement's question for positions given in column-major order,
// with findElement's search (lowerRow), but over a range that gallops from
// the previous position of the same column, so that a column costs no more
// than a walk of it. It checks no column: the batch checks the whole
// structure first.
class BatchLocator {
public:
    // Over the row indices and the column starts [N + 1] of a well-formed array.
    BatchLocator(const std::uint32_t* rows, const std::uint32_t* columnStarts) noexcept
        : m_rows(rows), m_columnStarts(columnStarts), m_from(m_rows + m_columnStarts[0])
    {
    }

    // The Place word of the write of source to (row, column), the position
    // after every one asked before it; inserts() then counts it when the
    // position is not stored.
    [[gnu::always_inline]] std::uint64_t place(std::uint32_t row, std::uint32_t column, std::uint32_t source) noexcept
    {
        if (column != m_column) {
            m_column = column;
            m_from = m_rows + m_columnStarts[column];
        }
        const std::uint32_t* end = m_rows + m_columnStarts[column + 1];
        if (m_from == end) {
            ++m_inserts;
            return Place::word(static_cast<std::uint32_t>(end - m_rows), source, false);
        }
        std::size_t step = 1;
        while (step <= static_cast<std::size_t>(end - m_from) && m_from[step - 1] < row) {
            m_from += step;
            step *= 2;
        }
        // The gallop stopped at a row not below row, or at the column's end:
        // the bound within [m_from, last) is the bound within the column.
        const std::uint32_t* last = step <= static_cast<std::size_t>(end - m_from) ? m_from + step : end;
        const RowBound bound = lowerRow(m_from, last, row);
        m_from = bound.lower;
        m_inserts += bound.stored ? 0 : 1;
        return Place::word(static_cast<std::uint32_t>(bound.lower - m_rows), source, bound.stored);
    }

    // The writes placed so far whose positions are not stored.
    std::uint64_t inserts() const noexcept { return m_inserts; }

private:
    const std::uint32_t* m_rows;
    const std::uint32_t* m_columnStarts;
    const std::uint32_t* m_from;
    std::uint32_t m_column = 0;
    std::uint64_t m_inserts = 0;
};

// The same answers as BatchLocator, for positions given in the reverse
// order (descending column-major), so that a merge from the top down can
// locate each kept write as it goes instead of keeping its place: the search
// gallops down from the place of the position before. Each column's starts
// are read when its first position comes, before the merge raises them; the
// rows read lie below every place given before in the column, which a merge
// from the top down has not yet moved.
class ReverseLocator {
public:
    struct Found {
        std::uint32_t offset;
        bool stored;
    };

    ReverseLocator(const std::uint32_t* rows, const std::uint32_t* columnStarts) noexcept
        : m_rows(rows), m_columnStarts(columnStarts)
    {
    }

    [[gnu::always_inline]] Found place(std::uint32_t row, std::uint32_t column) noexcept
    {
        if (column != m_column) {
            m_column = column;
            m_begin = m_rows + m_columnStarts[column];
            m_to = m_rows + m_columnStarts[column + 1];
        }
        const std::uint32_t* to = m_to;
        if (to == m_begin)
            return {static_cast<std::uint32_t>(to - m_rows), false};
        std::size_t step = 1;
        while (step <= static_cast<std::size_t>(to - m_begin) && to[-static_cast<std::ptrdiff_t>(step)] >= row) {
            to -= step;
            step *= 2;
        }
        // The gallop stopped above a row below row, or at the column's start,
        // and every row from to up is not below row: the bound is within
        // [from, to], and at to (below the limit it started from) it is
        // stored when the row there is row.
        const std::uint32_t* from = step <= static_cast<std::size_t>(to - m_begin) ? to - step : m_begin;
        const RowBound bound = lowerRow(from, to, row);
        const bool stored = bound.lower != to ? bound.stored : to != m_to && *to == row;
        m_to = bound.lower;
        return {static_cast<std::uint32_t>(bound.lower - m_rows), stored};
    }

private:
    const std::uint32_t* m_rows;
    const std::uint32_t* m_columnStarts;
    const std::uint32_t* m_begin = nullptr;
    const std::uint32_t* m_to = nullptr;
    std::uint32_t m_column = std::numeric_limits<std::uint32_t>::max();
};

} // namespace hv
