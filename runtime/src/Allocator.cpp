// The runtime's allocator: zero-filling allocation, reallocation and release
// of blocks, with the live-block count, allocation fault injection and the
// moving-reallocation mode.
//
// Every block carries a small header with its byte count, so that a moving
// reallocation can copy and poison the released block and a bound view can
// check a recorded capacity against it. The header keeps the user pointer
// aligned for any scalar type. The blocks qxCalloc_proxy, qxRealloc_proxy and
// the sparse creation hand out are also listed, so that a buffer installed
// into an array can be recognised as one of them. Blocks of up to kSmallBlockBytes
// are all made with that capacity, so that a released one can be kept in the
// thread's cache and serve the next small request.

#include "RuntimeInternal.h"

#include "qclqcrrt79/qxRuntimeTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace qclqcrrt79::detail {
namespace {

constexpr size_t kMaxBlockBytes = std::numeric_limits<size_t>::max() - kHeaderSize;
constexpr unsigned char kPoisonByte = 0xDB;

// Allocation points counted before the last reset.
std::atomic<int64_t> g_allocationPointBase{0};
std::atomic<bool> g_movingRealloc{false};

void* userPointer(BlockHeader* header) noexcept
{
    return reinterpret_cast<unsigned char*>(header) + kHeaderSize;
}

// The list of handed-out blocks, made on first use and never destroyed, so
// that blocks released during static destruction still find it.
struct BlockList {
    std::mutex mutex;
    std::unordered_set<const void*> blocks;
};

BlockList& blockList() noexcept
{
    static BlockList* const list = new (std::nothrow) BlockList;
    if (list == nullptr)
        fatal("the list of allocator blocks could not be made");
    return *list;
}

// Resizes a block (null allocates a zero-filled one). Contents up to the
// smaller size are kept; on failure the block is left intact.
void* reallocateBlock(ThreadState& state, void* block, size_t bytes) noexcept
{
    if (block == nullptr)
        return allocateBlock(state, bytes);
    bytes = std::max<size_t>(bytes, 1);
    if (bytes > kMaxBlockBytes)
        return nullptr;

    BlockHeader* header = headerOf(block);
    // A listed block never shrinks in place: an array naming it would count
    // its old size until a setter ran (capacityHeld). Moved, the old address
    // names a released block, as after any move.
    const bool shrinksListed = header->listed && bytes < header->size;
    if (g_movingRealloc.load(std::memory_order_relaxed) || shrinksListed) {
        auto* moved = static_cast<BlockHeader*>(std::malloc(kHeaderSize + bytes));
        if (moved == nullptr)
            return nullptr;
        const size_t oldSize = header->size;
        moved->size = bytes;
        moved->capacity = bytes;
        moved->listed = false;
        if (header->listed)
            unlistBlock(block);
        std::memcpy(userPointer(moved), block, std::min(oldSize, bytes));
        // Straight back to the heap, not to the cache, where reuse would
        // overwrite the poison at once.
        std::memset(block, kPoisonByte, oldSize);
        header->size = 0;
        std::free(header);
        return userPointer(moved);
    }

    if (header->capacity == kSmallBlockBytes && bytes <= kSmallBlockBytes) {
        header->size = bytes;
        return block;
    }
    // A listed block comes off the list before realloc may move it, and goes
    // back on as it is (moved or not) when realloc fails.
    const bool listed = header->listed;
    if (listed)
        unlistBlock(block);
    auto* resized = static_cast<BlockHeader*>(std::realloc(header, kHeaderSize + bytes));
    if (resized == nullptr) {
        if (listed)
            listBlock(block);
        return nullptr;
    }
    resized->size = bytes;
    resized->capacity = bytes;
    return userPointer(resized);
}

}  // namespace

void listBlock(void* block) noexcept
{
    BlockList& list = blockList();
    std::lock_guard lock(list.mutex);
    try {
        list.blocks.insert(block);
        headerOf(block)->listed = true;
    } catch (const std::bad_alloc&) {
    }
}

void unlistBlock(void* block) noexcept
{
    BlockList& list = blockList();
    std::lock_guard lock(list.mutex);
    list.blocks.erase(block);
    headerOf(block)->listed = false;
}

uint32_t capacityHeld(const void* ir, const void* pr, const void* pi, uint32_t elementSize) noexcept
{
    BlockList& list = blockList();
    std::lock_guard lock(list.mutex);
    uint64_t held = UINT32_MAX;
    const auto hold = [&](const void* buffer, uint32_t width) {
        if (buffer != nullptr && list.blocks.count(buffer) != 0)
            held = std::min<uint64_t>(held, headerOf(const_cast<void*>(buffer))->size / width);
    };
    hold(ir, sizeof(uint32_t));
    hold(pr, elementSize);
    hold(pi, elementSize);
    return static_cast<uint32_t>(held);
}

void fatal(const char* message) noexcept
{
    std::fprintf(stderr, "qclqcrrt79: %s\n", message);
    std::abort();
}

void* allocateBlock(ThreadState& state, size_t bytes) noexcept
{
    bytes = std::max<size_t>(bytes, 1);
    if (bytes > kMaxBlockBytes)
        return nullptr;

    const size_t capacity = std::max(bytes, kSmallBlockBytes);
    BlockHeader* header = nullptr;
    if (capacity == kSmallBlockBytes && !state.shared)
        header = static_cast<BlockHeader*>(state.smallBlocks.take());
    if (header != nullptr)
        std::memset(userPointer(header), 0, kSmallBlockBytes);
    else
        header = static_cast<BlockHeader*>(std::calloc(1, kHeaderSize + capacity));
    if (header == nullptr)
        return nullptr;
    header->size = bytes;
    header->capacity = capacity;
    header->listed = false;
    state.add(Counter::Blocks, 1);
    return userPointer(header);
}

void releaseBlock(ThreadState& state, void* block) noexcept
{
    if (block == nullptr)
        return;
    BlockHeader* header = headerOf(block);
    if (header->size == 0)
        fatal("a block of the allocator was freed twice");
    if (header->listed) [[unlikely]]
        unlistBlock(block);
    header->size = 0;
    const bool kept =
        header->capacity == kSmallBlockBytes && !state.shared && state.smallBlocks.keep(header);
    if (!kept)
        std::free(header);
    state.add(Counter::Blocks, -1);
}

constinit std::atomic<int64_t> g_failCountdown{-1};

bool countDownToFailure() noexcept
{
    int64_t remaining = g_failCountdown.load(std::memory_order_relaxed);
    while (remaining >= 0) {
        // Counting down past 0 leaves -1: the failure fires once.
        if (g_failCountdown.compare_exchange_weak(remaining, remaining - 1,
                                                  std::memory_order_relaxed))
            return remaining == 0;
    }
    return false;
}

}  // namespace qclqcrrt79::detail

using namespace qclqcrrt79::detail;

extern "C" {

void* qxCalloc_proxy(size_t count, size_t elementSize)
{
    size_t bytes = 0;
    const bool fits = checkedByteCount(count, elementSize, bytes);
    ThreadState& state = threadState();
    void* block = nullptr;
    if (!reachAllocationPoint(state) && fits)
        block = allocateBlock(state, bytes);
    if (block != nullptr)
        listBlock(block);
    trace(__func__, nullptr, block, fits ? bytes : std::numeric_limits<uint64_t>::max());
    return block;
}

void* qxRealloc_proxy(void* block, size_t byteCount)
{
    ThreadState& state = threadState();
    void* result = nullptr;
    if (!reachAllocationPoint(state))
        result = reallocateBlock(state, block, byteCount);
    if (result != nullptr && !headerOf(result)->listed)
        listBlock(result);
    trace(__func__, nullptr, result, byteCount);
    return result;
}

void qxFree_proxy(void* block)
{
    trace(__func__, nullptr, block);
    releaseBlock(threadState(), block);
}

void qxFailAllocation(int64_t n)
{
    g_failCountdown.store(n < 0 ? -1 : n, std::memory_order_relaxed);
}

uint64_t qxAllocationPointCount(void)
{
    return static_cast<uint64_t>(counterTotal(Counter::AllocationPoints) -
                                 g_allocationPointBase.load(std::memory_order_relaxed));
}

void qxResetAllocationPointCount(void)
{
    g_allocationPointBase.store(counterTotal(Counter::AllocationPoints),
                                std::memory_order_relaxed);
}

void qxSetMovingRealloc(bool enabled)
{
    g_movingRealloc.store(enabled, std::memory_order_relaxed);
}

int64_t qxLiveBlockCount(void)
{
    return counterTotal(Counter::Blocks);
}

}  // extern "C"

extern "C" uint32_t qxSparseHeldCapacity(const qxArray_tag* array)
{
    return array != nullptr && array->sparse ? array->heldCapacity : UINT32_MAX;
}
