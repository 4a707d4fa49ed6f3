// Internals shared by the translation units of the runtime library.
#ifndef QCLQCRRT79_RUNTIMEINTERNAL_H
#define QCLQCRRT79_RUNTIMEINTERNAL_H

#include "qclqcrrt79/qxArray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

// The array record. An array is complex exactly when pi is non-null. Records
// live in the record arena (RecordArena.cpp) and are reused, never freed.
struct qxArray_tag {
    qxClassID classId;
    uint32_t m;
    uint32_t n;
    uint8_t elementSize;  // at most 8
    bool sparse;
    // False once destroyed, also while the record waits in a cache. Stale-handle
    // checks read it from any thread: relaxed loads and stores only.
    std::atomic<bool> live;
    static_assert(std::atomic<bool>::is_always_lock_free);
    uint32_t nzmax;  // sparse arrays only
    // Sparse arrays: the capacity that those of ir, pr and pi hold which are
    // live blocks of the allocator (capacityHeld); set with every buffer and
    // capacity.
    uint32_t heldCapacity;
    void* pr;
    void* pi;
    uint32_t* ir;  // sparse arrays only
    uint32_t* jc;  // sparse arrays only
};

namespace qclqcrrt79::detail {

// Bytes per element of a class code (qxClassElementSize).
constexpr uint32_t elementSizeOf(qxClassID classId) noexcept
{
    switch (classId) {
    case qxLOGICAL_CLASS:
    case qxINT8_CLASS:
    case qxUINT8_CLASS:
        return 1;
    case qxCHAR_CLASS:
    case qxINT16_CLASS:
    case qxUINT16_CLASS:
        return 2;
    case qxSINGLE_CLASS:
    case qxINT32_CLASS:
    case qxUINT32_CLASS:
        return 4;
    default:
        return 8;
    }
}

// m * n in 64 bits, saturated to the uint32 range.
constexpr uint32_t saturatedProduct(uint32_t m, uint32_t n) noexcept
{
    const uint64_t product = static_cast<uint64_t>(m) * n;
    constexpr uint64_t maxValue = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(product > maxValue ? maxValue : product);
}

// count * size, or false when it does not fit in size_t.
constexpr bool checkedByteCount(size_t count, size_t size, size_t& bytes) noexcept
{
    return !__builtin_mul_overflow(count, size, &bytes);
}

// Reports a broken invariant of the caller (a double free of a block) on
// stderr and aborts.
[[noreturn]] void fatal(const char* message) noexcept;

// --- Per-thread state (ThreadState.cpp) -------------------------------------
// The process-wide counters are sums over per-thread slots, so that the hot
// path of creation and destruction needs no locked instruction and touches no
// cache line shared between threads. A slot is only written by the thread
// that owns it; slots are never freed, and the slot of an exited thread goes,
// with its values, to the next thread that needs one, so sums stay exact.

enum class Counter : unsigned { Arrays, Blocks, AllocationPoints, RefusedDestroys };
inline constexpr size_t kCounterKinds = 4;

// Released array records and small blocks kept for reuse by the owning
// thread. Off under AddressSanitizer, so that freed blocks are really freed
// and their use is reported, and records go straight back to the arena.
// Small arrays (dense, data of at most kSmallBlockBytes: the 1-by-1 results
// and temporaries of element operations) are kept whole, the record with its
// data block, so that creating one again takes neither from the other caches.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr uint32_t kCachedRecords = 0;
inline constexpr uint32_t kCachedBlocks = 0;
inline constexpr uint32_t kCachedSmallArrays = 0;
#else
inline constexpr uint32_t kCachedRecords = 64;
inline constexpr uint32_t kCachedBlocks = 32;
inline constexpr uint32_t kCachedSmallArrays = 64;
#endif

// Released records waiting for reuse, oldest first. A record is handed out
// again only once N later ones wait behind it, so that a stale handle names
// no live array until N more arrays of its kind have been released on the
// thread.
template <uint32_t N>
struct RecordQueue {
    uint32_t first = 0;
    uint32_t count = 0;
    qxArray_tag* items[N > 0 ? N : 1] = {};

    // The oldest record when the queue is full, else null.
    qxArray_tag* take() noexcept
    {
        if (N == 0 || count < N)
            return nullptr;
        qxArray_tag* item = items[first];
        first = (first + 1) % N;
        --count;
        return item;
    }

    bool full() const noexcept { return count >= N; }

    bool keep(qxArray_tag* item) noexcept
    {
        if (count >= N)
            return false;
        items[(first + count) % N] = item;
        ++count;
        return true;
    }
};

// A bounded stack of released items.
template <class T, uint32_t N>
struct Stash {
    uint32_t count = 0;
    T* items[N > 0 ? N : 1] = {};

    T* take() noexcept { return count > 0 ? items[--count] : nullptr; }

    bool full() const noexcept { return count >= N; }

    bool keep(T* item) noexcept
    {
        if (count >= N)
            return false;
        items[count++] = item;
        return true;
    }
};

struct alignas(64) ThreadState {
    std::atomic<int64_t> counters[kCounterKinds] = {};
    std::atomic<bool> inUse{false};
    bool shared = false;          // the fallback slot, written by several threads
    ThreadState* next = nullptr;  // fixed once the slot is published
    RecordQueue<kCachedRecords> records;         // unused in the shared slot
    Stash<void, kCachedBlocks> smallBlocks;      // unused in the shared slot
    RecordQueue<kCachedSmallArrays> smallArrays;  // records with their data; unused in the shared slot

    void add(Counter counter, int64_t delta) noexcept
    {
        std::atomic<int64_t>& value = counters[static_cast<size_t>(counter)];
        if (shared) [[unlikely]]
            value.fetch_add(delta, std::memory_order_relaxed);
        else
            value.store(value.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
};

// Initial-exec TLS: a single %fs-relative load, no call per access.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadState* t_threadState;

ThreadState& attachThreadState() noexcept;

// The calling thread's slot.
inline ThreadState& threadState() noexcept
{
    ThreadState* state = t_threadState;
    return state != nullptr ? *state : attachThreadState();
}

// The sum of all additions to a counter.
int64_t counterTotal(Counter counter) noexcept;

// --- Record arena (RecordArena.cpp) ----------------------------------------
// Records are handed out of chunks that are never released, one record a
// 64-byte slot; a released record joins the back of a free list and is reused
// only once many later ones wait behind it. So a pointer can be tested for
// being a record by address arithmetic alone, reading a released record reads
// memory the library owns, and a stale handle is told from a live one unless
// its record has been reused since.

struct alignas(64) RecordSlot {
    qxArray_tag record;
    RecordSlot* nextFree;  // the free list, while released
};
static_assert(sizeof(RecordSlot) == 64);

// Chunk k holds kFirstChunkRecords << k records. The first is large enough for
// most processes (its pages are touched only as records are handed out), so
// that isRecord usually compares against one chunk.
inline constexpr size_t kFirstChunkRecords = size_t{1} << 16;
inline constexpr int kMaxRecordChunks = 24;

constexpr size_t recordChunkBytes(int k) noexcept
{
    return (kFirstChunkRecords << k) * sizeof(RecordSlot);
}

// The chunks made so far: base[k] is written once, before count is raised
// past k (release), and read only below count (acquire).
struct RecordChunks {
    std::atomic<int> count{0};
    uintptr_t base[kMaxRecordChunks] = {};
};
extern constinit RecordChunks g_recordChunks;

// A record from the free list or a chunk, its contents unspecified; null when
// no chunk can be made.
qxArray_tag* takeRecord() noexcept;
// Hands a record back for reuse.
void releaseRecord(qxArray_tag* record) noexcept;

// Whether pointer is the start of a record slot; reads no record.
inline bool isRecord(const void* pointer) noexcept
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const int count = g_recordChunks.count.load(std::memory_order_acquire);
    if (count == 0)
        return false;
    if (const uintptr_t offset = address - g_recordChunks.base[0]; offset < recordChunkBytes(0)) [[likely]]
        return offset % sizeof(RecordSlot) == 0;
    for (int k = 1; k < count; ++k) {
        const uintptr_t offset = address - g_recordChunks.base[k];
        if (offset < recordChunkBytes(k))
            return offset % sizeof(RecordSlot) == 0;
    }
    return false;
}

// Whether array names a record of a created array not yet destroyed.
inline bool isLiveArray(const qxArray_tag* array) noexcept
{
    return array != nullptr && isRecord(array) && array->live.load(std::memory_order_relaxed);
}

// --- Allocator (Allocator.cpp) ---------------------------------------------
// Blocks of the library's allocator, counted as live blocks in `state`. These
// never fail by injection and reach no allocation point.

// Blocks of up to this many bytes are all made with this capacity and cached.
inline constexpr size_t kSmallBlockBytes = 16;

// The header before every block of the allocator; it keeps the user pointer
// aligned for any scalar type.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;      // bytes requested; 0 once released
    size_t capacity;  // bytes allocated after the header
    bool listed;      // in the list of handed-out blocks (listBlock)
};

inline constexpr size_t kHeaderSize = sizeof(BlockHeader);

inline BlockHeader* headerOf(void* block) noexcept
{
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - kHeaderSize);
}

// The blocks that qxCalloc_proxy, qxRealloc_proxy and the sparse creation
// hand out, listed so that a buffer installed into an array can be told from
// memory the allocator did not make, or has released, without reading that
// memory. listBlock records a live block (a block not listed for want of
// memory counts as foreign); unlistBlock takes a listed block off before it
// is released or moved. They take a lock: creation and buffer setters use
// them, lookups do not.
void listBlock(void* block) noexcept;
void unlistBlock(void* block) noexcept;
// The capacity, in elements, that those of the buffers ir, pr and pi (any
// pointers, null included) hold which are listed blocks: the least of their
// byte counts / 4 (ir) and / elementSize; UINT32_MAX when none is listed.
uint32_t capacityHeld(const void* ir, const void* pr, const void* pi, uint32_t elementSize) noexcept;

// A zero-filled block of the byte count (0 is treated as 1); null on failure.
void* allocateBlock(ThreadState& state, size_t bytes) noexcept;
// Releases a block of this allocator; accepts null.
void releaseBlock(ThreadState& state, void* block) noexcept;
// Releases a small block (capacity kSmallBlockBytes) without freeing it, to
// stay attached to a cached array, and answers true; any other block, or
// null, is left as it is and gives false.
inline bool retainSmallBlock(ThreadState& state, void* block) noexcept
{
    if (block == nullptr)
        return false;
    BlockHeader* header = headerOf(block);
    if (header->capacity != kSmallBlockBytes)
        return false;
    if (header->size == 0)
        fatal("a block of the allocator was freed twice");
    if (header->listed) [[unlikely]]
        unlistBlock(block);
    header->size = 0;
    state.add(Counter::Blocks, -1);
    return true;
}

// Makes a block released by retainSmallBlock live again, zero-filled, for
// `bytes` (at most kSmallBlockBytes).
inline void reviveSmallBlock(ThreadState& state, void* block, size_t bytes) noexcept
{
    __builtin_memset(block, 0, kSmallBlockBytes);
    headerOf(block)->size = bytes > 0 ? bytes : 1;
    state.add(Counter::Blocks, 1);
}

// Reaches one allocation point: counts it and answers true when an injected
// failure fires at it.
// Allocation points to pass before the injected failure; -1 when none is planned.
extern std::atomic<int64_t> g_failCountdown;

// Counts down a planned failure; true at the point where it fires.
bool countDownToFailure() noexcept;

inline bool reachAllocationPoint(ThreadState& state) noexcept
{
    state.add(Counter::AllocationPoints, 1);
    if (g_failCountdown.load(std::memory_order_relaxed) < 0) [[likely]]
        return false;
    return countDownToFailure();
}

// --- Call trace (Trace.cpp) -------------------------------------------------
extern std::atomic<bool> g_traceEnabled;

void appendTrace(const char* function, const qxArray_tag* array, const void* pointer,
                 uint64_t value) noexcept;

// Records one API call when the trace is on; a single relaxed load otherwise.
inline void trace(const char* function, const qxArray_tag* array, const void* pointer = nullptr,
                  uint64_t value = 0) noexcept
{
    if (g_traceEnabled.load(std::memory_order_relaxed)) [[unlikely]]
        appendTrace(function, array, pointer, value);
}

}  // namespace qclqcrrt79::detail

#endif
