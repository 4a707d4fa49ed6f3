// Array records: a never-released arena, so that any pointer can be asked
// whether it names a live array without reading memory the library does not
// own.

#include "RuntimeInternal.h"

#include <cstdlib>
#include <mutex>

namespace qclqcrrt79::detail {
namespace {

// Chunk k holds kFirstChunkRecords << k records; chunks are made when the
// ones before are used up and are never freed.
constexpr size_t kFirstChunkRecords = 1024;
constexpr int kMaxChunks = 32;

constexpr size_t chunkRecords(int k) noexcept
{
    return kFirstChunkRecords << k;
}

// g_chunkBase[k] is written once, before g_chunkCount is raised past k.
constinit uintptr_t g_chunkBase[kMaxChunks] = {};
constinit std::atomic<int> g_chunkCount{0};

// Released records wait this many deep in the free list before reuse.
constexpr size_t kQuarantine = 4096;

// Guards the free list, the bump position and the making of chunks.
constinit std::mutex g_mutex;
constinit RecordSlot* g_freeHead = nullptr;  // the oldest released record
constinit RecordSlot* g_freeTail = nullptr;
constinit size_t g_freeCount = 0;
constinit size_t g_bumpUsed = 0;  // records handed out of the last chunk

RecordSlot* chunk(int k) noexcept
{
    return reinterpret_cast<RecordSlot*>(g_chunkBase[k]);
}

RecordSlot* takeLocked() noexcept
{
    if (g_freeCount > kQuarantine) {
        RecordSlot* slot = g_freeHead;
        g_freeHead = slot->nextFree;
        --g_freeCount;
        return slot;
    }
    int count = g_chunkCount.load(std::memory_order_relaxed);
    if (count == 0 || g_bumpUsed == chunkRecords(count - 1)) {
        if (count == kMaxChunks)
            return nullptr;
        void* memory = std::calloc(chunkRecords(count), sizeof(RecordSlot));
        if (memory == nullptr)
            return nullptr;
        g_chunkBase[count] = reinterpret_cast<uintptr_t>(memory);
        g_chunkCount.store(++count, std::memory_order_release);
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

bool isRecord(const void* pointer) noexcept
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const int count = g_chunkCount.load(std::memory_order_acquire);
    for (int k = 0; k < count; ++k) {
        const uintptr_t offset = address - g_chunkBase[k];
        if (offset < chunkRecords(k) * sizeof(RecordSlot))
            return offset % sizeof(RecordSlot) == 0;
    }
    return false;
}

}  // namespace qclqcrrt79::detail
