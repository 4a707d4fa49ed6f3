// Workload inputs in the forms the subjects take: compressed-column buffers,
// runtime arrays, Eigen matrices and 1-based index vectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <qclqcrrt79/qxRuntimeTools.h>

#include "Workloads.h"

namespace hvbench {

// Compressed-column buffers of a list of elements (any order).
struct Csc {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::vector<std::uint32_t> columnStart;  // columns + 1
    std::vector<std::uint32_t> rowIndex;
    std::vector<double> real;
    std::vector<double> imag;

    std::uint32_t nnz() const { return columnStart.back(); }
};

inline Csc toCsc(std::uint32_t rows, std::uint32_t columns, const std::vector<Element>& elements)
{
    Csc csc;
    csc.rows = rows;
    csc.columns = columns;
    csc.columnStart.assign(std::size_t{columns} + 1, 0);
    for (const Element& e : elements)
        ++csc.columnStart[e.position.column + 1];
    for (std::uint32_t k = 0; k < columns; ++k)
        csc.columnStart[k + 1] += csc.columnStart[k];
    csc.rowIndex.resize(elements.size());
    csc.real.resize(elements.size());
    csc.imag.resize(elements.size());
    std::vector<std::uint32_t> fill(csc.columnStart.begin(), csc.columnStart.end() - 1);
    // Counting sort by column, then by row within each column.
    std::vector<std::uint32_t> order(elements.size());
    for (std::uint32_t p = 0; p < elements.size(); ++p)
        order[fill[elements[p].position.column]++] = p;
    for (std::uint32_t k = 0; k < columns; ++k) {
        auto first = order.begin() + csc.columnStart[k];
        auto last = order.begin() + csc.columnStart[k + 1];
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
            return elements[a].position.row < elements[b].position.row;
        });
    }
    for (std::uint32_t p = 0; p < order.size(); ++p) {
        const Element& e = elements[order[p]];
        csc.rowIndex[p] = e.position.row;
        csc.real[p] = e.real;
        csc.imag[p] = e.imag;
    }
    return csc;
}

// Owns a runtime array.
struct ArrayDeleter {
    void operator()(qxArray_tag* array) const { qxDestroyArray_proxy(array); }
};
using OwnedArray = std::unique_ptr<qxArray_tag, ArrayDeleter>;

// A sparse double runtime array (complex with the imaginary values) holding csc.
inline OwnedArray runtimeArray(const Csc& csc, bool complex)
{
    OwnedArray array(qxCreateSparseMatrix(csc.rows, csc.columns, csc.nnz(), qxDOUBLE_CLASS, complex ? qxCOMPLEX : qxREAL));
    if (!array)
        throw std::runtime_error("the runtime could not create the sparse array");
    std::memcpy(qxGetJc_730_proxy(array.get()), csc.columnStart.data(), csc.columnStart.size() * sizeof(std::uint32_t));
    std::memcpy(qxGetIr_730_proxy(array.get()), csc.rowIndex.data(), csc.rowIndex.size() * sizeof(std::uint32_t));
    std::memcpy(qxGetData_proxy(array.get()), csc.real.data(), csc.real.size() * sizeof(double));
    if (complex)
        std::memcpy(qxGetImagData_proxy(array.get()), csc.imag.data(), csc.imag.size() * sizeof(double));
    return array;
}

// 1-based (row, column) pairs, as the public operations take them.
inline std::vector<std::int32_t> indexPairs(const std::vector<Position>& positions)
{
    std::vector<std::int32_t> pairs;
    pairs.reserve(positions.size() * 2);
    for (const Position& p : positions) {
        pairs.push_back(static_cast<std::int32_t>(p.row + 1));
        pairs.push_back(static_cast<std::int32_t>(p.column + 1));
    }
    return pairs;
}

} // namespace hvbench
