// Errors of the element and export operations, each mapped to one managed
// exception at the boundary.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace hv {

class UtilityError : public std::runtime_error {
public:
    enum class Kind {
        NullIndexVector,         // no index vector
        ShortIndexVector,        // fewer than two indices
        InvalidTarget,           // null handle, or not a sparse array
        InvalidValueArray,       // cannot supply one value of the target's width
        IndexOutOfRange,         // row or column outside the array
        ManagedAllocationFailed, // the caller's dense array could not be created
    };

    UtilityError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// An allocation of the runtime failed; carries what was and was not done.
class AllocationFailure : public std::bad_alloc {
public:
    explicit AllocationFailure(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace hv
