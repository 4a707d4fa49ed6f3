/*
 * HVSparseMatrixViewAbi.h - the C entries behind the bound views of a sparse
 * array: a validated bind that hands out the array's own buffers, the
 * element write that refreshes such a binding, and the additive batch.
 *
 * These are the entries agreed for the managed views, with these details
 * settled here: a null binding is HVSMU_INVALID_VALUE_ARRAY with
 * HVSMU_PARAMETER_BINDING (as a null value pointer of the typed entries);
 * hvsmu_bound_set_value refuses it before writing; capacity is 0 in a
 * binding of an array without a row-index or value buffer.
 *
 * The entries live in the module of HVSparseMatrixUtilAbi.h, behind the
 * same guard: no C++ exception crosses, every entry returns a status and,
 * when it is not HVSMU_OK, leaves the message (hvsmu_last_error_message) and
 * the detail (hvsmu_last_error_detail) of the other entries. Rows and
 * columns given as arguments are 1-based int32, as in hvsmu_set_value; rows
 * inside a binding are 0-based uint32.
 *
 * A binding names buffers the array owns: it stays true only while nothing
 * but its holder writes the array (an insertion may move every buffer but
 * the column starts). Values may be overwritten in place through it; an
 * element that is not stored is written through hvsmu_bound_set_value.
 */
#ifndef HVSPARSEUTIL_HVSPARSEMATRIXVIEWABI_H
#define HVSPARSEUTIL_HVSPARSEMATRIXVIEWABI_H

#include <stdint.h>

#include <hvsparseutil/HVSparseMatrixUtilAbi.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The argument of a failed view entry, beside the HVSMU_PARAMETER_* of
 * HVSparseMatrixUtilAbi.h. */
enum {
    HVSMU_PARAMETER_BINDING = 20 /* the binding an entry writes */
};

/* An array as bound: its compressed-column buffers and extents. */
typedef struct hvsmu_binding {
    const uint32_t* columnStarts; /* [columns + 1], columnStarts[columns] = numNonZeros */
    uint32_t* rowIndices;         /* [capacity]; the first numNonZeros are the stored rows (0-based) */
    void* realValues;             /* [capacity] values of elementSize bytes */
    void* imagValues;             /* [capacity], or null for a real array */
    uint32_t rows;                /* M */
    uint32_t columns;             /* N */
    uint32_t numNonZeros;         /* nnz */
    uint32_t capacity;            /* nzmax: 0 when the array has no row-index or value buffer (nothing stored) */
    int32_t classId;              /* the array's class code */
    uint32_t elementSize;         /* bytes per value */
} hvsmu_binding;

/* Validated bind. Checks, in order: those of the typed entries up to
 * valueClass (HVSparseMatrixUtilAbi.h, Typed access: the target, its class,
 * valueClass equal to it); binding not null
 * (HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_BINDING); then the whole
 * structure (HVSMU_MALFORMED_ARRAY, the message saying what is malformed):
 * a column-start buffer, column start 0 equal to 0, the stored count within
 * the capacity, row-index and value buffers when anything is stored, and in
 * one pass over the column starts and the rows, every column within the
 * stored count and after the one before it, every stored row below M and
 * strictly ascending within its column. *binding is written only on
 * success; nothing of the array changes. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_bind(qxArray_tag* target, int32_t valueClass, hvsmu_binding* binding);

/* hvsmu_set_value (overwrite, or insert with the growth policy, the array
 * published as the single write leaves it), then *binding rewritten from the
 * array as it is now, with the binding checks only: the structure is taken
 * as the caller's earlier hvsmu_bind found it, the caller having held the
 * array alone since. A null binding is refused first, after the class
 * checks (HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_BINDING), with nothing
 * written. On failure *binding is not written; the caller rebinds with
 * hvsmu_bind. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_bound_set_value(qxArray_tag* target, int32_t valueClass, int32_t row,
                                                        int32_t column, int32_t part, const void* value,
                                                        hvsmu_binding* binding);

/* Additive batch: the checks and argument conventions of hvsmu_set_values
 * (imagValues null and imagCount -1 for the real form), a logical array
 * refused after the class checks (HVSMU_INVALID_VALUE_ARRAY,
 * HVSMU_PARAMETER_VALUES, or HVSMU_PARAMETER_REAL_VALUES in the complex
 * form); then every position's value (real, and imaginary when imagValues
 * is given: a real array becomes complex) is added to the element, a stored
 * one or zero when not stored, as adding to it for each position in order
 * would: duplicates summed in the positions' order, starting from the
 * stored value; a part not given stays (a new element: zero). Integer sums
 * wrap modulo 2^bits (two's complement). One merge pass like the batch
 * write, one growth at most, to the capacity the single insertions reach;
 * the runtime calls of the batch write. An allocation failure gives
 * HVSMU_OUT_OF_MEMORY with the array unchanged. binding may be null; when
 * given, it is rewritten on success as hvsmu_bound_set_value rewrites it,
 * and not written on failure. */
HVSMU_API hvsmu_status HVSMU_CALL hvsmu_add_values(qxArray_tag* target, const int32_t* rows, int32_t rowCount,
                                                   const int32_t* columns, int32_t columnCount, int32_t valueClass,
                                                   const void* realValues, int32_t realCount,
                                                   const void* imagValues, int32_t imagCount,
                                                   hvsmu_binding* binding);

#ifdef __cplusplus
}
#endif

#endif
