// Byte counts of buffers, formed without overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace hv {

// count * elementSize in size_t, or nothing when it does not fit.
inline std::optional<std::size_t> byteCount(std::uint32_t count, std::size_t elementSize) noexcept
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(std::size_t{count}, elementSize, &bytes))
        return std::nullopt;
    return bytes;
}

} // namespace hv
