// Array records: a never-released arena, so that any pointer can be asked
// whether it names a live array without reading memory the library does not
// own.

#include "RuntimeInternal.h"

#include <cstdlib>
#include <mutex>

namespace qclqcrrt79::detail {

constinit RecordChunks g_recordChunks;

namespace {

// Released records wait this many deep in the free list before reuse.
constexpr size_t kQuarantine = 4096;

// Guards the free list, the bump position and the making of chunks. MinGW's
// std::mutex (over winpthreads) has no constant initializer; there it is set
// up as the DLL loads, before any caller can reach it.
#if defined(_WIN32)
std::mutex g_mutex;
#else
constinit std::mutex g_mutex;
#endif
constinit RecordSlot* g_freeHead = nullptr;  // the oldest released record
constinit RecordSlot* g_freeTail = nullptr;
constinit size_t g_freeCount = 0;
constinit size_t g_bumpUsed = 0;  // records handed out of the last chunk
constinit void* g_chunkBlocks[kMaxRecordChunks] = {};  // the blocks the chunks lie in, never freed

RecordSlot* chunk(int k) noexcept
{
    return reinterpret_cast<RecordSlot*>(g_recordChunks.base[k]);
}

constexpr size_t chunkRecords(int k) noexcept
{
    return kFirstChunkRecords << k;
}

RecordSlot* takeLocked() noexcept
{
    if (g_freeCount > kQuarantine) {
        RecordSlot* slot = g_freeHead;
        g_freeHead = slot->nextFree;
        --g_freeCount;
        return slot;
    }
    int count = g_recordChunks.count.load(std::memory_order_relaxed);
    if (count == 0 || g_bumpUsed == chunkRecords(count - 1)) {
        if (count == kMaxRecordChunks)
            return nullptr;
        // Zero-filled (a slot never handed out reads as no live array), its
        // pages touched only as records are handed out, and aligned to the
        // slot, one record to a cache line.
        void* block = std::calloc(chunkRecords(count) * sizeof(RecordSlot) + alignof(RecordSlot), 1);
        if (block == nullptr)
            return nullptr;
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + alignof(RecordSlot) - 1) &
                                  ~uintptr_t{alignof(RecordSlot) - 1};
        g_chunkBlocks[count] = block;
        g_recordChunks.base[count] = aligned;
        g_recordChunks.count.store(++count, std::memory_order_release);
        g_bumpUsed = 0;
    }
    return chunk(count - 1) + g_bumpUsed++;
}

}  // namespace

qxArray_tag* takeRecord() noexcept
{
    std::lock_guard lock(g_mutex);
    RecordSlot* slot = takeLocked();
    return slot != nullptr ? &slot->record : nullptr;
}

void releaseRecord(qxArray_tag* record) noexcept
{
    auto* slot = reinterpret_cast<RecordSlot*>(record);
    slot->nextFree = nullptr;
    std::lock_guard lock(g_mutex);
    if (g_freeCount++ == 0)
        g_freeHead = slot;
    else
        g_freeTail->nextFree = slot;
    g_freeTail = slot;
}

}  // namespace qclqcrrt79::detail
