// Element type of logical arrays.
#pragma once

#include <cstdint>

namespace hv {

// One stored byte, 0 false and anything else true. An enum rather than bool so
// that a stored byte other than 0 or 1 is a valid value and comes back as stored.
enum class Logical : std::uint8_t {};

} // namespace hv
