// The compressed-sparse-column invariant of a runtime array, checked whole
// from the array's buffers alone, independently of the engine's views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qclqcrrt79/qxArray.h>

namespace hv {

// The first violation of the layout of a sparse array of M rows and N
// columns, or nothing when it is well-formed: every buffer present (row-index
// and real ones also with nothing stored), the imaginary one exactly when
// complex, column start 0 equal to 0, the column starts non-decreasing, the
// last (the stored count) within the capacity, and in each column the rows
// below M and strictly ascending.
inline std::optional<std::string> compressedColumnViolation(const qxArray_tag* array)
{
    if (array == nullptr)
        return "null handle";
    if (!qxIsSparse_proxy(array))
        return "not a sparse array";
    const std::uint32_t* columnStarts = qxGetJc_730_proxy(array);
    const std::uint32_t* rows = qxGetIr_730_proxy(array);
    if (columnStarts == nullptr || rows == nullptr || qxGetData_proxy(array) == nullptr)
        return "missing buffer";
    if (qxIsComplex_proxy(array) != (qxGetImagData_proxy(array) != nullptr))
        return "complexity disagrees with the imaginary buffer";
    const std::uint32_t numRows = qxGetM_proxy(array);
    const std::uint32_t numColumns = qxGetN_proxy(array);
    const std::uint32_t capacity = qxGetNzmax_730_proxy(array);
    if (columnStarts[0] != 0)
        return "column start 0 is " + std::to_string(columnStarts[0]);
    for (std::uint32_t k = 0; k < numColumns; ++k)
        if (columnStarts[k + 1] < columnStarts[k])
            return "column starts descend at column " + std::to_string(k);
    if (columnStarts[numColumns] > capacity)
        return "stored count " + std::to_string(columnStarts[numColumns]) + " exceeds capacity " +
               std::to_string(capacity);
    for (std::uint32_t k = 0; k < numColumns; ++k)
        for (std::uint32_t p = columnStarts[k]; p < columnStarts[k + 1]; ++p) {
            if (rows[p] >= numRows)
                return "row " + std::to_string(rows[p]) + " at offset " + std::to_string(p) + " is not below " +
                       std::to_string(numRows);
            if (p > columnStarts[k] && rows[p] <= rows[p - 1])
                return "rows do not ascend at offset " + std::to_string(p) + " of column " + std::to_string(k);
        }
    return std::nullopt;
}

} // namespace hv
