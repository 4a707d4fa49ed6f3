// Typed view of a sparse runtime array.
#pragma once

#include <cstdint>

#include "HVSparseMatrixImpl.h"
#include "HVSparseMatrixIterator.h"
#include "Logical.h"

namespace hv {

// HVSparseMatrixImpl with an element type. sizeof(T) must equal the bound
// array's element size; the view does not look at the array's class.
template <class T, class Growth = DefaultGrowth>
class HVSparseMatrix : public HVSparseMatrixImpl<Growth> {
    using Base = HVSparseMatrixImpl<Growth>;

public:
    using Iterator = HVSparseMatrixIterator<T>;

    [[gnu::always_inline]] explicit HVSparseMatrix(qxArray_tag* qx) : Base(qx) {}

    // The stored value at (i, j), or zero when not stored (or when the
    // imaginary part of a real array is asked for). Always inlined: returned
    // from a call, a float or double passes through the x87 stack on 32-bit
    // x86, which quiets a signalling NaN.
    [[gnu::always_inline]] T get(std::uint32_t i, std::uint32_t j, bool real) const
    {
        const void* address = Base::get(i, j, real);
        return address == nullptr ? T{} : *static_cast<const T*>(address);
    }

    // Base::set with the address of its copy of value.
    bool set(std::uint32_t i, std::uint32_t j, T value, bool real) { return Base::set(i, j, &value, real); }

    Iterator realBegin() const { return Base::template realBegin<Iterator>(); }
    Iterator imagBegin() const { return Base::template imagBegin<Iterator>(); }
};

} // namespace hv
