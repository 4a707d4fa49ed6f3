// Untyped view of a sparse runtime array in compressed-sparse-column form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include <qclqcrrt79/qxArray.h>

#include "ByteCount.h"
#include "ColumnBinding.h"
#include "ExpLinPercentGrowth.h"
#include "MalformedArray.h"
#include "StorageBuffers.h"

namespace hv {

// A view bound to one sparse array for the length of one operation.
//
// Layout of the bound array (N = m_numColumns, nnz = m_numNonZeros):
//   m_columnBegin   [N + 1]    non-decreasing, m_columnBegin[0] = 0,
//                              m_columnBegin[N] = nnz <= m_nzmax
//   m_rowAtOffset   [m_nzmax]  rows < m_numRows, strictly ascending within a column
//   m_realData      [m_nzmax]  values of m_elementSize bytes, parallel to the rows
//   m_imagData      [m_nzmax]  the same, or null for a real array
// The m_committed* fields hold the capacity and buffers the array's record
// names; they equal the working ones after binding and after publishing.
//
// Binding reads the array's dimensions, capacity and buffer addresses once;
// the view then works on those cached values and makes no runtime call for a
// lookup. The array comes from outside: binding checks in O(1) that the
// column-start buffer is present, m_columnBegin[0] = 0, nnz <= m_nzmax,
// when nnz > 0, that the row-index and real buffers are present (with nnz = 0
// a missing one makes the capacity 0, so that growth allocates afresh), and
// that each buffer the runtime's allocator made holds m_nzmax elements (a
// buffer from elsewhere is trusted to);
// findElement checks the column it searches; requireColumnStartsAscend and
// requireRowsAscend check the rest, for operations that pass over every
// column anyway. Each raises MalformedArray before anything is written.
// Growth replaces the row-index and value buffers, in one of two ways:
// reserve grows them in place, rebuild fills fresh ones and installs them
// all at once (the transaction of StorageBuffers, over the view's fields).
// The view publishes the replaced ones, and the capacity, when it is
// destroyed (commitChanges). The column starts are edited in the array's own
// buffer at once. A failed write returns false; writeFailure says why.
//
// Between a growth that moved a buffer and the publish, the array's record
// names released buffers: nothing may read the array through the runtime then.
// At most one view may be bound to an array at a time. An insertion
// invalidates addresses and iterators taken from the view.
//
// Rows and columns are 0-based and never tested against the dimensions. Rows
// out of order or at/after M in a column make a lookup miss elements of it,
// and the dense walk yield zero from the offending element of the column on;
// neither reads outside the buffers.
template <class Growth>
class HVSparseMatrixImpl : private Growth {
public:
    // Equal range of a row within a column: offsets into the row-index buffer.
    using OffsetRange = std::pair<std::uint32_t, std::uint32_t>;

    [[gnu::always_inline]] explicit HVSparseMatrixImpl(qxArray_tag* qx) { init(qx); }

    ~HVSparseMatrixImpl()
    {
        if (m_ownsArray)
            destroy();
        else
            commitChanges();
    }

    HVSparseMatrixImpl(const HVSparseMatrixImpl&) = delete;
    HVSparseMatrixImpl& operator=(const HVSparseMatrixImpl&) = delete;

    // Binds the view to qx, publishing what the previous binding changed.
    // Throws MalformedArray, unbound, when qx fails the binding checks.
    [[gnu::always_inline]] void init(qxArray_tag* qx)
    {
        if (qx == m_array)
            return;
        commitChanges();
        m_array = nullptr;
        m_numRows = qxGetM_proxy(qx);
        m_numColumns = qxGetN_proxy(qx);
        m_rowAtOffset = qxGetIr_730_proxy(qx);
        m_columnBegin = qxGetJc_730_proxy(qx);
        m_realData = qxGetData_proxy(qx);
        m_imagData = qxIsComplex_proxy(qx) ? qxGetImagData_proxy(qx) : nullptr;
        m_elementSize = qxGetElementSize_proxy(qx);
        const BoundColumns columns =
            bindColumns(m_columnBegin, m_numColumns, qxGetNzmax_730_proxy(qx), m_rowAtOffset == nullptr,
                        m_realData == nullptr, heldCapacityOf(qx));
        m_columnEnd = m_columnBegin + 1;
        m_nzmax = columns.capacity;
        m_numNonZeros = columns.numNonZeros;
        m_committedNzmax = m_nzmax;
        m_committedRowAtOffset = m_rowAtOffset;
        m_committedRealData = m_realData;
        m_committedImagData = m_imagData;
        m_array = qx;
    }

    // Publishes every replaced item, in the order capacity, row indices, real
    // part, imaginary part. A second call straight after does nothing.
    void commitChanges() noexcept
    {
        if (m_array != nullptr)
            working().publish(m_array, committed());
    }

    // Publishes, then destroys the bound array. Unbound: does nothing.
    void destroy() noexcept
    {
        if (m_array == nullptr)
            return;
        commitChanges();
        qxDestroyArray_proxy(m_array);
        m_array = nullptr;
    }

    std::uint32_t numRows() const noexcept { return m_numRows; }
    std::uint32_t numColumns() const noexcept { return m_numColumns; }
    std::uint32_t numNonZeros() const noexcept { return m_numNonZeros; }
    std::uint32_t capacity() const noexcept { return m_nzmax; }
    bool isComplex() const noexcept { return m_imagData != nullptr; }
    std::uint32_t elementSize() const noexcept { return m_elementSize; }

    // Read-only structure, for searches that bypass findElement: the column
    // starts [N + 1] and the row indices [capacity]. Valid until the next
    // insertion.
    const std::uint32_t* columnStarts() const noexcept { return m_columnBegin; }
    const std::uint32_t* rowIndices() const noexcept { return m_rowAtOffset; }
    // The real and imaginary values [capacity] (imaginary: null for a real
    // array), for reads that bypass get. Valid until the next insertion.
    const void* realValues() const noexcept { return m_realData; }
    const void* imagValues() const noexcept { return m_imagData; }

    // Throws MalformedArray unless m_columnBegin[k] <= m_columnBegin[k + 1]
    // for every column k; with the binding checks, every column then lies
    // within the nnz stored elements. O(N).
    void requireColumnStartsAscend() const { hv::requireColumnStartsAscend(m_columnBegin, m_numColumns, m_numNonZeros); }

    // Throws MalformedArray unless every stored row is below M and the rows
    // strictly ascend within each column. The column starts must ascend
    // (requireColumnStartsAscend). O(nnz).
    void requireRowsAscend() const
    {
        for (std::uint32_t k = 0; k < m_numColumns; ++k) {
            const std::uint32_t start = m_columnBegin[k];
            const std::uint32_t end = m_columnBegin[k + 1];
            for (std::uint32_t p = start; p < end; ++p) {
                const std::uint32_t row = m_rowAtOffset[p];
                const bool ascends = p == start || row > m_rowAtOffset[p - 1];
                if (row >= m_numRows || !ascends) [[unlikely]]
                    detail::throwMalformedRow(k, p, row, m_numRows, p == start ? 0 : m_rowAtOffset[p - 1]);
            }
        }
    }

    // The largest capacity the growth policy may grant: rows x columns,
    // saturated at 2^32 - 1.
    std::uint32_t capacityLimit() const noexcept
    {
        const std::uint64_t positions = std::uint64_t{m_numRows} * m_numColumns;
        constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(positions < largest ? positions : largest);
    }

    // (lower, upper): lower is the first offset of column j whose row is not
    // below i, upper the first whose row is above i. Stored: upper = lower + 1;
    // not stored: lower = upper, the offset at which row i belongs. Throws
    // MalformedArray unless m_columnBegin[j] <= m_columnBegin[j + 1] <= nnz.
    [[gnu::always_inline]] OffsetRange findElement(std::uint32_t i, std::uint32_t j) const
    {
        return findInColumn(m_columnBegin, m_rowAtOffset, m_numNonZeros, i, j);
    }

    // Address of the stored real (or imaginary) value at (i, j), or null when
    // the element is not stored or the array has no imaginary part. Checks
    // the column as findElement does, also for the imaginary part of a real
    // array. Valid until the next insertion.
    [[gnu::always_inline]] void* get(std::uint32_t i, std::uint32_t j, bool real) const
    {
        const auto [lower, upper] = findElement(i, j);
        void* const buffer = real ? m_realData : m_imagData;
        if (lower == upper || buffer == nullptr)
            return nullptr;
        return valueAt(buffer, lower);
    }

    // Writes m_elementSize bytes from value as the real (or imaginary) part of
    // (i, j), inserting the element when it is not stored. Writing the
    // imaginary part into a real array first creates its zero-filled
    // imaginary buffer. False when a buffer could not be grown or created, or
    // an insertion finds the array at its largest capacity (writeFailure says
    // which); no element has moved then and nothing is lost.
    bool set(std::uint32_t i, std::uint32_t j, const void* value, bool real)
    {
        const auto [first, second] = findElement(i, j);
        if (first == second)
            return insert(first, i, j, value, real);
        if (!real && m_imagData == nullptr && !working().createImag(m_elementSize))
            return false;
        std::memcpy(valueAt(real ? m_realData : m_imagData, first), value, m_elementSize);
        return true;
    }

    // Inserts element (i, j) at offset, where findElement(i, j) reports it
    // missing. The part not written is zero. Fails as set does.
    bool insert(std::uint32_t offset, std::uint32_t i, std::uint32_t j, const void* value, bool real)
    {
        const std::uint32_t n = m_numNonZeros;
        if (n == std::numeric_limits<std::uint32_t>::max() || !reserve(n + 1))
            return false;
        if (!real && m_imagData == nullptr && !working().createImag(m_elementSize))
            return false;

        const std::uint32_t tail = n - offset;
        std::memmove(m_rowAtOffset + offset + 1, m_rowAtOffset + offset, std::size_t{tail} * sizeof(std::uint32_t));
        m_rowAtOffset[offset] = i;
        shiftUp(m_realData, offset, tail);
        if (m_imagData != nullptr) {
            shiftUp(m_imagData, offset, tail);
            std::memset(valueAt(real ? m_imagData : m_realData, offset), 0, m_elementSize);
        }
        std::memcpy(valueAt(real ? m_realData : m_imagData, offset), value, m_elementSize);

        for (std::uint32_t k = j + 1; k <= m_numColumns; ++k)
            ++m_columnBegin[k];
        ++m_numNonZeros;
        return true;
    }

    // Ensures room for numElements elements, growing every buffer in place
    // to the capacity the policy grants (BufferFields::growInPlace). False
    // when a reallocation failed: the capacity is unchanged and buffers
    // already grown keep their new blocks, published with the old capacity;
    // or when the policy cannot grant numElements (the capacity limit):
    // nothing is touched then.
    bool reserve(std::uint32_t numElements)
    {
        if (m_nzmax >= numElements)
            return true;
        const std::uint32_t newCapacity = grantedCapacity(numElements);
        return newCapacity >= numElements && working().growInPlace(newCapacity, m_elementSize);
    }

    // After set(i, j, ...) returned false: why. CapacityLimit when the
    // element is not stored and the policy cannot grant room for one more;
    // otherwise a buffer could not be allocated (OutOfMemory).
    WriteFailure writeFailure(std::uint32_t i, std::uint32_t j) const
    {
        const auto [first, second] = findElement(i, j);
        return first == second && !canHold(std::uint64_t{m_numNonZeros} + 1) ? WriteFailure::CapacityLimit
                                                                             : WriteFailure::OutOfMemory;
    }

    // The capacity reserve(numElements) leaves: the present one when it
    // suffices, otherwise the one the growth policy grants, which is below
    // numElements only at the capacity limit.
    std::uint32_t grantedCapacity(std::uint32_t numElements) const
    {
        return m_nzmax >= numElements ? m_nzmax : Growth::growTo(numElements, m_nzmax, capacityLimit());
    }

    // Whether the growth policy grants room for count elements.
    bool canHold(std::uint64_t count) const
    {
        return count <= std::numeric_limits<std::uint32_t>::max() &&
               grantedCapacity(static_cast<std::uint32_t>(count)) >= count;
    }

    // Rebuilds the storage to hold numElements elements, at the capacity
    // reserve(numElements) would leave, with a zero-filled imaginary buffer
    // added when createImag. Every new buffer is allocated first
    // (FreshBuffers); then edit(from, to, columnStarts), which must not
    // fail, moves the elements from the working set to the target set (the
    // same buffers where nothing was allocated) and edits the column starts
    // [N + 1] in place; then the target set is installed, freeing what it
    // replaced, and published by commitChanges. On failure nothing has
    // changed: CapacityLimit when the policy cannot grant numElements,
    // OutOfMemory when an allocation fails.
    template <class Edit>
    WriteFailure rebuild(std::uint64_t numElements, bool createImag, Edit&& edit)
    {
        static_assert(std::is_nothrow_invocable_v<Edit&, const BufferSet&, const BufferSet&, std::uint32_t*>);
        if (!canHold(numElements))
            return WriteFailure::CapacityLimit;
        const auto count = static_cast<std::uint32_t>(numElements);
        const std::uint32_t capacity = grantedCapacity(count);
        const BufferSet current = working().value();
        FreshBuffers fresh;
        if (const WriteFailure failure = fresh.allocate(current, capacity, m_elementSize, createImag);
            failure != WriteFailure::None)
            return failure;
        const BufferSet& target = fresh.target();
        edit(current, target, m_columnBegin);
        working().install(target);
        fresh.release();
        m_numNonZeros = count;
        return WriteFailure::None;
    }

    // Dense walks over the real or imaginary buffer; It is the iterator type
    // of the typed view.
    template <class It>
    It realBegin() const
    {
        return It(m_numRows, m_numColumns, m_columnBegin, m_rowAtOffset, m_realData);
    }

    template <class It>
    It imagBegin() const
    {
        return It(m_numRows, m_numColumns, m_columnBegin, m_rowAtOffset, m_imagData);
    }

private:
    // The working buffers and the ones the array's record names, for the
    // storage transaction.
    BufferFields working() noexcept { return {m_rowAtOffset, m_realData, m_imagData, m_nzmax}; }
    BufferFields committed() noexcept
    {
        return {m_committedRowAtOffset, m_committedRealData, m_committedImagData, m_committedNzmax};
    }

    void* valueAt(void* buffer, std::uint32_t offset) const noexcept
    {
        return static_cast<unsigned char*>(buffer) + std::size_t{m_elementSize} * offset;
    }

    // Moves count values from offset one place up.
    void shiftUp(void* buffer, std::uint32_t offset, std::uint32_t count) noexcept
    {
        std::memmove(valueAt(buffer, offset + 1), valueAt(buffer, offset), std::size_t{m_elementSize} * count);
    }

    template <class View>
    friend struct ViewLayout;

    bool m_ownsArray = false;
    qxArray_tag* m_array = nullptr;
    std::uint32_t m_numRows = 0;
    std::uint32_t m_numColumns = 0;
    std::uint32_t m_nzmax = 0;
    std::uint32_t m_numNonZeros = 0;
    std::uint32_t* m_rowAtOffset = nullptr;
    std::uint32_t* m_columnBegin = nullptr;
    std::uint32_t* m_columnEnd = nullptr;
    void* m_realData = nullptr;
    void* m_imagData = nullptr;
    std::uint32_t m_elementSize = 0;
    std::uint32_t m_committedNzmax = 0;
    std::uint32_t* m_committedRowAtOffset = nullptr;
    void* m_committedRealData = nullptr;
    void* m_committedImagData = nullptr;
};

// Befriended by the view, so that a test can name its fields.
template <class View>
struct ViewLayout;

} // namespace hv
