// The view entries of the C interface (HVSparseMatrixViewAbi.h), inside the
// guard of the module's other entries (AbiGuard.h).
#include <hvsparseutil/HVSparseMatrixViewAbi.h>

#include <cstdint>

#include <hvsparse/HVSparseMatrixImpl.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/TypedAccess.h>

#include "AbiGuard.h"

namespace {

using hv::abi::batchIndices;
using hv::abi::guarded;

using BoundView = hv::HVSparseMatrixImpl<hv::DefaultGrowth>;

// The library's parameters and the C interface's are numbered alike.
constexpr auto kBindingParameter = static_cast<hv::Error::Parameter>(HVSMU_PARAMETER_BINDING);

void requireBinding(const hvsmu_binding* binding)
{
    if (binding == nullptr) [[unlikely]]
        throw hv::Error(hv::Error::Kind::InvalidValueArray, "The binding pointer is null.", kBindingParameter);
}

// What view bound of target, an array of classId. The view binds the value
// buffers that the runtime's getters return (an imaginary one only for a
// complex array that has it).
hvsmu_binding bindingOf(qxArray_tag* target, const BoundView& view, qxClassID classId)
{
    return {view.columnStarts(),
            const_cast<std::uint32_t*>(view.rowIndices()),
            qxGetData_proxy(target),
            view.isComplex() ? qxGetImagData_proxy(target) : nullptr,
            view.numRows(),
            view.numColumns(),
            view.numNonZeros(),
            view.capacity(),
            static_cast<std::int32_t>(classId),
            view.elementSize()};
}

} // namespace

extern "C" {

hvsmu_status hvsmu_bind(qxArray_tag* target, int32_t valueClass, hvsmu_binding* binding)
{
    return guarded([&] {
        const qxClassID classId = hv::requireTypedClass(target, static_cast<qxClassID>(valueClass));
        requireBinding(binding);
        const BoundView view(target);
        view.requireColumnStartsAscend();
        view.requireRowsAscend();
        *binding = bindingOf(target, view, classId);
    });
}

hvsmu_status hvsmu_bound_set_value(qxArray_tag* target, int32_t valueClass, int32_t row, int32_t column, int32_t part,
                                   const void* value, hvsmu_binding* binding)
{
    return guarded([&] {
        const qxClassID classId = hv::requireTypedClass(target, static_cast<qxClassID>(valueClass));
        requireBinding(binding);
        hv::setValue(target, hv::IndexVector::Position::of(row, column), classId, static_cast<hv::Part>(part), value);
        const BoundView view(target);
        *binding = bindingOf(target, view, classId);
    });
}

hvsmu_status hvsmu_add_values(qxArray_tag* target, const int32_t* rows, int32_t rowCount, const int32_t* columns,
                              int32_t columnCount, int32_t valueClass, const void* realValues, int32_t realCount,
                              const void* imagValues, int32_t imagCount, hvsmu_binding* binding)
{
    return guarded([&] {
        const hv::BorrowedVector<void> imag{imagValues, imagCount};
        const bool realOnly = imagValues == nullptr && imagCount < 0;
        const auto classId = static_cast<qxClassID>(valueClass);
        hv::addTypedElements(target, batchIndices(rows, rowCount, columns, columnCount), classId,
                             {realValues, realCount}, realOnly ? nullptr : &imag);
        if (binding != nullptr) {
            const BoundView view(target);
            *binding = bindingOf(target, view, classId);
        }
    });
}

} // extern "C"
