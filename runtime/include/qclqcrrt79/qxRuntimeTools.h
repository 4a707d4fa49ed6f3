/*
 * qxRuntimeTools.h - creation of sparse arrays and the diagnostics of the
 * runtime library: call trace, allocation fault injection, moving
 * reallocation and live counts.
 *
 * Diagnostics are process-wide. The trace and the fault plan are meant for one
 * thread at a time (a test); the counts are exact under any threading.
 */
#ifndef QCLQCRRT79_QXRUNTIMETOOLS_H
#define QCLQCRRT79_QXRUNTIMETOOLS_H

#include "qxArray.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes per element of a class code: 1 for logical, char 2, double 8, single 4,
 * int8/uint8 1, int16/uint16 2, int32/uint32 4, int64/uint64 8; 8 for every
 * other code. */
QX_API uint32_t QX_CALL qxClassElementSize(qxClassID classId);

/* A new sparse m x n array of any class code with room for nzmax elements and
 * no stored element: jc (n + 1 entries) all zero, ir/pr (and pi when complex)
 * zero-filled; any non-zero complexity makes it complex. A capacity of 0 still
 * gets buffers (of one element), so that buffers are never null; the capacity
 * recorded is nzmax as given. Null when an allocation fails. */
QX_API qxArray_tag* QX_CALL qxCreateSparseMatrix(uint32_t m, uint32_t n, uint32_t nzmax, qxClassID classId,
                                                 int32_t complexity);

/* The capacity, in elements, that the buffers of a sparse array hold where
 * they are live blocks of this library's allocator (made by a creation
 * function, qxCalloc_proxy or qxRealloc_proxy): the least of the row-index
 * buffer's byte count / 4 and the real and imaginary buffers' byte counts /
 * the element size, among those buffers. UINT32_MAX ("unknown") when none of
 * them is, and for a null or dense array: memory the allocator did not make
 * is trusted. Kept in the array's record, and brought up to date by the
 * creation functions and every qxSetIr_730_proxy, qxSetData_proxy,
 * qxSetImagData_proxy and qxSetNzmax_730_proxy on a sparse array (those take
 * a lock); so a buffer grown in place by qxRealloc_proxy counts with its
 * new size from the next of those calls on, and qxRealloc_proxy moves rather
 * than shrinks in place a block it or a creation function handed out. The
 * query takes no lock and reads only the record. */
QX_API uint32_t QX_CALL qxSparseHeldCapacity(const qxArray_tag* array);

/* --- Call trace ------------------------------------------------------------
 * While enabled, every call of a function of qxArray.h appends one record,
 * also a call that fails or has no effect; the functions of this header are
 * not recorded. qxCreateNumericMatrix_730_proxy records the array it returns
 * (null on failure) and the class code; qxCalloc_proxy and qxRealloc_proxy
 * the block they return (null on failure) and the byte count (count *
 * elementSize, 2^64 - 1 when that overflows); the buffer getters the buffer
 * they return; setters and qxFree_proxy their argument. Disabling keeps the
 * records until qxTraceClear. While disabled a call costs one relaxed load. */
typedef struct qxTraceRecord {
    const char* function;     /* the function's name, e.g. "qxSetIr_730_proxy"; static */
    const qxArray_tag* array; /* the array argument or result, null if none */
    const void* pointer;      /* buffer argument or result, null if none */
    uint64_t value;           /* integer argument (capacity, byte count, class code), else 0 */
} qxTraceRecord;

QX_API void QX_CALL qxTraceEnable(bool enabled);
/* Whether the trace is enabled: one relaxed load, no lock, no allocation. */
QX_API bool QX_CALL qxTraceEnabled(void);
QX_API void QX_CALL qxTraceClear(void);
/* False when a record could not be kept (its memory could not be allocated)
 * since the last qxTraceClear; the call it stood for went on as usual. */
QX_API bool QX_CALL qxTraceComplete(void);
QX_API size_t QX_CALL qxTraceCount(void);
/* Copies record i (0 = the oldest); false when i is past the end or record is
 * null. */
QX_API bool QX_CALL qxTraceGet(size_t i, qxTraceRecord* record);

/* --- Allocation fault injection ----------------------------------------------
 * Allocation points are qxCalloc_proxy, qxRealloc_proxy,
 * qxCreateNumericMatrix_730_proxy and qxCreateSparseMatrix (one point per
 * call; the buffers a creation allocates are no points of their own and never
 * fail by injection). qxFailAllocation(n) makes the n-th point from now fail
 * (0 = the next one), once, replacing any earlier plan; a negative n cancels
 * it. A failing point answers null and leaks nothing. */
QX_API void QX_CALL qxFailAllocation(int64_t n);
/* Allocation points reached (failed ones included) since the last
 * qxResetAllocationPointCount, by all threads. */
QX_API uint64_t QX_CALL qxAllocationPointCount(void);
QX_API void QX_CALL qxResetAllocationPointCount(void);

/* While on, every successful qxRealloc_proxy returns a new block and fills the
 * released one with the byte 0xDB before freeing it. */
QX_API void QX_CALL qxSetMovingRealloc(bool enabled);

/* --- Live counts ----------------------------------------------------------
 * qxLiveArrayCount: arrays created and not yet destroyed. qxLiveBlockCount:
 * allocator blocks not yet freed, whoever allocated them: those of
 * qxCalloc_proxy / qxRealloc_proxy and the buffers (jc included) that the
 * creation functions allocate; qxDestroyArray_proxy and qxFree_proxy release
 * them. Array records are no blocks. After every array is destroyed and every
 * block freed, both counts are back where they started. */
QX_API int64_t QX_CALL qxLiveArrayCount(void);
QX_API int64_t QX_CALL qxLiveBlockCount(void);

/* --- Handle checks ---------------------------------------------------------
 * qxIsLiveArray: whether the pointer names an array this library created and
 * has not destroyed; any pointer may be asked, and none is read outside the
 * library's own records. A destroyed array's record is reused, so a stale
 * handle answers true once a new array has taken its record: at the soonest
 * after 63 later destroys of arrays of the same kind (small dense, or other)
 * on the destroying thread, or 4096 in the process-wide queue.
 * qxRefusedDestroyCount: calls of qxDestroyArray_proxy, by all threads, that
 * were given a pointer naming no live array and so freed nothing. */
QX_API bool QX_CALL qxIsLiveArray(const qxArray_tag* array);
QX_API int64_t QX_CALL qxRefusedDestroyCount(void);

#ifdef __cplusplus
}
#endif

#endif
