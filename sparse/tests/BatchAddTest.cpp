// The additive batch merge against a dense model that sums.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparse/BatchMerge.h>
#include <hvsparse/HVSparseMatrixImpl.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SparseArrayBuilder.h>
#include <hvtesting/SummingModel.h>

namespace {

using View = hv::HVSparseMatrixImpl<hv::DefaultGrowth>;
using hvtesting::ArraySnapshot;
using hvtesting::makeSparse;
using hvtesting::storedElements;
using hvtesting::SummingModel;

// A batch of 0-based positions in the order given, with its values.
template <class T>
struct Batch {
    // Entry n lies at (rows[n], columns[n]) and has the values real[n] and imag[n]; a part that is
    // passed as null may stay empty.
    std::vector<std::uint32_t> rows, columns;
    std::vector<T> real, imag;

    hv::BatchPositions positions() const
    {
        hv::BatchPositions p;
        for (std::size_t n = 0; n < rows.size(); ++n)
            p.add(rows[n], columns[n]);
        return p;
    }
};

// One shape of array and batch. The test draws numbers below rows, columns and poolSize, so they
// must be above 0, and stored must not exceed the positions there are to draw, or filling the
// array would not end.
struct AddCase {
    const char* name;
    std::uint32_t rows, columns;
    std::uint32_t stored;   // elements stored before, at random positions
    std::uint32_t capacity; // at least stored
    std::uint32_t batchSize;
    std::uint32_t poolSize; // distinct positions the batch draws from, with repeats

    friend std::ostream& operator<<(std::ostream& out, const AddCase& c) { return out << c.name; }
};

// SpareRoomMergesInPlace reaches at most 30 + 40 = 70 elements, within its capacity of 200. In
// TooWideToPack a row takes 32 bits, a column 20 and an index into the batch of 9000 another 14,
// together 66, more than a 64-bit word holds.
const AddCase addCases[] = {
    {"SpareRoomMergesInPlace", 20, 20, 30, 200, 60, 40},
    {"StoredPositionsOnlyOften", 20, 20, 60, 60, 300, 30},
    {"EmptyArray", 30, 30, 0, 0, 200, 80},
    {"GrowthPastTheThreshold", 100, 100, 10, 10, 900, 650},
    {"ManyDuplicates", 50, 40, 100, 100, 5000, 200},
    {"ClampedToTheArraySize", 10, 10, 5, 5, 300, 100},
    {"SingleColumn", 500, 1, 50, 64, 400, 300},
    {"ThreeDigitPasses", 5000, 3000, 100, 100, 2000, 1500},
    {"TooWideToPack", 4000000000u, 1u << 20, 40, 64, 9000, 3000},
};

template <class T>
class BatchAdd : public hvtesting::RuntimeTest {
protected:
    // A type without a branch of its own falls through to qxINT64_CLASS, so a type added to
    // ElementTypes needs one here too.
    static constexpr qxClassID code = std::is_same_v<T, double>          ? qxDOUBLE_CLASS
                                      : std::is_same_v<T, float>         ? qxSINGLE_CLASS
                                      : std::is_same_v<T, std::uint8_t>  ? qxUINT8_CLASS
                                      : std::is_same_v<T, std::int16_t>  ? qxINT16_CLASS
                                      : std::is_same_v<T, std::int32_t>  ? qxINT32_CLASS
                                                                         : qxINT64_CLASS;

    // Values that make integer sums wrap and floating sums depend on their order.
    static T value(std::mt19937& random)
    {
        // Ten equal chances. For floating types 0 gives zero, 1 and 2 a magnitude up to 1e12, 3 to
        // 5 up to 1, and 6 to 9 up to 1e-9. Doubles near 1e12 lie about 1e-4 apart, so they
        // swallow the smallest terms, and adding in another order can give other bits.
        const auto pick = std::uniform_int_distribution<int>(0, 9)(random);
        if constexpr (std::is_floating_point_v<T>) {
            if (pick == 0)
                return T(0);
            const double magnitude = pick < 3 ? 1e12 : pick < 6 ? 1.0 : 1e-9;
            return static_cast<T>(std::uniform_real_distribution<double>(-1, 1)(random) * magnitude);
        } else {
            if (pick == 0)
                return std::numeric_limits<T>::max();
            if (pick == 1)
                return std::numeric_limits<T>::min();
            // Drawn as int because the standard distribution is not defined for 8-bit types. The
            // cast wraps negative draws for std::uint8_t: -100 becomes 156.
            return static_cast<T>(std::uniform_int_distribution<int>(-100, 100)(random));
        }
    }
};

using ElementTypes = ::testing::Types<double, float, std::uint8_t, std::int16_t, std::int32_t, std::int64_t>;
TYPED_TEST_SUITE(BatchAdd, ElementTypes);

// Random batches with repeated, stored and new positions, into real and
// complex arrays with real or both parts: the array holds the model's sums
// (bit for bit: the floating sums in the batch's order, from the stored
// value), and the column starts and capacity of the overwriting batch of the
// same positions.
TYPED_TEST(BatchAdd, HoldsTheSumsOfTheModelAtTheCapacityOfTheBatchWrite)
{
    using T = TypeParam;
    constexpr qxClassID code = TestFixture::code;
    for (const AddCase& c : addCases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(31);
        // The upper bound is inclusive, hence n - 1; n must not be 0, which would wrap to the full
        // 32-bit range.
        const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
        // Multiplied in 64 bits, since the product can pass 32: ThreeDigitPasses gives 15 million
        // and is not tall, TooWideToPack gives about 4.2e15 and is.
        const bool tall = std::uint64_t{c.rows} * c.columns > (std::uint64_t{1} << 32);
        // A tall array draws from its last columns, so that the builder stays small.
        const auto position = [&] {
            return std::pair{below(c.rows), tall ? c.columns - 1 - below(8) : below(c.columns)};
        };
        // Keyed by column, then row, so that walking the map yields compressed-column order. A
        // position drawn twice replaces its value without raising the size, so the loop runs until
        // there are enough distinct positions.
        std::map<std::pair<std::uint32_t, std::uint32_t>, hvtesting::Element<T>> unique;
        while (unique.size() < c.stored) {
            const auto [i, j] = position();
            unique[{j, i}] = {i, j, TestFixture::value(random), TestFixture::value(random)};
        }
        std::vector<hvtesting::Element<T>> initial;
        for (const auto& [key, e] : unique)
            initial.push_back(e);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pool;
        for (std::uint32_t p = 0; p < c.poolSize; ++p) {
            if (!initial.empty() && below(3) == 0) {
                const auto& e = initial[below(static_cast<std::uint32_t>(initial.size()))];
                pool.emplace_back(e.row, e.column);
            } else {
                pool.push_back(position());
            }
        }
        Batch<T> batch;
        for (std::uint32_t n = 0; n < c.batchSize; ++n) {
            // Drawing from a small pool forces repeats: ManyDuplicates spreads 5000 additions over
            // at most 200 positions, on average 25 or more each.
            const auto [i, j] = pool[below(c.poolSize)];
            batch.rows.push_back(i);
            batch.columns.push_back(j);
            batch.real.push_back(TestFixture::value(random));
            batch.imag.push_back(TestFixture::value(random));
        }
        for (bool complex : {false, true}) {
            for (bool withImag : {false, true}) {
                SCOPED_TRACE(std::string(complex ? "complex" : "real") + (withImag ? ", both parts" : ", real part"));
                // The drawn elements carry imaginary values even when the array is real and has
                // nowhere to keep them, so the model must then start from zero.
                std::vector<hvtesting::Element<T>> start = initial;
                if (!complex)
                    for (auto& e : start)
                        e.imag = T{};
                SummingModel<T> model(start);
                for (std::size_t n = 0; n < batch.rows.size(); ++n)
                    model.add(batch.rows[n], batch.columns[n], batch.real[n], withImag ? &batch.imag[n] : nullptr);

                qxArray_tag* added = makeSparse<T>(c.rows, c.columns, code, complex, initial, c.capacity);
                qxArray_tag* written = makeSparse<T>(c.rows, c.columns, code, complex, initial, c.capacity);
                {
                    View view(added);
                    ASSERT_EQ(hv::addBatch(view, batch.positions(), batch.real.data(),
                                           withImag ? batch.imag.data() : nullptr),
                              hv::WriteFailure::None);
                }
                {
                    View view(written);
                    // The imaginary values are left out even when the addition has them: this
                    // array only supplies the expected capacity and column starts, which the
                    // comparison takes to depend on positions alone.
                    ASSERT_EQ(hv::writeBatch(view, batch.positions(), batch.real.data(), nullptr),
                              hv::WriteFailure::None);
                }
                EXPECT_EQ(hv::compressedColumnViolation(added), std::nullopt);
                EXPECT_EQ(storedElements<T>(added), model.stored());
                EXPECT_EQ(qxIsComplex_proxy(added), complex || withImag);
                EXPECT_EQ(qxGetNzmax_730_proxy(added), qxGetNzmax_730_proxy(written));
                const std::uint32_t* jcAdded = qxGetJc_730_proxy(added);
                const std::uint32_t* jcWritten = qxGetJc_730_proxy(written);
                EXPECT_EQ(std::vector<std::uint32_t>(jcAdded, jcAdded + c.columns + 1),
                          std::vector<std::uint32_t>(jcWritten, jcWritten + c.columns + 1));
                qxDestroyArray_proxy(added);
                qxDestroyArray_proxy(written);
            }
        }
    }
}

class BatchAddOfDoubles : public hvtesting::RuntimeTest {};

// Sums start from the stored value and follow the batch's order: with
// 1e16 stored, adding 1 and then 1 gives 1e16 (each 1 is lost), where adding
// their sum 2 would give 1e16 + 2; a new element starts from +0.
TEST_F(BatchAddOfDoubles, SumsStartFromTheStoredValueInTheBatchsOrder)
{
    qxArray_tag* a = makeSparse<double>(3, 2, qxDOUBLE_CLASS, false, {{0, 0, 1e16}}, 1);
    // The two positions alternate: (0, 0) gets 1 and 1, (1, 1) gets -0.0 twice. Doubles near 1e16
    // lie 2 apart, so 1e16 + 1 is a tie that rounds back to 1e16. The new element does not fit the
    // capacity of 1, so these sums also pass through growth.
    const Batch<double> batch{{0, 1, 0, 1}, {0, 1, 0, 1}, {1, -0.0, 1, -0.0}, {}};
    {
        View view(a);
        ASSERT_EQ(hv::addBatch(view, batch.positions(), batch.real.data(), static_cast<const double*>(nullptr)),
                  hv::WriteFailure::None);
    }
    const auto stored = storedElements<double>(a);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].real, 1e16);
    EXPECT_EQ(stored[1].real, 0.0);
    // The comparison above takes -0.0 as equal to 0.0; the sign bit is what tells a sum started
    // from +0 from a copy of the first -0.0.
    EXPECT_FALSE(std::signbit(stored[1].real)) << "+0 + -0 + -0 is +0";
    qxDestroyArray_proxy(a);
}

struct AddFailureCase {
    const char* name;
    bool complex;
    std::uint32_t capacity; // 8: room to spare, 2: growth
    bool withImag;
    std::uint64_t points; // allocation points of the addition

    friend std::ostream& operator<<(std::ostream& out, const AddFailureCase& c) { return out << c.name; }
};

class BatchAddFailure : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<AddFailureCase> {};

// Each allocation the addition makes fails in turn: out of memory, and the
// array is bit for bit as it was, its buffers the same blocks.
TEST_P(BatchAddFailure, LeavesTheArrayExactlyAsItWas)
{
    const AddFailureCase& c = GetParam();
    // (1, 0) and (0, 2) are stored, (3, 0) and (2, 1) are new, so the result has four elements:
    // too many for a capacity of 2, few enough for 8.
    const Batch<double> batch{{3, 1, 0, 2, 2, 1}, {0, 0, 2, 1, 1, 0}, {5, 6, 7, 0, 9, 1}, {-5, -6, -7, 0, -9, -1}};
    const std::vector<hvtesting::Element<double>> initial{{1, 0, 1, -1}, {0, 2, 2, -2}};
    const auto add = [&](qxArray_tag* a) {
        View view(a);
        return hv::addBatch(view, batch.positions(), batch.real.data(), c.withImag ? batch.imag.data() : nullptr);
    };
    {
        qxArray_tag* clean = makeSparse<double>(4, 3, qxDOUBLE_CLASS, c.complex, initial, c.capacity);
        // Reset once the array is built, so that only the addition is counted. The check of the
        // count keeps the loop below from missing an allocation.
        qxResetAllocationPointCount();
        ASSERT_EQ(add(clean), hv::WriteFailure::None);
        EXPECT_EQ(qxAllocationPointCount(), c.points);
        qxDestroyArray_proxy(clean);
    }
    for (std::uint64_t point = 0; point < c.points; ++point) {
        qxArray_tag* a = makeSparse<double>(4, 3, qxDOUBLE_CLASS, c.complex, initial, c.capacity);
        const ArraySnapshot before = ArraySnapshot::of(a);
        // With reallocation moving blocks, a live buffer that was reallocated before the failure
        // would show as a different block in the snapshot.
        qxSetMovingRealloc(true);
        // The allocation with this number, counted from 0, fails; -1 turns that off before the
        // next snapshot and array are made.
        qxFailAllocation(static_cast<std::int64_t>(point));
        EXPECT_EQ(add(a), hv::WriteFailure::OutOfMemory) << point;
        qxFailAllocation(-1);
        EXPECT_EQ(ArraySnapshot::of(a), before) << point;
        qxDestroyArray_proxy(a);
    }
}

// The counts match what FreshBuffers::allocate asks for. Growth takes a real and a rows block (2),
// and an imaginary one when the array is complex or becomes so (3); in spare room only the
// zero-filled imaginary block is needed (1).
INSTANTIATE_TEST_SUITE_P(
    Points, BatchAddFailure,
    ::testing::Values(AddFailureCase{"GrowthOfARealArray", false, 2, false, 2},
                      AddFailureCase{"GrowthOfAComplexArray", true, 2, true, 3},
                      AddFailureCase{"GrowthWithANewImaginaryBuffer", false, 2, true, 3},
                      AddFailureCase{"NewImaginaryBufferInSpareRoom", false, 8, true, 1}),
    [](const ::testing::TestParamInfo<AddFailureCase>& info) { return std::string(info.param.name); });

} // namespace
