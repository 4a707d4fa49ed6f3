/*
 * HVSparseMatrixUtilDiagnostics.h - the module's test hooks: exported, for the
 * native and managed tests, but not installed with its C interface.
 */
#ifndef HVSPARSEUTIL_HVSPARSEMATRIXUTILDIAGNOSTICS_H
#define HVSPARSEUTIL_HVSPARSEMATRIXUTILDIAGNOSTICS_H

#include "HVSparseMatrixUtilAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raises a native error of the given kind inside the guard, to test its
 * mapping: 0 std::bad_alloc, 1 std::length_error,
 * 2 boost::numeric::bad_numeric_cast, 3 std::runtime_error, 4 a non-standard
 * exception. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_diagnostic_raise(int32_t kind);

#ifdef __cplusplus
}
#endif

#endif
