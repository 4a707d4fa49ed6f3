// The model of the additive writes: every element a position holds, summed
// in the order added, from the stored value or zero.
#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "SparseArrayBuilder.h"

namespace hvtesting {

// a + b as an additive write adds: modulo 2^bits for integers.
template <class T>
T wrappedSum(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
    } else {
        return a + b;
    }
}

template <class T>
class SummingModel {
public:
    explicit SummingModel(const std::vector<Element<T>>& initial)
    {
        for (const Element<T>& e : initial)
            m_elements[{e.column, e.row}] = e;
    }

    // Adds real (and *imag when given) to the element at 0-based (row, column).
    void add(std::uint32_t row, std::uint32_t column, T real, const T* imag)
    {
        auto [it, fresh] = m_elements.try_emplace({column, row}, Element<T>{row, column, T{}, T{}});
        it->second.real = wrappedSum(it->second.real, real);
        if (imag != nullptr)
            it->second.imag = wrappedSum(it->second.imag, *imag);
    }

    // The stored elements in column-major order, as storedElements gives them.
    std::vector<Element<T>> stored() const
    {
        std::vector<Element<T>> out;
        for (const auto& [key, e] : m_elements)
            out.push_back(e);
        return out;
    }

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, Element<T>> m_elements; // by (column, row)
};

} // namespace hvtesting
