/*
 * Tests batch reads in C++ against the single-element reads, which serve as the reference for the
 * supported classes. A recording factory captures the vectors requested and their contents, so the
 * tests can tell a refused read from one that produced data. A call trace pins down which runtime
 * functions a batch read uses, and a parameterized suite pairs bad arguments with the exact
 * failure expected.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/UtilityOperations.h>

#include "BatchTestSupport.h"

namespace {

using namespace utilitytest;
using namespace batchtest;
using hvtesting::firstValue;
using hvtesting::makeSparse;
using Strings = std::vector<std::string>;

template <class Class>
class BatchRead : public hvtesting::RuntimeTest {};

TYPED_TEST_SUITE(BatchRead, AllClasses);

// Every position, stored or not and repeated, reads what the single read
// gives: Get(indices, realComponent) for a numeric class, Get(indices) as a
// canonical boolean for a logical array.
TYPED_TEST(BatchRead, EqualsTheSingleReads)
{
    using T = typename TypeParam::T;
    constexpr qxClassID code = TypeParam::code;
    constexpr bool logical = code == qxLOGICAL_CLASS;
    // The fixed seed gives the same elements and positions in each run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    // Yields 0 to n - 1; n must be at least 1, since n - 1 would wrap around for 0.
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    std::vector<hvtesting::Element<T>> elements;
    // Columns form the outer loop, so the elements come out in the order of compressed-column
    // storage. About half of the 42 positions are stored.
    for (std::uint32_t j = 0; j < 6; ++j)
        for (std::uint32_t i = 0; i < 7; ++i)
            if (below(2) == 0)
                elements.push_back({i, j, randomValue<T>(random), logical ? T{} : randomValue<T>(random)});
    Positions positions;
    // 60 draws from 42 positions guarantee at least 18 repeats, and the batch must answer a
    // repeated position like any other.
    for (int n = 0; n < 60; ++n) {
        positions.rows.push_back(static_cast<std::int32_t>(below(7) + 1));
        positions.columns.push_back(static_cast<std::int32_t>(below(6) + 1));
    }

    for (bool complex : {false, true}) {
        if (logical && complex)
            continue;
        Owned array(makeSparse<T>(7, 6, code, complex, elements));
        for (bool real : {true, false}) {
            SCOPED_TRACE(std::string(complex ? "complex" : "real") + (real ? ", real part" : ", imaginary part"));
            RecordingVectorFactory factory;
            const bool produced = hv::getElements(array, positions.indices(), real, factory);
            // A logical array has no imaginary part: the read returns false and asks the factory
            // for nothing.
            if (logical && !real) {
                EXPECT_FALSE(produced);
                EXPECT_TRUE(factory.calls.empty());
                continue;
            }
            ASSERT_TRUE(produced);
            // One vector of 60 is requested for the whole batch, not one per element.
            EXPECT_EQ(factory.calls, (std::vector<RecordingVectorFactory::Call>{{code, 60}}));
            for (std::size_t n = 0; n < positions.rows.size(); ++n) {
                const Indices where = at(positions.rows[n], positions.columns[n]);
                if constexpr (logical) {
                    Owned single(hv::getWholeElement(array, where));
                    // A stored logical byte may be any nonzero value, so the single read is
                    // reduced to 0 or 1 before the comparison.
                    EXPECT_EQ(factory.values<std::uint8_t>()[n], firstValue<std::uint8_t>(single) != 0 ? 1 : 0) << n;
                } else {
                    Owned single(hv::getElement(array, where, real));
                    EXPECT_EQ(factory.values<T>()[n], firstValue<T>(single)) << n;
                }
            }
        }
    }
}

class BatchReadOf : public hvtesting::RuntimeTest {};

// A batch read binds one view and calls nothing else in the runtime: no
// array per element.
TEST_F(BatchReadOf, MakesNoRuntimeCallBeyondTheChecksAndTheBinding)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}, {2, 1, 3, 4}}));
    const Positions positions{{1, 2, 3, 1}, {1, 1, 2, 1}};
    RecordingVectorFactory factory;
    // Tracing starts after the array is built, so its creation does not appear among the calls.
    hvtesting::TraceScope trace;
    ASSERT_TRUE(hv::getElements(array, positions.indices(), false, factory));
    trace.stop();
    // The comparison covers order as well as content. The list has the same length however many
    // positions are read.
    EXPECT_EQ(trace.calls(), (Strings{"qxIsSparse_proxy", "qxGetClassID_proxy", "qxGetJc_730_proxy", "qxGetM_proxy",
                                      "qxGetN_proxy", "qxGetIr_730_proxy", "qxGetData_proxy", "qxIsComplex_proxy",
                                      "qxGetImagData_proxy", "qxGetNzmax_730_proxy"}));
    // The imaginary parts in request order: (1, 1) gives 2, (2, 1) is not stored and gives 0, (3,
    // 2) gives 4, and the repeated (1, 1) gives 2 again.
    EXPECT_EQ(factory.values<double>(), (std::vector<double>{2, 0, 4, 2}));
}

TEST_F(BatchReadOf, LogicalValuesComeAsCanonicalBooleans)
{
    Owned array(makeSparse<hv::Logical>(2, 2, qxLOGICAL_CLASS, false,
                                        {{0, 0, hv::Logical{7}}, {1, 0, hv::Logical{0}}, {1, 1, hv::Logical{1}}}));
    const Positions positions{{1, 2, 2, 1}, {1, 1, 2, 2}};
    RecordingVectorFactory factory;
    ASSERT_TRUE(hv::getElements(array, positions.indices(), true, factory));
    // The stored 7 becomes 1. A stored 0 and the unstored position (1, 2) both read as 0.
    EXPECT_EQ(factory.values<std::uint8_t>(), (std::vector<std::uint8_t>{1, 0, 1, 0}));
}

struct ReadErrorCase {
    const char* name;
    // Picks the array to pass once the test runs, because the case table is built before the test
    // body creates its arrays.
    qxArray_tag* (*target)(qxArray_tag* sparse, qxArray_tag* dense);
    Positions positions;
    bool nullRows;
    Failure expected;
    // Lets the test framework print a case by its name instead of its raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const ReadErrorCase& c) { return out << c.name; }
};

class BatchReadError : public BatchReadOf, public ::testing::WithParamInterface<ReadErrorCase> {};

// A refused read creates no vector.
TEST_P(BatchReadError, CreatesNoVector)
{
    const ReadErrorCase& c = GetParam();
    Owned sparse(makeSparse<std::int16_t>(3, 2, qxINT16_CLASS, false, {{0, 0, 5}}));
    Owned dense(qxCreateNumericMatrix_730_proxy(3, 2, qxINT16_CLASS, qxREAL));
    hv::BatchIndices indices = c.positions.indices();
    // The count -1 marks the vector as null; a null pointer with count 0 would be an empty vector.
    if (c.nullRows)
        indices.rows = {nullptr, -1};
    RecordingVectorFactory factory;
    EXPECT_EQ(failureOf([&] { hv::getElements(c.target(sparse, dense), indices, true, factory); }), c.expected);
    // The factory must not have been called, so a refusal comes before any vector is requested.
    EXPECT_TRUE(factory.calls.empty());
}

qxArray_tag* sparseTarget(qxArray_tag* sparse, qxArray_tag*) { return sparse; }

// The null-row case has one column, yet the null vector is reported and not the differing lengths.
// In the last case the faulty row is the third entry, reported as element 2 because positions
// count from 0 while row indices count from 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchReadError,
    ::testing::Values(
        ReadErrorCase{"NullTarget", [](qxArray_tag*, qxArray_tag*) -> qxArray_tag* { return nullptr; }, {}, false,
                      {"InvalidTarget", "The sparse array handle is null."}},
        ReadErrorCase{"DenseTarget", [](qxArray_tag*, qxArray_tag* dense) { return dense; }, {}, false,
                      {"InvalidTarget", "The array is not a sparse array."}},
        ReadErrorCase{"NullRows", sparseTarget, {{}, {1}}, true, {"NullVector", "The row vector is null."}},
        ReadErrorCase{"LongerColumns", sparseTarget, {{1}, {1, 2}}, false,
                      {"LengthMismatch", "The column vector has 2 element(s); the row vector has 1."}},
        ReadErrorCase{"RowPastTheLast", sparseTarget, {{1, 1, 4}, {1, 1, 1}}, false,
                      {"IndexOutOfRange",
                       "Row index 4 at element 2 of the row vector is outside the 3-by-2 array; valid rows are 1 to 3."}}),
    [](const ::testing::TestParamInfo<ReadErrorCase>& info) { return std::string(info.param.name); });

TEST_F(BatchReadOf, UnsupportedClassGivesNoResultWithoutAnyCheck)
{
    for (qxClassID code : unsupportedCodes) {
        Owned array(qxCreateSparseMatrix(2, 2, 1, code, qxCOMPLEX));
        RecordingVectorFactory factory;
        for (bool real : {true, false}) {
            // Starts as true so that the false checked below has to come from the call.
            bool produced = true;
            EXPECT_EQ(failureOf([&] { produced = hv::getElements(array, {}, real, factory); }).kind, "none") << code;
            EXPECT_FALSE(produced) << code;
        }
        EXPECT_TRUE(factory.calls.empty()) << code;
    }
}

} // namespace
