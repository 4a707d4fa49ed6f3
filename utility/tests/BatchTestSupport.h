// Helpers shared by the batch tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/ClassTraits.h>
#include <hvsparseutil/UtilityError.h>

#include "UtilityTestSupport.h"

namespace batchtest {

// The class code as a type; T is the element type.
template <qxClassID C>
struct ClassOf {
    static constexpr qxClassID code = C;
    using T = hv::ElementOf<C>;
};

using AllClasses = ::testing::Types<ClassOf<qxLOGICAL_CLASS>, ClassOf<qxDOUBLE_CLASS>, ClassOf<qxSINGLE_CLASS>,
                                    ClassOf<qxUINT8_CLASS>, ClassOf<qxINT16_CLASS>, ClassOf<qxINT32_CLASS>,
                                    ClassOf<qxINT64_CLASS>>;

// 1-based batch vectors owned by a test.
struct Positions {
    std::vector<std::int32_t> rows, columns;

    hv::BatchIndices indices() const
    {
        return {{rows.data(), static_cast<std::int32_t>(rows.size())},
                {columns.data(), static_cast<std::int32_t>(columns.size())}};
    }
};

template <class T>
hv::BatchValues valuesOf(const std::vector<T>& values, qxClassID elementClass)
{
    return {{values.data(), static_cast<std::int32_t>(values.size())}, elementClass};
}

// A batch read's vector factory over std::vector, recording what was asked.
class RecordingVectorFactory final : public hv::BatchVectorFactory, public utilitytest::RecordedBytes {
public:
    void* create(qxClassID elementClass, std::int32_t count) override
    {
        calls.push_back({elementClass, count});
        return handOut(elementClass, static_cast<std::size_t>(count));
    }

    struct Call {
        qxClassID elementClass;
        std::int32_t count;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

// Small random values of T, zero one time in five; logical bytes 0 to 3.
template <class T>
T randomValue(std::mt19937& random)
{
    const int v = std::uniform_int_distribution<int>(0, 4)(random) == 0 ? 0 : std::uniform_int_distribution<int>(1, 100)(random);
    if constexpr (std::is_same_v<T, hv::Logical>)
        return T(v % 4);
    else if constexpr (std::is_unsigned_v<T>)
        return T(v);
    else
        return T(v - 50);
}

// The error a call throws, as its kind and message; "none" when it returns.
struct Failure {
    std::string kind;
    std::string message;
    bool operator==(const Failure&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Failure& f) { return out << f.kind << ": " << f.message; }
};

template <class Call>
Failure failureOf(Call&& call)
{
    using Kind = hv::Error::Kind;
    try {
        call();
    } catch (const hv::Error& e) {
        switch (e.kind()) {
        case Kind::InvalidTarget: return {"InvalidTarget", e.what()};
        case Kind::InvalidValueArray: return {"InvalidValueArray", e.what()};
        case Kind::IndexOutOfRange: return {"IndexOutOfRange", e.what()};
        case Kind::NullVector: return {"NullVector", e.what()};
        case Kind::LengthMismatch: return {"LengthMismatch", e.what()};
        case Kind::OutOfMemory: return {"AllocationFailure", e.what()};
        default: return {"UtilityError", e.what()};
        }
    }
    return {"none", ""};
}

} // namespace batchtest
