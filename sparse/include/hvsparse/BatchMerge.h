// Writing many elements of a sparse array in one merge.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include <qclqcrrt79/qxArray.h>

#include "ByteCount.h"
#include "HVSparseMatrixImpl.h"

namespace hv {

// The 0-based positions of a batch write, in the order written. The n-th
// position added takes the n-th value of the batch's value vectors.
class BatchPositions {
public:
    void reserve(std::size_t count) { m_entries.reserve(count); }

    void add(std::uint32_t row, std::uint32_t column)
    {
        m_entries.push_back({(std::uint64_t{column} << 32) | row, static_cast<std::uint32_t>(m_entries.size()), 0, false});
    }

    std::size_t size() const noexcept { return m_entries.size(); }

private:
    template <class Growth>
    friend class BatchMerge;

    struct Entry {
        std::uint64_t key; // column in the high half, row in the low half: column-major order
        std::uint32_t source;
        std::uint32_t offset; // where findElement places the position in the stored elements
        bool stored;

        std::uint32_t row() const noexcept { return static_cast<std::uint32_t>(key); }
        std::uint32_t column() const noexcept { return static_cast<std::uint32_t>(key >> 32); }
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
// realValues and imagValues hold one value of the view's element size per
// position, by source order; a null one leaves that part as it is. They must
// not lie in the array's buffers.
//
// One pass: positions are stable-sorted and deduplicated (O(k log k)), each
// is located by one binary search, and the stored and new elements are
// merged backwards, which moves every stored element at most once (O(nnz)).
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
        sortKeepingLast(entries);

        std::uint64_t inserts = 0;
        for (auto& e : entries) {
            const auto [lower, upper] = view.findElement(e.row(), e.column());
            e.offset = lower;
            e.stored = lower != upper;
            inserts += e.stored ? 0 : 1;
        }

        const auto source = view.buffers();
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
        typename HVSparseMatrixImpl<Growth>::Buffers target = source;
        if (grow) {
            target.rows = static_cast<std::uint32_t*>(blocks.rows);
            target.real = blocks.real;
        }
        if (blocks.imag != nullptr)
            target.imag = blocks.imag;

        Merge merge{source, target, source.elementSize};
        merge.placeElements(entries, count, static_cast<std::uint32_t>(inserts));
        if (inserts > 0)
            raiseColumnStarts(source.columnStarts, view.numColumns(), entries);
        merge.writeValues(entries, realValues, imagValues);

        blocks.release();
        view.replaceBuffers(capacity, target.rows, target.real, target.imag, newCount);
        return BatchOutcome::Written;
    }

private:
    using Entry = BatchPositions::Entry;
    using Buffers = typename HVSparseMatrixImpl<Growth>::Buffers;

    // Column-major order; of several writes to one position the last stays.
    static void sortKeepingLast(std::vector<Entry>& entries)
    {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (i + 1 == entries.size() || entries[i + 1].key != entries[i].key)
                entries[kept++] = entries[i];
        entries.resize(kept);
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

    struct Merge {
        Buffers from;
        Buffers to;
        std::size_t width;

        // Moves the stored elements up past the new ones ahead of them and
        // writes the new rows, from the last element down, so that from and
        // to may be the same buffers.
        void placeElements(const std::vector<Entry>& entries, std::uint32_t count, std::uint32_t inserts) noexcept
        {
            std::uint32_t end = count;
            std::uint32_t ahead = inserts;
            for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
                if (e->stored)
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
                const std::uint32_t at = e.offset + ahead;
                writePart(to.real, at, realValues, e);
                if (to.imag != nullptr)
                    writePart(to.imag, at, imagValues, e);
                ahead += e.stored ? 0 : 1;
            }
        }

    private:
        unsigned char* at(void* buffer, std::uint32_t offset) const noexcept
        {
            return static_cast<unsigned char*>(buffer) + width * offset;
        }

        // Elements [first, last) of from to first + by of to.
        void move(std::uint32_t first, std::uint32_t last, std::uint32_t by) noexcept
        {
            const std::size_t n = last - first;
            if (n == 0)
                return;
            std::memmove(to.rows + first + by, from.rows + first, n * sizeof(std::uint32_t));
            std::memmove(at(to.real, first + by), at(from.real, first), n * width);
            if (from.imag != nullptr)
                std::memmove(at(to.imag, first + by), at(from.imag, first), n * width);
        }

        void writePart(void* buffer, std::uint32_t offset, const void* values, const Entry& e) const noexcept
        {
            if (values != nullptr)
                std::memcpy(at(buffer, offset), static_cast<const unsigned char*>(values) + width * e.source, width);
            else if (!e.stored)
                std::memset(at(buffer, offset), 0, width);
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
                added += e->stored ? 0 : 1;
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
