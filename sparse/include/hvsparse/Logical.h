// Element type of logical arrays.
#pragma once

#include <cstdint>

namespace hv {

// One stored byte, 0 false and anything else true. An enum rather than bool so
// that a stored byte other than 0 or 1 is a valid value and comes back as stored.
enum class Logical : std::uint8_t {};

// The byte a logical value reads as when it leaves the array as a boolean: 1
// for true, 0 for false.
constexpr std::uint8_t canonicalBoolean(Logical value) noexcept
{
    return value != Logical{0} ? 1 : 0;
}

} // namespace hv
