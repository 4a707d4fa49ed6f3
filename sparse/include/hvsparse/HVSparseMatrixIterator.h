// Dense row-major walk over a compressed-sparse-column array.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace hv {

// Walks every position of an M x N array in row-major order (row 0 column 0,
// row 0 column 1, ...), yielding the stored value or zero. One cursor per
// column points at the first stored element of that column not yet passed:
//   m_rowAtOffset + m_columnBegin[k] <= m_cursors[k] <= m_rowAtOffset + m_columnBegin[k + 1]
// so each step compares one row and never searches.
//
// The iterator borrows the view's buffers: it is valid only while the view is
// alive and no insertion has happened since it was made. It has no end; its
// user bounds the walk to M x N steps. A copy walks independently.
template <class T>
class HVSparseMatrixIterator {
public:
    HVSparseMatrixIterator(std::uint32_t nRows, std::uint32_t nCols, const std::uint32_t* columnBegin,
                           const std::uint32_t* rowAtOffset, const void* data)
        : m_rowAtOffset(rowAtOffset)
        , m_columnBegin(columnBegin)
        , m_cursors(nCols)
        , m_numColumns(nCols)
        , m_data(static_cast<const T*>(data))
    {
        static_cast<void>(nRows);
        for (std::uint32_t k = 0; k < nCols; ++k)
            m_cursors[k] = rowAtOffset + columnBegin[k];
    }

    HVSparseMatrixIterator(const HVSparseMatrixIterator&) = default;
    HVSparseMatrixIterator& operator=(const HVSparseMatrixIterator&) = default;
    ~HVSparseMatrixIterator() = default;

    // The value at the current position; no side effects.
    T operator*() const noexcept
    {
        const bool stored = atStoredElement(m_column);
        if (m_data == nullptr || !stored)
            return T{};
        return m_data[cursor(m_column) - m_rowAtOffset];
    }

    // Moves to the next position, consuming the element stored at this one.
    HVSparseMatrixIterator& operator++() noexcept
    {
        if (atStoredElement(m_column))
            ++cursor(m_column);
        if (++m_column == m_numColumns) {
            m_column = 0;
            ++m_row;
        }
        return *this;
    }

    // Whether column j still has a stored element at or after its cursor.
    bool columnHasNextNonZeroRow(std::uint32_t j) const noexcept
    {
        return cursor(j) != m_rowAtOffset + m_columnBegin[j + 1];
    }

    // Stores the values from the current position to the end of its row at
    // out[0], out[1], ... and moves to the start of the next row: the same as
    // that many steps of *, then ++. Returns one past the last value stored.
    template <class Out, class Convert>
    Out* copyRestOfRow(Out* out, Convert convert) noexcept
    {
        const std::uint32_t row = m_row;
        for (std::uint32_t k = m_column; k < m_numColumns; ++k, ++out) {
            const std::uint32_t*& position = cursor(k);
            const std::uint32_t* end = m_rowAtOffset + m_columnBegin[k + 1];
            if (position != end && *position == row) {
                *out = convert(m_data == nullptr ? T{} : m_data[position - m_rowAtOffset]);
                ++position;
            } else {
                *out = convert(T{});
            }
        }
        if (m_numColumns != 0) {
            m_column = 0;
            ++m_row;
        }
        return out;
    }

private:
    bool atStoredElement(std::uint32_t k) const noexcept
    {
        return columnHasNextNonZeroRow(k) && *cursor(k) == m_row;
    }

    // Bounds-tested access: a column at or past the count is a programming
    // error that ends the process.
    const std::uint32_t*& cursor(std::uint32_t k) noexcept
    {
        checkColumn(k);
        return m_cursors[k];
    }

    const std::uint32_t* const& cursor(std::uint32_t k) const noexcept
    {
        checkColumn(k);
        return m_cursors[k];
    }

    void checkColumn(std::uint32_t k) const noexcept
    {
        if (k >= m_cursors.size()) {
            std::fprintf(stderr, "HVSparseMatrixIterator: column %u out of range (%zu columns)\n",
                         static_cast<unsigned>(k), m_cursors.size());
            std::abort();
        }
    }

    const std::uint32_t* m_rowAtOffset;
    const std::uint32_t* m_columnBegin;
    std::vector<const std::uint32_t*> m_cursors;
    std::uint32_t m_column = 0;
    std::uint32_t m_row = 0;
    std::uint32_t m_numColumns;
    const T* m_data;
};

} // namespace hv
