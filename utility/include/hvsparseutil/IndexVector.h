// The 1-based (row, column) index vector of the element operations.
#pragma once

#include <cstdint>
#include <string>

#include "UtilityError.h"

namespace hv {

// The arguments a single-element call takes its position from, named when
// an index is outside the array.
enum class IndexArguments {
    Vector,       // an index vector: Parameter::Indices
    RowAndColumn, // a row and a column: Parameter::Row or Parameter::Column
};

namespace detail {

// The throwing halves of the index checks, kept out of line so that the
// checks themselves inline into the element operations.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwUnusableIndexVector(std::int32_t length)
{
    if (length < 0)
        throw Error(Error::Kind::NullIndexVector, "The index vector is null.", Error::Parameter::Indices);
    throw Error(Error::Kind::ShortIndexVector,
                "The index vector has " + std::to_string(length) + " element(s); a row and a column are needed.",
                Error::Parameter::Indices);
}

// IndexOutOfRange for a position outside numRows x numColumns, naming the
// row when it is outside, else the column; for entry element of a batch's
// vectors when element >= 0.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwOutsideArray(std::int32_t row1, std::int32_t column1,
                                                                     bool badRow, std::uint32_t numRows,
                                                                     std::uint32_t numColumns,
                                                                     std::int32_t element = -1,
                                                                     IndexArguments arguments = IndexArguments::Vector)
{
    const char* what = badRow ? "row" : "column";
    const std::string at = element < 0 ? std::string()
                                       : " at element " + std::to_string(element) + " of the " + what + " vector";
    const Error::Parameter parameter = element >= 0 ? (badRow ? Error::Parameter::Rows : Error::Parameter::Columns)
                                       : arguments == IndexArguments::Vector ? Error::Parameter::Indices
                                       : badRow                              ? Error::Parameter::Row
                                                                             : Error::Parameter::Column;
    throw Error(Error::Kind::IndexOutOfRange,
                std::string(badRow ? "Row index " : "Column index ") + std::to_string(badRow ? row1 : column1) + at +
                    " is outside the " + std::to_string(numRows) + "-by-" + std::to_string(numColumns) +
                    " array; valid " + what + "s are 1 to " + std::to_string(badRow ? numRows : numColumns) + ".",
                parameter, element, badRow ? row1 : column1);
}

} // namespace detail

// A borrowed vector of 32-bit indices; length -1 stands for no vector at all.
// Element 0 is the 1-based row, element 1 the 1-based column; further
// elements are ignored. Read only by rowColumn().
// Whether the 1-based index1 names one of extent (up to 2^32 - 1) places:
// 1 <= index1 <= extent, decided on the signed value in one compare.
[[gnu::always_inline]] inline bool indexWithin(std::int32_t index1, std::uint32_t extent) noexcept
{
    return static_cast<std::uint64_t>(std::int64_t{index1} - 1) < extent;
}

struct IndexVector {
    const std::int32_t* data = nullptr;
    std::int32_t length = -1;

    // The position of a single-element call.
    struct Position {
        std::int32_t row1;     // as given, 1-based
        std::int32_t column1;
        std::uint32_t row;     // 0-based: row1 - 1 in unsigned arithmetic, meaningful once checked
        std::uint32_t column;
        IndexArguments arguments = IndexArguments::Vector;

        // The position of a call that takes a row and a column.
        static Position of(std::int32_t row1, std::int32_t column1) noexcept
        {
            return {row1, column1, static_cast<std::uint32_t>(row1) - 1u, static_cast<std::uint32_t>(column1) - 1u,
                    IndexArguments::RowAndColumn};
        }
    };

    Position rowColumn() const
    {
        if (length < 2 || data == nullptr) [[unlikely]]
            detail::throwUnusableIndexVector(data == nullptr && length > 0 ? -1 : length);
        return {data[0], data[1], static_cast<std::uint32_t>(data[0]) - 1u, static_cast<std::uint32_t>(data[1]) - 1u};
    }
};

// Whether the position lies within numRows x numColumns.
[[gnu::always_inline]] inline bool positionWithin(const IndexVector::Position& position, std::uint32_t numRows,
                                                  std::uint32_t numColumns) noexcept
{
    return indexWithin(position.row1, numRows) & indexWithin(position.column1, numColumns);
}

// Throws IndexOutOfRange unless the position lies within numRows x numColumns.
[[gnu::always_inline]] inline void requireWithin(const IndexVector::Position& position, std::uint32_t numRows,
                                                 std::uint32_t numColumns)
{
    if (positionWithin(position, numRows, numColumns)) [[likely]]
        return;
    const bool rowWithin = indexWithin(position.row1, numRows);
    detail::throwOutsideArray(position.row1, position.column1, !rowWithin, numRows, numColumns, -1,
                              position.arguments);
}

} // namespace hv
