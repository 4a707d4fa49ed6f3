// The handle checks every operation starts with: the target names a live
// sparse array, a value array a live array. Any pointer may be checked; none
// is read unless the runtime says it names a live array.
#pragma once

#include <qclqcrrt79/qxArray.h>

namespace hv {

namespace detail {

[[noreturn, gnu::cold, gnu::noinline]] void throwInvalidTarget(const qxArray_tag* target);

} // namespace detail

// Throws InvalidTarget unless target names a live sparse array.
inline void requireSparseTarget(const qxArray_tag* target)
{
    if (qxIsSparse_proxy(target)) [[likely]]
        return;
    detail::throwInvalidTarget(target);
}

// Throws InvalidValueArray when value is null or names no live array.
void requireLiveValueArray(const qxArray_tag* value);

} // namespace hv
