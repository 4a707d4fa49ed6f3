/*
 * qxArray.h - the array API of the numeric runtime library qclqcrrt79.
 *
 * An array is an opaque qxArray_tag. It is either dense (m x n elements in
 * its real buffer, and in its imaginary buffer when complex) or sparse in
 * compressed-sparse-column form:
 *
 *   jc  column starts   (n + 1 entries, non-decreasing, jc[0] = 0, jc[n] = nnz)
 *   ir  row indices     (nzmax entries, 0-based, strictly ascending per column)
 *   pr  real values     (nzmax elements of the element size)
 *   pi  imaginary values(nzmax elements, present only when complex)
 *
 * An array is complex exactly when it has an imaginary buffer.
 *
 * Robustness: every function accepts a null handle. Getters then answer 0,
 * false or null; setters and qxDestroyArray_proxy do nothing. Asking an array
 * for something it does not have (qxGetIr_730_proxy or qxGetJc_730_proxy of a
 * dense array, the imaginary buffer of a real array) answers null, and setting
 * sparse-only fields of a dense array does nothing. The capacity of a dense
 * array (qxGetNzmax_730_proxy) is m * n, saturated to 4294967295.
 *
 * Handles: qxIsSparse_proxy and qxDestroyArray_proxy also accept any pointer
 * that names no live array (one destroyed, or one the library never created)
 * and read no memory for it that the library does not own: qxIsSparse_proxy
 * answers false, and qxDestroyArray_proxy frees nothing and counts the
 * refusal (qxRefusedDestroyCount, qxRuntimeTools.h). A destroyed array's
 * record is reused by later arrays, so a stale handle may name a new array.
 *
 * Buffers: every buffer an array holds comes from this library's allocator
 * (qxCalloc_proxy / qxRealloc_proxy). The setters adopt the buffer they are
 * given and neither free nor read the one they displace. qxDestroyArray_proxy
 * frees the buffers the array holds at that moment; null buffers are allowed.
 * Freeing a block twice is a caller error that is reported on stderr and
 * aborts the process where it is detected.
 *
 * Threads: distinct arrays may be used from distinct threads; one array must be
 * used by one thread at a time.
 */
#ifndef QCLQCRRT79_QXARRAY_H
#define QCLQCRRT79_QXARRAY_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* QX_API marks the library's entries: exported when building it (CMake
 * defines qclqcrrt79_EXPORTS), imported by its users on Windows. QX_CALL is
 * their calling convention, stated where the platform has more than one. */
#if defined(_WIN32)
#  if defined(qclqcrrt79_EXPORTS)
#    define QX_API __declspec(dllexport)
#  else
#    define QX_API __declspec(dllimport)
#  endif
#else
#  define QX_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define QX_CALL __cdecl
#else
#  define QX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qxArray_tag qxArray_tag;

/* Element class of an array. */
typedef int32_t qxClassID;

enum {
    qxUNKNOWN_CLASS = 0,
    qxCELL_CLASS = 1,
    qxSTRUCT_CLASS = 2,
    qxLOGICAL_CLASS = 3,
    qxCHAR_CLASS = 4,
    qxVOID_CLASS = 5,
    qxDOUBLE_CLASS = 6,
    qxSINGLE_CLASS = 7,
    qxINT8_CLASS = 8,
    qxUINT8_CLASS = 9,
    qxINT16_CLASS = 10,
    qxUINT16_CLASS = 11,
    qxINT32_CLASS = 12,
    qxUINT32_CLASS = 13,
    qxINT64_CLASS = 14,
    qxUINT64_CLASS = 15
};

/* Complexity flag of the creation functions. */
enum { qxREAL = 0, qxCOMPLEX = 1 };

/* Inspection. */
QX_API qxClassID QX_CALL qxGetClassID_proxy(const qxArray_tag* array);
QX_API bool QX_CALL qxIsLogical_proxy(const qxArray_tag* array);
QX_API bool QX_CALL qxIsComplex_proxy(const qxArray_tag* array);
QX_API bool QX_CALL qxIsSparse_proxy(const qxArray_tag* array);
QX_API uint32_t QX_CALL qxGetM_proxy(const qxArray_tag* array);
QX_API uint32_t QX_CALL qxGetN_proxy(const qxArray_tag* array);
QX_API uint32_t QX_CALL qxGetNzmax_730_proxy(const qxArray_tag* array);
QX_API uint32_t QX_CALL qxGetElementSize_proxy(const qxArray_tag* array);

/* Buffers, edited in place by the caller. */
QX_API uint32_t* QX_CALL qxGetIr_730_proxy(const qxArray_tag* array);
QX_API uint32_t* QX_CALL qxGetJc_730_proxy(const qxArray_tag* array);
QX_API void* QX_CALL qxGetData_proxy(const qxArray_tag* array);
QX_API void* QX_CALL qxGetImagData_proxy(const qxArray_tag* array);

/* Installation: the array adopts the buffer; the displaced one is untouched.
 * qxSetNzmax_730_proxy only records the number. Installing a non-null
 * imaginary buffer makes the array complex, installing null makes it real. */
QX_API void QX_CALL qxSetNzmax_730_proxy(qxArray_tag* array, uint32_t nzmax);
QX_API void QX_CALL qxSetIr_730_proxy(qxArray_tag* array, uint32_t* ir);
QX_API void QX_CALL qxSetData_proxy(qxArray_tag* array, void* data);
QX_API void QX_CALL qxSetImagData_proxy(qxArray_tag* array, void* imagData);

/* A new dense m x n array of the class, its buffers zero-filled from the
 * allocator, with qxClassElementSize(classId) bytes per element. Any class
 * code is accepted; any non-zero complexity makes it complex. An array of no
 * element still gets a (one-element) data buffer, so data is never null.
 * Null when an allocation fails or the byte count does not fit in size_t. */
QX_API qxArray_tag* QX_CALL qxCreateNumericMatrix_730_proxy(uint32_t m, uint32_t n, qxClassID classId,
                                                            int32_t complexity);

/* Destroys the array and the buffers it holds now. */
QX_API void QX_CALL qxDestroyArray_proxy(qxArray_tag* array);

/* The allocator. Blocks are aligned for any scalar type.
 * qxCalloc_proxy zero-fills count * elementSize bytes; null when the product
 * overflows size_t. qxRealloc_proxy keeps the contents up to the smaller size
 * and may move the block; a null block makes it allocate. Both answer null on
 * failure (the old block intact). A byte count of 0 gives a valid block of one
 * byte; it never frees. qxFree_proxy accepts null. */
QX_API void* QX_CALL qxCalloc_proxy(size_t count, size_t elementSize);
QX_API void* QX_CALL qxRealloc_proxy(void* block, size_t byteCount);
QX_API void QX_CALL qxFree_proxy(void* block);

#ifdef __cplusplus
}
#endif

#endif
