// Stores that bypass the cache, for walks that write more than would still be
// cached when they end. Available where SSE2 is (HV_STREAMING_STORES).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define HV_STREAMING_STORES 1
#endif

namespace hv::streaming {

#if HV_STREAMING_STORES

template <class Bits, class Out>
Bits bitsOf(Out value) noexcept
{
    static_assert(sizeof(Bits) == sizeof(Out));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One 4- or 8-byte value, at an address aligned for it.
template <class Out>
void store(Out* at, Out value) noexcept
{
    static_assert(sizeof(Out) == 4 || sizeof(Out) == 8);
    if constexpr (sizeof(Out) == 8)
        _mm_stream_si64(reinterpret_cast<long long*>(at), bitsOf<long long>(value));
    else
        _mm_stream_si32(reinterpret_cast<int*>(at), bitsOf<int>(value));
}

// 16 bytes at an address aligned to 16: two 8-byte or four 4-byte values,
// put together in a register (through memory, the narrower stores could not
// be forwarded to the wide load).
template <class Out>
void store16(Out* at, Out a, Out b) noexcept
{
    static_assert(sizeof(Out) == 8);
    _mm_stream_si128(reinterpret_cast<__m128i*>(at), _mm_set_epi64x(bitsOf<long long>(b), bitsOf<long long>(a)));
}

template <class Out>
void store16(Out* at, Out a, Out b, Out c, Out d) noexcept
{
    static_assert(sizeof(Out) == 4);
    _mm_stream_si128(reinterpret_cast<__m128i*>(at),
                     _mm_set_epi32(bitsOf<int>(d), bitsOf<int>(c), bitsOf<int>(b), bitsOf<int>(a)));
}

// Orders the streaming stores before the stores that follow.
inline void fence() noexcept
{
    _mm_sfence();
}

#endif

} // namespace hv::streaming
