// The error of a sparse array whose compressed-column structure is broken.
#pragma once

#include <cstdint>
#include <string>

#include "Error.h"

namespace hv {

// Raised before anything is read past a buffer or written; the message says
// what is malformed. Columns are named 1-based, offsets and stored row
// indices as they are in the buffers (0-based).
class MalformedArray : public Error {
public:
    explicit MalformedArray(const std::string& what)
        : Error(Kind::MalformedArray, "The sparse array is malformed: " + what + ".")
    {
    }
};

namespace detail {

// The throwing halves of the structure checks, out of line so that the checks
// inline into the lookups.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwMalformed(const std::string& what)
{
    throw MalformedArray(what);
}

[[noreturn, gnu::cold, gnu::noinline]] inline void throwNoColumnStarts()
{
    throwMalformed("it has no column-start buffer");
}

// Column j (0-based) spans start..end of the row-index buffer, which holds
// numNonZeros elements: either start > end, or end > numNonZeros.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwMalformedColumn(std::uint32_t j, std::uint32_t start,
                                                                        std::uint32_t end, std::uint32_t numNonZeros)
{
    const std::string span = " (start " + std::to_string(start) + ", end " + std::to_string(end) + ")";
    const std::string column = std::to_string(std::uint64_t{j} + 1);
    if (start > end)
        throwMalformed("its column starts are not ascending at column " + column + span);
    throwMalformed("column " + column + span + " reaches past its " + std::to_string(numNonZeros) +
                   " stored element(s)");
}

// The stored row index at offset (in column j, 0-based) is at or past
// numRows, or, with previous the row index before it in the column, not above
// that one.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwMalformedRow(std::uint32_t j, std::uint32_t offset,
                                                                     std::uint32_t row, std::uint32_t numRows,
                                                                     std::uint32_t previous)
{
    const std::string column = std::to_string(std::uint64_t{j} + 1);
    if (row >= numRows)
        throwMalformed("the row index " + std::to_string(row) + " at offset " + std::to_string(offset) + " (column " +
                       column + ") is not below its " + std::to_string(numRows) + " rows");
    throwMalformed("its row indices are not strictly ascending in column " + column + " at offset " +
                   std::to_string(offset) + " (row index " + std::to_string(row) + " after " +
                   std::to_string(previous) + ")");
}

} // namespace detail

} // namespace hv
