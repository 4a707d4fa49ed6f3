/* Uses the installed C interface from C alone: a sparse array from the
 * runtime, one inserting write, one read of a new 1-by-1 array and one typed
 * read through the module, a refused read outside the array, and nothing left
 * alive afterwards. Built through pkg-config and through the CMake package,
 * neither of which needs Boost for it. */
#include <stdint.h>
#include <stdio.h>

#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <qclqcrrt79/qxArray.h>
#include <qclqcrrt79/qxRuntimeTools.h>

static int failures = 0;

static void check(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static int ok(hvsmu_status status, const char* what)
{
    if (status != HVSMU_OK)
        fprintf(stderr, "FAILED: %s: status %d: %s\n", what, (int)status, hvsmu_last_error_message());
    check(status == HVSMU_OK, what);
    return status == HVSMU_OK;
}

int main(void)
{
    const int64_t liveArrays = qxLiveArrayCount();
    const int64_t liveBlocks = qxLiveBlockCount();

    qxArray_tag* sparse = qxCreateSparseMatrix(3, 4, 0, qxDOUBLE_CLASS, qxREAL);
    qxArray_tag* value = qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxREAL);
    check(sparse != NULL && value != NULL, "the runtime creates the arrays");
    if (sparse == NULL || value == NULL)
        return 1;
    *(double*)qxGetData_proxy(value) = 2.5;

    /* Row 2, column 3 (1-based): not stored yet, so the write inserts it. */
    const int32_t indices[] = {2, 3};
    if (ok(hvsmu_set_whole_element(sparse, indices, 2, value), "inserting write")) {
        qxArray_tag* read = NULL;
        if (ok(hvsmu_get_whole_element(sparse, indices, 2, &read), "read")) {
            check(read != NULL && qxGetClassID_proxy(read) == qxDOUBLE_CLASS && !qxIsSparse_proxy(read),
                  "the read gives a dense double array");
            check(read != NULL && *(const double*)qxGetData_proxy(read) == 2.5, "the read gives the written value");
            qxDestroyArray_proxy(read);
        }
        check(qxGetJc_730_proxy(sparse)[4] == 1, "one element is stored");

        double typed = 0;
        int32_t stored = 0;
        if (ok(hvsmu_get_value(sparse, 2, 3, qxDOUBLE_CLASS, HVSMU_PART_REAL, &typed, &stored), "typed read"))
            check(typed == 2.5 && stored == 1, "the typed read gives the written value, stored");
    }

    const int32_t outside[] = {4, 1};
    qxArray_tag* none = NULL;
    check(hvsmu_get_whole_element(sparse, outside, 2, &none) == HVSMU_INDEX_OUT_OF_RANGE && none == NULL,
          "a row outside the array is refused");

    qxDestroyArray_proxy(value);
    qxDestroyArray_proxy(sparse);
    check(qxLiveArrayCount() == liveArrays && qxLiveBlockCount() == liveBlocks, "nothing is left alive");

    printf("%s\n", failures == 0 ? "c consumer: all checks passed" : "c consumer: checks failed");
    return failures == 0 ? 0 : 1;
}
