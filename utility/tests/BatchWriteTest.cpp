/*
 * Checks batch writes to sparse arrays against the same writes made one at a time, and checks that
 * refused or failed batches leave the array as it was. The random test writes one of two identical
 * arrays by batch and the other element by element, then compares them through resultOf. The error
 * tests take a snapshot, make the call through failureOf, and compare the outcome and a second
 * snapshot. Call traces and allocation failures are started only after the inputs are built.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvsparseutil/BatchOperations.h>
#include <hvsparseutil/UtilityOperations.h>
#include <hvtesting/ArraySnapshot.h>

#include "BatchTestSupport.h"

namespace {

using namespace utilitytest;
using namespace batchtest;
using hvtesting::ArraySnapshot;
using hvtesting::makeScalar;
using hvtesting::makeSparse;
using hvtesting::storedElements;
using Strings = std::vector<std::string>;

template <class Class>
class BatchWrite : public hvtesting::RuntimeTest {
protected:
    using T = typename Class::T;
    using Elements = std::vector<hvtesting::Element<T>>;
    static constexpr qxClassID code = Class::code;
    static constexpr bool logical = code == qxLOGICAL_CLASS;

    // What two arrays must share to count as equal. Capacity and the complex flag are compared
    // too, so a batch that stores the right elements but grows the buffers differently from the
    // single writes fails.
    struct Result {
        Elements elements;
        std::vector<std::uint32_t> columnStarts;
        std::uint32_t capacity;
        bool complex;
        bool operator==(const Result&) const = default;
    };

    static Result resultOf(const qxArray_tag* array)
    {
        EXPECT_EQ(hv::compressedColumnViolation(array), std::nullopt);
        const std::uint32_t* jc = qxGetJc_730_proxy(array);
        // An array of n columns has n + 1 column starts, so 20 columns give a copied range of 21
        // entries.
        return {storedElements<T>(array), {jc, jc + qxGetN_proxy(array) + 1}, qxGetNzmax_730_proxy(array),
                qxIsComplex_proxy(array)};
    }
};

TYPED_TEST_SUITE(BatchWrite, AllClasses);

// Sizes of one random run. stored must lie between 1 and rows * columns, because the fill loop
// looks for that many different positions and would not end otherwise.
struct Config {
    const char* name;
    std::uint32_t rows, columns, stored, capacity, batchSize, poolSize;
};

// Random batches with repeated, stored and new positions and zeros give the
// array, element count and capacity of Set(indices, value) for each element
// in order, or, with imaginary values, of writing the real and then the
// imaginary part of each.
TYPED_TEST(BatchWrite, EqualsTheSingleWritesInOrder)
{
    using T = typename TestFixture::T;
    constexpr qxClassID code = TestFixture::code;
    std::mt19937 random(7);
    // Gives 0 to n - 1. n must not be zero, because n - 1 would wrap to the largest unsigned
    // value.
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };

    // The growth run starts full, with 40 elements in a capacity of 40, so a new element needs
    // larger buffers. The spare room run has a capacity of 120 for 12 x 10 = 120 positions, so no
    // batch can outgrow it.
    for (const Config& c : {Config{"growth", 30, 20, 40, 40, 400, 300}, Config{"spare room", 12, 10, 20, 120, 60, 40}}) {
        typename TestFixture::Elements initial;
        std::vector<bool> taken(c.rows * c.columns);
        while (initial.size() < c.stored) {
            const std::uint32_t i = below(c.rows), j = below(c.columns);
            // Positions are numbered column by column: with 12 rows, row 2 of column 1 is entry 1
            // * 12 + 2 = 14.
            if (!taken[j * c.rows + i]) {
                taken[j * c.rows + i] = true;
                initial.push_back({i, j, randomValue<T>(random), TestFixture::logical ? T{} : randomValue<T>(random)});
            }
        }
        // The pool is smaller than the batch, 300 for 400 and 40 for 60, so at least one position
        // must repeat and the order of the writes matters.
        std::vector<std::pair<std::int32_t, std::int32_t>> pool;
        for (std::uint32_t p = 0; p < c.poolSize; ++p) {
            // About a third of the pool comes from the initial elements, to make overwriting
            // common. The + 1 turns their zero-based positions into the 1-based ones a batch
            // takes.
            if (below(3) == 0) {
                const auto& e = initial[below(c.stored)];
                pool.emplace_back(e.row + 1, e.column + 1);
            } else {
                pool.emplace_back(below(c.rows) + 1, below(c.columns) + 1);
            }
        }
        Positions positions;
        std::vector<T> real, imag;
        for (std::uint32_t n = 0; n < c.batchSize; ++n) {
            const auto [i, j] = pool[below(c.poolSize)];
            positions.rows.push_back(i);
            positions.columns.push_back(j);
            real.push_back(randomValue<T>(random));
            // Drawn even when only real values are written, so the combinations below share one
            // batch.
            imag.push_back(randomValue<T>(random));
        }

        for (bool complexArray : {false, true}) {
            for (bool complexValues : {false, true}) {
                if (TestFixture::logical && (complexArray || complexValues))
                    continue;
                SCOPED_TRACE(std::string(c.name) + (complexArray ? ", complex array" : ", real array") +
                             (complexValues ? ", complex values" : ", real values"));
                Owned batch(makeSparse<T>(c.rows, c.columns, code, complexArray, initial, c.capacity));
                Owned single(makeSparse<T>(c.rows, c.columns, code, complexArray, initial, c.capacity));
                if (complexValues)
                    hv::setComplexElements(batch, positions.indices(), valuesOf(real, code), valuesOf(imag, code));
                else
                    hv::setElements(batch, positions.indices(), valuesOf(real, code));
                for (std::uint32_t n = 0; n < c.batchSize; ++n) {
                    const Indices where = at(positions.rows[n], positions.columns[n]);
                    Owned re(makeScalar<T>(code, real[n]));
                    // The flag selects the part, true for real and false for imaginary. The real
                    // part goes first, the order the batch has to match.
                    if (complexValues) {
                        Owned im(makeScalar<T>(code, imag[n]));
                        hv::setElement(single, where, true, re);
                        hv::setElement(single, where, false, im);
                    } else {
                        hv::setWholeElement(single, where, re);
                    }
                }
                EXPECT_EQ(TestFixture::resultOf(batch), TestFixture::resultOf(single));
            }
        }
    }
}

// Values of any other class are refused, also of the same width.
TYPED_TEST(BatchWrite, ValuesOfAnotherClassAreRefused)
{
    using T = typename TestFixture::T;
    // The stored 1 sits at the position the refused batch aims at, and the batch carries a 0, so a
    // write that went through would show in the snapshot.
    Owned array(makeSparse<T>(3, 2, TestFixture::code, false, {{0, 0, T(1)}}));
    const ArraySnapshot before = ArraySnapshot::of(array);
    // One 64-bit zero is at least as wide as an element of the classes below, so valuesOf can
    // label it with any of their codes without reaching past the data.
    const std::vector<std::int64_t> values{0};
    const Positions one{{1}, {1}};
    // Includes uint32 and int8, which AllClasses lacks. They match int32 and uint8 in width, so a
    // check of the element size alone would let them pass.
    for (qxClassID other : {qxLOGICAL_CLASS, qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS,
                            qxINT32_CLASS, qxINT64_CLASS, qxUINT32_CLASS, qxINT8_CLASS}) {
        if (other == TestFixture::code)
            continue;
        const Failure failure = failureOf([&] { hv::setElements(array, one.indices(), valuesOf(values, other)); });
        EXPECT_EQ(failure.kind, "InvalidValueArray") << other;
    }
    EXPECT_EQ(ArraySnapshot::of(array), before);
}

class BatchWriteOf : public hvtesting::RuntimeTest {};

// Fixed inputs of the error cases: a 3 x 2 complex double array with no
// room to spare, a logical one, and a good batch of three.
struct ErrorInputs {
    Owned target{makeSparse<double>(3, 2, qxDOUBLE_CLASS, true, {{0, 0, 1, 2}, {2, 1, 3, 4}})};
    Owned logical{makeSparse<hv::Logical>(3, 2, qxLOGICAL_CLASS, false, {{0, 0, hv::Logical{1}}})};
    Owned dense{qxCreateNumericMatrix_730_proxy(3, 2, qxDOUBLE_CLASS, qxREAL)};
    // Two positions stored in target and a new one, (2, 2), so the full array would have to grow
    // if the write went ahead.
    Positions good{{1, 3, 2}, {1, 2, 2}};
    std::vector<double> values{5, 6, 7};
    std::vector<float> singles{5, 6, 7};
    hv::BatchValues real() const { return valuesOf(values, qxDOUBLE_CLASS); }
};

// One bad call and the error it must give. The call takes the inputs as an argument because they
// are built afresh inside each test. Printing the name keeps the function object's bytes out of
// the test output.
struct ErrorCase {
    const char* name;
    std::function<void(ErrorInputs&)> call;
    Failure expected;
    friend std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.name; }
};

hv::BatchIndices with(const Positions& p, hv::BorrowedVector<std::int32_t> rows)
{
    return {rows, p.indices().columns};
}

// Count that goes with a null pointer to mark a missing vector, as opposed to {nullptr, 0}, which
// is a valid empty one.
const std::int32_t none = -1;
const hv::BorrowedVector<std::int32_t> nullVector{nullptr, none};

class BatchWriteError : public BatchWriteOf, public ::testing::WithParamInterface<ErrorCase> {};

// Each bad input gives its error, the first in the order target, class,
// values, vectors, range, and leaves both arrays exactly as they were.
TEST_P(BatchWriteError, LeavesTheArrayExactlyAsItWas)
{
    ErrorInputs inputs;
    const ArraySnapshot target = ArraySnapshot::of(inputs.target);
    const ArraySnapshot logical = ArraySnapshot::of(inputs.logical);
    EXPECT_EQ(failureOf([&] { GetParam().call(inputs); }), GetParam().expected);
    EXPECT_EQ(ArraySnapshot::of(inputs.target), target);
    EXPECT_EQ(ArraySnapshot::of(inputs.logical), logical);
}

// Shared end of the row messages. They count elements of the batch from 0, while the indices
// themselves count from 1.
const char* const rowRange = " of the row vector is outside the 3-by-2 array; valid rows are 1 to 3.";

// Cases with Before in the name hold two errors at once, to pin which one is reported. The names
// become test name suffixes, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchWriteError,
    ::testing::Values(
        ErrorCase{"NullTarget",
                  [](ErrorInputs&) { hv::setElements(nullptr, {}, {}); },
                  {"InvalidTarget", "The sparse array handle is null."}},
        ErrorCase{"DenseTarget",
                  [](ErrorInputs& in) { hv::setComplexElements(in.dense, in.good.indices(), in.real(), in.real()); },
                  {"InvalidTarget", "The array is not a sparse array."}},
        ErrorCase{"NullValues",
                  [](ErrorInputs& in) { hv::setElements(in.target, {}, {{nullptr, none}, qxDOUBLE_CLASS}); },
                  {"NullVector", "The value vector is null."}},
        ErrorCase{"ValuesWithoutData",
                  [](ErrorInputs& in) { hv::setElements(in.target, in.good.indices(), {{nullptr, 3}, qxDOUBLE_CLASS}); },
                  {"NullVector", "The value vector is null."}},
        ErrorCase{"ValuesOfAnotherClassBeforeTheVectors",
                  [](ErrorInputs& in) { hv::setElements(in.target, {}, valuesOf(in.singles, qxSINGLE_CLASS)); },
                  {"InvalidValueArray", "The value vector holds single values; the array is double."}},
        ErrorCase{"NullImaginaryValues",
                  [](ErrorInputs& in) {
                      hv::setComplexElements(in.target, in.good.indices(), in.real(), {{nullptr, none}, qxDOUBLE_CLASS});
                  },
                  {"NullVector", "The imaginary value vector is null."}},
        ErrorCase{"RealValuesOfAnotherClass",
                  [](ErrorInputs& in) {
                      hv::setComplexElements(in.target, in.good.indices(), valuesOf(in.singles, qxSINGLE_CLASS), in.real());
                  },
                  {"InvalidValueArray", "The real value vector holds single values; the array is double."}},
        ErrorCase{"ImaginaryValuesIntoALogicalArray",
                  [](ErrorInputs& in) { hv::setComplexElements(in.logical, in.good.indices(), in.real(), in.real()); },
                  {"InvalidValueArray", "A logical array takes no imaginary values."}},
        ErrorCase{"NullRowsBeforeTheLengths",
                  [](ErrorInputs& in) {
                      // One value for three rows is a length error as well, but the null rows win.
                      // The temporary vector lives until the call returns, long enough for the
                      // borrowed pointer.
                      hv::setElements(in.target, with(in.good, nullVector), valuesOf(std::vector<double>{1}, qxDOUBLE_CLASS));
                  },
                  {"NullVector", "The row vector is null."}},
        ErrorCase{"NullColumns",
                  [](ErrorInputs& in) { hv::setElements(in.target, {in.good.indices().rows, nullVector}, in.real()); },
                  {"NullVector", "The column vector is null."}},
        ErrorCase{"ShorterColumnsBeforeTheRange",
                  [](ErrorInputs& in) {
                      // Rows 0 and 9 are out of range too, yet the lengths, 3 and 2, are compared
                      // first. A walk over the pairs before that would run past the two columns.
                      const Positions p{{0, 9, 9}, {1, 2}};
                      hv::setElements(in.target, p.indices(), in.real());
                  },
                  {"LengthMismatch", "The column vector has 2 element(s); the row vector has 3."}},
        ErrorCase{"LongerValues",
                  [](ErrorInputs& in) {
                      hv::setElements(in.target, in.good.indices(), valuesOf(std::vector<double>{1, 2, 3, 4}, qxDOUBLE_CLASS));
                  },
                  {"LengthMismatch", "The value vector has 4 element(s); the row vector has 3."}},
        ErrorCase{"ShorterImaginaryValues",
                  [](ErrorInputs& in) {
                      hv::setComplexElements(in.target, in.good.indices(), in.real(),
                                             valuesOf(std::vector<double>{1, 2}, qxDOUBLE_CLASS));
                  },
                  {"LengthMismatch", "The imaginary value vector has 2 element(s); the row vector has 3."}},
        ErrorCase{"RowZeroAfterGoodPositions",
                  [](ErrorInputs& in) {
                      // Elements 0 and 1, at (1, 1) and (3, 1), are good and element 2 is not. The
                      // unchanged snapshot shows that neither good one stays written.
                      const Positions p{{1, 3, 0}, {1, 1, 1}};
                      hv::setComplexElements(in.target, p.indices(), in.real(), in.real());
                  },
                  {"IndexOutOfRange", std::string("Row index 0 at element 2") + rowRange}},
        ErrorCase{"RowPastTheLast",
                  [](ErrorInputs& in) {
                      const Positions p{{4, 1, 1}, {1, 1, 1}};
                      hv::setElements(in.target, p.indices(), in.real());
                  },
                  {"IndexOutOfRange", std::string("Row index 4 at element 0") + rowRange}},
        ErrorCase{"MostNegativeRow",
                  [](ErrorInputs& in) {
                      // Subtracting 1 from the smallest 32-bit value overflows, so the range has
                      // to be checked before the index is made zero-based. The message must show
                      // the index as passed.
                      const Positions p{{1, std::numeric_limits<std::int32_t>::min(), 1}, {1, 1, 1}};
                      hv::setElements(in.target, p.indices(), in.real());
                  },
                  {"IndexOutOfRange", std::string("Row index -2147483648 at element 1") + rowRange}},
        ErrorCase{"ColumnZero",
                  [](ErrorInputs& in) {
                      const Positions p{{1, 1, 1}, {1, 0, 1}};
                      hv::setElements(in.target, p.indices(), in.real());
                  },
                  {"IndexOutOfRange",
                   "Column index 0 at element 1 of the column vector is outside the 3-by-2 array; valid columns are 1 to 2."}},
        ErrorCase{"ColumnPastTheLastOfALogicalArray",
                  [](ErrorInputs& in) {
                      const Positions p{{1, 1, 1}, {1, 2, 3}};
                      const std::vector<hv::Logical> bytes(3, hv::Logical{1});
                      hv::setElements(in.logical, p.indices(), valuesOf(bytes, qxLOGICAL_CLASS));
                  },
                  {"IndexOutOfRange",
                   "Column index 3 at element 2 of the column vector is outside the 3-by-2 array; valid columns are 1 to 2."}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A refused batch makes the target check, the class query and, for the
// range, the view's binding; nothing else.
TEST_F(BatchWriteOf, RefusedBatchMakesOnlyTheCheckingCalls)
{
    ErrorInputs in;
    const Strings checks{"qxIsSparse_proxy", "qxGetClassID_proxy"};
    const Strings binding{"qxGetM_proxy",           "qxGetN_proxy",         "qxGetIr_730_proxy",
                          "qxGetJc_730_proxy",      "qxGetData_proxy",      "qxIsComplex_proxy",
                          "qxGetImagData_proxy",    "qxGetElementSize_proxy", "qxGetNzmax_730_proxy"};
    {
        hvtesting::TraceScope trace;
        // Single values stop at the class check, so the view is not bound. The returned failure is
        // dropped, as only the calls matter here.
        failureOf([&] { hv::setElements(in.target, in.good.indices(), valuesOf(in.singles, qxSINGLE_CLASS)); });
        EXPECT_EQ(trace.calls(), checks);
    }
    {
        // Column 3 of a 2-column array fails in the range check, which needs the sizes from the
        // view. The exact match shows that no allocating or setting call followed.
        const Positions p{{1, 1, 1}, {1, 1, 3}};
        hvtesting::TraceScope trace;
        failureOf([&] { hv::setElements(in.target, p.indices(), in.real()); });
        Strings expected = checks;
        expected.insert(expected.end(), binding.begin(), binding.end());
        EXPECT_EQ(trace.calls(), expected);
    }
}

// For these codes the call returns quietly even with default vectors, instead of raising an error
// as a class mismatch does.
TEST_F(BatchWriteOf, UnsupportedClassIsLeftUnchangedWithoutAnyCheck)
{
    for (qxClassID code : unsupportedCodes) {
        Owned array(qxCreateSparseMatrix(2, 2, 1, code, qxCOMPLEX));
        const ArraySnapshot before = ArraySnapshot::of(array);
        EXPECT_EQ(failureOf([&] { hv::setElements(array, {}, {}); }).kind, "none") << code;
        EXPECT_EQ(failureOf([&] { hv::setComplexElements(array, {}, {}, {}); }).kind, "none") << code;
        EXPECT_EQ(ArraySnapshot::of(array), before) << code;
    }
}

TEST_F(BatchWriteOf, EmptyBatchChangesNothing)
{
    Owned array(makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{0, 0, 1}}));
    const ArraySnapshot before = ArraySnapshot::of(array);
    // A null pointer with a count of 0 is a valid empty vector, while null with -1 or with 3 is an
    // error in the cases above.
    const hv::BatchValues empty{{nullptr, 0}, qxDOUBLE_CLASS};
    hv::setComplexElements(array, {{nullptr, 0}, {nullptr, 0}}, empty, empty);
    EXPECT_EQ(ArraySnapshot::of(array), before) << "no imaginary part written, so the array stays real";
}

// Each allocation of a growing write that makes a real array complex fails
// in turn: out of memory, the array exactly as it was, nothing leaked.
TEST_F(BatchWriteOf, FailedAllocationLeavesTheArrayExactlyAsItWas)
{
    // Counted from 1, the sample stores only (3, 2). The batch overwrites that element and adds
    // three, so the stored count goes from 1 to 4.
    const Positions positions{{1, 2, 3, 1}, {1, 1, 2, 2}};
    const std::vector<double> real{5, 6, 7, 8}, imag{-5, -6, -7, -8};
    const auto write = [&](qxArray_tag* array) {
        hv::setComplexElements(array, positions.indices(), valuesOf(real, qxDOUBLE_CLASS), valuesOf(imag, qxDOUBLE_CLASS));
    };
    const auto sample = [] { return makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{2, 1, 3}}); };
    {
        // A run without failures establishes the number of allocations for the loop below. The
        // counter is reset after the sample is made, so only the write is counted.
        Owned clean(sample());
        qxResetAllocationPointCount();
        write(clean);
        EXPECT_EQ(qxAllocationPointCount(), 3u) << "new real, imaginary and row buffers";
    }
    // point counts from 0, so 0 to 2 covers the three allocations counted above. A write that
    // allocates more needs a longer loop.
    for (std::int64_t point = 0; point < 3; ++point) {
        Owned array(sample());
        const ArraySnapshot before = ArraySnapshot::of(array);
        // Armed only after the sample and its snapshot exist, so that the failure falls on the
        // write.
        qxFailAllocation(point);
        const Failure failure = failureOf([&] { write(array); });
        qxFailAllocation(-1);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(failure, (Failure{"AllocationFailure", "The batch of 4 element(s) could not be written: the runtime "
                                                          "could not allocate memory. The array is unchanged."}))
            << point;
        EXPECT_EQ(ArraySnapshot::of(array), before) << point;
    }
}

} // namespace
