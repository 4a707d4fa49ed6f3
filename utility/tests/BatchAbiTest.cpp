/*
 * Exercises the batch entries of the C interface, which take rows, columns and values as parallel
 * vectors, each crossing as a pointer and a count. Successful writes are checked by listing the
 * stored elements, and refused ones by comparing snapshots of the array taken before and after.
 * Reads deliver their values into storage that a caller's callback supplies. Status, message and
 * error detail are examined separately, because the last two describe only the latest call and
 * have to be picked up before the next one.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvsparseutil/HVSparseMatrixUtilDiagnostics.h>
#include <hvtesting/ArraySnapshot.h>

#include "BatchTestSupport.h"

namespace {

using namespace utilitytest;
using hvtesting::ArraySnapshot;
using hvtesting::makeSparse;
using hvtesting::storedElements;
using Elements = std::vector<hvtesting::Element<double>>;

class BatchAbi : public hvtesting::RuntimeTest {};

TEST_F(BatchAbi, WritesCrossAsPointersAndCounts)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}));
    const std::int32_t rows[] = {1, 3, 1};
    const std::int32_t columns[] = {1, 2, 1};
    const double real[] = {5, 6, 7};
    const double imag[] = {-5, -6, -7};
    // Positions 0 and 2 both name row 1, column 1, and the later value wins: 5 is written, then
    // replaced by 7. The element already stored at row 3, column 2 changes from 3 to 6, so two
    // elements remain.
    ASSERT_EQ(hvsmu_set_elements(array, rows, 3, columns, 3, qxDOUBLE_CLASS, real, 3), HVSMU_OK);
    EXPECT_EQ(storedElements<double>(array), (Elements{{0, 0, 7}, {2, 1, 6}}));
    // Only the first two entries of each vector are passed. The array was created real, and this
    // write makes it complex.
    ASSERT_EQ(hvsmu_set_complex_elements(array, rows, 2, columns, 2, qxDOUBLE_CLASS, real, 2, imag, 2), HVSMU_OK);
    EXPECT_EQ(storedElements<double>(array), (Elements{{0, 0, 5, -5}, {2, 1, 6, -6}}));
    ASSERT_EQ(hvsmu_set_elements(array, nullptr, 0, nullptr, 0, qxDOUBLE_CLASS, nullptr, 0), HVSMU_OK)
        << "empty vectors may pass null";
}

TEST_F(BatchAbi, ErrorDetailNamesTheArgumentThePositionAndTheIndexAtFault)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}, 1));
    Owned logical(makeSparse<std::uint8_t>(2, 2, qxLOGICAL_CLASS, false, {}));
    const std::int32_t rows[] = {1, 4, 2};
    const std::int32_t columns[] = {1, 1, -7};
    // Valid rows, needed to reach a column fault: with the rows above, the 4 is reported and the
    // -7 in the columns is not.
    const std::int32_t inside[] = {1, 2, 2};
    // Column 9 is outside the array when both entries are passed. With count 1 the vector is too
    // short, and that is what gets reported.
    const std::int32_t single[] = {2, 9};
    const double values[] = {5, 6, 7};
    qxArray_tag* result = nullptr;
    // Each detail is status, parameter, 0-based position in the vector and offending index, with
    // -1 and 0 where the last two do not apply; a class mismatch puts the class code in the last
    // field. Several calls hold more than one fault and so fix the order of checks: a wrong class,
    // a wrong length or a null vector is reported although row 4 is out of range too. Every detail
    // is taken while this array is being initialised, before the next call is made.
    const std::pair<StatusDetail, StatusDetail> cases[] = {
        {statusDetailOf(hvsmu_set_elements(nullptr, rows, 3, columns, 3, qxDOUBLE_CLASS, values, 3)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(hvsmu_get_element(array, single, 2, 1, &result)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_INDICES, -1, 9}},
        {statusDetailOf(hvsmu_get_element(array, single, 1, 1, &result)),
         {HVSMU_SHORT_INDEX_VECTOR, HVSMU_PARAMETER_INDICES, -1, 0}},
        {statusDetailOf(hvsmu_set_element(array, single, 2, 1, nullptr)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_VALUE, -1, 0}},
        {statusDetailOf(hvsmu_set_elements(array, rows, 3, columns, 3, qxDOUBLE_CLASS, values, 3)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_ROWS, 1, 4}},
        {statusDetailOf(hvsmu_set_elements(array, inside, 3, columns, 3, qxDOUBLE_CLASS, values, 3)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_COLUMNS, 2, -7}},
        {statusDetailOf(hvsmu_set_elements(array, rows, 3, columns, 2, qxDOUBLE_CLASS, values, 3)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_COLUMNS, -1, 0}},
        {statusDetailOf(hvsmu_set_elements(array, rows, 3, columns, 3, qxINT64_CLASS, values, 3)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_VALUES, -1, qxINT64_CLASS}},
        {statusDetailOf(hvsmu_set_complex_elements(array, rows, 3, columns, 3, qxDOUBLE_CLASS, values, 3, values, 2)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_IMAGINARY_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_set_complex_elements(array, rows, 3, columns, 3, qxDOUBLE_CLASS, nullptr, -1, values, 3)),
         {HVSMU_NULL_VECTOR, HVSMU_PARAMETER_REAL_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_set_complex_elements(logical, rows, 3, columns, 3, qxLOGICAL_CLASS, values, 3, values, 3)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_IMAGINARY_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_diagnostic_raise(0)), {HVSMU_OUT_OF_MEMORY, HVSMU_PARAMETER_NONE, -1, 0}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(cases[n].first, cases[n].second) << "case " << n;
}

TEST_F(BatchAbi, EveryRefusalHasItsStatusAndMessage)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}, 1));
    const ArraySnapshot before = ArraySnapshot::of(array);
    const std::int32_t rows[] = {1, 4};
    const std::int32_t columns[] = {1, 1};
    const double values[] = {5, 6};
    struct Case {
        hvsmu_status status;
        hvsmu_status expected;
        std::string message;
    };
    // All six calls are made while the list is built, before the loop body first runs. The stored
    // message therefore only labels a failing case here, and the last error message is compared
    // further down, right after single calls.
    for (const Case& c :
         {Case{hvsmu_set_elements(nullptr, rows, 2, columns, 2, qxDOUBLE_CLASS, values, 2), HVSMU_INVALID_TARGET,
               "The sparse array handle is null."},
          Case{hvsmu_set_elements(array, rows, 2, columns, 2, qxINT64_CLASS, values, 2), HVSMU_INVALID_VALUE_ARRAY,
               "The value vector holds int64 values; the array is double."},
          Case{hvsmu_set_complex_elements(array, rows, 2, columns, 2, qxDOUBLE_CLASS, values, 2, nullptr, -1),
               HVSMU_NULL_VECTOR, "The imaginary value vector is null."},
          Case{hvsmu_set_elements(array, nullptr, -1, columns, 2, qxDOUBLE_CLASS, values, 2), HVSMU_NULL_VECTOR,
               "The row vector is null."},
          Case{hvsmu_set_elements(array, rows, 2, columns, 2, qxDOUBLE_CLASS, values, 1), HVSMU_LENGTH_MISMATCH,
               "The value vector has 1 element(s); the row vector has 2."},
          Case{hvsmu_set_elements(array, rows, 2, columns, 2, qxDOUBLE_CLASS, values, 2), HVSMU_INDEX_OUT_OF_RANGE,
               "Row index 4 at element 1 of the row vector is outside the 3-by-2 array; valid rows are 1 to 3."}}) {
        EXPECT_EQ(c.status, c.expected) << c.message;
    }
    // Row 1 in the out-of-range call is valid, yet it must not have been written: indices are
    // checked as a whole before the array is changed.
    EXPECT_EQ(ArraySnapshot::of(array), before);

    // The messages, one call at a time (each call replaces the last one).
    hvsmu_set_elements(array, rows, 2, columns, 2, qxDOUBLE_CLASS, values, 2);
    EXPECT_EQ(std::string(hvsmu_last_error_message()),
              "Row index 4 at element 1 of the row vector is outside the 3-by-2 array; valid rows are 1 to 3.");
    hvsmu_set_elements(array, rows, 2, columns, 1, qxDOUBLE_CLASS, values, 2);
    EXPECT_EQ(std::string(hvsmu_last_error_message()), "The column vector has 1 element(s); the row vector has 2.");

    // The valid first position, row 1 and column 1, is not stored yet, so the write has to insert
    // an element. The simulated failure is armed for this call and switched off with -1 before the
    // snapshot, which must show the array as it was.
    qxFailAllocation(0);
    EXPECT_EQ(hvsmu_set_elements(array, rows, 1, columns, 1, qxDOUBLE_CLASS, values, 1), HVSMU_OUT_OF_MEMORY);
    qxFailAllocation(-1);
    EXPECT_EQ(ArraySnapshot::of(array), before);
}

TEST_F(BatchAbi, ReadsGoThroughTheCallersAllocator)
{
    Owned array(makeSparse<std::int32_t>(3, 2, qxINT32_CLASS, true, {{0, 0, 7, -7}, {2, 1, 3, -3}}));
    const std::int32_t rows[] = {3, 1, 2};
    const std::int32_t columns[] = {2, 1, 2};
    struct Context {
        std::vector<std::int32_t> storage;
        std::vector<std::int32_t> calls; // class, rank, count, columns
    } context;
    // Every request is appended to the calls, so the comparison below also proves that the
    // allocator is asked exactly once. The fill of 99 exposes a position the read leaves
    // unwritten.
    const hvsmu_allocator allocate = [](void* raw, std::int32_t elementClass, std::int32_t rank, std::int32_t count,
                                        std::int32_t columns, void** storage, std::int32_t*) -> std::int32_t {
        auto* c = static_cast<Context*>(raw);
        c->calls.insert(c->calls.end(), {elementClass, rank, count, columns});
        c->storage.assign(static_cast<std::size_t>(count), 99);
        *storage = c->storage.data();
        return 0;
    };
    std::int32_t produced = -1;
    // The 0 after the columns selects the imaginary part.
    ASSERT_EQ(hvsmu_get_elements(array, rows, 3, columns, 3, 0, allocate, &context, &produced), HVSMU_OK);
    EXPECT_EQ(produced, 1);
    // A batch read asks for a vector: rank 1, three values, one column.
    EXPECT_EQ(context.calls, (std::vector<std::int32_t>{qxINT32_CLASS, 1, 3, 1}));
    // Values come back in the order of the request, not of storage: (3, 2) gives -3, (1, 1) gives
    // -7, and (2, 2), which is not stored, gives 0 in place of the 99.
    EXPECT_EQ(context.storage, (std::vector<std::int32_t>{-3, -7, 0}));

    const hvsmu_allocator refuse = [](void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void**,
                                      std::int32_t*) -> std::int32_t { return 1; };
    const hvsmu_allocator noStorage = [](void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void** storage,
                                         std::int32_t*) -> std::int32_t {
        *storage = nullptr;
        return 0;
    };
    EXPECT_EQ(hvsmu_get_elements(array, rows, 3, columns, 3, 1, noStorage, nullptr, &produced), HVSMU_DENSE_ARRAY_FAILED)
        << "success without storage for a non-empty vector";
    EXPECT_EQ(hvsmu_to_array(array, 1, noStorage, nullptr, &produced), HVSMU_DENSE_ARRAY_FAILED)
        << "success without storage for a non-empty dense array";
    // Set back to -1, a value no successful call here yields, so that a write by the refused read
    // would be seen.
    produced = -1;
    EXPECT_EQ(hvsmu_get_elements(array, rows, 3, columns, 3, 1, refuse, nullptr, &produced), HVSMU_DENSE_ARRAY_FAILED);
    EXPECT_EQ(produced, -1) << "results are written only on success";
    // Null with count -1 is a null vector and is refused, unlike null with count 0, which the
    // write test passes as an empty one.
    EXPECT_EQ(hvsmu_get_elements(array, rows, 3, nullptr, -1, 1, allocate, &context, &produced), HVSMU_NULL_VECTOR);

    Owned logical(makeSparse<hv::Logical>(2, 2, qxLOGICAL_CLASS, false, {{0, 0, hv::Logical{1}}}));
    // Both vectors are null and the allocator refuses, yet the call succeeds: the missing
    // imaginary part is settled first, so neither is looked at.
    ASSERT_EQ(hvsmu_get_elements(logical, nullptr, -1, nullptr, -1, 0, refuse, nullptr, &produced), HVSMU_OK);
    EXPECT_EQ(produced, 0) << "no imaginary part of a logical array, and no check";
}

} // namespace
