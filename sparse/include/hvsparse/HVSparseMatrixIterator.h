// Dense row-major walk over a compressed-sparse-column array.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "StreamingStores.h"

namespace hv {

// What a walk's destination holds before the walk writes it.
enum class DestinationContents {
    allZero, // every byte zero, as fresh memory or a new managed array
    unknown,
};

// Walks every position of an M x N array in row-major order (row 0 column 0,
// row 0 column 1, ...), yielding the stored value or zero. One cursor per
// column holds the offset of the first stored element of that column not yet
// passed, and the row stored there:
//   m_columnBegin[k] <= offset of cursor k <= m_columnBegin[k + 1]
// so each step compares one row, read from the cursor itself, and never
// searches.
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
        , m_numRows(nRows)
        , m_numColumns(nCols)
        , m_data(static_cast<const T*>(data))
        , m_streaming(std::uint64_t{nRows} * nCols * sizeof(T) >= kStreamingBytes)
    {
        for (std::uint32_t k = 0; k < nCols; ++k)
            m_cursors[k] = cursorAt(columnBegin[k], k);
    }

    HVSparseMatrixIterator(const HVSparseMatrixIterator&) = default;
    HVSparseMatrixIterator& operator=(const HVSparseMatrixIterator&) = default;
    ~HVSparseMatrixIterator() = default;

    // The value at the current position; no side effects.
    [[gnu::always_inline]] T operator*() const noexcept
    {
        const bool stored = atStoredElement(m_column);
        if (m_data == nullptr || !stored)
            return T{};
        return m_data[cursor(m_column).offset];
    }

    // Moves to the next position, consuming the element stored at this one.
    HVSparseMatrixIterator& operator++() noexcept
    {
        if (atStoredElement(m_column))
            advance(m_column);
        if (++m_column == m_numColumns) {
            m_column = 0;
            ++m_row;
        }
        return *this;
    }

    // Whether column j still has a stored element at or after its cursor.
    bool columnHasNextNonZeroRow(std::uint32_t j) const noexcept
    {
        return cursor(j).offset != m_columnBegin[j + 1];
    }

    // Stores the values from the current position to the end of its row at
    // out[0], out[1], ... and moves to the start of the next row: the same as
    // that many steps of *, then ++. Returns one past the last value stored.
    // A walk of at least kStreamingBytes writes 4- and 8-byte values around
    // the cache, since nothing of it would still be cached when it ends.
    template <class Out, class Convert>
    Out* copyRestOfRow(Out* out, Convert convert) noexcept
    {
        if (m_numColumns == 0)
            return out;
        // One bounds test covers every cursor the row reads.
        checkColumn(m_numColumns - 1);
#if HV_STREAMING_STORES
        if constexpr (std::is_trivially_copyable_v<Out> && (sizeof(Out) == 4 || sizeof(Out) == 8)) {
            // Streaming stores need out aligned for Out (their 16-byte stores start where it reaches 16).
            if (m_streaming && reinterpret_cast<std::uintptr_t>(out) % alignof(Out) == 0) {
                out = streamRow(out, convert);
                streaming::fence();
                return out;
            }
        }
#endif
        return copyRow(out, convert);
    }

    // Stores the rest of the walk, from the current position to the end of
    // row M - 1, at out[0], out[1], ...: the same result as that many steps
    // of *, then ++, and leaves the iterator where those steps would. The
    // whole rows are zeroed (unless contents is allZero) and then given only
    // the values whose bit pattern is not zero: a column of the walk yields
    // from its cursor on while its rows ascend below M. At 1 % stored the
    // zero-fill and that scatter take a third of the time of the walk.
    template <class Out, class Convert>
    void copyRest(Out* out, DestinationContents contents, Convert convert) noexcept
    {
        if (m_numColumns == 0 || m_row >= m_numRows)
            return;
        if (m_column != 0)
            out = copyRestOfRow(out, convert);
        if (m_row == m_numRows)
            return;
        if (contents != DestinationContents::allZero)
            std::memset(out, 0, std::size_t{m_numRows - m_row} * m_numColumns * sizeof(Out));
        scatterRest(out, convert);
    }

    // Walks that write at least this many bytes use streaming stores.
    static constexpr std::uint64_t kStreamingBytes = std::uint64_t{8} << 20;

private:
    struct Cursor {
        std::uint32_t offset; // first stored element of the column not yet passed
        std::uint32_t row;    // the row stored there; kNoRow once the column is exhausted
    };

    // Never a row of a stored element (rows are below M <= 2^32 - 1).
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

    Cursor cursorAt(std::uint32_t offset, std::uint32_t k) const noexcept
    {
        return {offset, offset != m_columnBegin[k + 1] ? m_rowAtOffset[offset] : kNoRow};
    }

    bool atStoredElement(std::uint32_t k) const noexcept
    {
        const Cursor& c = cursor(k);
        return c.row == m_row && c.offset != m_columnBegin[k + 1];
    }

    void advance(std::uint32_t k) noexcept
    {
        Cursor& c = cursor(k);
        c = cursorAt(c.offset + 1, k);
    }

    // The value at column k of the current row (zero when not stored there),
    // consuming the element stored there. The caller has tested k.
    template <class Out, class Convert>
    Out take(std::uint32_t k, std::uint32_t row, Out zero, Convert& convert) noexcept
    {
        Cursor& c = m_cursors[k];
        if (c.row != row || c.offset == m_columnBegin[k + 1]) [[likely]]
            return zero;
        const Out value = m_data != nullptr ? convert(m_data[c.offset]) : zero;
        c = cursorAt(c.offset + 1, k);
        return value;
    }

    void nextRow() noexcept
    {
        m_column = 0;
        ++m_row;
    }

    // The rest of the row with plain stores; the caller has tested the bounds.
    template <class Out, class Convert>
    Out* copyRow(Out* out, Convert& convert) noexcept
    {
        const Out zero = convert(T{});
        const std::uint32_t row = m_row;
        for (std::uint32_t k = m_column; k < m_numColumns; ++k, ++out)
            storeAt(out, take(k, row, zero, convert));
        nextRow();
        return out;
    }

    // The rows from m_row on into zeros, the caller having tested the bounds:
    // each column's cursor is taken on while the walk would yield it. next is
    // the first row of the column the walk has not passed; a cursor below it,
    // or at or past M, is never yielded.
    template <class Out, class Convert>
    void scatterRest(Out* out, Convert& convert) noexcept
    {
        checkColumn(m_numColumns - 1);
        const std::uint32_t first = m_row;
        for (std::uint32_t k = 0; k < m_numColumns; ++k) {
            Cursor& c = m_cursors[k];
            std::uint32_t next = first;
            while (c.row >= next && c.row < m_numRows) {
                if (m_data != nullptr) {
                    const Out value = convert(m_data[c.offset]);
                    if (hasNonZeroBits(value))
                        storeAt(out + std::size_t{c.row - first} * m_numColumns + k, value);
                }
                next = c.row + 1;
                c = cursorAt(c.offset + 1, k);
            }
        }
        m_row = m_numRows;
        m_column = 0;
    }

    // Stores value at any address: the caller's storage need not be aligned
    // for Out (aligned, this is one plain store).
    template <class Out>
    static void storeAt(Out* at, const Out& value) noexcept
    {
        if constexpr (std::is_trivially_copyable_v<Out>)
            std::memcpy(static_cast<void*>(at), &value, sizeof(Out));
        else
            *at = value;
    }

    template <class Out>
    static bool hasNonZeroBits(Out value) noexcept
    {
        using Bits = std::conditional_t<
            sizeof(Out) == 1, std::uint8_t,
            std::conditional_t<sizeof(Out) == 2, std::uint16_t,
                               std::conditional_t<sizeof(Out) == 4, std::uint32_t, std::uint64_t>>>;
        static_assert(sizeof(Bits) == sizeof(Out) && std::is_trivially_copyable_v<Out>);
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits != 0;
    }

#if HV_STREAMING_STORES
    // The rest of the row with streaming stores, 16 bytes at a time from the
    // first address aligned for it; the caller has tested the bounds.
    template <class Out, class Convert>
    Out* streamRow(Out* out, Convert& convert) noexcept
    {
        constexpr std::uint32_t lanes = 16 / sizeof(Out);
        const Out zero = convert(T{});
        const std::uint32_t row = m_row;
        const std::uint32_t end = m_numColumns;
        std::uint32_t k = m_column;
        for (; k < end && (reinterpret_cast<std::uintptr_t>(out) & 15) != 0; ++k, ++out)
            streaming::store(out, take(k, row, zero, convert));
        for (; end - k >= lanes; k += lanes, out += lanes) {
            const Out a = take(k, row, zero, convert);
            const Out b = take(k + 1, row, zero, convert);
            if constexpr (sizeof(Out) == 8) {
                streaming::store16(out, a, b);
            } else {
                const Out c = take(k + 2, row, zero, convert);
                const Out d = take(k + 3, row, zero, convert);
                streaming::store16(out, a, b, c, d);
            }
        }
        for (; k < end; ++k, ++out)
            streaming::store(out, take(k, row, zero, convert));
        nextRow();
        return out;
    }
#endif

    // Bounds-tested access: a column at or past the count is a programming
    // error that ends the process.
    Cursor& cursor(std::uint32_t k) noexcept
    {
        checkColumn(k);
        return m_cursors[k];
    }

    const Cursor& cursor(std::uint32_t k) const noexcept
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
    std::vector<Cursor> m_cursors;
    std::uint32_t m_column = 0;
    std::uint32_t m_row = 0;
    std::uint32_t m_numRows;
    std::uint32_t m_numColumns;
    const T* m_data;
    bool m_streaming;
};

} // namespace hv
