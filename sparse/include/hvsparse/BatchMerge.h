// Writing many elements of a sparse array in one merge.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <qclqcrrt79/qxArray.h>

#include "ByteCount.h"
#include "HVSparseMatrixImpl.h"

namespace hv {

// The 0-based positions of a batch write, in the order written. The n-th
// position added takes the n-th value of the batch's value vectors. Holds at
// most 2^31 - 1 positions; add throws std::length_error past that.
class BatchPositions {
public:
    void reserve(std::size_t count) { m_keys.reserve(count); }

    [[gnu::always_inline]] void add(std::uint32_t row, std::uint32_t column)
    {
        if (m_keys.size() >= kMaxPositions) [[unlikely]]
            tooMany();
        m_keys.push_back((std::uint64_t{column} << 32) | row);
    }

    std::size_t size() const noexcept { return m_keys.size(); }

private:
    template <class Growth>
    friend class BatchMerge;

    static constexpr std::size_t kMaxPositions = (std::size_t{1} << 31) - 1;

    [[noreturn, gnu::cold, gnu::noinline]] static void tooMany()
    {
        throw std::length_error("A batch holds at most 2147483647 positions.");
    }

    // Column in the high half, row in the low half: column-major order. The
    // source index of a key is its place here.
    std::vector<std::uint64_t> m_keys;
};

// Writes a batch through a view with the result of calling set for each
// position in order: the last write to a position wins, every write stores
// (zeros too), a new element is zero in a part not written, writing
// imaginary parts into a real array gives it a zero-filled imaginary buffer.
// The capacity is the one that those calls reach, since growth grants the
// same capacity whether it is asked once for the final count or step by step.
//
// Every position must lie within the array (the view tests none). The
// array's structure is checked first, whole (requireColumnStartsAscend,
// requireRowsAscend): MalformedArray, with nothing changed.
// realValues and imagValues hold one value of the view's element size per
// position, by source order; a null one leaves that part as it is. They must
// not lie in the array's buffers.
//
// The positions are sorted stably by a least-significant-digit radix sort
// (O(k)): as 8-byte words of position and source index when both fit in
// 64 bits, else as 16-byte entries. One pass over the sorted positions then
// keeps the last write to each and locates it by a search in its column that
// gallops from the one before (O(k log nnz) at most). One pass from the top
// down merges the stored and new elements, writes the values and raises the
// column starts, moving every stored element at most once (O(nnz)). With
// room to spare the merge works in place. Otherwise it fills new buffers of
// the granted capacity, allocated all (real, imaginary, rows) before the
// first is installed, so that a failed allocation changes nothing. A write
// that inserts nothing and needs no imaginary buffer writes the values in
// place.
//
// Throws std::bad_alloc, with nothing changed, when the working memory of
// the sort cannot be had.
template <class Growth>
class BatchMerge {
public:
    static WriteFailure write(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const void* realValues,
                              const void* imagValues)
    {
        view.requireColumnStartsAscend();
        view.requireRowsAscend();
        if (positions.m_keys.empty())
            return WriteFailure::None;
        const Located located = sortAndLocate(std::move(positions.m_keys), view.numRows(), view.numColumns(),
                                              Locator(view.rowIndices(), view.columnStarts()));
        const std::uint32_t count = view.numNonZeros();
        const bool createImag = imagValues != nullptr && !view.isComplex();
        const Values values{realValues, imagValues};
        const std::uint32_t n = view.numColumns();
        const std::uint32_t size = view.elementSize();
        return view.rebuild(count + located.inserts, createImag,
                            [&](const BufferSet& from, const BufferSet& to, std::uint32_t* columnStarts) noexcept {
                                switch (size) {
                                case 1: Merge<1>{from, to, columnStarts, 1}.run(located, count, values, n); break;
                                case 2: Merge<2>{from, to, columnStarts, 2}.run(located, count, values, n); break;
                                case 4: Merge<4>{from, to, columnStarts, 4}.run(located, count, values, n); break;
                                case 8: Merge<8>{from, to, columnStarts, 8}.run(located, count, values, n); break;
                                default: Merge<0>{from, to, columnStarts, size}.run(located, count, values, n);
                                }
                            });
    }

private:
    // Where a kept write goes: the offset at which findElement places its
    // position among the stored elements (high half), its source index and
    // whether the position is stored (low half).
    class Place {
    public:
        static constexpr std::uint32_t storedBit = std::uint32_t{1} << 31;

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

    // The kept writes in column-major order: positions[n] (column in the
    // high half, row in the low half) and places[n], in buffers owned here.
    struct Located {
        std::vector<std::uint64_t> keys;
        std::unique_ptr<std::uint64_t[]> spare;
        const std::uint64_t* positions = nullptr;
        const std::uint64_t* places = nullptr;
        std::size_t count = 0;
        std::uint64_t inserts = 0; // kept writes to positions not stored
    };

    struct Values {
        const void* real;
        const void* imag;
    };

    // Locates positions given in column-major order: each search gallops from
    // the previous position of the same column, so that a column costs no
    // more than a walk of it.
    class Locator {
    public:
        Locator(const std::uint32_t* rows, const std::uint32_t* columnStarts) noexcept
            : m_rows(rows), m_columnStarts(columnStarts), m_from(m_rows + m_columnStarts[0])
        {
        }

        // The place of the write of source to (row, column); counts it in
        // inserts when the position is not stored.
        [[gnu::always_inline]] std::uint64_t place(std::uint32_t row, std::uint32_t column, std::uint32_t source,
                                                   std::uint64_t& inserts) noexcept
        {
            if (column != m_column) {
                m_column = column;
                m_from = m_rows + m_columnStarts[column];
            }
            const std::uint32_t* end = m_rows + m_columnStarts[column + 1];
            if (m_from == end) {
                ++inserts;
                return Place::word(static_cast<std::uint32_t>(end - m_rows), source, false);
            }
            std::size_t step = 1;
            while (step <= static_cast<std::size_t>(end - m_from) && m_from[step - 1] < row) {
                m_from += step;
                step *= 2;
            }
            const std::uint32_t* last = step <= static_cast<std::size_t>(end - m_from) ? m_from + step : end;
            const std::uint32_t* lower = std::lower_bound(m_from, last, row);
            const bool stored = lower != end && *lower == row;
            m_from = lower;
            inserts += stored ? 0 : 1;
            return Place::word(static_cast<std::uint32_t>(lower - m_rows), source, stored);
        }

    private:
        const std::uint32_t* m_rows;
        const std::uint32_t* m_columnStarts;
        const std::uint32_t* m_from;
        std::uint32_t m_column = 0;
    };

    // Digits of at most 11 bits: a count table of 2^11 stays in the first-level cache.
    static constexpr unsigned kMaxDigitBits = 11;

    // Passes and digit width that cover width bits.
    struct Digits {
        unsigned passes;
        unsigned bits;

        explicit Digits(unsigned width)
            : passes((width + kMaxDigitBits - 1) / kMaxDigitBits), bits(passes == 0 ? 0 : (width + passes - 1) / passes)
        {
        }

        std::uint64_t mask() const noexcept { return (std::uint64_t{1} << bits) - 1; }
        std::size_t radix() const noexcept { return std::size_t{1} << bits; }
    };

    static Located sortAndLocate(std::vector<std::uint64_t> keys, std::uint32_t numRows, std::uint32_t numColumns,
                                 Locator locator)
    {
        const auto rowBits = static_cast<unsigned>(std::bit_width(numRows - 1));
        const auto columnBits = static_cast<unsigned>(std::bit_width(numColumns - 1));
        const auto sourceBits = static_cast<unsigned>(std::bit_width(keys.size() - 1));
        if (rowBits + columnBits + sourceBits <= 64)
            return sortPacked(std::move(keys), rowBits, columnBits, sourceBits, locator);
        return sortWide(std::move(keys), rowBits, columnBits, locator);
    }

    // Adds the count of each digit of each pass to starts, in one read of
    // the keys (one to three passes unrolled).
    template <class Compact>
    static void countDigits(const std::vector<std::uint64_t>& keys, std::uint32_t* starts, const Digits& digits,
                            Compact compact) noexcept
    {
        // No digit: starts is empty, and may be null.
        if (digits.passes == 0)
            return;
        const std::uint64_t mask = digits.mask();
        const unsigned b = digits.bits;
        std::uint32_t* c0 = starts;
        std::uint32_t* c1 = starts + digits.radix();
        std::uint32_t* c2 = starts + 2 * digits.radix();
        switch (digits.passes) {
        case 1:
            for (const std::uint64_t key : keys)
                ++c0[compact(key) & mask];
            return;
        case 2:
            for (const std::uint64_t key : keys) {
                const std::uint64_t p = compact(key);
                ++c0[p & mask];
                ++c1[(p >> b) & mask];
            }
            return;
        case 3:
            for (const std::uint64_t key : keys) {
                const std::uint64_t p = compact(key);
                ++c0[p & mask];
                ++c1[(p >> b) & mask];
                ++c2[(p >> 2 * b) & mask];
            }
            return;
        default:
            for (const std::uint64_t key : keys) {
                const std::uint64_t p = compact(key);
                for (unsigned pass = 0; pass < digits.passes; ++pass)
                    starts[pass * digits.radix() + ((p >> (pass * b)) & mask)]++;
            }
        }
    }

    // Sorts words (position, source index), the position compacted to
    // rowBits + columnBits bits, by the position's bits only: the sort is
    // stable and the words are made in source order, so that the writes to
    // a position stay in order.
    static Located sortPacked(std::vector<std::uint64_t> keys, unsigned rowBits, unsigned columnBits,
                              unsigned sourceBits, Locator locator)
    {
        const std::size_t k = keys.size();
        const auto compact = [rowBits](std::uint64_t key) noexcept {
            return ((key >> 32) << rowBits) | (key & 0xFFFFFFFFu);
        };
        const Digits digits(rowBits + columnBits);
        const std::uint64_t mask = digits.mask();

        std::vector<std::uint32_t> starts(digits.passes * digits.radix());
        countDigits(keys, starts.data(), digits, compact);
        for (unsigned pass = 0; pass < digits.passes; ++pass) {
            std::uint32_t sum = 0;
            for (std::size_t d = 0; d < digits.radix(); ++d)
                sum += std::exchange(starts[pass * digits.radix() + d], sum);
        }

        Located out;
        out.spare = std::make_unique_for_overwrite<std::uint64_t[]>(k);
        std::uint64_t* sorted = keys.data();
        std::uint64_t* other = out.spare.get();
        if (digits.passes == 0) {
            for (std::size_t i = 0; i < k; ++i)
                sorted[i] = (compact(sorted[i]) << sourceBits) | i;
        } else {
            // The first pass makes the words.
            std::uint32_t* first = starts.data();
            for (std::size_t i = 0; i < k; ++i) {
                const std::uint64_t position = compact(sorted[i]);
                other[first[position & mask]++] = (position << sourceBits) | i;
            }
            std::swap(sorted, other);
            for (unsigned pass = 1; pass < digits.passes; ++pass) {
                std::uint32_t* counts = starts.data() + pass * digits.radix();
                const unsigned shift = sourceBits + pass * digits.bits;
                for (std::size_t i = 0; i < k; ++i)
                    other[counts[(sorted[i] >> shift) & mask]++] = sorted[i];
                std::swap(sorted, other);
            }
        }

        // The positions are kept in place of the sorted words (n <= i), the
        // places in the other buffer.
        const std::uint64_t rowMask = (std::uint64_t{1} << rowBits) - 1;
        const std::uint64_t sourceMask = (std::uint64_t{1} << sourceBits) - 1;
        std::size_t n = 0;
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t word = sorted[i];
            const std::uint64_t position = word >> sourceBits;
            if (i + 1 < k && (sorted[i + 1] >> sourceBits) == position)
                continue;
            const auto row = static_cast<std::uint32_t>(position & rowMask);
            const auto column = static_cast<std::uint32_t>(position >> rowBits);
            other[n] = locator.place(row, column, static_cast<std::uint32_t>(word & sourceMask), out.inserts);
            sorted[n++] = (std::uint64_t{column} << 32) | row;
        }
        out.keys = std::move(keys);
        out.positions = sorted;
        out.places = other;
        out.count = n;
        return out;
    }

    struct Entry {
        std::uint64_t key;
        std::uint64_t source;
    };

    // Sorts 16-byte entries (key, source index), rows first, then columns,
    // each in as few passes as its width needs.
    static Located sortWide(std::vector<std::uint64_t> keys, unsigned rowBits, unsigned columnBits,
                            Locator locator)
    {
        const std::size_t k = keys.size();
        const auto entries = std::make_unique_for_overwrite<Entry[]>(k);
        const auto buffer = std::make_unique_for_overwrite<Entry[]>(k);
        for (std::size_t i = 0; i < k; ++i)
            entries[i] = {keys[i], i};
        Entry* sorted = entries.get();
        Entry* spare = buffer.get();
        sortByBits(sorted, spare, k, 0, rowBits);
        sortByBits(sorted, spare, k, 32, columnBits);

        Located out;
        out.spare = std::make_unique_for_overwrite<std::uint64_t[]>(k);
        std::size_t n = 0;
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t key = sorted[i].key;
            if (i + 1 < k && sorted[i + 1].key == key)
                continue;
            out.spare[n] = locator.place(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                                         static_cast<std::uint32_t>(sorted[i].source), out.inserts);
            keys[n++] = key;
        }
        out.keys = std::move(keys);
        out.positions = out.keys.data();
        out.places = out.spare.get();
        out.count = n;
        return out;
    }

    // Stable sort of the k entries at sorted by the width bits of the key
    // from bit first, through spare; sorted then points at the result.
    static void sortByBits(Entry*& sorted, Entry*& spare, std::size_t k, unsigned first, unsigned width)
    {
        const Digits digits(width);
        if (digits.passes == 0)
            return;
        const std::uint64_t mask = digits.mask();
        std::vector<std::uint32_t> starts(digits.radix());
        for (unsigned pass = 0; pass < digits.passes; ++pass) {
            const unsigned shift = first + pass * digits.bits;
            std::fill(starts.begin(), starts.end(), 0u);
            for (std::size_t i = 0; i < k; ++i)
                ++starts[(sorted[i].key >> shift) & mask];
            std::uint32_t sum = 0;
            for (std::uint32_t& start : starts)
                sum += std::exchange(start, sum);
            for (std::size_t i = 0; i < k; ++i)
                spare[starts[(sorted[i].key >> shift) & mask]++] = sorted[i];
            std::swap(sorted, spare);
        }
    }

    // The merge of the elements from the buffers from into the buffers to,
    // for values of Width bytes (0: of width bytes, known only at run time).
    template <std::size_t Width>
    struct Merge {
        const BufferSet& from;
        const BufferSet& to;
        std::uint32_t* columnStarts; // [N + 1], raised in place
        std::size_t width;

        // From the last kept write down: moves the stored elements up past
        // the new ones ahead of them, writes each new element whole and each
        // written part of a stored one, and raises the column starts, so that
        // from and to may be the same buffers. A stored element's parts are
        // written where it is, before it moves; an imaginary part into a new
        // imaginary buffer, which nothing moves, where it ends.
        void run(const Located& located, std::uint32_t count, Values values, std::uint32_t numColumns) noexcept
        {
            std::uint32_t end = count;
            auto ahead = static_cast<std::uint32_t>(located.inserts);
            std::uint32_t raisedFrom = numColumns; // the starts of the columns from this one on are raised
            const bool newImag = to.imag != nullptr && from.imag == nullptr;
            for (std::size_t n = located.count; n-- > 0;) {
                // The values are read in sorted order, at random in the caller's vectors.
                if (n >= kPrefetchDistance) {
                    const std::uint32_t later = Place(located.places[n - kPrefetchDistance]).source();
                    prefetch(values.real, later);
                    prefetch(values.imag, later);
                }
                const std::uint64_t position = located.positions[n];
                const auto row = static_cast<std::uint32_t>(position);
                const auto column = static_cast<std::uint32_t>(position >> 32);
                const Place place(located.places[n]);
                if (located.inserts > 0 && column < raisedFrom) {
                    // ahead counts the new elements of this column and those before it.
                    for (std::uint32_t j = column; j < raisedFrom; ++j)
                        columnStarts[j + 1] += ahead;
                    raisedFrom = column;
                }
                if (place.stored()) {
                    if (values.real != nullptr)
                        copy(from.real, place.offset(), values.real, place.source());
                    if (values.imag != nullptr)
                        copy(newImag ? to.imag : from.imag, newImag ? place.offset() + ahead : place.offset(),
                             values.imag, place.source());
                    continue;
                }
                --ahead;
                move(place.offset(), end, ahead + 1);
                const std::uint32_t at = place.offset() + ahead;
                to.rows[at] = row;
                writeNew(to.real, at, values.real, place.source());
                if (to.imag != nullptr)
                    writeNew(to.imag, at, values.imag, place.source());
                end = place.offset();
            }
            if (to.rows != from.rows)
                move(0, end, 0);
        }

    private:
        static constexpr std::size_t kPrefetchDistance = 16;

        std::size_t size() const noexcept { return Width != 0 ? Width : width; }

        void prefetch(const void* values, std::uint32_t source) const noexcept
        {
            if (values != nullptr)
                __builtin_prefetch(static_cast<const unsigned char*>(values) + size() * source);
        }

        unsigned char* at(void* buffer, std::size_t offset) const noexcept
        {
            return static_cast<unsigned char*>(buffer) + size() * offset;
        }

        void copy(void* buffer, std::uint32_t offset, const void* values, std::uint32_t source) const noexcept
        {
            std::memcpy(at(buffer, offset), static_cast<const unsigned char*>(values) + size() * source, size());
        }

        // A new element is zero in a part not given.
        void writeNew(void* buffer, std::uint32_t offset, const void* values, std::uint32_t source) const noexcept
        {
            if (values != nullptr)
                copy(buffer, offset, values, source);
            else
                std::memset(at(buffer, offset), 0, size());
        }

        // Elements [first, last) of from to first + by of to; a short run one
        // element at a time from the top, a long one in block moves.
        void move(std::uint32_t first, std::uint32_t last, std::uint32_t by) noexcept
        {
            const std::size_t n = last - first;
            if (n == 0)
                return;
            if (n <= 16) {
                for (std::size_t q = last; q-- > first;) {
                    to.rows[q + by] = from.rows[q];
                    std::memcpy(at(to.real, q + by), at(from.real, q), size());
                    if (from.imag != nullptr)
                        std::memcpy(at(to.imag, q + by), at(from.imag, q), size());
                }
                return;
            }
            std::memmove(to.rows + first + by, from.rows + first, n * sizeof(std::uint32_t));
            std::memmove(at(to.real, first + by), at(from.real, first), n * size());
            if (from.imag != nullptr)
                std::memmove(at(to.imag, first + by), at(from.imag, first), n * size());
        }
    };
};

// Writes a batch through the view; see BatchMerge.
template <class Growth>
WriteFailure writeBatch(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const void* realValues,
                        const void* imagValues)
{
    return BatchMerge<Growth>::write(view, std::move(positions), realValues, imagValues);
}

} // namespace hv
