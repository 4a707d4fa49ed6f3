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

#if defined(_WIN32)
#  define QX_API __declspec(dllexport)
#else
#  define QX_API __attribute__((visibility("default")))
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
QX_API qxClassID qxGetClassID_proxy(const qxArray_tag* array);
QX_API bool qxIsLogical_proxy(const qxArray_tag* array);
QX_API bool qxIsComplex_proxy(const qxArray_tag* array);
QX_API bool qxIsSparse_proxy(const qxArray_tag* array);
QX_API uint32_t qxGetM_proxy(const qxArray_tag* array);
QX_API uint32_t qxGetN_proxy(const qxArray_tag* array);
QX_API uint32_t qxGetNzmax_730_proxy(const qxArray_tag* array);
QX_API uint32_t qxGetElementSize_proxy(const qxArray_tag* array);

/* Buffers, edited in place by the caller. */
QX_API uint32_t* qxGetIr_730_proxy(const qxArray_tag* array);
QX_API uint32_t* qxGetJc_730_proxy(const qxArray_tag* array);
QX_API void* qxGetData_proxy(const qxArray_tag* array);
QX_API void* qxGetImagData_proxy(const qxArray_tag* array);

/* Installation: the array adopts the buffer; the displaced one is untouched.
 * qxSetNzmax_730_proxy only records the number. Installing a non-null
 * imaginary buffer makes the array complex, installing null makes it real. */
QX_API void qxSetNzmax_730_proxy(qxArray_tag* array, uint32_t nzmax);
QX_API void qxSetIr_730_proxy(qxArray_tag* array, uint32_t* ir);
QX_API void qxSetData_proxy(qxArray_tag* array, void* data);
QX_API void qxSetImagData_proxy(qxArray_tag* array, void* imagData);

/* A new dense m x n array of the class, its buffers zero-filled from the
 * allocator, with qxClassElementSize(classId) bytes per element. Any class
 * code is accepted; any non-zero complexity makes it complex. An array of no
 * element still gets a (one-element) data buffer, so data is never null.
 * Null when an allocation fails or the byte count does not fit in size_t. */
QX_API qxArray_tag* qxCreateNumericMatrix_730_proxy(uint32_t m, uint32_t n, qxClassID classId,
                                                    int32_t complexity);

/* Destroys the array and the buffers it holds now. */
QX_API void qxDestroyArray_proxy(qxArray_tag* array);

/* The allocator. Blocks are aligned for any scalar type.
 * qxCalloc_proxy zero-fills count * elementSize bytes; null when the product
 * overflows size_t. qxRealloc_proxy keeps the contents up to the smaller size
 * and may move the block; a null block makes it allocate. Both answer null on
 * failure (the old block intact). A byte count of 0 gives a valid block of one
 * byte; it never frees. qxFree_proxy accepts null. */
QX_API void* qxCalloc_proxy(size_t count, size_t elementSize);
QX_API void* qxRealloc_proxy(void* block, size_t byteCount);
QX_API void qxFree_proxy(void* block);

#ifdef __cplusplus
}
#endif

#endif
