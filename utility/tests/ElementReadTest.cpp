/*
 * Checks reads of one element of a sparse array, either one part through getElement or the whole
 * element through getWholeElement. Both take 1-based indices and give a new array, held here in
 * Owned, or null when they do not serve the array's class. makeSparse takes zero-based positions,
 * so its (0, 0) is at(1, 1) in a read. Values, runtime calls and errors are tested, and traces and
 * allocation failures start only after the source array exists.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/UtilityError.h>
#include <hvsparseutil/UtilityOperations.h>

#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;
using hvtesting::firstValue;
using hvtesting::makeSparse;
using Strings = std::vector<std::string>;
using Kind = hv::UtilityError::Kind;

template <class Class>
class ElementRead : public hvtesting::RuntimeTest {
protected:
    using T = typename Class::T;
    static constexpr qxClassID code = Class::code;

    // 3 x 2: (0,0) = 7 + 2i, (2,1) = stored zero.
    qxArray_tag* sample(bool complex)
    {
        return makeSparse<T>(3, 2, code, complex, {{0, 0, T(7), T(2)}, {2, 1, T(0), T(0)}});
    }
};

TYPED_TEST_SUITE(ElementRead, NumericClasses);

TYPED_TEST(ElementRead, GivesARealScalarOfTheClassOrZero)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(true));
    struct Case {
        std::int32_t row, column;
        bool real;
        T expected;
    };
    // (1, 1) is the stored 7 + 2i, (3, 2) the stored zero, and (2, 1) and (3, 1) are absent.
    // Stored zeros and absent positions have to read alike.
    for (const Case& c : {Case{1, 1, true, T(7)}, Case{1, 1, false, T(2)}, Case{2, 1, true, T(0)},
                          Case{3, 2, true, T(0)}, Case{3, 2, false, T(0)}, Case{3, 1, false, T(0)}}) {
        Owned result(hv::getElement(array, at(c.row, c.column), c.real));
        ASSERT_NE(result.get(), nullptr);
        EXPECT_EQ(qxGetClassID_proxy(result), TestFixture::code);
        EXPECT_FALSE(qxIsComplex_proxy(result));
        EXPECT_EQ(qxGetM_proxy(result), 1u);
        EXPECT_EQ(qxGetN_proxy(result), 1u);
        EXPECT_EQ(firstValue<T>(result), c.expected) << c.row << "," << c.column << (c.real ? " real" : " imag");
    }
}

TYPED_TEST(ElementRead, ImaginaryPartOfARealArrayIsARealZero)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(false));
    Owned result(hv::getElement(array, at(1, 1), false));
    ASSERT_NE(result.get(), nullptr);
    // The element is stored with a real part of 7, so a read that fell back to the real value
    // would show here.
    EXPECT_EQ(firstValue<T>(result), T(0));
}

TYPED_TEST(ElementRead, WholeElementOfAComplexArrayIsComplex)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(true));
    Owned stored(hv::getWholeElement(array, at(1, 1)));
    ASSERT_TRUE(qxIsComplex_proxy(stored));
    EXPECT_EQ(qxGetClassID_proxy(stored), TestFixture::code);
    EXPECT_EQ(firstValue<T>(stored, true), T(7));
    EXPECT_EQ(firstValue<T>(stored, false), T(2));

    // (2, 2) is not stored, yet the result is complex, because its form follows the array and not
    // the element.
    Owned absent(hv::getWholeElement(array, at(2, 2)));
    ASSERT_TRUE(qxIsComplex_proxy(absent));
    EXPECT_EQ(firstValue<T>(absent, true), T(0));
    EXPECT_EQ(firstValue<T>(absent, false), T(0));
}

TYPED_TEST(ElementRead, WholeElementOfARealArrayIsReal)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(false));
    Owned result(hv::getWholeElement(array, at(1, 1)));
    EXPECT_FALSE(qxIsComplex_proxy(result));
    EXPECT_EQ(firstValue<T>(result), T(7));
}

class ElementReadOf : public hvtesting::RuntimeTest {};

TEST_F(ElementReadOf, LogicalArrayOnlyThroughTheWholeElement)
{
    Owned array(makeSparse<hv::Logical>(2, 2, qxLOGICAL_CLASS, false, {{1, 1, hv::Logical{5}}}));
    // Null comes back although this position is stored, so a caller with a logical array has to
    // use getWholeElement.
    EXPECT_EQ(hv::getElement(array, at(2, 2), true), nullptr);
    EXPECT_EQ(hv::getElement(array, at(2, 2), false), nullptr);
    Owned stored(hv::getWholeElement(array, at(2, 2)));
    EXPECT_EQ(qxGetClassID_proxy(stored), qxLOGICAL_CLASS);
    EXPECT_EQ(firstValue<std::uint8_t>(stored), 5) << "the stored byte comes back unchanged";
    Owned absent(hv::getWholeElement(array, at(1, 2)));
    EXPECT_EQ(firstValue<std::uint8_t>(absent), 0);
}

TEST_F(ElementReadOf, UnsupportedClassGivesNullWithoutReadingTheIndices)
{
    for (qxClassID code : unsupportedCodes)
        for (bool complex : {false, true}) {
            Owned array(qxCreateSparseMatrix(2, 2, 1, code, complex ? qxCOMPLEX : qxREAL));
            hvtesting::TraceScope trace;
            // A default IndexVector raises NullIndexVector on a double array, as the error cases
            // show. Null without an error therefore means that the class is tested first.
            EXPECT_EQ(hv::getElement(array, hv::IndexVector{}, true), nullptr) << code;
            EXPECT_EQ(hv::getWholeElement(array, hv::IndexVector{}), nullptr) << code;
            for (const std::string& call : trace.calls())
                EXPECT_NE(call, "qxCreateNumericMatrix_730_proxy");
        }
}

TEST_F(ElementReadOf, ExtraIndicesAreIgnored)
{
    Owned array(makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{1, 0, 4}}));
    // Only the first two entries count. Row 2 and column 1 give the stored 4, and 99 and -5 raise
    // nothing although they lie outside the 2 x 2 array.
    Owned result(hv::getElement(array, Indices({2, 1, 99, -5}), true));
    EXPECT_EQ(firstValue<double>(result), 4.0);
}

TEST_F(ElementReadOf, RealPartCallsInOrder)
{
    Owned array(makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{1, 0, 4}}));
    hvtesting::TraceScope trace;
    Owned result(hv::getElement(array, at(2, 1), true));
    trace.stop();
    // The scalar is created before the sizes are read, so a read that then fails on the range has
    // to release it. ElementReadError watches this through the count of live arrays.
    EXPECT_EQ(trace.calls(),
              (Strings{"qxIsSparse_proxy", "qxGetClassID_proxy", "qxCreateNumericMatrix_730_proxy", "qxGetData_proxy",
                       "qxGetM_proxy", "qxGetN_proxy", "qxGetIr_730_proxy", "qxGetJc_730_proxy", "qxGetData_proxy",
                       "qxIsComplex_proxy", "qxGetElementSize_proxy", "qxGetNzmax_730_proxy"}));
}

TEST_F(ElementReadOf, WholeComplexElementHandsThePartBuffersOverAndReleasesTheParts)
{
    Owned array(makeSparse<double>(2, 2, qxDOUBLE_CLASS, true, {{1, 0, 4, -4}}));
    hvtesting::TraceScope trace;
    Owned result(hv::getWholeElement(array, at(2, 1)));
    trace.stop();
    Strings tail;
    const Strings calls = trace.calls();
    const auto composed = std::find(calls.begin(), calls.end(), "qxFree_proxy");
    // Without a freed buffer the test must end here, because the next check steps back four calls
    // from it.
    ASSERT_NE(composed, calls.end());
    // After four buffer queries, the result's own two buffers are freed and replaced by those of
    // the parts. Each part then gets a null buffer before it is destroyed, since destroying it
    // with the buffer attached would free memory the result now uses.
    EXPECT_EQ(Strings(composed - 4, calls.end()),
              (Strings{"qxGetData_proxy", "qxGetData_proxy", "qxGetData_proxy", "qxGetImagData_proxy", "qxFree_proxy",
                       "qxFree_proxy", "qxSetData_proxy", "qxSetImagData_proxy", "qxSetData_proxy",
                       "qxDestroyArray_proxy", "qxSetData_proxy", "qxDestroyArray_proxy"}));
    const std::vector<qxTraceRecord> records = trace.records();
    const auto firstCreation = std::find_if(records.begin(), records.end(), [](const qxTraceRecord& r) {
        return std::string(r.function) == "qxCreateNumericMatrix_730_proxy";
    });
    ASSERT_NE(firstCreation, records.end());
    // The first array created holds the real part. It has been destroyed by now, so its handle may
    // be compared but not used.
    const qxArray_tag* realPart = firstCreation->array;
    // Counted from the end, record 6 sets the result's real buffer and 5 its imaginary one. Record
    // 4 clears the real part's buffer and 3 destroys that part, and 2 and 1 do the same for the
    // imaginary part.
    EXPECT_EQ(records[records.size() - 4].array, realPart) << "the real part is released first";
    EXPECT_EQ(records[records.size() - 4].pointer, nullptr);
    EXPECT_EQ(records[records.size() - 3].array, realPart);
    EXPECT_EQ(records[records.size() - 6].pointer, qxGetData_proxy(result));
    EXPECT_EQ(firstValue<double>(result, true), 4.0);
    EXPECT_EQ(firstValue<double>(result, false), -4.0);
}

TEST_F(ElementReadOf, ReadingChangesNothing)
{
    Owned array(makeSparse<double>(3, 3, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}, {2, 2, 3, 4}}, 5));
    const auto before = hvtesting::storedElements<double>(array);
    hvtesting::TraceScope trace;
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t j = 1; j <= 3; ++j) {
            Owned whole(hv::getWholeElement(array, at(i, j)));
            Owned imag(hv::getElement(array, at(i, j), false));
        }
    EXPECT_EQ(hvtesting::storedElements<double>(array), before);
    EXPECT_EQ(qxGetNzmax_730_proxy(array), 5u);
    for (const qxTraceRecord& record : trace.records()) {
        // Composing a complex result does call setters, but on new arrays. Only a setter on the
        // source array is a failure.
        if (std::string(record.function).find("Set") != std::string::npos) {
            EXPECT_NE(record.array, array.get()) << record.function << " on the target";
        }
    }
}

struct ReadErrorCase {
    const char* name;
    std::vector<std::int32_t> indices;
    // Selects a default IndexVector in place of indices, because an empty list is a different
    // error, ShortIndexVector and not NullIndexVector.
    bool nullVector;
    Kind kind;
};

class ElementReadError : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ElementReadError, RaisesAndLeavesNoArrayBehind)
{
    const ReadErrorCase& c = GetParam();
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}));
    const Indices indices(c.indices);
    const hv::IndexVector vector = c.nullVector ? hv::IndexVector{} : indices.vector();
    // Taken after the source array exists, so an array left over by a failed read raises the
    // count.
    const std::int64_t arrays = qxLiveArrayCount();
    // 0 reads the real part, 1 the imaginary part and 2 the whole element, and each must give the
    // same kind of error.
    for (int method = 0; method < 3; ++method) {
        try {
            if (method == 2)
                hv::getWholeElement(array, vector);
            else
                hv::getElement(array, vector, method == 0);
            ADD_FAILURE() << "no error";
        } catch (const hv::UtilityError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        EXPECT_EQ(qxLiveArrayCount(), arrays);
    }
}

// The array is 3 x 2, so rows 1 to 3 and columns 1 to 2 are valid. SmallestRow guards the step to
// zero-based indices, as taking 1 from the smallest 32-bit value would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementReadError,
    ::testing::Values(ReadErrorCase{"NullVector", {}, true, Kind::NullIndexVector},
                      ReadErrorCase{"EmptyVector", {}, false, Kind::ShortIndexVector},
                      ReadErrorCase{"OneIndex", {1}, false, Kind::ShortIndexVector},
                      ReadErrorCase{"RowZero", {0, 1}, false, Kind::IndexOutOfRange},
                      ReadErrorCase{"RowPastTheEnd", {4, 1}, false, Kind::IndexOutOfRange},
                      ReadErrorCase{"ColumnPastTheEnd", {1, 3}, false, Kind::IndexOutOfRange},
                      ReadErrorCase{"NegativeColumn", {1, -1}, false, Kind::IndexOutOfRange},
                      ReadErrorCase{"SmallestRow", {std::numeric_limits<std::int32_t>::min(), 1}, false,
                                    Kind::IndexOutOfRange},
                      ReadErrorCase{"LargestColumn", {1, std::numeric_limits<std::int32_t>::max()}, false,
                                    Kind::IndexOutOfRange}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementReadOf, OutOfRangeMessageNamesTheIndexAndTheSize)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {}));
    try {
        hv::getElement(array, at(4, 1), true);
        FAIL();
    } catch (const hv::UtilityError& error) {
        EXPECT_STREQ(error.what(), "Row index 4 is outside the 3-by-2 array; valid rows are 1 to 3.");
    }
}

TEST_F(ElementReadOf, TargetThatIsNotASparseArrayIsRefusedFirst)
{
    Owned dense(qxCreateNumericMatrix_730_proxy(2, 2, qxDOUBLE_CLASS, qxREAL));
    // The cast gives both entries one type, which the loop needs to deduce the list. The index
    // vector is null too, yet the target is reported, after a single runtime call.
    for (qxArray_tag* target : {static_cast<qxArray_tag*>(nullptr), dense.get()}) {
        hvtesting::TraceScope trace;
        try {
            hv::getWholeElement(target, hv::IndexVector{});
            FAIL();
        } catch (const hv::UtilityError& error) {
            EXPECT_EQ(error.kind(), Kind::InvalidTarget);
        }
        EXPECT_EQ(trace.calls(), Strings{"qxIsSparse_proxy"});
    }
}

// Each creation of a whole complex read fails in turn: out of memory, and no
// part array is left behind.
TEST_F(ElementReadOf, FailedCreationIsReportedAndLeavesNothing)
{
    Owned array(makeSparse<double>(2, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}));
    // A whole complex read creates three arrays, the two parts and the result. The count at the
    // end confirms that bound, so a read that creates more needs a longer loop.
    for (int point = 0; point < 3; ++point) {
        qxFailAllocation(point);
        EXPECT_THROW(hv::getWholeElement(array, at(1, 1)), hv::AllocationFailure) << point;
        qxFailAllocation(-1);
    }
    qxResetAllocationPointCount();
    Owned clean(hv::getWholeElement(array, at(1, 1)));
    EXPECT_EQ(qxAllocationPointCount(), 3u) << "every creation point was swept";
}

} // namespace
