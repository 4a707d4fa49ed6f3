/*
 * HVSparseMatrixUtilAbi.h - the C interface of the sparse matrix utility
 * module, one entry per public operation of the managed class.
 *
 * No C++ exception crosses it: every entry returns a status and, when it is
 * not HVSMU_OK, a message that hvsmu_last_error_message() gives on the same
 * thread until its next call into this interface. Results are written only on
 * success. A null out-pointer (result, produced) gives HVSMU_NULL_VECTOR
 * before anything else is done, the detail naming it (HVSMU_PARAMETER_RESULT,
 * HVSMU_PARAMETER_PRODUCED); stored (hvsmu_get_value) may be null.
 *
 * Handles are qxArray_tag* of the runtime library. An index vector is a
 * pointer and a count; a count of -1 stands for no vector (a null managed
 * array). It is read only after the class dispatch, and only its first two
 * entries, as 1-based row and column.
 *
 * Runtime calls every entry adds before anything else: qxIsSparse_proxy on
 * the target (HVSMU_INVALID_TARGET for a null handle or an array that is not
 * sparse). The writes check the value array with qxIsSparse_proxy,
 * qxGetElementSize_proxy and, for a sparse value array, qxGetN_proxy and
 * qxGetJc_730_proxy, for a dense one qxGetM_proxy and qxGetN_proxy, then
 * qxGetData_proxy (HVSMU_INVALID_VALUE_ARRAY when it cannot supply one value
 * of the target's width: also when it has no data buffer, or is sparse
 * without a column-start buffer; nothing of the value is read before these
 * checks). Indices outside the array (1 <= index <= size fails, decided on
 * the signed value) give HVSMU_INDEX_OUT_OF_RANGE without a runtime call of
 * their own. Arrays whose buffers were handed on (the parts of a
 * whole-element read, the temporary of a whole-element write) are released
 * with qxSetData_proxy(array, null) and then qxDestroyArray_proxy.
 *
 * What the runtime records of an array's buffers is taken as true: that each
 * buffer address is a live block, and that a buffer the runtime's allocator
 * did not make has room for the recorded capacity (the runtime's API can tell
 * neither). A buffer the allocator made (qxSparseHeldCapacity) is checked to
 * hold the capacity where the target binds. Everything else of the structure is the
 * caller's to keep, and is checked where it is used, before anything is read
 * past a buffer or written
 * (HVSMU_MALFORMED_ARRAY, the message saying what is malformed, the target
 * bit for bit as it was). Every entry that gets this far, where it binds the
 * target (after the value and index vector checks, before the range check):
 * a column-start buffer, column start 0 equal to 0, the last column start
 * (the stored count) at most the capacity, row-index and value buffers when
 * anything is stored (with nothing stored a missing one counts as capacity 0:
 * an insertion allocates new buffers), the capacity within the buffers the
 * allocator made. The element reads and writes, after
 * the range check: the column of the element starts and ends in order within
 * the stored count. The exports, and the batches after the range checks:
 * every column start ascends; the batch writes also: every stored row is
 * below the row count and strictly ascending within its column. Rows out of
 * order or at/after the row count are otherwise defined behaviour: a lookup
 * may miss such an element, and an export yields zero from the offending
 * element of its column on.
 */
#ifndef HVSPARSEUTIL_HVSPARSEMATRIXUTILABI_H
#define HVSPARSEUTIL_HVSPARSEMATRIXUTILABI_H

#include <stdint.h>

#include <qclqcrrt79/qxArray.h>

/* HVSMU_API marks the module's entries: exported when building it (CMake
 * defines HVSparseMatrixUtil_EXPORTS), imported by its users on Windows.
 * HVSMU_CALL is the calling convention of the entries and of the allocator
 * callback, stated where the platform has more than one. */
#if defined(_WIN32)
#  if defined(HVSparseMatrixUtil_EXPORTS)
#    define HVSMU_API __declspec(dllexport)
#  else
#    define HVSMU_API __declspec(dllimport)
#  endif
#else
#  define HVSMU_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define HVSMU_CALL __cdecl
#else
#  define HVSMU_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t hvsmu_status;

enum {
    HVSMU_OK = 0,
    HVSMU_OUT_OF_MEMORY = 1,          /* an allocation failed; the message says what was done */
    HVSMU_OVERFLOW = 2,               /* a numeric conversion overflowed */
    HVSMU_INVALID_OPERATION = 3,      /* any other native error */
    HVSMU_NULL_INDEX_VECTOR = 4,      /* the index vector is null */
    HVSMU_SHORT_INDEX_VECTOR = 5,     /* the index vector has fewer than two elements */
    HVSMU_INVALID_TARGET = 6,         /* null handle, or not a sparse array */
    HVSMU_INVALID_VALUE_ARRAY = 7,    /* the value array cannot supply a value */
    HVSMU_INDEX_OUT_OF_RANGE = 8,     /* row or column outside the array */
    HVSMU_DENSE_ARRAY_FAILED = 9,     /* the dense array allocator reported a failure */
    HVSMU_NULL_VECTOR = 10,           /* a row, column or value vector of a batch, or an out-pointer, is null */
    HVSMU_LENGTH_MISMATCH = 11,       /* the vectors of a batch differ in length */
    HVSMU_MALFORMED_ARRAY = 12,       /* the target's compressed-column structure is broken; nothing was done */
    HVSMU_UNSUPPORTED_CLASS = 13,     /* a typed entry on an array of a class without an element type */
    HVSMU_WRONG_ELEMENT_TYPE = 14,    /* a typed entry whose valueClass is not the array's class */
    HVSMU_NOT_DONE = 15               /* a try entry refused; the entry it stands for tells why (no message) */
};

/* Creates (or hands out) the caller's result array of elementClass (a class
 * code): for rank 2 (an export) a dense array of rows x columns elements,
 * row-major and contiguous; for rank 1 (a batch read) a vector of rows
 * elements, columns being 1. Sets *storage to its first element (null when it
 * has no element; any address: the export writes storage of any alignment) and *zeroed to 1 when every byte of it is zero, as in a new
 * managed array or fresh memory: an export then stores only the elements
 * whose bit pattern is not zero; left at 0, the export zero-fills the array
 * first (a batch read writes every element either way). Returns 0 on success;
 * any other value makes the call stop with HVSMU_DENSE_ARRAY_FAILED, nothing
 * written. rows and columns are signed 32-bit numbers (negative above
 * 2^31 - 1: the allocator refuses them). Booleans are one byte, 0 or 1. */
typedef int32_t (HVSMU_CALL *hvsmu_allocator)(void* context, int32_t elementClass, int32_t rank, int32_t rows, int32_t columns,
                                              void** storage, int32_t* zeroed);

/* Get(indices, realComponent): *result is a new real 1-by-1 array, or null for
 * a class other than double, single, uint8, int16, int32 and int64. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_get_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount,
                                                    int32_t realComponent, qxArray_tag** result);

/* Get(indices): the whole element; a complex 1-by-1 array for a complex array,
 * a logical one for a logical array, null for a class without an instance. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_get_whole_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount,
                                                          qxArray_tag** result);

/* Set(indices, realComponent, value): writes the value array's first real
 * value as the real or imaginary part. No effect for a class without an
 * instance (logical included). */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_set_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount,
                                                    int32_t realComponent, qxArray_tag* value);

/* Set(indices, value): the whole element. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_set_whole_element(qxArray_tag* target, const int32_t* indices, int32_t indexCount,
                                                          qxArray_tag* value);

/* ToArray(real): fills the allocator's array with the real (real != 0) or
 * imaginary part; *produced is 0 (no array) for a class other than the six
 * numeric ones. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_to_array(qxArray_tag* target, int32_t real, hvsmu_allocator allocate,
                                                 void* context, int32_t* produced);

/* ToArray(): the same for a logical array; *produced is 0 for any other. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_to_logical_array(qxArray_tag* target, hvsmu_allocator allocate, void* context,
                                                         int32_t* produced);

/* --- Batches -----------------------------------------------------------------
 * A batch names k positions by two vectors of 1-based indices, rows and
 * columns, each a pointer and a count (-1 for a null vector; an empty vector
 * may pass a null pointer with count 0); position n is (rows[n], columns[n]).
 * Value vectors are a pointer and a count too, of elements of the class code
 * valueClass (double 6, single 7, uint8 9, int16 10, int32 12, int64 14;
 * logical 3, one byte each); real and imaginary vectors share valueClass.
 *
 * Checks, in order, before anything is written or created: the target
 * (qxIsSparse_proxy, HVSMU_INVALID_TARGET); the class dispatch
 * (qxGetClassID_proxy: a class without an instance gives no effect or no
 * result, with no further check); for writes, each value vector
 * (HVSMU_NULL_VECTOR, then HVSMU_INVALID_VALUE_ARRAY unless valueClass is
 * the target's class); the row and column vectors (HVSMU_NULL_VECTOR), their
 * counts and those of the value vectors (HVSMU_LENGTH_MISMATCH); every index
 * within the array (HVSMU_INDEX_OUT_OF_RANGE, the message naming the element
 * of the vector, the index and the array's size; no runtime call), with the
 * target's structure checked around it (HVSMU_MALFORMED_ARRAY, see above). A
 * failed call leaves the target exactly as it was.
 *
 * A batch write has the result of the single writes of its positions in
 * order (the last write to a position wins; zeros are stored) and costs one
 * merge: the capacity is the one those single writes reach. Runtime calls
 * after the checks: the view's binding; when the element count outgrows the
 * capacity, qxRealloc_proxy(null, bytes) for new real, imaginary (complex
 * array) and row-index buffers, in that order, all before anything changes;
 * qxCalloc_proxy for a new imaginary buffer; qxFree_proxy for each buffer
 * replaced; then the publishing (qxSetNzmax_730_proxy, qxSetIr_730_proxy,
 * qxSetData_proxy, qxSetImagData_proxy, each only for what changed). An
 * allocation failure gives HVSMU_OUT_OF_MEMORY with the array unchanged.
 * Value vectors must not lie in the target's buffers. */

/* Writes values[n] to position n, as Set(indices, value) with a real value
 * would for each in order: a complex array keeps the imaginary part of a
 * stored element and gives a new one zero. For double, single, uint8, int16,
 * int32, int64 and logical (bytes stored unchanged); no effect for any other
 * class. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_set_elements(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                                     const int32_t* columns, int32_t columnCount, int32_t valueClass,
                                                     const void* values, int32_t valueCount);

/* Writes realValues[n] and imagValues[n] as the two parts of position n, as
 * writing the real and then the imaginary part of each would in order: a
 * real array becomes complex, its other elements with imaginary part zero.
 * For the six numeric classes; a logical array gives
 * HVSMU_INVALID_VALUE_ARRAY; no effect for any other class. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_set_complex_elements(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                                             const int32_t* columns, int32_t columnCount, int32_t valueClass,
                                                             const void* realValues, int32_t realCount, const void* imagValues,
                                                             int32_t imagCount);

/* Fills a vector of the allocator's (rank 1) with the real (realComponent != 0) or
 * imaginary part at each position, zero where not stored: one binary search
 * each, no runtime array. The vector has the array's class; for a logical
 * array and realComponent it is logical with each byte 0 or 1. *produced is
 * 0 (no vector, the allocator not called) for the imaginary part of a
 * logical array and for a class other than the six numeric ones and logical;
 * otherwise 1. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_get_elements(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                                     const int32_t* columns, int32_t columnCount, int32_t realComponent,
                                                     hvsmu_allocator allocate, void* context, int32_t* produced);

/* --- Typed access -------------------------------------------------------------
 * Elements as values of the array's element type, in the caller's memory: no
 * runtime array is created. valueClass is the class code of the values (as
 * for the batches) and must be the array's class. row and column are 1-based.
 * part is HVSMU_PART_REAL, HVSMU_PART_IMAGINARY or HVSMU_PART_BOTH (two
 * values, real then imaginary).
 *
 * Checks, in order, before anything is written: the target
 * (HVSMU_INVALID_TARGET); its class, logical or one of the six numeric ones
 * (HVSMU_UNSUPPORTED_CLASS; detail.index is the class code); valueClass
 * (HVSMU_WRONG_ELEMENT_TYPE; detail.index is the array's class code); the
 * part (a logical array has only the real one: HVSMU_INVALID_VALUE_ARRAY,
 * HVSMU_PARAMETER_PART); a value pointer (HVSMU_INVALID_VALUE_ARRAY,
 * HVSMU_PARAMETER_VALUE, when null); the target's structure where the view binds; row
 * and column within the array (HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_ROW
 * or HVSMU_PARAMETER_COLUMN, with the message of the element entries); the
 * column searched (one sequence of checks, run by the try entries and the
 * others alike). The batches check their vectors as the batches above do,
 * after the part. */
enum {
    HVSMU_PART_REAL = 0,
    HVSMU_PART_IMAGINARY = 1,
    HVSMU_PART_BOTH = 2
};

/* Writes the part at (row, column) to *value (two values for
 * HVSMU_PART_BOTH), zero where the element is not stored or the array is
 * real; *stored is 1 when the element is stored (explicit zeros are), else 0.
 * A logical value is one byte, 0 or 1. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_get_value(qxArray_tag* target, int32_t row, int32_t column, int32_t valueClass,
                                       int32_t part, void* value, int32_t* stored);

/* Writes the part at (row, column) from *value, as hvsmu_set_element of a
 * real 1-by-1 value array of the target's class holding it does (for a
 * logical array: as hvsmu_set_whole_element does); HVSMU_PART_BOTH leaves the
 * array as writing the real part and then the imaginary part does (a real
 * array becomes complex), and a failed call changes no element (a capacity
 * grown on the way may stay). value may lie in the target's buffers: it is
 * copied before anything is written. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_set_value(qxArray_tag* target, int32_t row, int32_t column, int32_t valueClass,
                                       int32_t part, const void* value);

/* hvsmu_get_value and the in-place half of hvsmu_set_value, for callers that
 * cannot afford an error path: they never throw, allocate or wait and leave
 * the last error as it was, in every mode of the runtime: while its call
 * trace is on (which locks and allocates) they do nothing and give
 * HVSMU_NOT_DONE. HVSMU_OK when done; HVSMU_NOT_DONE, with nothing
 * written, where hvsmu_get_value or hvsmu_set_value would fail (call it to
 * learn why) and, for the overwrite, where the element is not stored or the
 * part written has no buffer yet (hvsmu_set_value inserts it or creates the
 * buffer). */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_try_get_value(qxArray_tag* target, int32_t row, int32_t column,
                                                      int32_t valueClass, int32_t part, void* value,
                                                      int32_t* stored);
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_try_overwrite_value(qxArray_tag* target, int32_t row, int32_t column,
                                                            int32_t valueClass, int32_t part, const void* value);

/* hvsmu_get_elements into the caller's destination of destinationCount
 * elements of valueClass; a destination shorter than the positions gives
 * HVSMU_LENGTH_MISMATCH (HVSMU_PARAMETER_DESTINATION) before the range
 * checks. The first rowCount elements are written, and only on success. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_get_values(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                        const int32_t* columns, int32_t columnCount, int32_t valueClass,
                                        int32_t realComponent, void* destination, int32_t destinationCount);

/* hvsmu_set_elements (imagValues null and imagCount -1) or
 * hvsmu_set_complex_elements, after the typed checks. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_set_values(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                        const int32_t* columns, int32_t columnCount, int32_t valueClass,
                                        const void* realValues, int32_t realCount, const void* imagValues,
                                        int32_t imagCount);

/* hvsmu_to_array (real != 0: the real part) or, for a logical array and
 * real != 0, hvsmu_to_logical_array, after the typed checks; *produced is 1. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_to_typed_array(qxArray_tag* target, int32_t valueClass, int32_t real,
                                            hvsmu_allocator allocate, void* context, int32_t* produced);

/* hvsmu_to_typed_array into the caller's destination, a row-major block of
 * destinationRows x destinationColumns elements of valueClass at any
 * address; no allocator, no runtime array. After the typed checks and the
 * target's structure, a block of another shape than the array's (or a null
 * one with elements) gives HVSMU_LENGTH_MISMATCH (HVSMU_PARAMETER_DESTINATION),
 * nothing written. On success every element of the block is written. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_copy_to_typed_array(qxArray_tag* target, int32_t valueClass, int32_t real,
                                                             void* destination, int32_t destinationRows,
                                                             int32_t destinationColumns);

/* The message of the last failed call on this thread; never null. */
HVSMU_API const char* HVSMU_CALL hvsmu_last_error_message(void);

/* The argument of a failed call that its status is about. */
enum {
    HVSMU_PARAMETER_NONE = 0,            /* the target, or no argument */
    HVSMU_PARAMETER_INDICES = 1,         /* the index vector */
    HVSMU_PARAMETER_VALUE = 2,           /* the value array of a write */
    HVSMU_PARAMETER_ROWS = 3,            /* the row vector of a batch */
    HVSMU_PARAMETER_COLUMNS = 4,         /* the column vector of a batch */
    HVSMU_PARAMETER_VALUES = 5,          /* the value vector of hvsmu_set_elements */
    HVSMU_PARAMETER_REAL_VALUES = 6,     /* the real value vector of hvsmu_set_complex_elements */
    HVSMU_PARAMETER_IMAGINARY_VALUES = 7, /* its imaginary value vector */
    HVSMU_PARAMETER_ROW = 8,              /* the row of a typed element entry */
    HVSMU_PARAMETER_COLUMN = 9,           /* its column */
    HVSMU_PARAMETER_PART = 10,            /* the part a typed entry names */
    HVSMU_PARAMETER_DESTINATION = 11,     /* the destination of hvsmu_get_values, hvsmu_copy_to_typed_array */
    HVSMU_PARAMETER_RESULT = 12,          /* the result out-pointer of the element reads */
    HVSMU_PARAMETER_PRODUCED = 13         /* the produced out-pointer of the exports and the batch read */
};

/* What the last failed call on this thread said beside its status and
 * message: the argument at fault (HVSMU_PARAMETER_*), the entry of a batch's
 * vectors at fault (-1 when none), and the value at fault: the index for
 * HVSMU_INDEX_OUT_OF_RANGE, the class code that a batch's value vector holds
 * for its HVSMU_INVALID_VALUE_ARRAY, the array's class code for
 * HVSMU_UNSUPPORTED_CLASS and HVSMU_WRONG_ELEMENT_TYPE, 0 otherwise. Errors that no check of the
 * module raised (an allocation of its own, an internal error) name no
 * argument. */
typedef struct hvsmu_error_detail {
    int32_t parameter;
    int32_t position;
    int64_t index;
} hvsmu_error_detail;

HVSMU_API void HVSMU_CALL hvsmu_last_error_detail(hvsmu_error_detail* detail);

#ifdef __cplusplus
}
#endif

#endif
