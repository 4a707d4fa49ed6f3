// The replaceable buffers of a compressed-column array, their publishing, and
// the two ways to grow them: in place (reserve) and into fresh blocks (a
// rebuild).
#pragma once

#include <cstdint>
#include <initializer_list>

#include <qclqcrrt79/qxArray.h>

#include "ByteCount.h"

namespace hv {

// Why a write stored nothing; None when it stored.
enum class WriteFailure : std::uint8_t {
    None,
    OutOfMemory,   // a buffer could not be allocated (or its size in bytes exceeds size_t)
    CapacityLimit, // the element count would exceed the largest capacity
};

// The buffers growth replaces, with their extents, as values:
//   rows [capacity]  row indices
//   real [capacity]  values of the element size
//   imag [capacity]  the same, or null for a real array
// The column starts are not among them: they are edited in the array's own
// buffer.
struct BufferSet {
    std::uint32_t* rows = nullptr;
    void* real = nullptr;
    void* imag = nullptr;
    std::uint32_t capacity = 0;
};

// The storage transaction over the fields of a view that hold one set of
// those buffers (its working set, or the set the array's record names),
// referred to in place so that the view keeps them as fields of its own.
struct BufferFields {
    std::uint32_t*& rows;
    void*& real;
    void*& imag;
    std::uint32_t& capacity;

    BufferSet value() const noexcept { return {rows, real, imag, capacity}; }

    // Sets in qx each item of these fields that differs from committed, in
    // the order capacity, rows, real, imag; committed then equals these.
    void publish(qxArray_tag* qx, const BufferFields& committed) const noexcept
    {
        if (capacity != committed.capacity) {
            qxSetNzmax_730_proxy(qx, capacity);
            committed.capacity = capacity;
        }
        if (rows != committed.rows) {
            qxSetIr_730_proxy(qx, rows);
            committed.rows = rows;
        }
        if (real != committed.real) {
            qxSetData_proxy(qx, real);
            committed.real = real;
        }
        if (imag != committed.imag) {
            qxSetImagData_proxy(qx, imag);
            committed.imag = imag;
        }
    }

    // Growth in place: reallocates real, imag (when present) and rows, in
    // that order, to newCapacity elements. On failure (false) every buffer
    // already reallocated keeps its new block, and capacity its old value,
    // so that nothing dangles and the publish names what the array owns.
    bool growInPlace(std::uint32_t newCapacity, std::uint32_t elementSize) const noexcept
    {
        const auto valueBytes = byteCount(newCapacity, elementSize);
        const auto rowBytes = byteCount(newCapacity, sizeof(std::uint32_t));
        if (!valueBytes || !rowBytes)
            return false;
        void* newReal = qxRealloc_proxy(real, *valueBytes);
        if (newReal == nullptr)
            return false;
        real = newReal;
        if (imag != nullptr) {
            void* newImag = qxRealloc_proxy(imag, *valueBytes);
            if (newImag == nullptr)
                return false;
            imag = newImag;
        }
        void* newRows = qxRealloc_proxy(rows, *rowBytes);
        if (newRows == nullptr)
            return false;
        rows = static_cast<std::uint32_t*>(newRows);
        capacity = newCapacity;
        return true;
    }

    // Gives a real set a zero-filled imaginary buffer of capacity values;
    // false when it cannot be allocated.
    bool createImag(std::uint32_t elementSize) const noexcept
    {
        imag = qxCalloc_proxy(capacity, elementSize);
        return imag != nullptr;
    }

    // Makes next the set, freeing, in the order rows, real, imag, each
    // buffer of the set that next does not keep.
    void install(const BufferSet& next) const noexcept
    {
        if (next.rows != rows && rows != nullptr)
            qxFree_proxy(rows);
        if (next.real != real && real != nullptr)
            qxFree_proxy(real);
        if (next.imag != imag && imag != nullptr)
            qxFree_proxy(imag);
        rows = next.rows;
        real = next.real;
        imag = next.imag;
        capacity = next.capacity;
    }
};

// Fresh blocks for rebuilding a set, every one allocated before any is
// installed; those not released are freed on destruction, so that a failed
// rebuild leaves the set as it was.
class FreshBuffers {
public:
    FreshBuffers() = default;
    FreshBuffers(const FreshBuffers&) = delete;
    FreshBuffers& operator=(const FreshBuffers&) = delete;

    ~FreshBuffers()
    {
        for (void* block : {m_fresh.real, m_fresh.imag, static_cast<void*>(m_fresh.rows)})
            if (block != nullptr)
                qxFree_proxy(block);
    }

    // For current rebuilt to capacity: when capacity differs from
    // current.capacity, real, imag (when current has one) and rows blocks of
    // capacity elements, in that order; when createImag, a zero-filled imag
    // block (between the two).
    WriteFailure allocate(const BufferSet& current, std::uint32_t capacity, std::uint32_t elementSize,
                          bool createImag) noexcept
    {
        const bool grow = capacity != current.capacity;
        const auto valueBytes = byteCount(capacity, elementSize);
        const auto rowBytes = byteCount(capacity, sizeof(std::uint32_t));
        if (!valueBytes || !rowBytes)
            return WriteFailure::OutOfMemory;
        m_target = current;
        m_target.capacity = capacity;
        if (grow && (m_fresh.real = qxRealloc_proxy(nullptr, *valueBytes)) == nullptr)
            return WriteFailure::OutOfMemory;
        if (grow && current.imag != nullptr && (m_fresh.imag = qxRealloc_proxy(nullptr, *valueBytes)) == nullptr)
            return WriteFailure::OutOfMemory;
        if (createImag && (m_fresh.imag = qxCalloc_proxy(capacity, elementSize)) == nullptr)
            return WriteFailure::OutOfMemory;
        if (grow && (m_fresh.rows = static_cast<std::uint32_t*>(qxRealloc_proxy(nullptr, *rowBytes))) == nullptr)
            return WriteFailure::OutOfMemory;
        if (grow) {
            m_target.rows = m_fresh.rows;
            m_target.real = m_fresh.real;
        }
        if (m_fresh.imag != nullptr)
            m_target.imag = m_fresh.imag;
        return WriteFailure::None;
    }

    // After a successful allocate: the set to rebuild into, the fresh
    // blocks where allocated and current's buffers elsewhere.
    const BufferSet& target() const noexcept { return m_target; }

    // Hands the fresh blocks over to whoever installs target().
    void release() noexcept { m_fresh = {}; }

private:
    BufferSet m_fresh;
    BufferSet m_target;
};

} // namespace hv
