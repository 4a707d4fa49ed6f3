// The positions of a batch write and their sort into column-major order,
// keeping the last write to each position, or all of them by position.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>


namespace hv {

// 64-bit words in one block of malloc's, which can be shortened as its
// words are used up (release: realloc to the smaller size, which gives the
// tail of a large block back to the system where the allocator does so, as
// glibc's does for the blocks it maps). Allocation failures throw
// std::bad_alloc.
class WordBuffer {
public:
    WordBuffer() = default;
    explicit WordBuffer(std::size_t size)
    {
        grow(size);
        m_size = size;
    }
    ~WordBuffer() { std::free(m_data); }

    WordBuffer(WordBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    WordBuffer& operator=(WordBuffer&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }

    std::uint64_t* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }

    void reserve(std::size_t capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }

    [[gnu::always_inline]] void push_back(std::uint64_t word)
    {
        if (m_size == m_capacity) [[unlikely]]
            grow(m_capacity < 8 ? 16 : 2 * m_capacity);
        m_data[m_size++] = word;
    }

    // Keeps the first size words and gives the rest of the block back; the
    // words kept may move. Never fails.
    void release(std::size_t size) noexcept
    {
        if (size >= m_capacity)
            return;
        if (void* shorter = std::realloc(m_data, std::max<std::size_t>(size, 1) * sizeof(std::uint64_t)))
            m_data = static_cast<std::uint64_t*>(shorter);
        m_capacity = size;
        m_size = std::min(m_size, size);
    }

private:
    void grow(std::size_t capacity)
    {
        if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(std::uint64_t))
            throw std::bad_alloc();
        void* block = std::realloc(m_data, std::max<std::size_t>(capacity, 1) * sizeof(std::uint64_t));
        if (block == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<std::uint64_t*>(block);
        m_capacity = capacity;
    }

    std::uint64_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The 0-based positions of a batch write, in the order written. The n-th
// position added takes the n-th value of the batch's value vectors (its
// source index is n). Holds at most 2^31 - 1 positions; add throws
// std::length_error past that.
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
    friend class BatchSort;

    static constexpr std::size_t kMaxPositions = (std::size_t{1} << 31) - 1;

    [[noreturn, gnu::cold, gnu::noinline]] static void tooMany()
    {
        throw std::length_error("A batch holds at most 2147483647 positions.");
    }

    // Column in the high half, row in the low half: column-major order. The
    // source index of a key is its place here.
    WordBuffer m_keys;
};

// Widths of a batch's packed words: position (row, then column above it)
// and source index, each as many bits as its range needs.
struct PackedLayout {
    unsigned rowBits;
    unsigned columnBits;
    unsigned sourceBits;

    // For count positions (count > 0) of an array of numRows x numColumns.
    static PackedLayout of(std::uint32_t numRows, std::uint32_t numColumns, std::size_t count) noexcept
    {
        return {static_cast<unsigned>(std::bit_width(numRows - 1)),
                static_cast<unsigned>(std::bit_width(numColumns - 1)),
                static_cast<unsigned>(std::bit_width(count - 1))};
    }

    // True when a position and a source index fit in one 64-bit word.
    bool fits() const noexcept { return rowBits + columnBits + sourceBits <= 64; }

    // The key's position in rowBits + columnBits bits; column-major order kept.
    std::uint64_t compact(std::uint64_t key) const noexcept { return ((key >> 32) << rowBits) | (key & 0xFFFFFFFFu); }
};

// One kept write of a batch: its position and the word its tag gave
// (a source index: where its value is).
struct KeptWrite {
    std::uint32_t row;
    std::uint32_t column;
    std::uint32_t source;
};

// The kept writes of a batch, one per position, in column-major order:
// at(n) for n in [0, count). Packed, each is one word of first (the
// position, compacted as in the sort, above the source in sourceBits bits);
// otherwise first[n] holds the position (column in the high half, row in
// the low half) and second[n] the source. The buffers are owned here, and a
// merge that consumes the writes from the last down gives back the memory of
// those it has done (release).
struct KeptWrites {
    WordBuffer keys;
    WordBuffer spare;
    bool firstInKeys = true; // first in keys (and second in spare), or first in spare
    bool packed = true;
    unsigned rowBits = 0;
    unsigned sourceBits = 0;
    const std::uint64_t* first = nullptr;
    const std::uint64_t* second = nullptr;
    std::size_t count = 0;

    [[gnu::always_inline]] KeptWrite at(std::size_t n) const noexcept
    {
        if (packed) {
            const std::uint64_t word = first[n];
            const std::uint64_t position = word >> sourceBits;
            return {static_cast<std::uint32_t>(position & ((std::uint64_t{1} << rowBits) - 1)),
                    static_cast<std::uint32_t>(position >> rowBits),
                    static_cast<std::uint32_t>(word & ((std::uint64_t{1} << sourceBits) - 1))};
        }
        return {static_cast<std::uint32_t>(first[n]), static_cast<std::uint32_t>(first[n] >> 32),
                static_cast<std::uint32_t>(second[n])};
    }

    // Keeps the first n writes only (WordBuffer::release); first and second
    // may move.
    void release(std::size_t n) noexcept
    {
        (firstInKeys ? keys : spare).release(n);
        if (!packed)
            (firstInKeys ? spare : keys).release(n);
        first = firstInKeys ? keys.data() : spare.data();
        second = packed ? nullptr : firstInKeys ? spare.data() : keys.data();
    }
};

// What a sort keeps of the writes to one position.
enum class Duplicates {
    KeepLast, // the last write: its tag gets the write's source index
    KeepAll,  // every write: its tag gets a WriteGroup of their source indices
};

// The source indices of the writes to one position, in the order written,
// read from the sorted words [first, last): Source(word) is a source index.
template <class Word, class Source>
struct WriteGroup {
    const Word* first;
    const Word* last;
    Source source;

    template <class F>
    void forEach(F&& f) const
    {
        for (const Word* w = first; w != last; ++w)
            f(source(*w));
    }
};

// Stable least-significant-digit radix sorts of batch positions, O(k).
class BatchSort {
public:
    // The last write to each of positions' positions, in column-major order,
    // with tag(row, column, source) as its word (a source index below the
    // number of positions); tag is called once per kept write, in that order.
    // Throws std::bad_alloc when the working memory (16 or 40 bytes per
    // position) cannot be had; of it, 8 bytes per kept write (16 when
    // position and source index do not fit in 64 bits) stay with the result.
    // positions not empty.
    template <class Tag>
    static KeptWrites keepLastWrites(BatchPositions positions, std::uint32_t numRows, std::uint32_t numColumns,
                                     Tag tag)
    {
        const auto nothingAhead = [](std::uint32_t) noexcept {};
        return keep<Duplicates::KeepLast>(std::move(positions), numRows, numColumns, tag, nothingAhead);
    }

    // Each position of positions once, in column-major order, with
    // tag(row, column, group) as its word, group the WriteGroup of the
    // writes to it; ahead(source) is called for the writes a few ahead of
    // those tagged, in the same order, to fetch what the tag will read.
    // Otherwise as keepLastWrites.
    template <class Tag, class Ahead>
    static KeptWrites keepAllWrites(BatchPositions positions, std::uint32_t numRows, std::uint32_t numColumns, Tag tag,
                                    Ahead ahead)
    {
        return keep<Duplicates::KeepAll>(std::move(positions), numRows, numColumns, tag, ahead);
    }

    // Replaces each of the k keys by its packed word (layout.compact(key) <<
    // sourceBits | source index) and sorts the words, through spare (k
    // words); returns keys or spare, whichever holds the result.
    // The words are unique, so the order is that of position, then source.
    // layout.fits().
    static std::uint64_t* sortPacked(std::uint64_t* keys, std::size_t k, const PackedLayout& layout,
                                     std::uint64_t* spare)
    {
        const unsigned sourceBits = layout.sourceBits;
        const Digits digits(layout.rowBits + layout.columnBits);
        const std::uint64_t mask = digits.mask();

        std::vector<std::uint32_t> starts(digits.passes * digits.radix());
        countDigits(keys, k, starts.data(), digits, layout);
        for (unsigned pass = 0; pass < digits.passes; ++pass) {
            std::uint32_t sum = 0;
            for (std::size_t d = 0; d < digits.radix(); ++d)
                sum += std::exchange(starts[pass * digits.radix() + d], sum);
        }

        std::uint64_t* sorted = keys;
        std::uint64_t* other = spare;
        if (digits.passes == 0) {
            for (std::size_t i = 0; i < k; ++i)
                sorted[i] = (layout.compact(sorted[i]) << sourceBits) | i;
            return sorted;
        }
        // The first pass makes the words.
        std::uint32_t* first = starts.data();
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t position = layout.compact(sorted[i]);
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
        return sorted;
    }

private:
    // How many writes ahead of the one tagged ahead() is called for.
    static constexpr std::size_t kAhead = 16;

    template <Duplicates D, class Tag, class Ahead>
    static KeptWrites keep(BatchPositions positions, std::uint32_t numRows, std::uint32_t numColumns, Tag& tag,
                           Ahead& ahead)
    {
        WordBuffer keys = std::move(positions.m_keys);
        const PackedLayout layout = PackedLayout::of(numRows, numColumns, keys.size());
        if (layout.fits())
            return keepPacked<D>(std::move(keys), layout, tag, ahead);
        return keepWide<D>(std::move(keys), layout, tag);
    }

    // Digits of at most 12 bits: a count table of 2^12 (16 KiB) stays in the first-level
    // cache, and 34-bit positions (100000 x 100000) take three passes.
    static constexpr unsigned kMaxDigitBits = 12;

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

    // Adds the count of each digit of each pass of the compacted keys to
    // starts, in one read of the keys (one to three passes unrolled).
    static void countDigits(const std::uint64_t* first, std::size_t k, std::uint32_t* starts, const Digits& digits,
                            const PackedLayout& layout) noexcept
    {
        const std::span<const std::uint64_t> keys(first, k);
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
                ++c0[layout.compact(key) & mask];
            return;
        case 2:
            for (const std::uint64_t key : keys) {
                const std::uint64_t p = layout.compact(key);
                ++c0[p & mask];
                ++c1[(p >> b) & mask];
            }
            return;
        case 3:
            for (const std::uint64_t key : keys) {
                const std::uint64_t p = layout.compact(key);
                ++c0[p & mask];
                ++c1[(p >> b) & mask];
                ++c2[(p >> 2 * b) & mask];
            }
            return;
        default:
            for (const std::uint64_t key : keys) {
                const std::uint64_t p = layout.compact(key);
                for (unsigned pass = 0; pass < digits.passes; ++pass)
                    starts[pass * digits.radix() + ((p >> (pass * b)) & mask)]++;
            }
        }
    }

    // Sorted packed words; the kept writes then replace them, in place
    // (n <= i, written once the tag has read the group), and the other
    // buffer is freed.
    template <Duplicates D, class Tag, class Ahead>
    static KeptWrites keepPacked(WordBuffer keys, const PackedLayout& layout, Tag& tag, Ahead& ahead)
    {
        const std::size_t k = keys.size();
        KeptWrites out;
        out.spare = WordBuffer(k);
        // The radix sort beats boost::sort::spreadsort::integer_sort about 7x on
        // W2b's batches of 200000 positions (0.95 vs 6.7 ms; bench W2bSort).
        std::uint64_t* sorted = sortPacked(keys.data(), k, layout, out.spare.data());
        const unsigned sourceBits = layout.sourceBits;
        const std::uint64_t rowMask = (std::uint64_t{1} << layout.rowBits) - 1;
        const std::uint64_t sourceMask = (std::uint64_t{1} << sourceBits) - 1;
        const auto source = [sourceMask](std::uint64_t word) { return static_cast<std::uint32_t>(word & sourceMask); };
        std::size_t n = 0;
        for (std::size_t i = 0; i < k;) {
            const std::uint64_t position = sorted[i] >> sourceBits;
            std::size_t end = i + 1;
            while (end < k && (sorted[end] >> sourceBits) == position)
                ++end;
            if constexpr (D == Duplicates::KeepAll)
                for (std::size_t a = i + kAhead; a < end + kAhead && a < k; ++a)
                    ahead(source(sorted[a]));
            const auto row = static_cast<std::uint32_t>(position & rowMask);
            const auto column = static_cast<std::uint32_t>(position >> layout.rowBits);
            std::uint64_t word;
            if constexpr (D == Duplicates::KeepLast)
                word = tag(row, column, source(sorted[end - 1]));
            else
                word = tag(row, column, WriteGroup<std::uint64_t, decltype(source)>{sorted + i, sorted + end, source});
            sorted[n++] = (position << sourceBits) | word;
            i = end;
        }
        out.firstInKeys = sorted == keys.data();
        out.keys = std::move(keys);
        (out.firstInKeys ? out.spare : out.keys) = WordBuffer();
        out.packed = true;
        out.rowBits = layout.rowBits;
        out.sourceBits = sourceBits;
        out.count = n;
        out.release(n);
        return out;
    }

    struct Entry {
        std::uint64_t key;
        std::uint64_t source;
    };

    // Sorts 16-byte entries (key, source index), rows first, then columns,
    // each in as few passes as its width needs.
    template <Duplicates D, class Tag>
    static KeptWrites keepWide(WordBuffer keys, const PackedLayout& layout, Tag& tag)
    {
        const std::size_t k = keys.size();
        const auto entries = std::make_unique_for_overwrite<Entry[]>(k);
        const auto buffer = std::make_unique_for_overwrite<Entry[]>(k);
        for (std::size_t i = 0; i < k; ++i)
            entries[i] = {keys.data()[i], i};
        Entry* sorted = entries.get();
        Entry* spare = buffer.get();
        sortByBits(sorted, spare, k, 0, layout.rowBits);
        sortByBits(sorted, spare, k, 32, layout.columnBits);

        KeptWrites out;
        out.spare = WordBuffer(k);
        std::uint64_t* const words = out.spare.data();
        std::uint64_t* const kept = keys.data();
        const auto source = [](const Entry& entry) { return static_cast<std::uint32_t>(entry.source); };
        std::size_t n = 0;
        for (std::size_t i = 0; i < k;) {
            const std::uint64_t key = sorted[i].key;
            std::size_t end = i + 1;
            while (end < k && sorted[end].key == key)
                ++end;
            const auto row = static_cast<std::uint32_t>(key);
            const auto column = static_cast<std::uint32_t>(key >> 32);
            if constexpr (D == Duplicates::KeepLast)
                words[n] = tag(row, column, source(sorted[end - 1]));
            else
                words[n] = tag(row, column, WriteGroup<Entry, decltype(source)>{sorted + i, sorted + end, source});
            kept[n++] = key;
            i = end;
        }
        out.keys = std::move(keys);
        out.firstInKeys = true;
        out.packed = false;
        out.count = n;
        out.release(n);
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
};

} // namespace hv
