// The error value of every operation, from the engine up: what went wrong,
// which argument of the public call it is about, which entry of a batch, and
// the index at fault. The C interface hands these fields to its caller, who
// builds its own errors from them and never from the message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hv {

class Error : public std::runtime_error {
public:
    enum class Kind : std::int32_t {
        OutOfMemory,             // an allocation failed; the message says what was and was not done
        MalformedArray,          // the target's compressed-column structure is broken
        InvalidTarget,           // null handle, no live array, or not a sparse array
        InvalidValueArray,       // the value array or vector cannot supply the values
        NullIndexVector,         // no index vector
        ShortIndexVector,        // fewer than two indices
        IndexOutOfRange,         // a row or column outside the array
        NullVector,              // a row, column or value vector of a batch is missing
        LengthMismatch,          // the vectors of a batch differ in length
        ManagedAllocationFailed, // the caller's allocator refused
        UnsupportedClass,        // a typed call on an array of a class it has no element type for
        WrongElementType,        // a typed call whose element type is not the array's
    };

    // The argument of the public call at fault.
    enum class Parameter : std::int32_t {
        None,
        Indices,         // the index vector of a single-element call
        Value,           // the value array of a single-element write
        Rows,            // the row vector of a batch
        Columns,         // the column vector of a batch
        Values,          // the value vector of a real batch write
        RealValues,      // the real value vector of a complex batch write
        ImaginaryValues, // the imaginary value vector of a complex batch write
        Row,             // the row of a typed single-element call
        Column,          // its column
        Part,            // the part (real, imaginary or both) a typed call names
        Destination,     // the caller's vector a typed batch read fills
    };

    // position: the entry of the batch's vectors at fault, or -1; index: the
    // index value at fault for IndexOutOfRange, the class code that a batch's
    // value vector holds for its InvalidValueArray, the array's class code
    // for WrongElementType and UnsupportedClass, else 0.
    Error(Kind kind, const std::string& message, Parameter parameter = Parameter::None, std::int32_t position = -1,
          std::int64_t index = 0)
        : std::runtime_error(message), m_kind(kind), m_parameter(parameter), m_position(position), m_index(index)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    Parameter parameter() const noexcept { return m_parameter; }
    std::int32_t position() const noexcept { return m_position; }
    std::int64_t index() const noexcept { return m_index; }

private:
    Kind m_kind;
    Parameter m_parameter;
    std::int32_t m_position;
    std::int64_t m_index;
};

} // namespace hv
