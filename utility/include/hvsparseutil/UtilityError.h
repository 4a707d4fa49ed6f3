// The errors of the utility operations: the library's one error value, and
// its allocation failure.
#pragma once

#include <string>

#include <hvsparse/Error.h>

namespace hv {

using UtilityError = Error;

// An allocation of the runtime failed; the message says what was and was not
// done.
class AllocationFailure : public Error {
public:
    explicit AllocationFailure(const std::string& message) : Error(Kind::OutOfMemory, message) {}
};

} // namespace hv
