// Per-thread slots: the process-wide counters and the record cache.

#include "RuntimeInternal.h"

#include <cstdlib>
#include <new>

namespace qclqcrrt79::detail {
namespace {

// Used by threads that could not get a slot of their own (out of memory, or
// calls made after the thread's exit handlers ran). It caches nothing.
constinit ThreadState g_sharedState{.counters = {},
                                    .inUse{true},
                                    .shared = true,
                                    .next = nullptr,
                                    .records = {},
                                    .smallBlocks = {},
                                    .smallArrays = {}};

// Every slot ever made; a push-only list, so traversal needs no lock.
constinit std::atomic<ThreadState*> g_states{&g_sharedState};

constinit thread_local bool t_exited = false;

// Hands the thread's slot back when the thread exits.
struct StateRelease {
    ~StateRelease()
    {
        ThreadState* state = t_threadState;
        if (state != nullptr && !state->shared)
            state->inUse.store(false, std::memory_order_release);
        t_threadState = &g_sharedState;
        t_exited = true;
    }
};

thread_local StateRelease t_stateRelease;

ThreadState* claimState() noexcept
{
    for (ThreadState* state = g_states.load(std::memory_order_acquire); state != nullptr;
         state = state->next) {
        bool expected = false;
        if (!state->inUse.load(std::memory_order_relaxed) &&
            state->inUse.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return state;
    }
    auto* state = new (std::nothrow) ThreadState;
    if (state == nullptr)
        return &g_sharedState;
    state->inUse.store(true, std::memory_order_relaxed);
    state->next = g_states.load(std::memory_order_relaxed);
    while (!g_states.compare_exchange_weak(state->next, state, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
    return state;
}

}  // namespace

constinit thread_local ThreadState* t_threadState = nullptr;

ThreadState& attachThreadState() noexcept
{
    if (t_exited)
        return g_sharedState;
    static_cast<void>(&t_stateRelease);  // registers the exit handler
    t_threadState = claimState();
    return *t_threadState;
}

int64_t counterTotal(Counter counter) noexcept
{
    int64_t total = 0;
    for (ThreadState* state = g_states.load(std::memory_order_acquire); state != nullptr;
         state = state->next)
        total += state->counters[static_cast<size_t>(counter)].load(std::memory_order_relaxed);
    return total;
}

}  // namespace qclqcrrt79::detail
