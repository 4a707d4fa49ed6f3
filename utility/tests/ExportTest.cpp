/*
 * Exports sparse arrays to dense row-major storage through hv::toArray and hv::toLogicalArray,
 * with a factory that supplies the memory and records the requests. Two kinds of refusal are kept
 * apart: an array of the wrong class gives false before the factory is asked, while a null or
 * dense target throws. Exceptions from the factory reach the caller unchanged.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/UtilityError.h>
#include <hvsparseutil/UtilityOperations.h>

#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;
using hvtesting::makeSparse;
using Strings = std::vector<std::string>;

template <class Class>
class Export : public hvtesting::RuntimeTest {};

TYPED_TEST_SUITE(Export, NumericClasses);

TYPED_TEST(Export, GivesBothPartsRowMajorWithZerosWhereNotStored)
{
    using T = typename TypeParam::T;
    // In a 2 x 3 result the position is row * 3 + column, so these elements land at 2, 3 and 5.
    // Two of them have one part equal to 0, so mixing up the parts would show in the results.
    Owned array(makeSparse<T>(2, 3, TypeParam::code, true, {{0, 2, T(5), T(1)}, {1, 0, T(9), T(0)}, {1, 2, T(0), T(3)}}));
    VectorFactory real;
    ASSERT_TRUE(hv::toArray(array, true, real));
    EXPECT_EQ(real.calls, (std::vector<VectorFactory::Call>{{TypeParam::code, 2, 3}}));
    EXPECT_EQ(real.template values<T>(), (std::vector<T>{T(0), T(0), T(5), T(9), T(0), T(0)}));
    VectorFactory imag;
    ASSERT_TRUE(hv::toArray(array, false, imag));
    EXPECT_EQ(imag.template values<T>(), (std::vector<T>{T(0), T(0), T(1), T(0), T(0), T(3)}));
}

class ExportOf : public hvtesting::RuntimeTest {};

TEST_F(ExportOf, TwoByThreeExample)
{
    Owned array(makeSparse<double>(2, 3, qxDOUBLE_CLASS, false, {{0, 2, 5}, {1, 0, -1}}));
    VectorFactory real, imag, logical;
    ASSERT_TRUE(hv::toArray(array, true, real));
    // A real array still gives an imaginary part: a full array of six zeros, not a refusal.
    ASSERT_TRUE(hv::toArray(array, false, imag));
    EXPECT_EQ(real.values<double>(), (std::vector<double>{0, 0, 5, -1, 0, 0}));
    EXPECT_EQ(imag.values<double>(), std::vector<double>(6, 0.0));
    EXPECT_FALSE(hv::toLogicalArray(array, logical)) << "not a logical array";
    EXPECT_TRUE(logical.calls.empty());
}

TEST_F(ExportOf, ZeroSizedArraysKeepTheirDimensions)
{
    // The factory is asked once even when there is no cell to fill, so 0 x 3 and 4 x 0 stay
    // distinguishable.
    for (auto [rows, columns] : {std::pair{0u, 3u}, std::pair{4u, 0u}, std::pair{0u, 0u}}) {
        Owned array(makeSparse<std::int32_t>(rows, columns, qxINT32_CLASS, false, {}));
        VectorFactory factory;
        ASSERT_TRUE(hv::toArray(array, true, factory));
        EXPECT_EQ(factory.calls, (std::vector<VectorFactory::Call>{
                                     {qxINT32_CLASS, static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns)}}));
    }
}

TEST_F(ExportOf, LogicalArrayGivesCanonicalBooleans)
{
    // Covers three stored bytes: 1 stays 1, 7 becomes 1, and an explicitly stored 0 stays 0 like a
    // cell that is not stored.
    Owned array(makeSparse<hv::Logical>(2, 2, qxLOGICAL_CLASS, false, {{0, 0, hv::Logical{1}}, {1, 1, hv::Logical{7}}, {0, 1, hv::Logical{0}}}));
    VectorFactory numeric, logical;
    EXPECT_FALSE(hv::toArray(array, true, numeric));
    EXPECT_FALSE(hv::toArray(array, false, numeric));
    EXPECT_TRUE(numeric.calls.empty());
    ASSERT_TRUE(hv::toLogicalArray(array, logical));
    EXPECT_EQ(logical.calls, (std::vector<VectorFactory::Call>{{qxLOGICAL_CLASS, 2, 2}}));
    EXPECT_EQ(logical.values<std::uint8_t>(), (std::vector<std::uint8_t>{1, 0, 0, 1}));
}

TEST_F(ExportOf, UnsupportedClassGivesNoArray)
{
    for (qxClassID code : unsupportedCodes) {
        Owned array(qxCreateSparseMatrix(2, 2, 1, code, qxCOMPLEX));
        VectorFactory factory;
        hvtesting::TraceScope trace;
        EXPECT_FALSE(hv::toArray(array, true, factory)) << code;
        EXPECT_FALSE(hv::toLogicalArray(array, factory)) << code;
        // The first two calls come from toArray and the last two from toLogicalArray. Neither goes
        // on to read dimensions or data once the class has ruled the array out.
        EXPECT_EQ(trace.calls(), (Strings{"qxIsSparse_proxy", "qxGetClassID_proxy", "qxIsSparse_proxy", "qxIsLogical_proxy"}));
        EXPECT_TRUE(factory.calls.empty());
    }
}

TEST_F(ExportOf, FactoryFailurePropagatesAfterReleasingEverything)
{
    struct Refusing final : hv::DenseArrayFactory {
        hv::DenseStorage create(qxClassID, std::int32_t, std::int32_t) override { throw std::bad_alloc(); }
    } refusing;
    Owned array(makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{0, 0, 1}}));
    hvtesting::TraceScope trace;
    EXPECT_THROW(hv::toArray(array, true, refusing), std::bad_alloc);
    // The failed export has made no setter call, so the source array was not altered along the
    // way.
    EXPECT_TRUE(trace.setterCalls().empty());
}

TEST_F(ExportOf, DimensionsAboveTheSignedRangeReachTheFactoryNegative)
{
    // 2147483648 is one more than the largest signed 32-bit value and turns into -2147483648 when
    // converted. With one column and no elements, the array needs no storage in proportion to its
    // rows.
    Owned array(makeSparse<std::uint8_t>(2147483648u, 1, qxUINT8_CLASS, false, {}));
    struct Recording final : hv::DenseArrayFactory {
        hv::DenseStorage create(qxClassID, std::int32_t rows, std::int32_t columns) override
        {
            seenRows = rows;
            seenColumns = columns;
            // Throwing ends the export here, so no dense memory of this size is ever needed.
            throw std::length_error("refused");
        }
        std::int32_t seenRows = 0, seenColumns = 0;
    } recording;
    EXPECT_THROW(hv::toArray(array, true, recording), std::length_error);
    EXPECT_LT(recording.seenRows, 0);
    EXPECT_EQ(recording.seenColumns, 1);
}

TEST_F(ExportOf, TargetThatIsNotASparseArrayIsRefused)
{
    // The class is the right one for toLogicalArray, so the refusal can only come from the array
    // being dense.
    Owned dense(qxCreateNumericMatrix_730_proxy(2, 2, qxLOGICAL_CLASS, qxREAL));
    VectorFactory factory;
    EXPECT_THROW(hv::toLogicalArray(dense, factory), hv::UtilityError);
    EXPECT_THROW(hv::toArray(nullptr, true, factory), hv::UtilityError);
    EXPECT_TRUE(factory.calls.empty());
}

} // namespace
