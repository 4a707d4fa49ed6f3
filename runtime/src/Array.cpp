// Array records: creation, destruction, inspection and buffer installation.

#include "RuntimeInternal.h"

#include "qclqcrrt79/qxRuntimeTools.h"

#include <algorithm>
#include <cstdlib>

namespace qclqcrrt79::detail {
namespace {

// Bytes of `count` elements of `elementSize`, at least one element.
bool bufferBytes(size_t count, uint32_t elementSize, size_t& bytes) noexcept
{
    // An empty 0-by-3 array of an 8-byte class thus asks for 8 bytes, so a null data pointer after
    // allocation means failure and not emptiness.
    return checkedByteCount(std::max<size_t>(count, 1), elementSize, bytes);
}

// Gives a record taken for reuse a new array's fields: the shape, no buffer
// but data, and live.
void reset(qxArray_tag* array, uint32_t m, uint32_t n, qxClassID classId, uint32_t elementSize, bool sparse,
           void* data) noexcept
{
    // The fields are overwritten one by one because a reused record still holds those of the array
    // that had it before.
    array->classId = classId;
    array->m = m;
    array->n = n;
    array->elementSize = static_cast<uint8_t>(elementSize);
    array->nzmax = 0;
    array->sparse = sparse;
    array->pr = data;
    array->pi = nullptr;
    array->ir = nullptr;
    array->jc = nullptr;
    // UINT32_MAX stands for "unknown" and stays so for a dense array; buildSparse replaces it
    // through noteBuffers once the buffers are in place.
    array->heldCapacity = UINT32_MAX;
    // The relaxed store orders nothing for other threads, so passing a new array to another thread
    // needs synchronisation of its own.
    array->live.store(true, std::memory_order_relaxed);
}

// Brings what a sparse array's buffers hold up to date after one of them or
// its capacity was set (qxSparseHeldCapacity). Dense arrays are left alone,
// so that their setters take no lock.
void noteBuffers(qxArray_tag* array) noexcept
{
    // With a 16-byte ir and a 32-byte pr of doubles, both listed, the result is min(16 / 4, 32 /
    // 8) = 4. Putting in a 40-byte ir leaves it at 4, since pr is still the smaller.
    if (array->sparse)
        array->heldCapacity = capacityHeld(array->ir, array->pr, array->pi, array->elementSize);
}

// A record with the given shape and no buffers, or null.
qxArray_tag* newRecord(ThreadState& state, uint32_t m, uint32_t n, qxClassID classId,
                       bool sparse) noexcept
{
    // A state marked shared bypasses the record cache, as it does the other caches in this code.
    qxArray_tag* array = state.shared ? nullptr : state.records.take();
    if (array == nullptr)
        array = takeRecord();
    if (array != nullptr) {
        reset(array, m, n, classId, elementSizeOf(classId), sparse, nullptr);
    }
    return array;
}

// Frees the buffers of an array and releases its record, which then names
// no buffer. A dense array whose data is a small block is kept whole for the
// next small array instead.
void discard(ThreadState& state, qxArray_tag* array) noexcept
{
    // Null buffers are common (dense and real arrays): no call for them.
    if (array->pi != nullptr)
        releaseBlock(state, array->pi);
    if (array->ir != nullptr)
        releaseBlock(state, array->ir);
    if (array->jc != nullptr)
        releaseBlock(state, array->jc);
    // Cleared before the record can reach a cache or the common pool, so that a second destroy of
    // the same handle is refused instead of releasing the buffers again.
    array->live.store(false, std::memory_order_relaxed);
    array->pi = nullptr;
    array->ir = nullptr;
    array->jc = nullptr;
    // Room in the cache is tested before the data block is retained, because the result of keep
    // below is not looked at. Sparse arrays never take this path, so a cached record needs only
    // its data block.
    if (!state.shared && !array->sparse && !state.smallArrays.full() &&
        retainSmallBlock(state, array->pr)) {
        state.smallArrays.keep(array);
        return;
    }
    // The data is null here when a build failed before or at its allocation; releaseBlock accepts
    // that.
    releaseBlock(state, array->pr);
    array->pr = nullptr;
    if (state.shared || !state.records.keep(array))
        releaseRecord(array);
}

// A small dense array from the cache, its data zero-filled, or null when
// the cache is empty.
qxArray_tag* reuseSmallArray(ThreadState& state, uint32_t m, uint32_t n, qxClassID classId,
                             uint32_t elementSize, size_t bytes) noexcept
{
    qxArray_tag* array = state.shared ? nullptr : state.smallArrays.take();
    if (array == nullptr)
        return nullptr;
    // The record still names the block that discard retained. Small blocks are made with the full
    // small capacity, so one left by an array of another class or shape serves whenever bytes is
    // within kSmallBlockBytes.
    void* data = array->pr;
    reviveSmallBlock(state, data, bytes);
    reset(array, m, n, classId, elementSize, false, data);
    return array;
}

// Counts a fully built array as live, or discards a partly built one.
qxArray_tag* finish(ThreadState& state, qxArray_tag* array, bool complete) noexcept
{
    // A partly built array was never added to the live count, which is why the matching -1 is in
    // qxDestroyArray_proxy and not in discard.
    if (!complete) {
        discard(state, array);
        return nullptr;
    }
    state.add(Counter::Arrays, 1);
    return array;
}

qxArray_tag* buildDense(ThreadState& state, uint32_t m, uint32_t n, qxClassID classId,
                        bool complex) noexcept
{
    const uint32_t elementSize = elementSizeOf(classId);
    size_t elements = 0;
    size_t bytes = 0;
    // Both products are checked before anything is allocated. Where size_t has 32 bits, 65536 by
    // 65536 already fails at the element count.
    if (!checkedByteCount(m, n, elements) || !bufferBytes(elements, elementSize, bytes))
        return nullptr;

    if (bytes <= kSmallBlockBytes) {
        if (qxArray_tag* array = reuseSmallArray(state, m, n, classId, elementSize, bytes)) {
            // Only the data block comes with a cached array. If this allocation fails, finish
            // discards the array, which may put it back in the cache.
            if (complex)
                array->pi = allocateBlock(state, bytes);
            return finish(state, array, !complex || array->pi != nullptr);
        }
    }

    qxArray_tag* array = newRecord(state, m, n, classId, false);
    if (array == nullptr)
        return nullptr;
    array->pr = allocateBlock(state, bytes);
    if (complex && array->pr != nullptr)
        array->pi = allocateBlock(state, bytes);
    return finish(state, array, array->pr != nullptr && (!complex || array->pi != nullptr));
}

qxArray_tag* buildSparse(ThreadState& state, uint32_t m, uint32_t n, uint32_t nzmax,
                         qxClassID classId, bool complex) noexcept
{
    const size_t columnStarts = static_cast<size_t>(n) + 1;  // 0 only if size_t wrapped
    size_t jcBytes = 0;
    size_t irBytes = 0;
    size_t valueBytes = 0;
    // All three sizes are settled before a record is taken, so this return has nothing to undo.
    if (columnStarts == 0 || !checkedByteCount(columnStarts, sizeof(uint32_t), jcBytes) ||
        !bufferBytes(nzmax, sizeof(uint32_t), irBytes) ||
        !bufferBytes(nzmax, elementSizeOf(classId), valueBytes))
        return nullptr;

    qxArray_tag* array = newRecord(state, m, n, classId, true);
    if (array == nullptr)
        return nullptr;
    // The capacity is recorded as given, even 0, although the buffers then have room for one
    // element and heldCapacity becomes 1.
    array->nzmax = nzmax;
    // The allocations run without checks in between; the test below covers them together, and
    // finish releases those that succeeded. Zero-filled column starts already describe an array
    // with no stored element.
    array->jc = static_cast<uint32_t*>(allocateBlock(state, jcBytes));
    array->ir = static_cast<uint32_t*>(allocateBlock(state, irBytes));
    array->pr = allocateBlock(state, valueBytes);
    if (complex)
        array->pi = allocateBlock(state, valueBytes);
    const bool complete = array->jc != nullptr && array->ir != nullptr &&
                          array->pr != nullptr && (!complex || array->pi != nullptr);
    if (complete) {
        // Listing must come before noteBuffers: capacityHeld counts only listed blocks and would
        // otherwise answer UINT32_MAX. The column starts are not listed because they play no part
        // in the capacity.
        listBlock(array->ir);
        listBlock(array->pr);
        if (complex)
            listBlock(array->pi);
        noteBuffers(array);
    }
    return finish(state, array, complete);
}

}  // namespace
}  // namespace qclqcrrt79::detail

using namespace qclqcrrt79::detail;

extern "C" {

uint32_t qxClassElementSize(qxClassID classId)
{
    return elementSizeOf(classId);
}

qxClassID qxGetClassID_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    return array != nullptr ? array->classId : qxUNKNOWN_CLASS;
}

bool qxIsLogical_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    return array != nullptr && array->classId == qxLOGICAL_CLASS;
}

bool qxIsComplex_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    // No separate flag exists, so installing or removing the imaginary buffer changes this answer
    // at once.
    return array != nullptr && array->pi != nullptr;
}

bool qxIsSparse_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    // The liveness test comes first so that sparse is not read through a stale or foreign pointer.
    // The other getters test only for null and need a live handle.
    return isLiveArray(array) && array->sparse;
}

uint32_t qxGetM_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    return array != nullptr ? array->m : 0;
}

uint32_t qxGetN_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    return array != nullptr ? array->n : 0;
}

uint32_t qxGetNzmax_730_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    if (array == nullptr)
        return 0;
    // A dense 100000-by-100000 array has 10^10 elements and answers 4294967295.
    return array->sparse ? array->nzmax : saturatedProduct(array->m, array->n);
}

uint32_t qxGetElementSize_proxy(const qxArray_tag* array)
{
    trace(__func__, array);
    return array != nullptr ? array->elementSize : 0;
}

uint32_t* qxGetIr_730_proxy(const qxArray_tag* array)
{
    uint32_t* ir = array != nullptr ? array->ir : nullptr;
    trace(__func__, array, ir);
    return ir;
}

uint32_t* qxGetJc_730_proxy(const qxArray_tag* array)
{
    uint32_t* jc = array != nullptr ? array->jc : nullptr;
    trace(__func__, array, jc);
    return jc;
}

void* qxGetData_proxy(const qxArray_tag* array)
{
    void* data = array != nullptr ? array->pr : nullptr;
    trace(__func__, array, data);
    return data;
}

void* qxGetImagData_proxy(const qxArray_tag* array)
{
    void* imagData = array != nullptr ? array->pi : nullptr;
    trace(__func__, array, imagData);
    return imagData;
}

void qxSetNzmax_730_proxy(qxArray_tag* array, uint32_t nzmax)
{
    // Traced before the test below, so that a call on a null or dense array is recorded too.
    trace(__func__, array, nullptr, nzmax);
    if (array != nullptr && array->sparse) {
        array->nzmax = nzmax;
        // The blocks may have been resized in place since they were set.
        noteBuffers(array);
    }
}

void qxSetIr_730_proxy(qxArray_tag* array, uint32_t* ir)
{
    trace(__func__, array, ir);
    if (array != nullptr && array->sparse) {
        // From here on discard releases this buffer, and releaseBlock reads a header in front of
        // it, so it has to be a block of this allocator or null.
        array->ir = ir;
        noteBuffers(array);
    }
}

void qxSetData_proxy(qxArray_tag* array, void* data)
{
    trace(__func__, array, data);
    if (array != nullptr) {
        array->pr = data;
        // Called for dense arrays as well; noteBuffers itself leaves them alone.
        noteBuffers(array);
    }
}

void qxSetImagData_proxy(qxArray_tag* array, void* imagData)
{
    trace(__func__, array, imagData);
    if (array != nullptr) {
        array->pi = imagData;
        noteBuffers(array);
    }
}

qxArray_tag* qxCreateNumericMatrix_730_proxy(uint32_t m, uint32_t n, qxClassID classId,
                                             int32_t complexity)
{
    ThreadState& state = threadState();
    qxArray_tag* array = nullptr;
    // The allocation point is counted before the size is examined, so a request too large to build
    // still uses one up.
    if (!reachAllocationPoint(state))
        array = buildDense(state, m, n, classId, complexity != qxREAL);
    // A negative class code is sign-extended: -1 is recorded as 2^64 - 1.
    trace(__func__, array, nullptr, static_cast<uint64_t>(classId));
    return array;
}

qxArray_tag* qxCreateSparseMatrix(uint32_t m, uint32_t n, uint32_t nzmax, qxClassID classId,
                                  int32_t complexity)
{
    ThreadState& state = threadState();
    if (reachAllocationPoint(state))
        return nullptr;
    return buildSparse(state, m, n, nzmax, classId, complexity != qxREAL);
}

void qxDestroyArray_proxy(qxArray_tag* array)
{
    trace(__func__, array);
    if (array == nullptr)
        return;
    ThreadState& state = threadState();
    // Null has already returned above and is not counted as a refusal.
    if (!isLiveArray(array)) [[unlikely]] {
        state.add(Counter::RefusedDestroys, 1);
        return;
    }
    discard(state, array);
    state.add(Counter::Arrays, -1);
}

bool qxIsLiveArray(const qxArray_tag* array)
{
    return isLiveArray(array);
}

int64_t qxLiveArrayCount(void)
{
    // An array may be created on one thread and destroyed on another, so the +1 and -1 can land in
    // different thread states and only the total is meaningful.
    return counterTotal(Counter::Arrays);
}

int64_t qxRefusedDestroyCount(void)
{
    return counterTotal(Counter::RefusedDestroys);
}

}  // extern "C"
