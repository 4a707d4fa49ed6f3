// The compressed-sparse-column invariant of a runtime array, checked in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qclqcrrt79/qxArray.h>

namespace hv {

// The first violation of the layout of a sparse array, or nothing when it is
// well-formed:
//   column starts [N + 1]: start 0 is 0, never decreasing, start N = nnz <= nzmax;
//   rows [nzmax]: below M and strictly ascending within each column;
//   row-index and real buffers present, the imaginary one exactly when complex.
inline std::optional<std::string> compressedColumnViolation(const qxArray_tag* array)
{
    if (array == nullptr)
        return "null handle";
    if (!qxIsSparse_proxy(array))
        return "not a sparse array";
    const std::uint32_t m = qxGetM_proxy(array);
    const std::uint32_t n = qxGetN_proxy(array);
    const std::uint32_t nzmax = qxGetNzmax_730_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    if (jc == nullptr || ir == nullptr || qxGetData_proxy(array) == nullptr)
        return "missing buffer";
    if (qxIsComplex_proxy(array) != (qxGetImagData_proxy(array) != nullptr))
        return "complexity disagrees with the imaginary buffer";
    if (jc[0] != 0)
        return "column start 0 is " + std::to_string(jc[0]);
    for (std::uint32_t k = 0; k < n; ++k) {
        if (jc[k + 1] < jc[k])
            return "column start " + std::to_string(k + 1) + " decreases";
        if (jc[k + 1] > nzmax)
            return "column start " + std::to_string(k + 1) + " exceeds the capacity";
        for (std::uint32_t p = jc[k]; p < jc[k + 1]; ++p) {
            if (ir[p] >= m)
                return "row " + std::to_string(ir[p]) + " at offset " + std::to_string(p) + " is outside the array";
            if (p > jc[k] && ir[p] <= ir[p - 1])
                return "rows of column " + std::to_string(k) + " do not ascend at offset " + std::to_string(p);
        }
    }
    return std::nullopt;
}

} // namespace hv
