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
    void reserve(std::size_t count) { m_entries.reserve(count); }

    void add(std::uint32_t row, std::uint32_t column)
    {
        if (m_entries.size() >= Entry::storedBit - 1)
            throw std::length_error("A batch holds at most 2147483647 positions.");
        m_entries.push_back({(std::uint64_t{column} << 32) | row, static_cast<std::uint32_t>(m_entries.size()), 0});
    }

    std::size_t size() const noexcept { return m_entries.size(); }

private:
    template <class Growth>
    friend class BatchMerge;

    struct Entry {
        static constexpr std::uint32_t storedBit = std::uint32_t{1} << 31;

        std::uint64_t key;       // column in the high half, row in the low half: column-major order
        std::uint32_t tagged;    // the source index, and storedBit once found stored
        std::uint32_t offset;    // where findElement places the position among the stored elements

        std::uint32_t row() const noexcept { return static_cast<std::uint32_t>(key); }
        std::uint32_t column() const noexcept { return static_cast<std::uint32_t>(key >> 32); }
        std::uint32_t source() const noexcept { return tagged & ~storedBit; }
        bool stored() const noexcept { return (tagged & storedBit) != 0; }
    };

    std::vector<Entry> m_entries;
};

enum class BatchOutcome {
    Written,
    OutOfMemory,   // a buffer could not be allocated; the array is unchanged
    CapacityLimit, // the new element count exceeds the largest capacity; the array is unchanged
};

// Writes a batch through a view with the result of calling set for each
// position in order: the last write to a position wins, every write stores
// (zeros too), a new element is zero in a part not written, writing
// imaginary parts into a real array gives it a zero-filled imaginary buffer.
// The capacity is the one that those calls reach, since growth grants the
// same capacity whether it is asked once for the final count or step by step.
//
// Every position must lie within the array (the view tests none).
// realValues and imagValues hold one value of the view's element size per
// position, by source order; a null one leaves that part as it is. They must
// not lie in the array's buffers.
//
// One pass: positions are sorted stably (radix, O(k)) and deduplicated, each
// is located by a search in its column that gallops from the one before
// (O(k log nnz) at most), and the stored and new elements are merged from
// the top down, which moves every stored element at most once (O(nnz)).
// With room to spare the merge works in place. Otherwise it fills new
// buffers of the granted capacity, allocated all (real, imaginary, rows)
// before the first is installed, so that a failed allocation changes nothing.
// The column starts are raised in place. A write that inserts nothing and
// needs no imaginary buffer writes the values in place.
//
// Throws std::bad_alloc, with nothing changed, when the working memory of
// the sort cannot be had.
template <class Growth>
class BatchMerge {
public:
    static BatchOutcome write(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const void* realValues,
                              const void* imagValues)
    {
        auto& entries = positions.m_entries;
        if (entries.empty())
            return BatchOutcome::Written;
        sortKeepingLast(entries, view.numRows(), view.numColumns());

        const auto source = view.buffers();
        const std::uint64_t inserts = locate(entries, source);

        const std::uint32_t count = view.numNonZeros();
        if (count + inserts > std::numeric_limits<std::uint32_t>::max())
            return BatchOutcome::CapacityLimit;
        const auto newCount = static_cast<std::uint32_t>(count + inserts);
        const std::uint32_t capacity = view.grantedCapacity(newCount);
        if (capacity < newCount)
            return BatchOutcome::CapacityLimit;

        const bool grow = capacity != view.capacity();
        const bool createImag = imagValues != nullptr && source.imag == nullptr;
        NewBlocks blocks;
        if (!blocks.allocate(capacity, source.elementSize, grow, source.imag != nullptr, createImag))
            return BatchOutcome::OutOfMemory;

        // Nothing below fails.
        Buffers target = source;
        if (grow) {
            target.rows = static_cast<std::uint32_t*>(blocks.rows);
            target.real = blocks.real;
        }
        if (blocks.imag != nullptr)
            target.imag = blocks.imag;

        switch (source.elementSize) {
        case 1: Merge<1>{source, target, 1}.run(entries, count, inserts, realValues, imagValues); break;
        case 2: Merge<2>{source, target, 2}.run(entries, count, inserts, realValues, imagValues); break;
        case 4: Merge<4>{source, target, 4}.run(entries, count, inserts, realValues, imagValues); break;
        case 8: Merge<8>{source, target, 8}.run(entries, count, inserts, realValues, imagValues); break;
        default: Merge<0>{source, target, source.elementSize}.run(entries, count, inserts, realValues, imagValues);
        }
        if (inserts > 0)
            raiseColumnStarts(source.columnStarts, view.numColumns(), entries);

        blocks.release();
        view.replaceBuffers(capacity, target.rows, target.real, target.imag, newCount);
        return BatchOutcome::Written;
    }

private:
    using Entry = BatchPositions::Entry;
    using Buffers = typename HVSparseMatrixImpl<Growth>::Buffers;

    // Column-major order; of several writes to one position the last stays.
    // A stable least-significant-digit radix sort, rows first, then columns,
    // each in as few passes of at most 11 bits as the array's dimensions
    // need: O(k) per pass, with one buffer of k entries.
    static void sortKeepingLast(std::vector<Entry>& entries, std::uint32_t numRows, std::uint32_t numColumns)
    {
        const std::size_t k = entries.size();
        const auto buffer = std::make_unique_for_overwrite<Entry[]>(k);
        Entry* sorted = entries.data();
        Entry* spare = buffer.get();
        sortByBits(sorted, spare, k, 0, static_cast<unsigned>(std::bit_width(numRows - 1)));
        sortByBits(sorted, spare, k, 32, static_cast<unsigned>(std::bit_width(numColumns - 1)));

        std::size_t kept = 0;
        for (std::size_t i = 0; i < k; ++i)
            if (i + 1 == k || sorted[i + 1].key != sorted[i].key)
                entries[kept++] = sorted[i];
        entries.resize(kept);
    }

    // Stable sort of the k entries at sorted by the width bits of the key
    // from bit first, through spare; sorted then points at the result.
    static void sortByBits(Entry*& sorted, Entry*& spare, std::size_t k, unsigned first, unsigned width)
    {
        constexpr unsigned maxDigitBits = 11;
        const unsigned passes = (width + maxDigitBits - 1) / maxDigitBits;
        if (passes == 0)
            return;
        const unsigned digitBits = (width + passes - 1) / passes;
        const std::uint64_t mask = (std::uint64_t{1} << digitBits) - 1;
        std::vector<std::uint32_t> starts(std::size_t{1} << digitBits);
        for (unsigned pass = 0; pass < passes; ++pass) {
            const unsigned shift = first + pass * digitBits;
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

    // The offset of each position as findElement gives it; the number of
    // positions not stored. Each search gallops from the previous position
    // of the same column, so that a column costs no more than a walk of it.
    static std::uint64_t locate(std::vector<Entry>& entries, const Buffers& buffers) noexcept
    {
        const std::uint32_t* rows = buffers.rows;
        std::uint64_t inserts = 0;
        std::uint32_t column = 0;
        const std::uint32_t* from = rows + buffers.columnStarts[0];
        for (Entry& e : entries) {
            if (e.column() != column) {
                column = e.column();
                from = rows + buffers.columnStarts[column];
            }
            const std::uint32_t* end = rows + buffers.columnStarts[column + 1];
            const std::uint32_t row = e.row();
            std::size_t step = 1;
            while (step <= static_cast<std::size_t>(end - from) && from[step - 1] < row) {
                from += step;
                step *= 2;
            }
            const std::uint32_t* last = step <= static_cast<std::size_t>(end - from) ? from + step : end;
            const std::uint32_t* lower = std::lower_bound(from, last, row);
            e.offset = static_cast<std::uint32_t>(lower - rows);
            const bool stored = lower != end && *lower == row;
            e.tagged |= stored ? Entry::storedBit : 0;
            inserts += stored ? 0 : 1;
            from = lower;
        }
        return inserts;
    }

    // Buffers of a merge that needs them, freed unless released.
    struct NewBlocks {
        void* real = nullptr;
        void* imag = nullptr;
        void* rows = nullptr;

        NewBlocks() = default;
        NewBlocks(const NewBlocks&) = delete;
        NewBlocks& operator=(const NewBlocks&) = delete;
        ~NewBlocks()
        {
            for (void* block : {real, imag, rows})
                if (block != nullptr)
                    qxFree_proxy(block);
        }

        // Growth: real, imaginary (when the array has one) and row buffers
        // of the capacity; a new imaginary buffer is zero-filled.
        bool allocate(std::uint32_t capacity, std::uint32_t elementSize, bool grow, bool hasImag, bool createImag)
        {
            const auto valueBytes = byteCount(capacity, elementSize);
            const auto rowBytes = byteCount(capacity, sizeof(std::uint32_t));
            if (!valueBytes || !rowBytes)
                return false;
            if (grow && (real = qxRealloc_proxy(nullptr, *valueBytes)) == nullptr)
                return false;
            if (grow && hasImag && (imag = qxRealloc_proxy(nullptr, *valueBytes)) == nullptr)
                return false;
            if (createImag && (imag = qxCalloc_proxy(capacity, elementSize)) == nullptr)
                return false;
            if (grow && (rows = qxRealloc_proxy(nullptr, *rowBytes)) == nullptr)
                return false;
            return true;
        }

        void release() noexcept { real = imag = rows = nullptr; }
    };

    // The merge of the elements from the buffers from into the buffers to,
    // for values of Width bytes (0: of width bytes, known only at run time).
    template <std::size_t Width>
    struct Merge {
        Buffers from;
        Buffers to;
        std::size_t width;

        void run(const std::vector<Entry>& entries, std::uint32_t count, std::uint64_t inserts, const void* realValues,
                 const void* imagValues) noexcept
        {
            placeElements(entries, count, static_cast<std::uint32_t>(inserts));
            writeValues(entries, realValues, imagValues);
        }

    private:
        // Moves the stored elements up past the new ones ahead of them and
        // writes the new rows, from the last element down, so that from and
        // to may be the same buffers.
        void placeElements(const std::vector<Entry>& entries, std::uint32_t count, std::uint32_t inserts) noexcept
        {
            std::uint32_t end = count;
            std::uint32_t ahead = inserts;
            for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
                if (e->stored())
                    continue;
                --ahead;
                move(e->offset, end, ahead + 1);
                to.rows[e->offset + ahead] = e->row();
                end = e->offset;
            }
            if (to.rows != from.rows)
                move(0, end, 0);
        }

        // Writes the given parts; a new element is zero in a part not given.
        void writeValues(const std::vector<Entry>& entries, const void* realValues, const void* imagValues) noexcept
        {
            std::uint32_t ahead = 0;
            for (const Entry& e : entries) {
                const std::uint32_t offset = e.offset + ahead;
                writePart(to.real, offset, realValues, e);
                if (to.imag != nullptr)
                    writePart(to.imag, offset, imagValues, e);
                ahead += e.stored() ? 0 : 1;
            }
        }

        std::size_t size() const noexcept { return Width != 0 ? Width : width; }

        unsigned char* at(void* buffer, std::size_t offset) const noexcept
        {
            return static_cast<unsigned char*>(buffer) + size() * offset;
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

        void writePart(void* buffer, std::uint32_t offset, const void* values, const Entry& e) const noexcept
        {
            if (values != nullptr)
                std::memcpy(at(buffer, offset), static_cast<const unsigned char*>(values) + size() * e.source(), size());
            else if (!e.stored())
                std::memset(at(buffer, offset), 0, size());
        }
    };

    // Adds to each column start the new elements of the columns before it.
    static void raiseColumnStarts(std::uint32_t* columnStarts, std::uint32_t numColumns,
                                  const std::vector<Entry>& entries) noexcept
    {
        std::uint32_t added = 0;
        auto e = entries.begin();
        for (std::uint32_t j = entries.front().column(); j < numColumns; ++j) {
            for (; e != entries.end() && e->column() == j; ++e)
                added += e->stored() ? 0 : 1;
            columnStarts[j + 1] += added;
        }
    }
};

// Writes a batch through the view; see BatchMerge.
template <class Growth>
BatchOutcome writeBatch(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const void* realValues,
                        const void* imagValues)
{
    return BatchMerge<Growth>::write(view, std::move(positions), realValues, imagValues);
}

} // namespace hv
