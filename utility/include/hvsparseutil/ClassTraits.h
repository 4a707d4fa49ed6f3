// Element types of the supported class codes, and the dispatch by class code.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include <hvsparse/Logical.h>
#include <qclqcrrt79/qxArray.h>

namespace hv {

template <qxClassID C>
struct ClassTraits;

template <> struct ClassTraits<qxLOGICAL_CLASS> { using Element = Logical; };
template <> struct ClassTraits<qxDOUBLE_CLASS> { using Element = double; };
template <> struct ClassTraits<qxSINGLE_CLASS> { using Element = float; };
template <> struct ClassTraits<qxUINT8_CLASS> { using Element = std::uint8_t; };
template <> struct ClassTraits<qxINT16_CLASS> { using Element = std::int16_t; };
template <> struct ClassTraits<qxINT32_CLASS> { using Element = std::int32_t; };
template <> struct ClassTraits<qxINT64_CLASS> { using Element = std::int64_t; };

template <qxClassID C>
using ElementOf = typename ClassTraits<C>::Element;

template <qxClassID C>
using ClassConstant = std::integral_constant<qxClassID, C>;

// Calls action(ClassConstant<C>{}) for the six numeric classes (double,
// single, uint8, int16, int32, int64) and returns its result; every other
// code, logical among them, gives unsupported.
template <class Result, class Action>
Result dispatchNumericClass(qxClassID classId, Action&& action, Result unsupported)
{
    switch (static_cast<std::uint32_t>(classId) - 6u) {
    case 0: return action(ClassConstant<qxDOUBLE_CLASS>{});
    case 1: return action(ClassConstant<qxSINGLE_CLASS>{});
    case 3: return action(ClassConstant<qxUINT8_CLASS>{});
    case 4: return action(ClassConstant<qxINT16_CLASS>{});
    case 6: return action(ClassConstant<qxINT32_CLASS>{});
    case 8: return action(ClassConstant<qxINT64_CLASS>{});
    default: return unsupported;
    }
}

inline bool isNumericClass(qxClassID classId)
{
    return dispatchNumericClass(classId, [](auto) { return true; }, false);
}

} // namespace hv
