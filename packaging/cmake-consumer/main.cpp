// Uses the installed package: a sparse array from the runtime, one inserting
// write and one read through the module's C interface, the same element seen
// through the engine's typed view, and nothing left alive afterwards.
#include <cstdio>
#include <cstdint>

#include <hvsparse/HVSparseMatrix.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <qclqcrrt79/qxArray.h>
#include <qclqcrrt79/qxRuntimeTools.h>

namespace {

// Total of failed checks; main turns it into the exit code, so a failure anywhere makes the
// process return 1.
int failures = 0;

// Records a failure and carries on, so a single run reports each broken expectation instead of
// stopping at the first.
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// On failure this prints two lines, one with the status and the library's message and one from
// check, but counts one failure. The result lets main skip steps that depend on the call.
bool ok(hvsmu_status status, const char* what)
{
    if (status != HVSMU_OK)
        std::fprintf(stderr, "FAILED: %s: status %d: %s\n", what, status, hvsmu_last_error_message());
    check(status == HVSMU_OK, what);
    return status == HVSMU_OK;
}

} // namespace

int main()
{
    // Taken before the first array is created; the comparison at the end is against these
    // baselines, not against zero.
    const std::int64_t liveArrays = qxLiveArrayCount();
    const std::int64_t liveBlocks = qxLiveBlockCount();

    // Room for no element is requested, so the write below also has to make space.
    qxArray_tag* sparse = qxCreateSparseMatrix(3, 4, 0, qxDOUBLE_CLASS, qxREAL);
    qxArray_tag* value = qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxREAL);
    check(sparse != nullptr && value != nullptr, "the runtime creates the arrays");
    if (sparse == nullptr || value == nullptr)
        return 1;
    *static_cast<double*>(qxGetData_proxy(value)) = 2.5;

    // Row 2, column 3 (1-based): not stored yet, so the write inserts it.
    const std::int32_t indices[] = {2, 3};
    if (ok(hvsmu_set_whole_element(sparse, indices, 2, value), "inserting write")) {
        qxArray_tag* read = nullptr;
        if (ok(hvsmu_get_whole_element(sparse, indices, 2, &read), "read")) {
            check(read != nullptr && qxGetClassID_proxy(read) == qxDOUBLE_CLASS && !qxIsSparse_proxy(read),
                  "the read gives a dense double array");
            check(read != nullptr && *static_cast<const double*>(qxGetData_proxy(read)) == 2.5,
                  "the read gives the written value");
            qxDestroyArray_proxy(read);
        }
        // Four columns have five column starts, and the last one, at index 4, is the total stored.
        check(qxGetJc_730_proxy(sparse)[4] == 1, "one element is stored");

        // The view's scope ends with this block, before the array under it is destroyed.
        const hv::HVSparseMatrix<double> view(sparse);
        check(view.numNonZeros() == 1, "the engine sees one stored element");
        check(view.get(1, 2, true) == 2.5, "the engine reads the written value (0-based)");
        check(view.get(0, 0, true) == 0.0, "an element not stored reads as zero");
    }

    // Row 4 is one past the three rows, while column 1 is valid.
    const std::int32_t outside[] = {4, 1};
    qxArray_tag* none = nullptr;
    check(hvsmu_get_whole_element(sparse, outside, 2, &none) == HVSMU_INDEX_OUT_OF_RANGE && none == nullptr,
          "a row outside the array is refused");

    // Both arrays must go before the live counts are compared.
    qxDestroyArray_proxy(value);
    qxDestroyArray_proxy(sparse);
    check(qxLiveArrayCount() == liveArrays && qxLiveBlockCount() == liveBlocks, "nothing is left alive");

    std::printf("%s\n", failures == 0 ? "consumer: all checks passed" : "consumer: checks failed");
    return failures == 0 ? 0 : 1;
}
