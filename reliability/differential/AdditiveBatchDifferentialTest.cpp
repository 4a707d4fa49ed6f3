// Random runs of additive batches (hvsmu_add_values) on sparse arrays of
// every numeric class, checked after each against the dense model: an
// additive batch must do to the array what the model's batch write of its
// sums does to the model (each distinct position written once, in the order
// of its first entry, with the stored value plus its entries' values in
// order), with the same status and allocation points, also when an
// allocation fails.
//
// Environment: HV_ADDITIVE_SEED (base seed).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/ClassTraits.h>
#include <hvsparseutil/HVSparseMatrixViewAbi.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/RuntimeTrace.h>
#include <hvtesting/SplitMix.h>
#include <hvtesting/SummingModel.h>

#include "model/Harness.h"

namespace {

using namespace hvrel;
using hvtesting::SplitMix64;

// Copies the first sizeof(T) bytes of the pattern, on a little-endian machine the low ones, so a
// wider pattern is cut to T: for int16 the pattern ~0 - 2 becomes -3.
template <class T>
T fromBits(Bits bits)
{
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

// The bytes above T stay zero, as they do in difference(), so patterns of narrow classes compare
// as plain 64-bit numbers: int16 -1 is 0xFFFF here, not sign-extended.
template <class T>
Bits toBits(T value)
{
    Bits bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// A random value: for integers small, extreme or any pattern; for floating
// types finite, of very different magnitudes, so that the order of a sum
// shows (a NaN's payload after an addition is the compiler's choice).
template <class T>
T randomValue(SplitMix64& random)
{
    if constexpr (std::is_floating_point_v<T>) {
        const double magnitudes[] = {0, 1e-9, 1, 3, 1e8, 1e15};
        // 53 random bits scaled to [0, 1) and moved to [-0.5, 0.5), so both signs occur. The
        // magnitude 0 then gives 0.0 or -0.0, which differ in the bit comparison.
        const double unit = static_cast<double>(random.next() >> 11) * 0x1.0p-53 - 0.5;
        return static_cast<T>(unit * magnitudes[random.below(std::size(magnitudes))]);
    } else {
        Bits bits = 0;
        switch (random.below(4)) {
        case 0: break;
        case 1: bits = random.below(7); break;
        case 2: bits = ~Bits{0} - random.below(3); break;
        default: bits = random.next();
        }
        return fromBits<T>(bits);
    }
}

// The array against the model: count, capacity, complexity and every stored
// value; a description of the first difference.
std::optional<std::string> difference(const qxArray_tag* array, const DenseModel& model)
{
    const std::uint32_t n = qxGetN_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    const auto* pr = static_cast<const unsigned char*>(qxGetData_proxy(array));
    const auto* pi = static_cast<const unsigned char*>(qxGetImagData_proxy(array));
    const std::uint32_t size = model.elementSize();
    // jc[n] is the number of stored elements. With the counts equal, asking model.stored() for
    // each of the array's positions is enough to find an element that only the model holds,
    // provided that no position occurs twice in a column.
    if (jc[n] != model.count())
        return "count " + std::to_string(jc[n]) + ", model " + std::to_string(model.count());
    if (qxGetNzmax_730_proxy(array) != model.capacity())
        return "capacity " + std::to_string(qxGetNzmax_730_proxy(array)) + ", model " +
               std::to_string(model.capacity());
    if (qxIsComplex_proxy(array) != model.complex())
        return "complexity differs";
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::uint32_t p = jc[k]; p < jc[k + 1]; ++p) {
            Bits real = 0, imag = 0;
            std::memcpy(&real, pr + std::size_t{p} * size, size);
            if (pi != nullptr)
                std::memcpy(&imag, pi + std::size_t{p} * size, size);
            const std::string at = " at (" + std::to_string(ir[p]) + ", " + std::to_string(k) + ")";
            if (!model.stored(ir[p], k))
                return "stored" + at;
            if (real != model.part(ir[p], k, true) || imag != model.part(ir[p], k, false))
                return "value" + at + ": " + std::to_string(real) + " + " + std::to_string(imag) + "i, model " +
                       std::to_string(model.part(ir[p], k, true)) + " + " + std::to_string(model.part(ir[p], k, false)) +
                       "i";
        }
    return std::nullopt;
}

struct Shape {
    std::uint32_t rows, columns;
};

constexpr Shape shapes[] = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {12, 7}, {3, 40}, {40, 3}, {100, 100}, {1, 1300}};

template <qxClassID C>
void runCase(std::uint64_t seed)
{
    using T = hv::ElementOf<C>;
    SplitMix64 random(seed);
    const Shape shape = shapes[random.below(std::size(shapes))];
    const bool complex = random.chance(40);
    const std::uint32_t density = random.below(60);
    const std::uint32_t size = sizeof(T);

    std::vector<hvtesting::Element<T>> initial;
    for (std::uint32_t j = 0; j < shape.columns; ++j)
        for (std::uint32_t i = 0; i < shape.rows; ++i)
            if (random.below(100) < density)
                initial.push_back({i, j, randomValue<T>(random),
                                   complex ? randomValue<T>(random) : T{}});
    const auto count = static_cast<std::uint32_t>(initial.size());
    // Between 0 and 78 spare slots (2 * 39), and none in about one run of three, so batches meet
    // both free and exhausted capacity. The model gets the same number, because difference()
    // compares capacities.
    const std::uint32_t capacity = count + random.below(3) * random.below(40);
    qxArray_tag* array = hvtesting::makeSparse<T>(shape.rows, shape.columns, C, complex, initial, capacity);
    DenseModel model(shape.rows, shape.columns, C, size, complex, capacity);
    for (const auto& e : initial)
        model.place(e.row, e.column, toBits(e.real), toBits(e.imag));

    for (int step = 0; step < 40; ++step) {
        const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
        // Positions from a small pool, so that they repeat; one batch in ten
        // holds a position outside the array.
        const std::uint32_t entries = random.below(30);
        // At most 12 distinct positions: a batch of 13 to 29 entries must repeat one, and in the 1
        // x 1 shape all entries meet at one position. A batch may also be empty.
        const std::uint32_t poolSize = 1 + random.below(12);
        std::vector<std::pair<std::int32_t, std::int32_t>> pool;
        for (std::uint32_t p = 0; p < poolSize; ++p)
            pool.emplace_back(1 + random.below(shape.rows), 1 + random.below(shape.columns));
        const bool withImag = random.chance(40);
        const bool outside = random.chance(10);
        std::vector<std::int32_t> rows, columns;
        std::vector<T> real, imag;
        for (std::uint32_t n = 0; n < entries; ++n) {
            const auto [i, j] = pool[random.below(poolSize)];
            rows.push_back(i);
            columns.push_back(j);
            real.push_back(randomValue<T>(random));
            imag.push_back(randomValue<T>(random));
        }
        if (outside && entries > 0)
            rows[random.below(entries)] = static_cast<std::int32_t>(shape.rows + 1);

        // The model's batch write of the sums.
        Operation op;
        op.kind = withImag ? OperationKind::SetComplexElements : OperationKind::SetElements;
        op.failAt = random.chance(25) ? static_cast<std::int32_t>(random.below(4)) : -1;
        // Maps a position to its index in op.batch, which keeps the order of first entries; the
        // map's own sorted order is not used. With 10 stored at (2, 3), the entries (2, 3) +5, (1,
        // 1) +7, (2, 3) +4 give a batch of two: (2, 3) with 19, then (1, 1).
        std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> first;
        for (std::uint32_t n = 0; n < entries; ++n) {
            // No sums are formed when a row lies outside, since model.part() would be asked for a
            // position the array does not have; the entries go to the model with zero values
            // instead.
            if (outside) {
                op.batch.push_back({rows[n], columns[n], 0, 0});
                continue;
            }
            const auto [it, fresh] = first.try_emplace({rows[n], columns[n]}, op.batch.size());
            if (fresh) {
                const auto i = static_cast<std::uint32_t>(rows[n] - 1), j = static_cast<std::uint32_t>(columns[n] - 1);
                op.batch.push_back({rows[n], columns[n], model.part(i, j, true), model.part(i, j, false)});
            }
            // Looked up only after the push_back above, which may move the batch's storage and
            // leave an earlier reference dangling.
            BatchEntry& entry = op.batch[it->second];
            // Added one at a time in entry order, because floating sums depend on it: 1e15 + 1e-9
            // - 1e15 is 0, but 1e15 - 1e15 + 1e-9 is 1e-9.
            entry.real = toBits(hvtesting::wrappedSum(fromBits<T>(entry.real), real[n]));
            if (withImag)
                entry.imag = toBits(hvtesting::wrappedSum(fromBits<T>(entry.imag), imag[n]));
        }
        const Expected expected = model.apply(op);

        const auto k = static_cast<std::int32_t>(entries);
        // Counter and failure are set directly before the call, after the model and the vectors
        // have done their work, and the failure is switched off with -1 directly after it, so only
        // hvsmu_add_values runs under them.
        qxResetAllocationPointCount();
        qxFailAllocation(op.failAt);
        const hvsmu_status status = hvsmu_add_values(array, rows.data(), k, columns.data(), k, C, real.data(), k,
                                                     withImag ? imag.data() : nullptr, withImag ? k : -1, nullptr);
        qxFailAllocation(-1);
        // Fatal, as array and model would go separate ways from here; a wrong allocation count
        // below is not, so the contents are still compared.
        ASSERT_EQ(status, statusOf(expected.outcome)) << where << ": " << hvsmu_last_error_message();
        EXPECT_EQ(qxAllocationPointCount(), expected.allocationPoints) << where;
        const auto differs = difference(array, model);
        ASSERT_EQ(differs, std::nullopt) << where;
    }
    qxDestroyArray_proxy(array);
}

class AdditiveBatchDifferential : public hvtesting::RuntimeTest {};

TEST_F(AdditiveBatchDifferential, EveryRunAgreesWithTheModelsBatchWriteOfTheSums)
{
    const char* seedText = std::getenv("HV_ADDITIVE_SEED");
    const std::uint64_t base = seedText != nullptr ? std::strtoull(seedText, nullptr, 10) : 18;
    for (std::uint64_t run = 0; run < 300; ++run) {
        // The factor exceeds the 300 runs, so neighbouring base seeds share no run: base 18 uses
        // 18000054 to 18000353, base 19 starts at 19000057. Seed 18000057 in a message is thus run
        // 3 of base 18, an int16 case.
        const std::uint64_t seed = base * 1000003 + run;
        switch (run % 6) {
        case 0: runCase<qxDOUBLE_CLASS>(seed); break;
        case 1: runCase<qxSINGLE_CLASS>(seed); break;
        case 2: runCase<qxUINT8_CLASS>(seed); break;
        case 3: runCase<qxINT16_CLASS>(seed); break;
        case 4: runCase<qxINT32_CLASS>(seed); break;
        default: runCase<qxINT64_CLASS>(seed); break;
        }
        // A failed ASSERT returns only from runCase; without this check the loop would go on with
        // the next seed.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
