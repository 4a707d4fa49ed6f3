// The view entries of the C interface: the validated bind and the element
// write that refreshes a binding.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixViewAbi.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvtesting/RandomSparseArray.h>
#include <hvtesting/SummingModel.h>

#include "BatchTestSupport.h"
#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;
using batchtest::AllClasses;
using batchtest::randomValue;
using hvtesting::ArraySnapshot;
using hvtesting::makeSparse;
using hvtesting::storedElements;

bool operator==(const hvsmu_binding& a, const hvsmu_binding& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A binding no entry writes: what a refused call must leave.
hvsmu_binding sentinelBinding()
{
    hvsmu_binding binding;
    std::memset(&binding, 0xA5, sizeof binding);
    return binding;
}

// The binding the runtime's own record of the array gives.
hvsmu_binding recordOf(qxArray_tag* array)
{
    const bool complex = qxIsComplex_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    return {jc,
            qxGetIr_730_proxy(array),
            qxGetData_proxy(array),
            complex ? qxGetImagData_proxy(array) : nullptr,
            qxGetM_proxy(array),
            qxGetN_proxy(array),
            jc[qxGetN_proxy(array)],
            qxGetNzmax_730_proxy(array),
            static_cast<std::int32_t>(qxGetClassID_proxy(array)),
            qxGetElementSize_proxy(array)};
}

template <class Class>
class ViewAbi : public hvtesting::RuntimeTest {
protected:
    using T = typename Class::T;
    static constexpr qxClassID code = Class::code;
    static constexpr bool logical = code == qxLOGICAL_CLASS;
};

TYPED_TEST_SUITE(ViewAbi, AllClasses);

// On every random array, well-formed or not: a well-formed one binds to its
// runtime record; a malformed one is refused as the batch write refuses it,
// the binding unwritten. Neither changes the array.
TYPED_TEST(ViewAbi, BindGivesTheRuntimeRecordOrRefusesAsTheBatchWrite)
{
    constexpr qxClassID code = TestFixture::code;
    for (const hvtesting::RandomArrayRecipe& recipe : hvtesting::randomArrayRecipes()) {
        for (bool complex : {false, true}) {
            if (TestFixture::logical && complex)
                continue;
            SCOPED_TRACE(recipe.name + (complex ? ", complex" : ", real"));
            Owned array(hvtesting::makeRandomSparse(recipe, code, complex));
            const ArraySnapshot before = ArraySnapshot::of(array);
            const bool wellFormed = hv::compressedColumnViolation(array) == std::nullopt;
            hvsmu_binding binding = sentinelBinding();
            const hvsmu_status bound = hvsmu_bind(array, code, &binding);
            const std::string message = bound == HVSMU_OK ? "" : hvsmu_last_error_message();
            const hvsmu_status written = hvsmu_set_values(array, nullptr, 0, nullptr, 0, code, nullptr, 0, nullptr, -1);
            EXPECT_EQ(bound, written) << message;
            if (wellFormed) {
                EXPECT_EQ(bound, HVSMU_OK) << message;
                EXPECT_TRUE(binding == recordOf(array));
            } else {
                EXPECT_EQ(bound, HVSMU_MALFORMED_ARRAY);
                EXPECT_EQ(message, hvsmu_last_error_message()) << "worded as the batch write words it";
                EXPECT_TRUE(binding == sentinelBinding());
            }
            EXPECT_EQ(ArraySnapshot::of(array), before);
        }
    }
}

// A sequence of single writes through the bound write leaves the array as
// the same writes through hvsmu_set_value leave its twin, and after each
// the binding is the one a fresh bind gives.
TYPED_TEST(ViewAbi, BoundWritesEqualTheTypedWritesAndKeepTheBindingFresh)
{
    using T = typename TestFixture::T;
    constexpr qxClassID code = TestFixture::code;
    std::mt19937 random(18);
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    for (bool complex : {false, true}) {
        if (TestFixture::logical && complex)
            continue;
        SCOPED_TRACE(complex ? "complex" : "real");
        const std::uint32_t m = 9, n = 7;
        std::vector<hvtesting::Element<T>> initial;
        for (std::uint32_t j = 0; j < n; ++j)
            for (std::uint32_t i = 0; i < m; ++i)
                if (below(4) == 0)
                    initial.push_back({i, j, randomValue<T>(random), complex ? randomValue<T>(random) : T{}});
        Owned viewed(makeSparse<T>(m, n, code, complex, initial));
        Owned typed(makeSparse<T>(m, n, code, complex, initial));
        hvsmu_binding binding{};
        ASSERT_EQ(hvsmu_bind(viewed, code, &binding), HVSMU_OK);
        for (int step = 0; step < 120; ++step) {
            const auto row = static_cast<std::int32_t>(below(m) + 1);
            const auto column = static_cast<std::int32_t>(below(n) + 1);
            const std::int32_t part = TestFixture::logical ? HVSMU_PART_REAL : static_cast<std::int32_t>(below(3));
            const T value[2] = {randomValue<T>(random), randomValue<T>(random)};
            SCOPED_TRACE("step " + std::to_string(step));
            ASSERT_EQ(hvsmu_bound_set_value(viewed, code, row, column, part, value, &binding), HVSMU_OK)
                << hvsmu_last_error_message();
            ASSERT_EQ(hvsmu_set_value(typed, row, column, code, part, value), HVSMU_OK);
            EXPECT_EQ(storedElements<T>(viewed), storedElements<T>(typed));
            EXPECT_EQ(qxGetNzmax_730_proxy(viewed), qxGetNzmax_730_proxy(typed));
            EXPECT_EQ(qxIsComplex_proxy(viewed), qxIsComplex_proxy(typed));
            hvsmu_binding fresh{};
            ASSERT_EQ(hvsmu_bind(viewed, code, &fresh), HVSMU_OK);
            EXPECT_TRUE(binding == fresh);
            EXPECT_TRUE(binding == recordOf(viewed));
        }
    }
}

class ViewAbiRefusal : public hvtesting::RuntimeTest {};

// Each refusal names its argument, writes no binding and changes nothing.
TEST_F(ViewAbiRefusal, EveryRefusalNamesItsArgumentAndWritesNoBinding)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}, 1));
    Owned unsupported(makeSparse<std::uint16_t>(2, 2, qxUINT16_CLASS, false, {{0, 0, 1}}));
    Owned dense(qxCreateNumericMatrix_730_proxy(2, 2, qxDOUBLE_CLASS, qxREAL));
    const ArraySnapshot before = ArraySnapshot::of(array);
    const double value[2] = {4, 5};
    hvsmu_binding binding = sentinelBinding();
    const std::pair<StatusDetail, StatusDetail> cases[] = {
        {statusDetailOf(hvsmu_bind(nullptr, qxDOUBLE_CLASS, &binding)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(hvsmu_bind(dense, qxDOUBLE_CLASS, &binding)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(hvsmu_bind(unsupported, qxUINT16_CLASS, &binding)),
         {HVSMU_UNSUPPORTED_CLASS, HVSMU_PARAMETER_NONE, -1, qxUINT16_CLASS}},
        {statusDetailOf(hvsmu_bind(array, qxSINGLE_CLASS, &binding)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_bind(array, qxDOUBLE_CLASS, nullptr)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_BINDING, -1, 0}},
        {statusDetailOf(hvsmu_bound_set_value(nullptr, qxDOUBLE_CLASS, 1, 1, HVSMU_PART_REAL, value, &binding)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(hvsmu_bound_set_value(array, qxINT64_CLASS, 1, 1, HVSMU_PART_REAL, value, &binding)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 1, 1, HVSMU_PART_REAL, value, nullptr)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_BINDING, -1, 0}},
        {statusDetailOf(hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 1, 1, 7, value, &binding)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_PART, -1, 0}},
        {statusDetailOf(hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 1, 1, HVSMU_PART_REAL, nullptr, &binding)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_VALUE, -1, 0}},
        {statusDetailOf(hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 4, 1, HVSMU_PART_REAL, value, &binding)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_ROW, -1, 4}},
        {statusDetailOf(hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 1, 0, HVSMU_PART_REAL, value, &binding)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_COLUMN, -1, 0}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(cases[n].first, cases[n].second) << "case " << n << ": " << hvsmu_last_error_message();
    EXPECT_TRUE(binding == sentinelBinding());
    EXPECT_EQ(ArraySnapshot::of(array), before);
}

// One malformed structure each, on a 3 x 3 array storing (0, 0), (2, 0),
// (1, 1) and (0, 2) with room for 6: the bind refuses it, saying what is
// malformed, with the binding unwritten.
struct Malformation {
    const char* name;
    void (*apply)(qxArray_tag* array);
    const char* says;
};

const Malformation malformations[] = {
    {"FirstColumnStartNotZero", [](qxArray_tag* a) { qxGetJc_730_proxy(a)[0] = 1; }, "first column start is 1"},
    {"StoredCountPastTheCapacity", [](qxArray_tag* a) { qxGetJc_730_proxy(a)[3] = 7; }, "exceeds its capacity of 6"},
    {"NoRowIndexBuffer",
     [](qxArray_tag* a) {
         qxFree_proxy(qxGetIr_730_proxy(a));
         qxSetIr_730_proxy(a, nullptr);
     },
     "has no row-index buffer"},
    {"ColumnStartsDescending", [](qxArray_tag* a) { qxGetJc_730_proxy(a)[1] = 4; }, "not ascending at column 2"},
    {"RowAtTheRowCount", [](qxArray_tag* a) { qxGetIr_730_proxy(a)[2] = 3; }, "is not below its 3 rows"},
    {"RowRepeated", [](qxArray_tag* a) { qxGetIr_730_proxy(a)[1] = 0; }, "not strictly ascending in column 1"},
    {"RowsDescending", [](qxArray_tag* a) { std::swap(qxGetIr_730_proxy(a)[0], qxGetIr_730_proxy(a)[1]); },
     "not strictly ascending in column 1"},
};

class ViewAbiMalformed : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<Malformation> {};

TEST_P(ViewAbiMalformed, BindRefusesTheArrayAndSaysWhatIsMalformed)
{
    Owned array(makeSparse<double>(3, 3, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}, {2, 0, 3, 4}, {1, 1, 5, 6}, {0, 2, 7, 8}},
                                   6));
    GetParam().apply(array);
    const ArraySnapshot before = ArraySnapshot::of(array);
    hvsmu_binding binding = sentinelBinding();
    EXPECT_EQ(statusDetailOf(hvsmu_bind(array, qxDOUBLE_CLASS, &binding)),
              (StatusDetail{HVSMU_MALFORMED_ARRAY, HVSMU_PARAMETER_NONE, -1, 0}));
    EXPECT_NE(std::string(hvsmu_last_error_message()).find(GetParam().says), std::string::npos)
        << hvsmu_last_error_message();
    EXPECT_TRUE(binding == sentinelBinding());
    EXPECT_EQ(ArraySnapshot::of(array), before);
}

INSTANTIATE_TEST_SUITE_P(Table, ViewAbiMalformed, ::testing::ValuesIn(malformations),
                         [](const auto& info) { return std::string(info.param.name); });

// An array that stores nothing binds with what it has: without a row-index
// buffer its capacity is 0, and the bound write inserts into new buffers.
TEST_F(ViewAbiRefusal, AnEmptyArrayWithoutBuffersBindsWithCapacityZero)
{
    Owned array(makeSparse<double>(4, 3, qxDOUBLE_CLASS, false, {}, 2));
    qxFree_proxy(qxGetIr_730_proxy(array));
    qxSetIr_730_proxy(array, nullptr);
    hvsmu_binding binding = sentinelBinding();
    ASSERT_EQ(hvsmu_bind(array, qxDOUBLE_CLASS, &binding), HVSMU_OK) << hvsmu_last_error_message();
    EXPECT_EQ(binding.capacity, 0u);
    EXPECT_EQ(binding.numNonZeros, 0u);
    EXPECT_EQ(binding.rowIndices, nullptr);
    const double value = 2.5;
    ASSERT_EQ(hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 4, 3, HVSMU_PART_REAL, &value, &binding), HVSMU_OK)
        << hvsmu_last_error_message();
    EXPECT_TRUE(binding == recordOf(array));
    EXPECT_EQ(binding.numNonZeros, 1u);
    EXPECT_EQ(binding.rowIndices[0], 3u);
    EXPECT_EQ(static_cast<const double*>(binding.realValues)[0], 2.5);
}

// Every allocation point of an insertion that grows a complex array fails in
// turn: each failure reports out of memory with no element changed and the
// binding unwritten, and the next attempt may go on from the grown buffers.
TEST_F(ViewAbiRefusal, AnAllocationFailureAtEveryPointOfAGrowingInsertionChangesNoElement)
{
    const std::vector<hvtesting::Element<double>> initial{{0, 0, 1, 2}, {2, 1, 3, 4}};
    for (std::int64_t point = 0;; ++point) {
        SCOPED_TRACE("point " + std::to_string(point));
        Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, initial, 2));
        hvsmu_binding binding{};
        ASSERT_EQ(hvsmu_bind(array, qxDOUBLE_CLASS, &binding), HVSMU_OK);
        const hvsmu_binding before = binding;
        const double value[2] = {5, 6};
        qxFailAllocation(point);
        const hvsmu_status status = hvsmu_bound_set_value(array, qxDOUBLE_CLASS, 2, 1, HVSMU_PART_BOTH, value, &binding);
        qxFailAllocation(-1);
        EXPECT_EQ(hv::compressedColumnViolation(array), std::nullopt);
        if (status == HVSMU_OK) {
            EXPECT_EQ(storedElements<double>(array),
                      (std::vector<hvtesting::Element<double>>{{0, 0, 1, 2}, {1, 0, 5, 6}, {2, 1, 3, 4}}));
            EXPECT_TRUE(binding == recordOf(array));
            EXPECT_GE(point, 3) << "the insertion reallocates three buffers";
            break;
        }
        EXPECT_EQ(status, HVSMU_OUT_OF_MEMORY);
        EXPECT_EQ(storedElements<double>(array), initial);
        EXPECT_TRUE(binding == before);
        hvsmu_binding rebound{};
        ASSERT_EQ(hvsmu_bind(array, qxDOUBLE_CLASS, &rebound), HVSMU_OK);
        ASSERT_LT(point, 10);
    }
}

template <class Class>
class ViewAbiAdd : public hvtesting::RuntimeTest {};

TYPED_TEST_SUITE(ViewAbiAdd, NumericClasses);

// Random batches through the C entry, real and complex form, into real and
// complex arrays: the array holds the model's sums and the binding given is
// rewritten to the array as it is now.
TYPED_TEST(ViewAbiAdd, AddsAsTheModelSumsAndRewritesTheBinding)
{
    using T = typename TypeParam::T;
    constexpr qxClassID code = TypeParam::code;
    std::mt19937 random(1818);
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    const std::uint32_t m = 40, n = 30;
    for (bool complex : {false, true}) {
        for (bool withImag : {false, true}) {
            SCOPED_TRACE(std::string(complex ? "complex" : "real") + (withImag ? ", both parts" : ", real part"));
            std::vector<hvtesting::Element<T>> initial;
            for (std::uint32_t j = 0; j < n; ++j)
                for (std::uint32_t i = 0; i < m; ++i)
                    if (below(10) == 0)
                        initial.push_back({i, j, randomValue<T>(random), complex ? randomValue<T>(random) : T{}});
            std::vector<std::int32_t> rows, columns;
            std::vector<T> real, imag;
            for (int k = 0; k < 1500; ++k) {
                rows.push_back(static_cast<std::int32_t>(below(m / 4) * 4 + 1)); // every fourth row: duplicates
                columns.push_back(static_cast<std::int32_t>(below(n) + 1));
                real.push_back(randomValue<T>(random));
                imag.push_back(randomValue<T>(random));
            }
            hvtesting::SummingModel<T> model(initial);
            for (std::size_t k = 0; k < rows.size(); ++k)
                model.add(static_cast<std::uint32_t>(rows[k] - 1), static_cast<std::uint32_t>(columns[k] - 1), real[k],
                          withImag ? &imag[k] : nullptr);
            Owned array(makeSparse<T>(m, n, code, complex, initial));
            hvsmu_binding binding = sentinelBinding();
            const auto count = static_cast<std::int32_t>(rows.size());
            ASSERT_EQ(hvsmu_add_values(array, rows.data(), count, columns.data(), count, code, real.data(), count,
                                       withImag ? imag.data() : nullptr, withImag ? count : -1, &binding),
                      HVSMU_OK)
                << hvsmu_last_error_message();
            EXPECT_EQ(storedElements<T>(array), model.stored());
            EXPECT_EQ(hv::compressedColumnViolation(array), std::nullopt);
            EXPECT_TRUE(binding == recordOf(array));
            EXPECT_EQ(qxIsComplex_proxy(array), complex || withImag);
            ASSERT_EQ(hvsmu_add_values(array, rows.data(), count, columns.data(), count, code, real.data(), count,
                                       nullptr, -1, nullptr),
                      HVSMU_OK)
                << "the binding is optional";
        }
    }
}

// Each refusal of the additive batch names its argument, changes nothing and
// writes no binding.
TEST_F(ViewAbiRefusal, EveryRefusalOfTheAdditiveBatchNamesItsArgument)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}, 1));
    Owned logical(makeSparse<std::uint8_t>(2, 2, qxLOGICAL_CLASS, false, {{0, 0, 1}}));
    Owned unsupported(makeSparse<std::uint16_t>(2, 2, qxUINT16_CLASS, false, {{0, 0, 1}}));
    const ArraySnapshot before = ArraySnapshot::of(array);
    const ArraySnapshot logicalBefore = ArraySnapshot::of(logical);
    const std::int32_t rows[] = {1, 4};
    const std::int32_t columns[] = {1, 2};
    const double values[] = {1, 2};
    const std::uint8_t flags[] = {1, 1};
    hvsmu_binding binding = sentinelBinding();
    const std::pair<StatusDetail, StatusDetail> cases[] = {
        {statusDetailOf(hvsmu_add_values(nullptr, rows, 1, columns, 1, qxDOUBLE_CLASS, values, 1, nullptr, -1, &binding)),
         {HVSMU_INVALID_TARGET, HVSMU_PARAMETER_NONE, -1, 0}},
        {statusDetailOf(
             hvsmu_add_values(unsupported, rows, 1, columns, 1, qxUINT16_CLASS, values, 1, nullptr, -1, &binding)),
         {HVSMU_UNSUPPORTED_CLASS, HVSMU_PARAMETER_NONE, -1, qxUINT16_CLASS}},
        {statusDetailOf(hvsmu_add_values(array, rows, 1, columns, 1, qxINT64_CLASS, values, 1, nullptr, -1, &binding)),
         {HVSMU_WRONG_ELEMENT_TYPE, HVSMU_PARAMETER_NONE, -1, qxDOUBLE_CLASS}},
        {statusDetailOf(hvsmu_add_values(logical, rows, 1, columns, 1, qxLOGICAL_CLASS, flags, 1, nullptr, -1, &binding)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_add_values(logical, rows, 1, columns, 1, qxLOGICAL_CLASS, flags, 1, flags, 1, &binding)),
         {HVSMU_INVALID_VALUE_ARRAY, HVSMU_PARAMETER_REAL_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_add_values(array, rows, 1, columns, 1, qxDOUBLE_CLASS, nullptr, -1, nullptr, -1, &binding)),
         {HVSMU_NULL_VECTOR, HVSMU_PARAMETER_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_add_values(array, rows, 1, columns, 1, qxDOUBLE_CLASS, values, 1, nullptr, 1, &binding)),
         {HVSMU_NULL_VECTOR, HVSMU_PARAMETER_IMAGINARY_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_add_values(array, nullptr, -1, columns, 1, qxDOUBLE_CLASS, values, 1, nullptr, -1, &binding)),
         {HVSMU_NULL_VECTOR, HVSMU_PARAMETER_ROWS, -1, 0}},
        {statusDetailOf(hvsmu_add_values(array, rows, 1, columns, 2, qxDOUBLE_CLASS, values, 1, nullptr, -1, &binding)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_COLUMNS, -1, 0}},
        {statusDetailOf(hvsmu_add_values(array, rows, 1, columns, 1, qxDOUBLE_CLASS, values, 2, nullptr, -1, &binding)),
         {HVSMU_LENGTH_MISMATCH, HVSMU_PARAMETER_VALUES, -1, 0}},
        {statusDetailOf(hvsmu_add_values(array, rows, 2, columns, 2, qxDOUBLE_CLASS, values, 2, values, 2, &binding)),
         {HVSMU_INDEX_OUT_OF_RANGE, HVSMU_PARAMETER_ROWS, 1, 4}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(cases[n].first, cases[n].second) << "case " << n << ": " << hvsmu_last_error_message();
    EXPECT_TRUE(binding == sentinelBinding());
    EXPECT_EQ(ArraySnapshot::of(array), before);
    EXPECT_EQ(ArraySnapshot::of(logical), logicalBefore);
}

// Every allocation point of an additive batch that grows the array and makes
// it complex fails in turn: out of memory, the array bit for bit as it was,
// the binding unwritten.
TEST_F(ViewAbiRefusal, AnAllocationFailureAtEveryPointOfTheAdditiveBatchLeavesTheArrayAsItWas)
{
    const std::int32_t rows[] = {2, 1, 2, 3};
    const std::int32_t columns[] = {1, 1, 1, 2};
    const double real[] = {1, 2, 3, 4};
    const double imag[] = {-1, -2, -3, -4};
    for (std::int64_t point = 0;; ++point) {
        SCOPED_TRACE("point " + std::to_string(point));
        Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{0, 0, 1}, {2, 1, 3}}, 2));
        const ArraySnapshot before = ArraySnapshot::of(array);
        hvsmu_binding binding = sentinelBinding();
        qxSetMovingRealloc(true);
        qxFailAllocation(point);
        const hvsmu_status status = hvsmu_add_values(array, rows, 4, columns, 4, qxDOUBLE_CLASS, real, 4, imag, 4, &binding);
        qxFailAllocation(-1);
        if (status == HVSMU_OK) {
            EXPECT_EQ(storedElements<double>(array),
                      (std::vector<hvtesting::Element<double>>{{0, 0, 3, -2}, {1, 0, 4, -4}, {2, 1, 7, -4}}));
            EXPECT_EQ(point, 3) << "new real, imaginary and row-index buffers";
            break;
        }
        EXPECT_EQ(status, HVSMU_OUT_OF_MEMORY);
        EXPECT_EQ(ArraySnapshot::of(array), before);
        EXPECT_TRUE(binding == sentinelBinding());
        ASSERT_LT(point, 10);
    }
}

} // namespace
