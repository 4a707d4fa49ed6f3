// Helpers shared by the utility tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/ClassTraits.h>
#include <hvsparseutil/ConvertToNative.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvsparseutil/IndexVector.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>

namespace utilitytest {

// An index vector over a local std::vector of 1-based indices.
struct Indices {
    explicit Indices(std::vector<std::int32_t> values) : storage(std::move(values)) {}
    std::vector<std::int32_t> storage;
    hv::IndexVector vector() const { return {storage.data(), static_cast<std::int32_t>(storage.size())}; }
    operator hv::IndexVector() const { return vector(); }
};

inline Indices at(std::int32_t row, std::int32_t column) { return Indices({row, column}); }

// A C entry's status with the error detail it left, for tables of refusals.
struct StatusDetail {
    hvsmu_status status;
    std::int32_t parameter;
    std::int32_t position;
    std::int64_t index;
    bool operator==(const StatusDetail&) const = default;
};

inline StatusDetail statusDetailOf(hvsmu_status status)
{
    hvsmu_error_detail detail{99, 99, 99};
    hvsmu_last_error_detail(&detail);
    return {status, detail.parameter, detail.position, detail.index};
}

// The class code as a type, for typed tests over the six numeric classes.
template <qxClassID C>
struct NumericClass {
    static constexpr qxClassID code = C;
    using T = hv::ElementOf<C>;
};

using NumericClasses = ::testing::Types<NumericClass<qxDOUBLE_CLASS>, NumericClass<qxSINGLE_CLASS>,
                                        NumericClass<qxUINT8_CLASS>, NumericClass<qxINT16_CLASS>,
                                        NumericClass<qxINT32_CLASS>, NumericClass<qxINT64_CLASS>>;

// Codes without an instance, logical excluded.
inline const std::vector<qxClassID> unsupportedCodes{0, 1, 2, 4, 5, 8, 11, 13, 15, 16, -1, 1000};

// The bytes a recording factory handed out last: filled with 0xEE so that
// bytes left unwritten show, and handed out as null when empty.
class RecordedBytes {
public:
    template <class T>
    std::vector<T> values() const
    {
        std::vector<T> result(bytes.size() / sizeof(T));
        std::memcpy(result.data(), bytes.data(), bytes.size());
        return result;
    }

    std::vector<unsigned char> bytes;

protected:
    void* handOut(qxClassID elementClass, std::size_t count)
    {
        bytes.assign(count * qxClassElementSize(elementClass), 0xEE);
        return bytes.empty() ? nullptr : bytes.data();
    }
};

// A dense array factory over std::vector, recording what was asked.
class VectorFactory final : public hv::DenseArrayFactory, public RecordedBytes {
public:
    hv::DenseStorage create(qxClassID elementClass, std::int32_t rows, std::int32_t columns) override
    {
        calls.push_back({elementClass, rows, columns});
        return {handOut(elementClass, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)),
                hv::DestinationContents::unknown};
    }

    struct Call {
        qxClassID elementClass;
        std::int32_t rows;
        std::int32_t columns;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

// Owns a runtime array for the length of a test.
class Owned {
public:
    explicit Owned(qxArray_tag* array = nullptr) : m_array(array) {}
    ~Owned() { qxDestroyArray_proxy(m_array); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned& operator=(qxArray_tag* array)
    {
        qxDestroyArray_proxy(m_array);
        m_array = array;
        return *this;
    }
    qxArray_tag* get() const { return m_array; }
    operator qxArray_tag*() const { return m_array; }

private:
    qxArray_tag* m_array;
};

} // namespace utilitytest
