// Dense row-major walk over a compressed-sparse-column array.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define HV_ITERATOR_STREAMING_STORES 1
#endif

namespace hv {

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
    T operator*() const noexcept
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
#if HV_ITERATOR_STREAMING_STORES
        if constexpr (std::is_trivially_copyable_v<Out> && (sizeof(Out) == 4 || sizeof(Out) == 8)) {
            if (m_streaming) {
                out = copyRow(out, convert, [](Out* at, Out value) { streamStore(at, value); });
                _mm_sfence();
                return out;
            }
        }
#endif
        return copyRow(out, convert, [](Out* at, Out value) { *at = value; });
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

    // The rest of the row, each value written by store; the bounds of the
    // cursors are tested by the caller.
    template <class Out, class Convert, class Store>
    Out* copyRow(Out* out, Convert& convert, Store store) noexcept
    {
        const Out zero = convert(T{});
        const std::uint32_t row = m_row;
        Cursor* cursors = m_cursors.data();
        for (std::uint32_t k = m_column; k < m_numColumns; ++k, ++out) {
            Cursor& c = cursors[k];
            Out value = zero;
            if (c.row == row && c.offset != m_columnBegin[k + 1]) [[unlikely]] {
                if (m_data != nullptr)
                    value = convert(m_data[c.offset]);
                c = cursorAt(c.offset + 1, k);
            }
            store(out, value);
        }
        m_column = 0;
        ++m_row;
        return out;
    }

#if HV_ITERATOR_STREAMING_STORES
    template <class Out>
    static void streamStore(Out* at, Out value) noexcept
    {
        if constexpr (sizeof(Out) == 8) {
            long long bits;
            std::memcpy(&bits, &value, sizeof bits);
            _mm_stream_si64(reinterpret_cast<long long*>(at), bits);
        } else {
            int bits;
            std::memcpy(&bits, &value, sizeof bits);
            _mm_stream_si32(reinterpret_cast<int*>(at), bits);
        }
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
    std::uint32_t m_numColumns;
    const T* m_data;
    bool m_streaming;
};

} // namespace hv
