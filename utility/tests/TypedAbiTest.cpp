/*
 * Covers the typed entries of the C interface, where values cross in the caller's own memory with
 * a class code instead of in runtime arrays. Single values, batches and exports are tested first
 * for what they deliver, then for how they refuse: status, argument named, message, and nothing
 * changed on either side. Outputs are preset to values such as -1, so an untouched one can be told
 * from one that was written. The try entries are held to a stricter rule, since a refusal there
 * must not even disturb the last error. Indices count from 1 in the calls and from 0 in the
 * expected elements.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvsparseutil/HVSparseMatrixUtilDiagnostics.h>
#include <hvtesting/ArraySnapshot.h>

#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;
using hvtesting::ArraySnapshot;
using hvtesting::makeSparse;
using hvtesting::storedElements;
using Elements = std::vector<hvtesting::Element<double>>;

// Adds nothing to the runtime fixture; it gives the suite its name.
class TypedAbi : public hvtesting::RuntimeTest {};

TEST_F(TypedAbi, ValuesCrossInTheCallersMemoryWithTheStoredFlag)
{
    // The elements are listed out of column order; stored, (0, 0) comes before (2, 1). The
    // explicit zero is there to be told apart from a missing element.
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, {{2, 1, 3, 4}, {0, 0, 0, 0}}));
    double both[2] = {-1, -1};
    std::int32_t stored = -1;
    // For both parts the caller's memory holds two values, real first and imaginary second.
    ASSERT_EQ(hvsmu_get_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, both, &stored), HVSMU_OK);
    EXPECT_EQ((std::vector<double>{both[0], both[1]}), (std::vector<double>{3, 4}));
    EXPECT_EQ(stored, 1);
    ASSERT_EQ(hvsmu_get_value(array, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_IMAGINARY, both, &stored), HVSMU_OK);
    EXPECT_EQ(stored, 1) << "an explicit zero is stored";
    ASSERT_EQ(hvsmu_get_value(array, 2, 2, qxDOUBLE_CLASS, HVSMU_PART_REAL, both, nullptr), HVSMU_OK)
        << "the stored flag is optional";
    EXPECT_EQ(both[0], 0);

    const double written[2] = {7, 8};
    // Element (1, 1) is missing, so it is inserted with both parts, between (0, 0) and (2, 1) in
    // column order.
    ASSERT_EQ(hvsmu_set_value(array, 2, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, written), HVSMU_OK);
    EXPECT_EQ(storedElements<double>(array), (Elements{{0, 0, 0, 0}, {1, 1, 7, 8}, {2, 1, 3, 4}}));

    Owned logical(makeSparse<std::uint8_t>(2, 1, qxLOGICAL_CLASS, false, {{0, 0, 5}}));
    // Preset to 9, so the 1 below can come neither from the preset nor from the stored byte 5.
    std::uint8_t flag = 9;
    ASSERT_EQ(hvsmu_get_value(logical, 1, 1, qxLOGICAL_CLASS, HVSMU_PART_REAL, &flag, &stored), HVSMU_OK);
    EXPECT_EQ(flag, 1) << "logical values leave as canonical booleans";
}

TEST_F(TypedAbi, BatchesFillTheCallersVectorAndWriteFromIt)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}));
    // Rows and columns are read in pairs: the batch addresses (3, 2) and then (1, 1), not the four
    // combinations.
    const std::int32_t rows[] = {3, 1};
    const std::int32_t columns[] = {2, 1};
    // One place more than the batch needs. It keeps its -1, which shows that the number of indices
    // sets how much is written, not the room.
    double destination[3] = {-1, -1, -1};
    ASSERT_EQ(hvsmu_get_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, 1, destination, 3), HVSMU_OK);
    EXPECT_EQ((std::vector<double>(destination, destination + 3)), (std::vector<double>{3, 0, -1}));

    const double real[] = {5, 6};
    const double imag[] = {-5, -6};
    // Count -1 with a null pointer means that there is no imaginary vector, which is different
    // from an empty one with count 0.
    ASSERT_EQ(hvsmu_set_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, real, 2, nullptr, -1), HVSMU_OK);
    EXPECT_FALSE(qxIsComplex_proxy(array)) << "no imaginary vector: the real form";
    // The same batch with an imaginary vector turns the array complex.
    ASSERT_EQ(hvsmu_set_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, real, 2, imag, 2), HVSMU_OK);
    // Values follow their index pair, not the storage order: the first pair, (3, 2), gets 5 - 5i
    // and the second, (1, 1), gets 6 - 6i.
    EXPECT_EQ(storedElements<double>(array), (Elements{{0, 0, 6, -6}, {2, 1, 5, -5}}));
    ASSERT_EQ(hvsmu_set_values(array, nullptr, 0, nullptr, 0, qxDOUBLE_CLASS, nullptr, 0, nullptr, 0), HVSMU_OK)
        << "an empty imaginary vector may pass null with count 0";
}

TEST_F(TypedAbi, EveryTypedRefusalNamesItsArgumentAndLeavesTheArrayAsItWas)
{
    // Capacity is 1 and full, so a refused write that had already made room would show.
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}, 1));
    Owned logical(makeSparse<std::uint8_t>(2, 2, qxLOGICAL_CLASS, false, {}));
    Owned unsupported(makeSparse<std::uint16_t>(2, 2, qxUINT16_CLASS, false, {{0, 0, 1}}));
    // Taken before the refusals and compared after them, so a change made by one of them shows at
    // the end.
    const ArraySnapshot before = ArraySnapshot::of(array);
    const std::int32_t rows[] = {1, 2};
    const std::int32_t columns[] = {1, 1};
    // Serves as source for writes and as destination for reads; a read that wrote before refusing
    // would replace the 1 or the 2.
    double value[2] = {1, 2};
    double block[6] = {-1, -1, -1, -1, -1, -1};
    std::int32_t produced = 0;
    // Each pair holds the detail found and the detail expected. The detail is taken right after
    // its call, because the next refusal replaces the last error. A wrong element type reports the
    // class the array really has, an unsupported class reports itself, and an index out of range
    // reports the index: column 3 gives 3, row 0 gives 0.
    const std::pair<StatusDetail, StatusDetail> cases[] = {
        {statusDetailOf(hvsmu_get_value(nullptr, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, value, nullptr)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(hvsmu_get_value(unsupported, 1, 1, qxUINT16_CLASS, HVSMU_PART_REAL, value, nullptr)),
         {HVSMU_UNSUPPORTED_CLASS, HVSMU_PARAMETER_NONE, -1, qxUINT16_CLASS}},
        {statusDetailOf(hvsmu_set_value(array, 1, 1, qxINT64_CLASS, HVSMU_PART_REAL, value)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_set_value(array, 1, 1, -1, HVSMU_PART_REAL, value)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_set_value(array, 1, 1, qxDOUBLE_CLASS, 7, value)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_PART, -1, 0}},
        {statusDetailOf(hvsmu_get_value(logical, 1, 1, qxLOGICAL_CLASS, HVSMU_PART_BOTH, value, nullptr)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_PART, -1, 0}},
        {statusDetailOf(hvsmu_get_value(array, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, nullptr, nullptr)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_VALUE, -1, 0}},
        {statusDetailOf(hvsmu_set_value(array, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_BOTH, nullptr)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_VALUE, -1, 0}},
        {statusDetailOf(hvsmu_set_value(array, 0, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, value)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_ROW, -1, 0}},
        {statusDetailOf(hvsmu_get_value(array, 3, 3, qxDOUBLE_CLASS, HVSMU_PART_REAL, value, nullptr)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_COLUMN, -1, 3}},
        {statusDetailOf(hvsmu_get_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, 1, value, 1)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_DESTINATION, -1, 0}},
        {statusDetailOf(hvsmu_get_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, 1, nullptr, 2)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_DESTINATION, -1, 0}},
        {statusDetailOf(hvsmu_set_values(unsupported, rows, 2, columns, 2, qxUINT16_CLASS, value, 2, nullptr, -1)),
         {HVSMU_UNSUPPORTED_CLASS, HVSMU_PARAMETER_NONE, -1, qxUINT16_CLASS}},
        {statusDetailOf(hvsmu_to_typed_array(array, qxSINGLE_CLASS, 1, nullptr, nullptr, &produced)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_copy_to_typed_array(nullptr, qxDOUBLE_CLASS, 1, block, 3, 2)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(hvsmu_copy_to_typed_array(unsupported, qxUINT16_CLASS, 1, block, 2, 2)),
         {HVSMU_UNSUPPORTED_CLASS, HVSMU_PARAMETER_NONE, -1, qxUINT16_CLASS}},
        {statusDetailOf(hvsmu_copy_to_typed_array(array, qxSINGLE_CLASS, 1, block, 3, 2)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_copy_to_typed_array(logical, qxLOGICAL_CLASS, 0, block, 2, 2)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_PART, -1, 0}},
        {statusDetailOf(hvsmu_copy_to_typed_array(array, qxDOUBLE_CLASS, 1, block, 2, 3)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_DESTINATION, -1, 0}},
        {statusDetailOf(hvsmu_copy_to_typed_array(array, qxDOUBLE_CLASS, 1, nullptr, 3, 2)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_DESTINATION, -1, 0}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(cases[n].first, cases[n].second) << "case " << n << ": " << hvsmu_last_error_message();
    // One comparison stands for all the calls on this array.
    EXPECT_EQ(ArraySnapshot::of(array), before);
    EXPECT_EQ((std::vector<double>{value[0], value[1]}), (std::vector<double>{1, 2})) << "nothing written on failure";
    EXPECT_EQ(std::vector<double>(std::begin(block), std::end(block)), std::vector<double>(6, -1))
        << "nothing written on failure";
}

// The status is the same in the four cases, so the message alone tells a missing destination from
// one of the wrong size or shape.
TEST_F(TypedAbi, DestinationsRefusedSayWhatIsWrongWithThem)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}));
    const std::int32_t rows[] = {1, 2};
    const std::int32_t columns[] = {1, 1};
    double block[6] = {};
    // The count of 2 is right, so the null pointer is the one thing to complain about.
    ASSERT_EQ(hvsmu_get_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, 1, nullptr, 2), HVSMU_LENGTH_MISMATCH);
    EXPECT_EQ(std::string(hvsmu_last_error_message()), "The destination is null; the row vector has 2.");
    ASSERT_EQ(hvsmu_get_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, 1, block, 1), HVSMU_LENGTH_MISMATCH);
    EXPECT_EQ(std::string(hvsmu_last_error_message()), "The destination has room for 1 element(s); the row vector has 2.");
    // A 2-by-3 block has the same 6 elements as the 3-by-2 array. It is refused because the
    // dimensions are compared, not their product.
    ASSERT_EQ(hvsmu_copy_to_typed_array(array, qxDOUBLE_CLASS, 1, block, 2, 3), HVSMU_LENGTH_MISMATCH);
    EXPECT_EQ(std::string(hvsmu_last_error_message()), "The destination is 2-by-3; the array is 3-by-2.");
    // The dimensions are right this time, so the null pointer is what gets reported.
    ASSERT_EQ(hvsmu_copy_to_typed_array(array, qxDOUBLE_CLASS, 1, nullptr, 3, 2), HVSMU_LENGTH_MISMATCH);
    EXPECT_EQ(std::string(hvsmu_last_error_message()), "The destination is null; the array is 3-by-2.");
}

TEST_F(TypedAbi, BothPartsFromTheTargetsOwnBufferAreCopiedBeforeAnInsertionMovesIt)
{
    // At capacity: the insertion replaces the buffers the value pair lies in.
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{0, 0, 7}, {1, 0, 9}}, 2));
    // Points at the array's own first two real values, so 7 and 9 will be read as the real and the
    // imaginary part.
    const auto* pair = static_cast<const double*>(qxGetData_proxy(array));
    // The write inserts an element and makes the array complex. Reading the 9 after the buffers
    // had moved would read memory that is no longer the array's.
    ASSERT_EQ(hvsmu_set_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, pair), HVSMU_OK);
    // The new element is 7 + 9i, and the older ones get imaginary part 0.
    EXPECT_EQ(storedElements<double>(array), (Elements{{0, 0, 7, 0}, {1, 0, 9, 0}, {2, 1, 7, 9}}));
}

TEST_F(TypedAbi, TryEntriesRefuseWithoutAnErrorWhereTheFullEntriesFailAndOverwriteOnlyInPlace)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}, 1));
    Owned logical(makeSparse<std::uint8_t>(2, 2, qxLOGICAL_CLASS, false, {}));
    Owned unsupported(makeSparse<std::uint16_t>(2, 2, qxUINT16_CLASS, false, {{0, 0, 1}}));
    const ArraySnapshot before = ArraySnapshot::of(array);
    // Plants a known last error, so that a refusal that cleared or replaced it would be noticed.
    ASSERT_EQ(hvsmu_diagnostic_raise(3), HVSMU_INVALID_OPERATION);
    // Kept as a string of its own, so the comparison does not depend on the library's buffer
    // staying as it is.
    const std::string lastError = hvsmu_last_error_message();
    double value[2] = {-1, -2};
    // The second number is the imaginary part in the attempts to write both parts.
    const double nine[2] = {9, 10};
    std::int32_t stored = -1;
    // Faults of the arguments come first. The overwrites then add refusals with sound arguments: a
    // missing element or imaginary buffer would need an insertion or an allocation, which the full
    // entries do and these do not.
    const hvsmu_status refusals[] = {
        hvsmu_try_get_value(nullptr, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, value, &stored),
        hvsmu_try_get_value(unsupported, 1, 1, qxUINT16_CLASS, HVSMU_PART_REAL, value, &stored),
        hvsmu_try_get_value(array, 1, 1, qxINT64_CLASS, HVSMU_PART_REAL, value, &stored),
        hvsmu_try_get_value(array, 1, 1, qxDOUBLE_CLASS, 7, value, &stored),
        hvsmu_try_get_value(logical, 1, 1, qxLOGICAL_CLASS, HVSMU_PART_IMAGINARY, value, &stored),
        hvsmu_try_get_value(array, 0, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, value, &stored),
        hvsmu_try_get_value(array, 3, 3, qxDOUBLE_CLASS, HVSMU_PART_REAL, value, &stored),
        hvsmu_try_get_value(array, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, nullptr, &stored),
        hvsmu_try_overwrite_value(array, 1, 1, qxDOUBLE_CLASS, HVSMU_PART_REAL, nine),      // not stored
        hvsmu_try_overwrite_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_IMAGINARY, nine), // no imaginary buffer
        hvsmu_try_overwrite_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, nine),
        hvsmu_try_overwrite_value(array, 3, 2, qxSINGLE_CLASS, HVSMU_PART_REAL, nine),
        hvsmu_try_overwrite_value(array, 4, 2, qxDOUBLE_CLASS, HVSMU_PART_REAL, nine),
        hvsmu_try_overwrite_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_REAL, nullptr),
    };
    // One status covers each reason, so a caller learns why by making the full call.
    for (std::size_t n = 0; n < std::size(refusals); ++n)
        EXPECT_EQ(refusals[n], HVSMU_NOT_DONE) << "case " << n;
    EXPECT_EQ(hvsmu_last_error_message(), lastError) << "a refusal sets no error";
    EXPECT_EQ(ArraySnapshot::of(array), before);
    EXPECT_EQ((std::vector<double>{value[0], value[1]}), (std::vector<double>{-1, -2}));
    // The stored flag too is left alone on a refusal.
    EXPECT_EQ(stored, -1);

    // Reading both parts of a real array succeeds with imaginary part 0, although overwriting both
    // parts of it is refused: a read needs no imaginary buffer.
    ASSERT_EQ(hvsmu_try_get_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_BOTH, value, &stored), HVSMU_OK);
    EXPECT_EQ((std::vector<double>{value[0], value[1], double(stored)}), (std::vector<double>{3, 0, 1}));
    // The element is stored and its real buffer exists, so the 9 replaces the 3 in place.
    ASSERT_EQ(hvsmu_try_overwrite_value(array, 3, 2, qxDOUBLE_CLASS, HVSMU_PART_REAL, nine), HVSMU_OK);
    EXPECT_EQ(storedElements<double>(array), (Elements{{2, 1, 9}}));
    EXPECT_EQ(qxGetNzmax_730_proxy(array), 1u) << "an overwrite moves nothing";
}

// On 32-bit x86 a float or double returned from a call passes through the x87
// stack, which quiets a signalling NaN: every read must copy the bits.
TEST_F(TypedAbi, SignallingNaNBitsSurviveEveryRead)
{
    // In both patterns the exponent is all ones and the top fraction bit is 0, which makes a
    // signalling NaN; quieting would set that bit. The remaining bits are not zero, as an
    // infinity's would be.
    const std::uint32_t floatBits = 0xFFABAFB7u;
    const std::uint64_t doubleBits = 0x7FF4000000000001ull;
    float f;
    double d;
    // Copied as bytes, because converting the integer would give an ordinary number instead of
    // this pattern.
    std::memcpy(&f, &floatBits, sizeof f);
    std::memcpy(&d, &doubleBits, sizeof d);
    Owned singles(makeSparse<float>(2, 1, qxSINGLE_CLASS, true, {{1, 0, f, f}}));
    Owned doubles(makeSparse<double>(2, 1, qxDOUBLE_CLASS, true, {{1, 0, d, d}}));
    const std::int32_t indices[] = {2, 1};
    // Both parts are read, since each has a buffer of its own.
    for (const std::int32_t part : {HVSMU_PART_REAL, HVSMU_PART_IMAGINARY}) {
        // The destination is an integer of the same size, so the test itself never handles the
        // value as floating point.
        std::uint32_t typedFloat = 0;
        std::uint64_t typedDouble = 0;
        ASSERT_EQ(hvsmu_get_value(singles, 2, 1, qxSINGLE_CLASS, part, &typedFloat, nullptr), HVSMU_OK);
        ASSERT_EQ(hvsmu_get_value(doubles, 2, 1, qxDOUBLE_CLASS, part, &typedDouble, nullptr), HVSMU_OK);
        EXPECT_EQ(typedFloat, floatBits);
        EXPECT_EQ(typedDouble, doubleBits);
        qxArray_tag* single = nullptr;
        qxArray_tag* dbl = nullptr;
        // This entry takes a flag instead of a part code: true for real, false for imaginary.
        ASSERT_EQ(hvsmu_get_element(singles, indices, 2, part == HVSMU_PART_REAL, &single), HVSMU_OK);
        ASSERT_EQ(hvsmu_get_element(doubles, indices, 2, part == HVSMU_PART_REAL, &dbl), HVSMU_OK);
        // The results belong to the caller; the owners release them at the end of each round.
        Owned ownedSingle(single);
        Owned ownedDouble(dbl);
        std::uint32_t elementFloat = 0;
        std::uint64_t elementDouble = 0;
        // The requested part arrives in the result's real buffer, also when it was the imaginary
        // part.
        std::memcpy(&elementFloat, qxGetData_proxy(single), sizeof elementFloat);
        std::memcpy(&elementDouble, qxGetData_proxy(dbl), sizeof elementDouble);
        // Compared as integers, because a NaN is not equal to itself.
        EXPECT_EQ(elementFloat, floatBits);
        EXPECT_EQ(elementDouble, doubleBits);
    }
}

TEST_F(TypedAbi, OutOfRangeMessagesAreThoseOfTheElementEntries)
{
    // Nothing is stored, so the range can come from the dimensions alone.
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {}));
    double value = 0;
    qxArray_tag* result = nullptr;
    // For a 3-by-2 array: row 0 and row 4, column 0 and column 3, and last both indices wrong at
    // the extremes of 32 bits, where careless arithmetic would overflow.
    for (const auto& [row, column] : {std::pair{0, 1}, {4, 1}, {1, 0}, {2, 3}, {INT32_MIN, INT32_MAX}}) {
        const std::int32_t indices[] = {row, column};
        ASSERT_EQ(hvsmu_get_element(array, indices, 2, 1, &result), HVSMU_INDEX_OUT_OF_RANGE);
        // Copied at once, because the typed call below sets the message anew.
        const std::string expected = hvsmu_last_error_message();
        ASSERT_EQ(hvsmu_get_value(array, row, column, qxDOUBLE_CLASS, HVSMU_PART_REAL, &value, nullptr),
                  HVSMU_INDEX_OUT_OF_RANGE);
        // The two entries must agree word for word, including which index is named when both are
        // wrong.
        EXPECT_EQ(hvsmu_last_error_message(), expected);
    }
}

} // namespace
