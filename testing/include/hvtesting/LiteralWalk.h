// The reference of every dense export: the literal row-major walk.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <hvsparse/HVSparseMatrix.h>
#include <qclqcrrt79/qxArray.h>

namespace hvtesting {

// The walk's default conversion. A function object, not a function pointer,
// so that the call inlines: on 32-bit x86 a float or double returned from a
// call passes through an x87 register, which quiets a signalling NaN.
template <class Out>
struct CastTo {
    template <class T>
    Out operator()(T v) const noexcept
    {
        return static_cast<Out>(v);
    }
};

// numRows x numColumns steps of *, then ++, of it, each value converted and
// stored in turn into a zeroed array.
template <class T, class Out = T, class Convert = CastTo<Out>>
std::vector<Out> literalWalk(typename hv::HVSparseMatrix<T>::Iterator it, std::uint32_t numRows,
                             std::uint32_t numColumns, Convert convert = {})
{
    std::vector<Out> values(std::size_t{numRows} * numColumns, Out{});
    for (Out& value : values) {
        value = convert(*it);
        ++it;
    }
    return values;
}

namespace detail {

template <class Bits>
std::vector<unsigned char> walkBytes(qxArray_tag* array, bool real)
{
    const hv::HVSparseMatrix<Bits> view(array);
    const std::vector<Bits> values =
        literalWalk<Bits>(real ? view.realBegin() : view.imagBegin(), view.numRows(), view.numColumns());
    std::vector<unsigned char> bytes(values.size() * sizeof(Bits));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace detail

// The bytes a numeric export of one part of the array must give: the walk
// over elements of the array's width, copied bit for bit.
inline std::vector<unsigned char> literalWalkBytes(qxArray_tag* array, bool real)
{
    switch (qxGetElementSize_proxy(array)) {
    case 1: return detail::walkBytes<std::uint8_t>(array, real);
    case 2: return detail::walkBytes<std::uint16_t>(array, real);
    case 4: return detail::walkBytes<std::uint32_t>(array, real);
    default: return detail::walkBytes<std::uint64_t>(array, real);
    }
}

// The bytes a logical export must give: 1 where the walk yields a non-zero
// byte, 0 elsewhere.
inline std::vector<unsigned char> literalLogicalWalkBytes(qxArray_tag* array)
{
    const hv::HVSparseMatrix<hv::Logical> view(array);
    const std::vector<std::uint8_t> values = literalWalk<hv::Logical, std::uint8_t>(
        view.realBegin(), view.numRows(), view.numColumns(),
        [](hv::Logical v) { return static_cast<std::uint8_t>(v != hv::Logical{0}); });
    return {values.begin(), values.end()};
}

} // namespace hvtesting
