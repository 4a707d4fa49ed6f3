/*
 * Keeps each thread's last error for the C interface and maps the library's error kinds to status
 * codes. fail stores message and detail together, and the two readers return what the same thread
 * stored last. Success clears nothing here.
 */
#include "AbiGuard.h"

#include <string>

namespace hv::abi {
namespace {

thread_local std::string lastMessage;
thread_local hvsmu_error_detail lastDetail{HVSMU_PARAMETER_NONE, -1, 0};

} // namespace

hvsmu_status fail(hvsmu_status status, const char* message, hvsmu_error_detail detail) noexcept
{
    try {
        lastMessage = message;
    } catch (...) {
        // Copying the message can itself run out of memory; clearing it keeps an older error's
        // text from being paired with the new detail.
        lastMessage.clear();
    }
    lastDetail = detail;
    return status;
}

hvsmu_status statusOf(hv::Error::Kind kind) noexcept
{
    using Kind = hv::Error::Kind;
    switch (kind) {
    case Kind::OutOfMemory: return HVSMU_OUT_OF_MEMORY;
    case Kind::MalformedArray: return HVSMU_MALFORMED_ARRAY;
    case Kind::InvalidTarget: return HVSMU_INVALID_TARGET;
    case Kind::InvalidValueArray: return HVSMU_INVALID_VALUE_ARRAY;
    case Kind::NullIndexVector: return HVSMU_NULL_INDEX_VECTOR;
    case Kind::ShortIndexVector: return HVSMU_SHORT_INDEX_VECTOR;
    case Kind::IndexOutOfRange: return HVSMU_INDEX_OUT_OF_RANGE;
    case Kind::NullVector: return HVSMU_NULL_VECTOR;
    case Kind::LengthMismatch: return HVSMU_LENGTH_MISMATCH;
    case Kind::ManagedAllocationFailed: return HVSMU_DENSE_ARRAY_FAILED;
    case Kind::UnsupportedClass: return HVSMU_UNSUPPORTED_CLASS;
    case Kind::WrongElementType: return HVSMU_WRONG_ELEMENT_TYPE;
    }
    return HVSMU_INVALID_OPERATION;
}

const char* lastErrorMessage() noexcept
{
    // The pointer is into this thread's string, so a later fail on the thread can invalidate it.
    return lastMessage.c_str();
}

hvsmu_error_detail lastErrorDetail() noexcept
{
    return lastDetail;
}

} // namespace hv::abi
