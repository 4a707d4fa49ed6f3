// The error of a write that stored nothing.
#pragma once

#include <cstdint>
#include <string>

#include <hvsparse/StorageBuffers.h>

#include "UtilityError.h"

namespace hv {

// What a write was asked to store: one element, or a batch of them.
enum class WriteScope { Element, Batch };

// Throws the AllocationFailure for failure (not None) of a write of subject
// ("element (2, 3)", "batch of 5 element(s)") into an array whose largest
// capacity is limit.
[[noreturn, gnu::cold]] inline void throwWriteFailure(WriteFailure failure, WriteScope scope,
                                                      const std::string& subject, std::uint32_t limit)
{
    const bool batch = scope == WriteScope::Batch;
    const std::string unchanged = batch ? " The array is unchanged." : " No element has changed.";
    if (failure == WriteFailure::CapacityLimit)
        throw AllocationFailure("The " + subject +
                                (batch ? " could not be written: the array would exceed its largest capacity of "
                                       : " could not be inserted: the array already holds its largest capacity of ") +
                                std::to_string(limit) + " elements." + (batch ? unchanged : std::string()));
    throw AllocationFailure("The " + subject + " could not be written: the runtime could not allocate memory." +
                            unchanged);
}

} // namespace hv
