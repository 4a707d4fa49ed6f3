// Fetching memory into the cache ahead of its use.
#pragma once

namespace hv {

// Starts loading the cache line that holds address into the cache, for a
// read soon after. Never faults, whatever the address.
//
// A function whose only effect is to fetch ahead looks to the compiler like
// one without any effect (a prefetch changes no memory), and GCC deletes its
// calls before inlining them. The empty volatile asm is an effect that the
// compiler keeps, so that a fetch ahead survives inside any helper; it emits
// no instruction and orders no memory access.
[[gnu::always_inline]] inline void fetchAhead(const void* address) noexcept
{
    __builtin_prefetch(address);
    __asm__ volatile("");
}

} // namespace hv
