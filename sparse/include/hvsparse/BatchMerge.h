// Merging a batch of writes into a sparse array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "BatchLocate.h"
#include "BatchSort.h"
#include "FetchAhead.h"
#include "HVSparseMatrixImpl.h"
#include "StorageBuffers.h"

namespace hv {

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
// The positions are sorted (BatchSort, O(k)); one pass over them keeps the
// last write to each, one word each in the sort's buffer, and counts those
// not stored (BatchLocator, O(k log nnz) at most). One pass from the top
// down locates each kept write again (ReverseLocator), merges the stored and
// new elements, writes the values and raises the column starts, moving
// every stored element at most once (O(nnz)), and gives the sort's memory
// back as it goes, so that the working memory and the new buffers are not
// held whole at once. With room to spare the merge works in place.
// Otherwise it fills new buffers of the granted capacity (the view's
// rebuild), allocated all before the first is installed, so that a failed
// allocation changes nothing. A write that inserts nothing and needs no
// imaginary buffer writes the values in place.
//
// Throws std::bad_alloc, with nothing changed, when the working memory of
// the sort (16 bytes per position) cannot be had.
template <class Growth>
class BatchMerge {
public:
    // The write described above; None, or why nothing was written.
    static WriteFailure write(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const void* realValues,
                              const void* imagValues)
    {
        view.requireColumnStartsAscend();
        view.requireRowsAscend();
        if (positions.size() == 0)
            return WriteFailure::None;
        if (view.numNonZeros() == 0) {
            // Every kept write is new.
            KeptWrites kept = BatchSort::keepLastWrites(
                std::move(positions), view.numRows(), view.numColumns(),
                [](std::uint32_t, std::uint32_t, std::uint32_t source) noexcept { return source; });
            return merge(view, kept, kept.count, {realValues, imagValues});
        }
        BatchLocator locator(view.rowIndices(), view.columnStarts());
        KeptWrites kept = BatchSort::keepLastWrites(
            std::move(positions), view.numRows(), view.numColumns(),
            [&locator](std::uint32_t row, std::uint32_t column, std::uint32_t source) noexcept {
                locator.place(row, column, source); // counts the inserts
                return source;
            });
        return merge(view, kept, locator.inserts(), {realValues, imagValues});
    }

    // The additive write: each position's value is added to the element,
    // as calling get, adding and set for each position in order would,
    // with a stored element's value or zero to start from: duplicates are
    // summed in the order written, a real part (or, with imagValues, an
    // imaginary part) added into a stored element leaves its other part,
    // a new element is zero in a part not given. Integer sums wrap (two's
    // complement). Otherwise as write: one merge, the same capacity, the
    // same checks and failures, and the same std::bad_alloc when the
    // working memory (the sort's, and the sums', one value per position
    // and part given) cannot be had. T is the element type, not logical.
    template <class T>
    static WriteFailure add(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const T* realValues,
                            const T* imagValues)
    {
        static_assert(std::is_arithmetic_v<T>);
        view.requireColumnStartsAscend();
        view.requireRowsAscend();
        const std::size_t k = positions.size();
        if (k == 0)
            return WriteFailure::None;
        // One sum per kept position, by kept index; only those kept are touched.
        const auto sums = std::make_unique_for_overwrite<T[]>(imagValues != nullptr ? 2 * k : k);
        T* const realSums = sums.get();
        T* const imagSums = imagValues != nullptr ? sums.get() + k : nullptr;
        const auto* storedReal = static_cast<const T*>(view.realValues());
        const auto* storedImag = static_cast<const T*>(view.imagValues());
        BatchLocator locator(view.rowIndices(), view.columnStarts());
        // In an array that stores nothing, every kept write is new.
        const bool empty = view.numNonZeros() == 0;
        std::uint32_t n = 0;
        KeptWrites kept = BatchSort::keepAllWrites(
            std::move(positions), view.numRows(), view.numColumns(),
            [&](std::uint32_t row, std::uint32_t column, const auto& group) noexcept {
                const Place place(empty ? Place::word(0, n, false) : locator.place(row, column, n));
                const auto sum = [&](const T* stored, const T* values) {
                    T total = place.stored() && stored != nullptr ? stored[place.offset()] : T{};
                    group.forEach([&](std::uint32_t source) { total = wrappingSum(total, values[source]); });
                    return total;
                };
                realSums[n] = sum(storedReal, realValues);
                if (imagSums != nullptr)
                    imagSums[n] = sum(storedImag, imagValues);
                return n++;
            },
            [&](std::uint32_t source) noexcept {
                fetchAhead(realValues + source);
                if (imagValues != nullptr)
                    fetchAhead(imagValues + source);
            });
        return merge(view, kept, empty ? kept.count : locator.inserts(), {realSums, imagSums});
    }

private:
    struct Values {
        const void* real;
        const void* imag;
    };

    // a + b, modulo 2^bits for integers.
    template <class T>
    static T wrappingSum(T a, T b) noexcept
    {
        if constexpr (std::is_integral_v<T>) {
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
        } else {
            return a + b;
        }
    }

    // Merges the kept writes, whose words are Place words, taking the value
    // of each from values by its source index.
    static WriteFailure merge(HVSparseMatrixImpl<Growth>& view, KeptWrites& kept, std::uint64_t inserts,
                              Values values)
    {
        const std::uint32_t count = view.numNonZeros();
        const bool createImag = values.imag != nullptr && !view.isComplex();
        const std::uint32_t n = view.numColumns();
        const std::uint32_t size = view.elementSize();
        return view.rebuild(count + inserts, createImag,
                            [&](const BufferSet& from, const BufferSet& to, std::uint32_t* columnStarts) noexcept {
                                const auto run = [&](auto merge) { merge.run(kept, inserts, count, values, n); };
                                switch (size) {
                                case 1: run(Merge<1>{from, to, columnStarts, 1}); break;
                                case 2: run(Merge<2>{from, to, columnStarts, 2}); break;
                                case 4: run(Merge<4>{from, to, columnStarts, 4}); break;
                                case 8: run(Merge<8>{from, to, columnStarts, 8}); break;
                                default: run(Merge<0>{from, to, columnStarts, size});
                                }
                            });
    }

    // The merge of the elements from the buffers from into the buffers to,
    // for values of Width bytes (0: of width bytes, known only at run time).
    template <std::size_t Width>
    struct Merge {
        BufferSet from; // copies: stores through the value buffers cannot alias them
        BufferSet to;
        std::uint32_t* columnStarts; // [N + 1], raised in place
        std::size_t width;

        // From the last kept write down: moves the stored elements up past
        // the new ones ahead of them, writes each new element whole and each
        // written part of a stored one, and raises the column starts, so that
        // from and to may be the same buffers. A stored element's parts are
        // written where it is, before it moves; an imaginary part into a new
        // imaginary buffer, which nothing moves, where it ends.
        void run(KeptWrites& kept, std::uint64_t inserts, std::uint32_t count, Values values,
                 std::uint32_t numColumns) noexcept
        {
            if (kept.packed)
                runOver<true>(kept, inserts, count, values, numColumns);
            else
                runOver<false>(kept, inserts, count, values, numColumns);
        }

    private:
        // run, for the kept writes' layout (KeptWrites::packed), read
        // through local copies of their pointers and widths.
        template <bool Packed>
        void runOver(KeptWrites& kept, std::uint64_t inserts, std::uint32_t count, Values values,
                     std::uint32_t numColumns) noexcept
        {
            const std::uint64_t* first = kept.first;
            const std::uint64_t* second = kept.second;
            const unsigned rowBits = kept.rowBits;
            const unsigned sourceBits = kept.sourceBits;
            const std::uint64_t rowMask = (std::uint64_t{1} << rowBits) - 1;
            const std::uint64_t sourceMask = (std::uint64_t{1} << sourceBits) - 1;
            const auto sourceAt = [&](std::size_t i) noexcept {
                return static_cast<std::uint32_t>(Packed ? first[i] & sourceMask : second[i]);
            };
            const auto at = [&](std::size_t i) noexcept {
                if constexpr (Packed) {
                    const std::uint64_t position = first[i] >> sourceBits;
                    return KeptWrite{static_cast<std::uint32_t>(position & rowMask),
                                     static_cast<std::uint32_t>(position >> rowBits), sourceAt(i)};
                } else {
                    return KeptWrite{static_cast<std::uint32_t>(first[i]), static_cast<std::uint32_t>(first[i] >> 32),
                                     sourceAt(i)};
                }
            };
            std::uint32_t end = count;
            auto ahead = static_cast<std::uint32_t>(inserts);
            std::uint32_t raisedFrom = numColumns; // the starts of the columns from this one on are raised
            const bool newImag = to.imag != nullptr && from.imag == nullptr;
            // Locates each kept write as it comes, among the stored rows below
            // those already merged, before the column starts are raised.
            ReverseLocator locator(from.rows, columnStarts);
            for (std::size_t n = kept.count; n-- > 0;) {
                // The writes above n are done: their memory goes back, a step at a time,
                // as the new buffers fill, so that the two are never held whole at once.
                if ((kept.count - n) % kReleaseStep == 0) {
                    kept.release(n + 1);
                    first = kept.first;
                    second = kept.second;
                }
                // The values are read in sorted order, at random in the caller's vectors.
                if (n >= kPrefetchDistance) {
                    const std::uint32_t later = sourceAt(n - kPrefetchDistance);
                    prefetch(values.real, later);
                    prefetch(values.imag, later);
                }
                const KeptWrite write = at(n);
                // Into an array that stores nothing, every write goes in at offset 0.
                const auto [offset, stored] =
                    count == 0 ? ReverseLocator::Found{0, false} : locator.place(write.row, write.column);
                if (inserts > 0 && write.column < raisedFrom) {
                    // ahead counts the new elements of this column and those before it.
                    for (std::uint32_t j = write.column; j < raisedFrom; ++j)
                        columnStarts[j + 1] += ahead;
                    raisedFrom = write.column;
                }
                if (stored) {
                    if (values.real != nullptr)
                        copy(from.real, offset, values.real, write.source);
                    if (values.imag != nullptr)
                        copy(newImag ? to.imag : from.imag, newImag ? offset + ahead : offset, values.imag,
                             write.source);
                    continue;
                }
                --ahead;
                move(offset, end, ahead + 1);
                const std::uint32_t at = offset + ahead;
                to.rows[at] = write.row;
                writeNew(to.real, at, values.real, write.source);
                if (to.imag != nullptr)
                    writeNew(to.imag, at, values.imag, write.source);
                end = offset;
            }
            if (to.rows != from.rows)
                move(0, end, 0);
        }

        static constexpr std::size_t kPrefetchDistance = 16;
        static constexpr std::size_t kReleaseStep = 32768;

        std::size_t size() const noexcept { return Width != 0 ? Width : width; }

        void prefetch(const void* values, std::uint32_t source) const noexcept
        {
            if (values != nullptr)
                fetchAhead(static_cast<const unsigned char*>(values) + size() * source);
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

// Adds a batch through the view; see BatchMerge::add.
template <class T, class Growth>
WriteFailure addBatch(HVSparseMatrixImpl<Growth>& view, BatchPositions positions, const T* realValues,
                      const T* imagValues)
{
    return BatchMerge<Growth>::template add<T>(view, std::move(positions), realValues, imagValues);
}

} // namespace hv
