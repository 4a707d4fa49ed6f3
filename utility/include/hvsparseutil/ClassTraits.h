// Element types of the supported class codes, and the dispatch by class code.
#pragma once

#include <cstdint>
#include <string>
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

// The classes an operation supports.
enum class ClassSet {
    Numeric,           // double, single, uint8, int16, int32, int64
    NumericAndLogical, // and logical
};

// Calls action(ClassConstant<C>{}) for a class C of the set and returns its
// result; every other code gives unsupported.
template <ClassSet Set, class Result, class Action>
[[gnu::always_inline]] inline Result dispatchClass(qxClassID classId, Action&& action, Result unsupported)
{
    switch (classId) {
    case qxDOUBLE_CLASS: return action(ClassConstant<qxDOUBLE_CLASS>{});
    case qxSINGLE_CLASS: return action(ClassConstant<qxSINGLE_CLASS>{});
    case qxUINT8_CLASS: return action(ClassConstant<qxUINT8_CLASS>{});
    case qxINT16_CLASS: return action(ClassConstant<qxINT16_CLASS>{});
    case qxINT32_CLASS: return action(ClassConstant<qxINT32_CLASS>{});
    case qxINT64_CLASS: return action(ClassConstant<qxINT64_CLASS>{});
    case qxLOGICAL_CLASS:
        if constexpr (Set == ClassSet::NumericAndLogical)
            return action(ClassConstant<qxLOGICAL_CLASS>{});
        else
            return unsupported;
    default: return unsupported;
    }
}

// The six numeric classes; logical and every other code give unsupported.
template <class Result, class Action>
Result dispatchNumericClass(qxClassID classId, Action&& action, Result unsupported)
{
    return dispatchClass<ClassSet::Numeric>(classId, std::forward<Action>(action), unsupported);
}

inline bool isNumericClass(qxClassID classId)
{
    return dispatchNumericClass(classId, [](auto) { return true; }, false);
}

// Logical or one of the six numeric classes: the classes with an element type.
[[gnu::always_inline]] inline bool isSupportedClass(qxClassID classId)
{
    return dispatchClass<ClassSet::NumericAndLogical>(classId, [](auto) { return true; }, false);
}

// The name of a class code in messages: "double", ..., "class 4".
inline std::string className(qxClassID classId)
{
    switch (classId) {
    case qxLOGICAL_CLASS: return "logical";
    case qxDOUBLE_CLASS: return "double";
    case qxSINGLE_CLASS: return "single";
    case qxUINT8_CLASS: return "uint8";
    case qxINT16_CLASS: return "int16";
    case qxINT32_CLASS: return "int32";
    case qxINT64_CLASS: return "int64";
    default: return "class " + std::to_string(classId);
    }
}

} // namespace hv
