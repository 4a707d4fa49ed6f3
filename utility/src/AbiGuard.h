// The guard of the C interface's entries: every exception the body of an
// entry throws becomes a status, and a failed status leaves its message and
// detail, per thread, for hvsmu_last_error_message and
// hvsmu_last_error_detail. Internal to the module; the entries of
// HVSparseMatrixUtilAbi.cpp and HVSparseMatrixViewAbi.cpp share it.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include <hvsparse/Error.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>

namespace hv::abi {

// Records message and detail as the calling thread's last error; returns status.
hvsmu_status fail(hvsmu_status status, const char* message,
                  hvsmu_error_detail detail = {HVSMU_PARAMETER_NONE, -1, 0}) noexcept;

// The status of an error of the library.
hvsmu_status statusOf(hv::Error::Kind kind) noexcept;

// The calling thread's last error, as fail recorded it.
const char* lastErrorMessage() noexcept;
hvsmu_error_detail lastErrorDetail() noexcept;

// Runs body and turns every exception into a status; nothing unwinds past it.
template <class Body>
hvsmu_status guarded(Body&& body) noexcept
{
    try {
        body();
        return HVSMU_OK;
    } catch (const hv::Error& error) {
        return fail(statusOf(error.kind()), error.what(),
                    {static_cast<std::int32_t>(error.parameter()), error.position(), error.index()});
    } catch (const std::bad_alloc& error) {
        return fail(HVSMU_OUT_OF_MEMORY, error.what());
    } catch (const std::length_error& error) {
        return fail(HVSMU_OUT_OF_MEMORY, error.what());
    } catch (const boost::numeric::bad_numeric_cast& error) {
        return fail(HVSMU_OVERFLOW, error.what());
    } catch (const std::exception& error) {
        return fail(HVSMU_INVALID_OPERATION, error.what());
    } catch (...) {
        return fail(HVSMU_INVALID_OPERATION, "An unknown native error occurred.");
    }
}

// The rows and columns of a batch entry, as pointers and counts.
inline hv::BatchIndices batchIndices(const std::int32_t* rows, std::int32_t rowCount, const std::int32_t* columns,
                                     std::int32_t columnCount)
{
    return {{rows, rowCount}, {columns, columnCount}};
}

} // namespace hv::abi
