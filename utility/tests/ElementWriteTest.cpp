/*
 * Exercises writes of one element into compressed-column sparse arrays: one part through
 * hv::setElement, a whole element through hv::setWholeElement, and the typed hv::SetArrayElement
 * beneath a raw value pointer. The tests build a small target and a 1 x 1 value array, write, and
 * compare what is stored with a literal list; others read the runtime's call trace or make a
 * chosen allocation fail. Indices given to at() count from 1 while the expected elements count
 * from 0, so at(3, 2) is element (2, 1). Trace, moving-reallocation and failure switches belong to
 * the runtime, not to an array, so a test turns them off again before it inspects results.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvsparseutil/GetArrayElement.h>
#include <hvsparseutil/SetArrayElement.h>
#include <hvsparseutil/UtilityError.h>
#include <hvsparseutil/UtilityOperations.h>

#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;
using hvtesting::makeScalar;
using hvtesting::makeSparse;
using hvtesting::storedElements;
using Strings = std::vector<std::string>;
using Kind = hv::UtilityError::Kind;

// Common base of the typed and the untyped suite, so that both can check the structure of an array
// as well as its values.
class WriteTest : public hvtesting::RuntimeTest {
protected:
    // An empty optional means that no violation of the compressed-column form was found; otherwise
    // the failure shows what was returned.
    void expectWellFormed(const qxArray_tag* array) { EXPECT_EQ(hv::compressedColumnViolation(array), std::nullopt); }
};

// Runs the same tests for each numeric class. The C++ type and the runtime's class code come from
// one parameter, so they cannot drift apart.
template <class Class>
class ElementWrite : public WriteTest {
protected:
    using T = typename Class::T;
    using Elements = std::vector<hvtesting::Element<T>>;
    static constexpr qxClassID code = Class::code;

    // 3 x 2: (0,0) = 7 + 2i, (2,1) = 3 + 4i; room for 2.
    qxArray_tag* sample(bool complex)
    {
        // For a real array the imaginary fields are 0, which lets expected lists leave them out.
        // Both places are taken, so an insertion has to grow the array.
        return makeSparse<T>(3, 2, code, complex, {{0, 0, T(7), T(complex ? 2 : 0)}, {2, 1, T(3), T(complex ? 4 : 0)}});
    }

    qxArray_tag* scalar(T value) { return makeScalar<T>(code, value); }
    // The address of the by-value parameter is valid only until makeScalar returns, so the value
    // has to be read during that call.
    qxArray_tag* complexScalar(T value, T imag) { return makeScalar<T>(code, value, &imag); }
};

TYPED_TEST_SUITE(ElementWrite, NumericClasses);

TYPED_TEST(ElementWrite, OverwriteChangesOnlyThatPart)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(true));
    Owned value(this->scalar(T(9)));
    // The flag picks the part of the target, not of the value: both calls take the value's real 9.
    // So 7 + 2i becomes 9 + 2i, and 3 + 4i becomes 3 + 9i.
    hv::setElement(array, at(1, 1), true, value);
    hv::setElement(array, at(3, 2), false, value);
    EXPECT_EQ(storedElements<T>(array), (typename TestFixture::Elements{{0, 0, T(9), T(2)}, {2, 1, T(3), T(9)}}));
    // An overwrite needs no room, so the capacity stays at 2.
    EXPECT_EQ(qxGetNzmax_730_proxy(array), 2u);
    EXPECT_EQ(hvtesting::firstValue<T>(value), T(9)) << "the value array is unchanged";
}

TYPED_TEST(ElementWrite, MissingElementIsInsertedEvenWhenZero)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(false));
    Owned zero(this->scalar(T(0)));
    // Element (1, 0) is not stored yet, so the zero is inserted as an explicit element.
    hv::setElement(array, at(2, 1), true, zero);
    // Element (2, 1) is stored as 3; it becomes an explicit 0 and keeps its place instead of being
    // dropped.
    hv::setElement(array, at(3, 2), true, zero);
    EXPECT_EQ(storedElements<T>(array), (typename TestFixture::Elements{{0, 0, T(7)}, {1, 0, T(0)}, {2, 1, T(0)}}));
    EXPECT_EQ(qxGetNzmax_730_proxy(array), 6u) << "64 clamped to 3 x 2";
    // An insertion moves later row indices and raises later column starts, so the structure is
    // checked besides the values.
    this->expectWellFormed(array);
}

TYPED_TEST(ElementWrite, ImaginaryPartIntoARealArrayMakesItComplex)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(false));
    Owned value(this->scalar(T(5)));
    // Two things happen at once: element (1, 1) is inserted between the stored two, and the array
    // gains an imaginary buffer. The older elements get imaginary part 0, the new one real part 0.
    hv::setElement(array, at(2, 2), false, value);
    EXPECT_TRUE(qxIsComplex_proxy(array));
    EXPECT_EQ(storedElements<T>(array),
              (typename TestFixture::Elements{{0, 0, T(7), T(0)}, {1, 1, T(0), T(5)}, {2, 1, T(3), T(0)}}));
    this->expectWellFormed(array);
}

TYPED_TEST(ElementWrite, WholeElementWritesBothPartsOfAComplexValue)
{
    using T = typename TestFixture::T;
    Owned array(this->sample(true));
    Owned value(this->complexScalar(T(5), T(6)));
    // The insertion comes first, at (1, 0), then the overwrite at (0, 0), so both routes are
    // covered with one value.
    hv::setWholeElement(array, at(2, 1), value);
    hv::setWholeElement(array, at(1, 1), value);
    EXPECT_EQ(storedElements<T>(array),
              (typename TestFixture::Elements{{0, 0, T(5), T(6)}, {1, 0, T(5), T(6)}, {2, 1, T(3), T(4)}}))
        << "an inserted element counts once";
    // The write lends the value's imaginary buffer to a temporary array, so this shows that the
    // value still has it afterwards.
    EXPECT_EQ(hvtesting::firstValue<T>(value, false), T(6));
}

TYPED_TEST(ElementWrite, WholeElementTakesOnlyTheRealPartWhereEitherSideIsReal)
{
    using T = typename TestFixture::T;
    Owned complexTarget(this->sample(true));
    Owned realValue(this->scalar(T(5)));
    // A real value says nothing about the imaginary part: the stored 7 + 2i becomes 5 + 2i, not 5
    // + 0i.
    hv::setWholeElement(complexTarget, at(1, 1), realValue);
    // The inserted element has no earlier imaginary part to keep, so it gets 0.
    hv::setWholeElement(complexTarget, at(2, 1), realValue);
    EXPECT_EQ(storedElements<T>(complexTarget),
              (typename TestFixture::Elements{{0, 0, T(5), T(2)}, {1, 0, T(5), T(0)}, {2, 1, T(3), T(4)}}));

    Owned realTarget(this->sample(false));
    Owned complexValue(this->complexScalar(T(5), T(6)));
    // The 6 is dropped: unlike a part write with the flag false, a whole write does not turn a
    // real target complex.
    hv::setWholeElement(realTarget, at(1, 1), complexValue);
    EXPECT_FALSE(qxIsComplex_proxy(realTarget));
    EXPECT_EQ(storedElements<T>(realTarget), (typename TestFixture::Elements{{0, 0, T(5)}, {2, 1, T(3)}}));
}

TYPED_TEST(ElementWrite, TargetMayBeItsOwnValueArray)
{
    using T = typename TestFixture::T;
    Owned array(makeSparse<T>(2, 2, TestFixture::code, true, {{1, 0, T(7), T(2)}}));
    // The first stored element (7 + 2i) goes to a new element ahead of it,
    // which moves it one place up before the imaginary part is written.
    hv::setWholeElement(array, at(1, 1), array);
    // The value is the first stored real number, by now the 7 at (0, 0), so the inserted element
    // (1, 1) becomes 0 + 7i.
    hv::setElement(array, at(2, 2), false, array);
    EXPECT_EQ(storedElements<T>(array),
              (typename TestFixture::Elements{{0, 0, T(7), T(2)}, {1, 0, T(7), T(2)}, {1, 1, T(0), T(7)}}));
}

// Untyped cases, which name the classes they need themselves.
class ElementWriteOf : public WriteTest {};

TEST_F(ElementWriteOf, LogicalTargetOnlyThroughTheWholeElement)
{
    // The target is logical and empty, so a part write that did anything would leave an element
    // behind.
    Owned array(makeSparse<hv::Logical>(2, 2, qxLOGICAL_CLASS, false, {}));
    Owned value(makeScalar<std::uint8_t>(qxLOGICAL_CLASS, 3));
    hv::setElement(array, at(1, 1), true, value);
    hv::setElement(array, at(1, 1), false, value);
    // Entry 2 of the column starts closes the second and last column, so it is the number of
    // stored elements; 0 shows that neither part write took effect.
    EXPECT_EQ(qxGetJc_730_proxy(array)[2], 0u);
    hv::setWholeElement(array, at(1, 1), value);
    // The byte 3 is stored as it is, not turned into 1.
    EXPECT_EQ(storedElements<std::uint8_t>(array), (std::vector<hvtesting::Element<std::uint8_t>>{{0, 0, 3}}));
}

// For a supported class, a null value or an empty index vector raises an error. Here both are
// passed and nothing may be raised, which shows that the class is looked at before either
// argument.
TEST_F(ElementWriteOf, UnsupportedClassIsLeftUnchangedWithoutAnyCheck)
{
    for (qxClassID code : unsupportedCodes) {
        Owned array(qxCreateSparseMatrix(2, 2, 1, code, qxCOMPLEX));
        Owned value(qxCreateNumericMatrix_730_proxy(1, 1, code, qxCOMPLEX));
        for (qxArray_tag* v : {value.get(), static_cast<qxArray_tag*>(nullptr)}) {
            hv::setElement(array, hv::IndexVector{}, true, v);
            hv::setWholeElement(array, hv::IndexVector{}, v);
        }
        // No element was added and the capacity of 1 was not touched.
        EXPECT_EQ(qxGetJc_730_proxy(array)[2], 0u) << code;
        EXPECT_EQ(qxGetNzmax_730_proxy(array), 1u) << code;
    }
}

// The target takes the leading bytes of the wider value, with no conversion or saturation.
TEST_F(ElementWriteOf, WiderValueIsTakenByteForByte)
{
    Owned array(makeSparse<std::int16_t>(1, 1, qxINT16_CLASS, false, {}));
    Owned value(makeScalar<std::int64_t>(qxINT64_CLASS, 0x1234567890ABCDEFll));
    hv::setElement(array, at(1, 1), true, value);
    std::int16_t expected;
    const std::int64_t source = 0x1234567890ABCDEFll;
    // The expected number is made by the same byte copy, so the test holds for either byte order;
    // on a little-endian machine it is the low half-word 0xCDEF.
    std::memcpy(&expected, &source, sizeof expected);
    EXPECT_EQ(storedElements<std::int16_t>(array)[0].real, expected);
}

struct ValueErrorCase {
    const char* name;
    std::string message;
};

// Value arrays that cannot supply one double: refused before the indices are
// read, target unchanged.
TEST_F(ElementWriteOf, ValueArrayThatCannotSupplyAValueIsRefused)
{
    Owned target(makeSparse<double>(2, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}));
    Owned emptyDense(qxCreateNumericMatrix_730_proxy(0, 3, qxDOUBLE_CLASS, qxREAL));
    // Room for 4 elements does not help: what counts is whether an element is stored.
    Owned emptySparse(qxCreateSparseMatrix(2, 2, 4, qxDOUBLE_CLASS, qxREAL));
    // Size matters here, not class: 4 bytes cannot fill a double, whereas a wider element is
    // accepted, as in the byte-for-byte test.
    Owned narrow(makeScalar<float>(qxSINGLE_CLASS, 1.0f));
    struct Case {
        qxArray_tag* value;
        const char* message;
    };
    for (const Case& c : {Case{nullptr, "The value array handle is null."},
                          Case{emptyDense, "The value array has no element."},
                          Case{emptySparse, "The value array is sparse and stores no element."},
                          Case{narrow, "The value array holds elements of 4 byte(s); the target needs 8."}}) {
        for (int method = 0; method < 2; ++method) {
            try {
                // The empty index vector would be refused as well, with another kind. Getting
                // InvalidValueArray therefore proves that the value is checked first.
                if (method == 0)
                    hv::setElement(target, hv::IndexVector{}, true, c.value);
                else
                    hv::setWholeElement(target, hv::IndexVector{}, c.value);
                ADD_FAILURE() << c.message;
            } catch (const hv::UtilityError& error) {
                EXPECT_EQ(error.kind(), Kind::InvalidValueArray);
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    }
    EXPECT_EQ(storedElements<double>(target), (std::vector<hvtesting::Element<double>>{{0, 0, 1, 2}}));
}

// Each call mends the fault that the previous one was refused for and leaves the later ones in
// place, so the kind reported shows which check comes next.
TEST_F(ElementWriteOf, ChecksRunInOrderTargetClassValueVectorRange)
{
    Owned target(makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {}));
    Owned value(makeScalar<double>(qxDOUBLE_CLASS, 1.0));
    // Gives the kind as a number, or -1 if nothing was thrown. Exceptions of other types pass
    // through and fail the test.
    const auto kindOf = [](auto&& call) {
        try {
            call();
        } catch (const hv::UtilityError& error) {
            return static_cast<int>(error.kind());
        }
        return -1;
    };
    EXPECT_EQ(kindOf([&] { hv::setElement(nullptr, hv::IndexVector{}, true, nullptr); }),
              static_cast<int>(Kind::InvalidTarget));
    EXPECT_EQ(kindOf([&] { hv::setElement(target, hv::IndexVector{}, true, nullptr); }),
              static_cast<int>(Kind::InvalidValueArray));
    EXPECT_EQ(kindOf([&] { hv::setElement(target, hv::IndexVector{}, true, value); }),
              static_cast<int>(Kind::NullIndexVector));
    // Row 0 lies below the range 1 to 2 and column 9 above it.
    EXPECT_EQ(kindOf([&] { hv::setElement(target, at(0, 9), true, value); }), static_cast<int>(Kind::IndexOutOfRange));
    // After four refusals the target still stores nothing.
    EXPECT_EQ(qxGetJc_730_proxy(target)[2], 0u);
}

// The imaginary part goes through a temporary 1 x 1 array that borrows the value's buffer. The
// trace shows that the buffer is attached and detached without being freed twice or leaked.
TEST_F(ElementWriteOf, WholeComplexWriteReleasesItsTemporaryInOrder)
{
    Owned target(makeSparse<double>(2, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}));
    const double imag = 6;
    Owned value(makeScalar<double>(qxDOUBLE_CLASS, 5, &imag));
    // Started after the arrays are made, so that the records hold the calls of the write alone.
    hvtesting::TraceScope trace;
    hv::setWholeElement(target, at(1, 1), value);
    trace.stop();
    const std::vector<qxTraceRecord> records = trace.records();
    const auto created = std::find_if(records.begin(), records.end(), [](const qxTraceRecord& r) {
        return std::string(r.function) == "qxCreateNumericMatrix_730_proxy";
    });
    // The iterator is dereferenced next, so the test has to stop here if no temporary was created.
    ASSERT_NE(created, records.end());
    const qxArray_tag* temporary = created->array;
    // Read after the trace has stopped, so this call does not appear in the records.
    const void* imagBuffer = qxGetImagData_proxy(value);
    EXPECT_EQ(std::string(created[1].function), "qxGetImagData_proxy");
    // The temporary's own buffer is freed before the borrowed one replaces it; in the other order
    // its address would be lost.
    EXPECT_EQ(std::string(created[3].function), "qxFree_proxy");
    EXPECT_EQ(std::string(created[4].function), "qxSetData_proxy");
    EXPECT_EQ(created[4].pointer, imagBuffer) << "the temporary borrows the value's imaginary buffer";
    // The last two records must be detach, then destroy. Destroying the temporary with the buffer
    // still attached would free memory that the value owns.
    const qxTraceRecord& detach = records[records.size() - 2];
    const qxTraceRecord& destroy = records.back();
    EXPECT_EQ(std::string(detach.function), "qxSetData_proxy");
    EXPECT_EQ(detach.array, temporary);
    EXPECT_EQ(detach.pointer, nullptr);
    EXPECT_EQ(std::string(destroy.function), "qxDestroyArray_proxy");
    EXPECT_EQ(destroy.array, temporary);
    EXPECT_EQ(storedElements<double>(target), (std::vector<hvtesting::Element<double>>{{0, 0, 5, 6}}));
}

// Every allocation point of a whole complex insertion with growth fails in
// turn: out of memory, a well-formed array, and the real part reported.
TEST_F(ElementWriteOf, FailedAllocationIsReportedAndLosesNothing)
{
    const double imag = 6;
    Owned value(makeScalar<double>(qxDOUBLE_CLASS, 5, &imag));
    qxResetAllocationPointCount();
    {
        // A dry run without failures. Capacity 1 is full, so inserting (1, 1) has to reallocate.
        Owned clean(makeSparse<double>(2, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}, 1));
        // Building the target allocates too; counting starts anew so that the write's own
        // allocation points are counted.
        qxResetAllocationPointCount();
        hv::setWholeElement(clean, at(2, 2), value);
    }
    const std::uint64_t points = qxAllocationPointCount();
    EXPECT_EQ(points, 4u) << "three reallocations and the temporary";
    for (std::uint64_t point = 0; point < points; ++point) {
        // A fresh target for each point, made before the failure is armed so that its own
        // allocations succeed.
        Owned target(makeSparse<double>(2, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}}, 1));
        // Reallocation now moves the block, so a pointer kept from before it would be stale.
        qxSetMovingRealloc(true);
        qxFailAllocation(static_cast<std::int64_t>(point));
        try {
            hv::setWholeElement(target, at(2, 2), value);
            ADD_FAILURE() << "point " << point << " did not fail";
        } catch (const hv::AllocationFailure& failure) {
            // Points 0 to 2 are the reallocations, before anything is inserted. Point 3 is the
            // temporary for the imaginary part, made after the real part is in place.
            const bool realWritten = point == 3;
            EXPECT_EQ(std::string(failure.what()).find("The real part has been written") != std::string::npos, realWritten)
                << failure.what();
        }
        // Disarmed before the checks, which may allocate themselves.
        qxFailAllocation(-1);
        qxSetMovingRealloc(false);
        expectWellFormed(target);
        const auto elements = storedElements<double>(target);
        EXPECT_EQ(elements.front(), (hvtesting::Element<double>{0, 0, 1, 2})) << point;
        // At points 0 to 2 the array keeps its one element; at point 3 the inserted element stays,
        // with its real part written.
        EXPECT_EQ(elements.size(), point == 3 ? 2u : 1u) << point;
    }
}

} // namespace

namespace {

// The calls of a trace as (function, on the value array rather than the target).
std::vector<std::pair<std::string, bool>> callsOn(const std::vector<qxTraceRecord>& records, const qxArray_tag* value)
{
    // Keeps the order of the records. The null test stops records without an array from counting
    // as calls on a null value.
    std::vector<std::pair<std::string, bool>> calls;
    for (const qxTraceRecord& r : records)
        calls.emplace_back(r.function, r.array == value && value != nullptr);
    return calls;
}

using Calls = std::vector<std::pair<std::string, bool>>;

// Set(indices, realComponent, value): the target's class, then the value
// array's real buffer, whatever the class, then the write of the class
// (binding the view) or nothing.
TEST_F(ElementWriteOf, PartWriteReadsTheClassThenTheValueBufferThenDispatches)
{
    std::vector<qxClassID> codes = unsupportedCodes;
    // Logical joins the unsupported classes because a part write ignores it too; double is the one
    // class here that is written.
    codes.push_back(qxLOGICAL_CLASS);
    codes.push_back(qxDOUBLE_CLASS);
    for (const qxClassID code : codes) {
        Owned target(qxCreateSparseMatrix(2, 2, 1, code, qxREAL));
        Owned value(qxCreateNumericMatrix_730_proxy(1, 1, code, qxREAL));
        for (const bool real : {true, false}) {
            hvtesting::TraceScope trace;
            hv::setElement(target, at(1, 1), real, value);
            trace.stop();
            const Calls calls = callsOn(trace.records(), value);
            // The value's buffer is read even for classes that are then ignored, so the same three
            // calls are expected for each code.
            const Calls head{{"qxIsSparse_proxy", false}, {"qxGetClassID_proxy", false}, {"qxGetData_proxy", true}};
            ASSERT_GE(calls.size(), head.size()) << code;
            EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), head) << code;
            // A qxGetM_proxy call on the target marks the binding of its view, which only a real
            // write needs.
            const auto binding = std::find(calls.begin(), calls.end(), std::pair<std::string, bool>{"qxGetM_proxy", false});
            if (code == qxDOUBLE_CLASS)
                EXPECT_NE(binding, calls.end()) << "the write binds its view after the dispatch";
            else
                EXPECT_EQ(calls.size(), head.size()) << code << ": nothing after the dispatch";
        }
    }
}

// Set(indices, value): the value array's real buffer first, then whether the
// target is logical, then the part write.
TEST_F(ElementWriteOf, WholeWriteReadsTheValueBufferFirst)
{
    // Logical takes its own route after the third call; the other two go on to a part write.
    for (const qxClassID code : {qxLOGICAL_CLASS, qxDOUBLE_CLASS, qxINT16_CLASS}) {
        Owned target(qxCreateSparseMatrix(2, 2, 1, code, qxREAL));
        Owned value(qxCreateNumericMatrix_730_proxy(1, 1, code, qxREAL));
        hvtesting::TraceScope trace;
        hv::setWholeElement(target, at(1, 1), value);
        trace.stop();
        const Calls calls = callsOn(trace.records(), value);
        const Calls head{{"qxIsSparse_proxy", false}, {"qxGetData_proxy", true}, {"qxIsLogical_proxy", false}};
        // Guards the next line, which would otherwise step past the end of a short trace.
        ASSERT_GE(calls.size(), head.size()) << code;
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), head) << code;
        if (code != qxLOGICAL_CLASS) {
            // These two calls have to be neighbours, the target's class and then the value's
            // buffer, as in a part write made directly.
            const Calls part{{"qxGetClassID_proxy", false}, {"qxGetData_proxy", true}};
            EXPECT_NE(std::search(calls.begin() + 3, calls.end(), part.begin(), part.end()), calls.end())
                << code << ": the real part's write dispatches as a part write does";
        }
    }
}

// SetArrayElement reads the value, then the index vector, then binds: an
// unusable index vector is refused before any runtime call, and the value
// is copied before the write may move the buffer it lies in.
TEST_F(ElementWriteOf, TypedWriteReadsValueThenIndicesThenBinds)
{
    // One element in a capacity of 1, so the insertion below must grow the buffer that the value
    // lies in.
    Owned target(makeSparse<double>(2, 2, qxDOUBLE_CLASS, false, {{0, 0, 7}}, 1));
    const double value = 3;
    {
        hvtesting::TraceScope trace;
        EXPECT_THROW(hv::SetArrayElement<qxDOUBLE_CLASS>(target, hv::IndexVector{}, true, &value), hv::UtilityError);
        EXPECT_TRUE(trace.calls().empty()) << "nothing bound before the index vector is read";
    }
    qxSetMovingRealloc(true);
    // The value lies in the target's real buffer, which the insertion grows and moves.
    hv::SetArrayElement<qxDOUBLE_CLASS>(target, at(2, 2), true, qxGetData_proxy(target));
    qxSetMovingRealloc(false);
    // The new element is 7, the value read before the move.
    EXPECT_EQ(storedElements<double>(target), (std::vector<hvtesting::Element<double>>{{0, 0, 7}, {1, 1, 7}}));
}

// Pins the signatures at compile time: a changed parameter or return type stops the build.
static_assert(std::is_same_v<decltype(&hv::SetArrayElement<qxDOUBLE_CLASS>),
                             void (*)(qxArray_tag*, const hv::IndexVector&, bool, const void*)>);
static_assert(std::is_same_v<decltype(&hv::GetArrayElement<qxDOUBLE_CLASS>),
                             qxArray_tag* (*)(qxArray_tag*, const hv::IndexVector&, bool)>);

} // namespace
