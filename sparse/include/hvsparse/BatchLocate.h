// Where each kept write of a batch goes among the stored elements.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace hv
