// A read-only binding of a sparse array for looking up single elements.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include <qclqcrrt79/qxArray.h>

#include "ColumnBinding.h"
#include "FetchAhead.h"

namespace hv {

// Binds only what a lookup reads: the dimensions, the column starts, the row
// indices, the capacity, the real buffer and, when asked for, the imaginary
// one. The binding checks are those of every view (bindColumns), and each
// lookup checks its column (trySearchColumn). Nothing is written, so there is
// nothing to publish; rows and columns are 0-based and not tested against the
// dimensions. T must have the array's element size.
template <class T>
class SparseLookup {
public:
    // The values of an element: real and imag point to the stored values, or
    // to a zero when the element is not stored (imag also for a real array
    // or when not bound).
    struct Stored {
        const T* real;
        const T* imag;
        bool stored;
    };

    // Binds qx for lookups in column j (any value: a column outside the
    // array is only fetched ahead, never read), fetching that column's start
    // ahead while the rest binds. Throws MalformedArray when the binding
    // checks fail.
    [[gnu::always_inline]] SparseLookup(const qxArray_tag* qx, std::uint32_t j, bool withImaginary)
        : SparseLookup(qx, j, withImaginary, std::nothrow)
    {
        if (!m_bound) [[unlikely]]
            bindColumns(m_columnBegin, m_numColumns, qxGetNzmax_730_proxy(qx), m_rows == nullptr, m_real == nullptr,
                        heldCapacityOf(qx));
    }

    // The same, unbound (bound() false) instead of throwing.
    [[gnu::always_inline]] SparseLookup(const qxArray_tag* qx, std::uint32_t j, bool withImaginary,
                                        std::nothrow_t) noexcept
        : m_columnBegin(qxGetJc_730_proxy(qx))
    {
        // In integers: j is not checked yet, and a pointer past the buffer
        // may not even be formed; fetching ahead never faults.
        fetchAhead(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(m_columnBegin) +
                                                 std::uintptr_t{j} * sizeof *m_columnBegin));
        m_numRows = qxGetM_proxy(qx);
        m_numColumns = qxGetN_proxy(qx);
        m_rows = qxGetIr_730_proxy(qx);
        m_real = static_cast<const T*>(qxGetData_proxy(qx));
        m_imag = withImaginary && qxIsComplex_proxy(qx) ? static_cast<const T*>(qxGetImagData_proxy(qx)) : nullptr;
        const auto bound = tryBindColumns(m_columnBegin, m_numColumns, qxGetNzmax_730_proxy(qx), m_rows == nullptr,
                                          m_real == nullptr, heldCapacityOf(qx));
        m_bound = bound.has_value();
        m_numNonZeros = bound ? bound->numNonZeros : 0;
    }

    bool bound() const noexcept { return m_bound; }

    std::uint32_t numRows() const noexcept { return m_numRows; }
    std::uint32_t numColumns() const noexcept { return m_numColumns; }
    // Whether the imaginary buffer is bound: asked for, and the array has one.
    bool hasImaginary() const noexcept { return m_imag != nullptr; }

    // As every view's requireColumnStartsAscend; afterwards any column may
    // be fetched ahead.
    void requireColumnStartsAscend() const
    {
        hv::requireColumnStartsAscend(m_columnBegin, m_numColumns, m_numNonZeros);
    }

    // For a pipeline of lookups: fetches the start of column j ahead, then,
    // some lookups later, the column's rows and values, so that the memory
    // reads of many lookups overlap. Column j must lie within the array, and
    // the column starts must have been checked.
    void fetchColumnStartAhead(std::uint32_t j) const noexcept { fetchAhead(m_columnBegin + j); }

    void fetchColumnAhead(std::uint32_t j) const noexcept
    {
        const std::uint32_t start = m_columnBegin[j];
        fetchAhead(m_rows + start);
        fetchAhead(m_real + start);
        if (m_imag != nullptr)
            fetchAhead(m_imag + start);
    }

    // The element (i, j) of a bound lookup, empty when its column is out of
    // order. The column's values are fetched ahead while its rows are
    // searched, so that the two memory reads overlap.
    [[gnu::always_inline]] std::optional<Stored> tryElement(std::uint32_t i, std::uint32_t j) const noexcept
    {
        const auto range = search(i, j);
        if (!range) [[unlikely]]
            return std::nullopt;
        return at(*range);
    }

    // tryElement, throwing MalformedArray for a column out of order.
    [[gnu::always_inline]] Stored element(std::uint32_t i, std::uint32_t j) const
    {
        const auto range = search(i, j);
        if (!range) [[unlikely]]
            detail::throwMalformedColumn(j, m_columnBegin[j], m_columnBegin[j + 1], m_numNonZeros);
        return at(*range);
    }

private:
    static constexpr T kZero{};

    [[gnu::always_inline]] std::optional<std::pair<std::uint32_t, std::uint32_t>> search(std::uint32_t i,
                                                                                         std::uint32_t j) const noexcept
    {
        return trySearchColumn(m_columnBegin, m_rows, m_numNonZeros, i, j, [this](std::uint32_t start) {
            fetchAhead(m_real + start);
            if (m_imag != nullptr)
                fetchAhead(m_imag + start);
        });
    }

    // The values at the (lower, upper) of a search, built without a branch
    // on whether the element is stored: that depends on a row just read from
    // memory, and a mispredicted branch on it would discard the work started
    // meanwhile.
    [[gnu::always_inline]] Stored at(std::pair<std::uint32_t, std::uint32_t> range) const noexcept
    {
        const auto [lower, upper] = range;
        const bool stored = lower != upper;
        const T* imag = m_imag != nullptr ? m_imag + lower : &kZero;
        return Stored{select(stored, m_real + lower, &kZero), select(stored, imag, &kZero), stored};
    }

    static const T* select(bool condition, const T* ifTrue, const T* ifFalse) noexcept
    {
        auto mask = std::uintptr_t{0} - static_cast<std::uintptr_t>(condition);
        // Hides where the mask comes from, so that the compiler cannot turn
        // the select back into a branch on condition.
        __asm__("" : "+r"(mask));
        return reinterpret_cast<const T*>((reinterpret_cast<std::uintptr_t>(ifTrue) & mask) |
                                          (reinterpret_cast<std::uintptr_t>(ifFalse) & ~mask));
    }

    const std::uint32_t* m_columnBegin;
    std::uint32_t m_numRows = 0;
    std::uint32_t m_numColumns = 0;
    const std::uint32_t* m_rows = nullptr;
    const T* m_real = nullptr;
    const T* m_imag = nullptr;
    std::uint32_t m_numNonZeros = 0;
    bool m_bound = false;
};

} // namespace hv
