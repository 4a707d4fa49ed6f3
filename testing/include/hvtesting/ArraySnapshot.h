// Every recorded field of a runtime array and every byte of its buffers, for
// checking that an operation left the array exactly as it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <qclqcrrt79/qxArray.h>
#include <qclqcrrt79/qxRuntimeTools.h>

namespace hvtesting {

struct ArraySnapshot {
    qxClassID classId;
    std::uint32_t rows, columns;
    std::uint32_t capacity; // the sparse capacity, or rows x columns (saturated)
    std::uint32_t elementSize;
    bool complex, sparse;
    const void* realBuffer;
    const void* imagBuffer;
    const void* rowBuffer;
    const void* columnStartBuffer;
    std::vector<std::uint32_t> columnStarts; // columns + 1; empty without the buffer
    // Up to the capacity, and at least one element: the runtime gives every
    // buffer room for one; no further than the runtime's blocks reach, for a
    // capacity recorded above them (qxSparseHeldCapacity). Empty without the
    // buffer.
    std::vector<unsigned char> realBytes, imagBytes, rowBytes;

    bool operator==(const ArraySnapshot&) const = default;

    static ArraySnapshot of(const qxArray_tag* array)
    {
        const auto bytes = [](const void* buffer, std::size_t count) {
            const auto* first = static_cast<const unsigned char*>(buffer);
            return buffer == nullptr ? std::vector<unsigned char>{} : std::vector<unsigned char>(first, first + count);
        };
        ArraySnapshot s{qxGetClassID_proxy(array),
                        qxGetM_proxy(array),
                        qxGetN_proxy(array),
                        qxGetNzmax_730_proxy(array),
                        qxGetElementSize_proxy(array),
                        qxIsComplex_proxy(array),
                        qxIsSparse_proxy(array),
                        qxGetData_proxy(array),
                        qxGetImagData_proxy(array),
                        qxGetIr_730_proxy(array),
                        qxGetJc_730_proxy(array),
                        {},
                        {},
                        {},
                        {}};
        if (const auto* jc = static_cast<const std::uint32_t*>(s.columnStartBuffer))
            s.columnStarts.assign(jc, jc + std::size_t{s.columns} + 1);
        const std::size_t slots =
            s.sparse ? std::min<std::size_t>(std::max<std::size_t>(s.capacity, 1), qxSparseHeldCapacity(array))
                     : std::max<std::size_t>(s.capacity, 1);
        s.realBytes = bytes(s.realBuffer, slots * s.elementSize);
        s.imagBytes = bytes(s.imagBuffer, slots * s.elementSize);
        s.rowBytes = bytes(s.rowBuffer, slots * sizeof(std::uint32_t));
        return s;
    }
};

} // namespace hvtesting
