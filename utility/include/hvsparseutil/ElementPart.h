// The part of an element that a typed call reads or writes.
#pragma once

#include <cstdint>

namespace hv {

enum class Part : std::int32_t {
    Real = 0,
    Imaginary = 1,
    Both = 2, // real, then imaginary: two values of the element type
};

} // namespace hv
