// Builds sparse runtime arrays from element lists, and reads them back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <qclqcrrt79/qxRuntimeTools.h>

namespace hvtesting {

// One stored element, 0-based, with its value bytes (real, imaginary).
template <class T>
struct Element {
    std::uint32_t row;
    std::uint32_t column;
    T real;
    T imag{};

    bool operator==(const Element&) const = default;
};

// A sparse m x n array of classId holding the elements (any order), with room
// for capacity elements (at least the element count). Throws when the runtime
// cannot create it.
template <class T>
qxArray_tag* makeSparse(std::uint32_t m, std::uint32_t n, qxClassID classId, bool complex,
                        std::vector<Element<T>> elements, std::uint32_t capacity = 0)
{
    std::sort(elements.begin(), elements.end(), [](const Element<T>& a, const Element<T>& b) {
        return std::tie(a.column, a.row) < std::tie(b.column, b.row);
    });
    const auto count = static_cast<std::uint32_t>(elements.size());
    qxArray_tag* array = qxCreateSparseMatrix(m, n, std::max(capacity, count), classId, complex ? qxCOMPLEX : qxREAL);
    if (array == nullptr)
        throw std::runtime_error("cannot create a sparse array");
    if (qxGetElementSize_proxy(array) != sizeof(T))
        throw std::logic_error("element type does not match the class");
    std::uint32_t* jc = qxGetJc_730_proxy(array);
    std::uint32_t* ir = qxGetIr_730_proxy(array);
    auto* pr = static_cast<T*>(qxGetData_proxy(array));
    auto* pi = static_cast<T*>(qxGetImagData_proxy(array));
    for (std::uint32_t p = 0; p < count; ++p) {
        const Element<T>& e = elements[p];
        ir[p] = e.row;
        pr[p] = e.real;
        if (pi != nullptr)
            pi[p] = e.imag;
        ++jc[e.column + 1];
    }
    for (std::uint32_t k = 0; k < n; ++k)
        jc[k + 1] += jc[k];
    return array;
}

// The stored elements in column-major order (imag zero for a real array).
template <class T>
std::vector<Element<T>> storedElements(const qxArray_tag* array)
{
    std::vector<Element<T>> elements;
    const std::uint32_t n = qxGetN_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    const auto* pr = static_cast<const T*>(qxGetData_proxy(array));
    const auto* pi = static_cast<const T*>(qxGetImagData_proxy(array));
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::uint32_t p = jc[k]; p < jc[k + 1]; ++p)
            elements.push_back({ir[p], k, pr[p], pi == nullptr ? T{} : pi[p]});
    return elements;
}

// The first value of a dense array's real (or imaginary) buffer.
template <class T>
T firstValue(const qxArray_tag* array, bool real = true)
{
    const void* data = real ? qxGetData_proxy(array) : qxGetImagData_proxy(array);
    T value{};
    if (data != nullptr)
        std::memcpy(&value, data, sizeof(T));
    return value;
}

// A dense 1 x 1 array of classId holding value (and imag when complex).
template <class T>
qxArray_tag* makeScalar(qxClassID classId, T value, const T* imag = nullptr)
{
    qxArray_tag* array = qxCreateNumericMatrix_730_proxy(1, 1, classId, imag != nullptr ? qxCOMPLEX : qxREAL);
    if (array == nullptr)
        throw std::runtime_error("cannot create a scalar array");
    std::memcpy(qxGetData_proxy(array), &value, sizeof(T));
    if (imag != nullptr)
        std::memcpy(qxGetImagData_proxy(array), imag, sizeof(T));
    return array;
}

} // namespace hvtesting
