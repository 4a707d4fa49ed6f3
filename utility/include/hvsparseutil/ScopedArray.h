// Ownership of a runtime array created by an operation.
#pragma once

#include <qclqcrrt79/qxArray.h>

namespace hv {

// Destroys the array on scope exit unless it was released to the caller.
// With detachData, the real buffer is first taken out of the array
// (qxSetData_proxy(array, null)), for arrays whose buffer belongs elsewhere.
class ScopedArray {
public:
    explicit ScopedArray(qxArray_tag* array, bool detachData = false) noexcept : m_array(array), m_detachData(detachData) {}
    ~ScopedArray() { reset(); }
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;

    qxArray_tag* get() const noexcept { return m_array; }

    qxArray_tag* release() noexcept
    {
        qxArray_tag* array = m_array;
        m_array = nullptr;
        return array;
    }

    // Marks the real buffer as no longer the array's own.
    void detachDataOnRelease() noexcept { m_detachData = true; }

    void reset() noexcept
    {
        if (m_array == nullptr)
            return;
        if (m_detachData)
            qxSetData_proxy(m_array, nullptr);
        qxDestroyArray_proxy(m_array);
        m_array = nullptr;
    }

private:
    qxArray_tag* m_array;
    bool m_detachData;
};

} // namespace hv
