// The compressed-sparse-column invariant of a runtime array, checked whole.
#pragma once

#include <optional>
#include <string>

#include <qclqcrrt79/qxArray.h>

#include <hvsparse/HVSparseMatrixImpl.h>
#include <hvsparse/MalformedArray.h>

namespace hv {

// The first violation of the layout of a sparse array, or nothing when it is
// well-formed: every buffer present (row-index and real ones also with
// nothing stored), the imaginary one exactly when complex, and the checks
// of the view's binding, requireColumnStartsAscend and requireRowsAscend
// (the layout of HVSparseMatrixImpl).
inline std::optional<std::string> compressedColumnViolation(const qxArray_tag* array)
{
    if (array == nullptr)
        return "null handle";
    if (!qxIsSparse_proxy(array))
        return "not a sparse array";
    if (qxGetJc_730_proxy(array) == nullptr || qxGetIr_730_proxy(array) == nullptr || qxGetData_proxy(array) == nullptr)
        return "missing buffer";
    if (qxIsComplex_proxy(array) != (qxGetImagData_proxy(array) != nullptr))
        return "complexity disagrees with the imaginary buffer";
    try {
        // Binding changes nothing, and the view publishes nothing unchanged.
        const HVSparseMatrixImpl<DefaultGrowth> view(const_cast<qxArray_tag*>(array));
        view.requireColumnStartsAscend();
        view.requireRowsAscend();
    } catch (const MalformedArray& error) {
        return error.what();
    }
    return std::nullopt;
}

} // namespace hv
