// libFuzzer target of the view entries: decodes its input into a starting
// array (shape, numeric or logical class, complexity, contents, now and then
// a broken structure) and a sequence of binds, bound writes and additive
// batches, some with an allocation failure. On a well-formed array each call
// must agree with the dense model (a bound write with the model's part
// write, an additive batch with its batch write of the sums), and every
// binding an entry gives must be the array's runtime record; on a broken
// one every bind and additive batch must refuse it and leave it as it was.
// The sanitizers catch any access outside a buffer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include <hvsparseutil/ClassTraits.h>
#include <hvsparseutil/HVSparseMatrixViewAbi.h>
#include <hvtesting/ArraySnapshot.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvtesting/SummingModel.h>

#include "model/Harness.h"

namespace {

using namespace hvrel;

// Aborting rather than returning makes libFuzzer treat the disagreement as a crash and save the
// input that caused it.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "view fuzz: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// Compares a binding with what the runtime reports for the array now. The terms short-circuit in
// order, so jc is indexed with b.columns only after it has matched the array's own column count.
// For the same reason it may only be called on a well-formed array.
bool recordsEqual(qxArray_tag* array, const hvsmu_binding& b)
{
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    return b.columnStarts == jc && b.rowIndices == qxGetIr_730_proxy(array) && b.realValues == qxGetData_proxy(array) &&
           b.imagValues == (qxIsComplex_proxy(array) ? qxGetImagData_proxy(array) : nullptr) &&
           b.rows == qxGetM_proxy(array) && b.columns == qxGetN_proxy(array) && b.numNonZeros == jc[b.columns] &&
           b.capacity == qxGetNzmax_730_proxy(array) && b.classId == qxGetClassID_proxy(array) &&
           b.elementSize == qxGetElementSize_proxy(array);
}

// The array holds what the model holds.
bool agrees(const qxArray_tag* array, const DenseModel& model)
{
    const std::uint32_t n = qxGetN_proxy(array);
    const std::uint32_t* jc = qxGetJc_730_proxy(array);
    const std::uint32_t* ir = qxGetIr_730_proxy(array);
    const auto* pr = static_cast<const unsigned char*>(qxGetData_proxy(array));
    const auto* pi = static_cast<const unsigned char*>(qxGetImagData_proxy(array));
    const std::uint32_t size = model.elementSize();
    // The totals come first because the loop below only shows that each element of the array is in
    // the model. With equal counts and no position stored twice, the model cannot hold an extra
    // one either.
    if (jc[n] != model.count() || qxGetNzmax_730_proxy(array) != model.capacity() ||
        qxIsComplex_proxy(array) != model.complex())
        return false;
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::uint32_t p = jc[k]; p < jc[k + 1]; ++p) {
            // Both start at zero because memcpy fills only the low size bytes, while the model
            // keeps its upper bytes zero. For a real array imag stays zero, which is also what the
            // model holds there.
            Bits real = 0, imag = 0;
            std::memcpy(&real, pr + std::size_t{p} * size, size);
            if (pi != nullptr)
                std::memcpy(&imag, pi + std::size_t{p} * size, size);
            if (!model.stored(ir[p], k) || real != model.part(ir[p], k, true) || imag != model.part(ir[p], k, false))
                return false;
        }
    return true;
}

template <class T>
T fromBits(Bits bits)
{
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

// The inverse of fromBits. The bytes above sizeof(T) stay zero, so results compare equal to values
// the model has masked.
template <class T>
Bits toBits(T value)
{
    Bits bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// A value from the input; floating ones finite (a NaN's payload after an
// addition is the compiler's choice).
template <class T>
T decodeValue(FuzzedDataProvider& in)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(in.ConsumeFloatingPointInRange<double>(-1e15, 1e15));
    else
        return fromBits<T>(in.ConsumeIntegral<std::uint64_t>());
}

// Runs one decoded case for class C. The array and the model start from the same elements and
// receive the same operations, and are compared after each step. Values are drawn in a fixed
// order, so adding or moving a Consume call changes what every saved input means.
template <qxClassID C>
void run(FuzzedDataProvider& in)
{
    using T = hv::ElementOf<C>;
    constexpr bool logical = C == qxLOGICAL_CLASS;
    const std::uint32_t rows = in.ConsumeIntegralInRange<std::uint32_t>(1, 12);
    const std::uint32_t columns = in.ConsumeIntegralInRange<std::uint32_t>(1, 12);
    const bool complex = !logical && in.ConsumeBool();
    std::vector<hvtesting::Element<T>> initial;
    // Columns outside and rows inside give the elements in the column-major, ascending order of
    // compressed columns. A drawn value may itself be zero, so an element can be stored and still
    // read as zero.
    for (std::uint32_t j = 0; j < columns; ++j)
        for (std::uint32_t i = 0; i < rows; ++i)
            if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
                const T real = logical ? T(in.ConsumeIntegral<std::uint8_t>()) : decodeValue<T>(in);
                initial.push_back({i, j, real, complex ? decodeValue<T>(in) : T{}});
            }
    const auto count = static_cast<std::uint32_t>(initial.size());
    // Zero to four spare slots: with none, the first insertion already has to grow the array; with
    // four, several go in before any growth.
    const std::uint32_t capacity = count + in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
    qxArray_tag* array = hvtesting::makeSparse<T>(rows, columns, C, complex, initial, capacity);
    DenseModel model(rows, columns, C, sizeof(T), complex, capacity);
    for (const auto& e : initial)
        model.place(e.row, e.column, toBits(e.real), toBits(e.imag));

    // Now and then a broken structure.
    std::uint32_t* jc = qxGetJc_730_proxy(array);
    std::uint32_t* ir = qxGetIr_730_proxy(array);
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: jc[0] = 1; break;
    // The last column start now claims one element more than the capacity.
    case 1: jc[columns] = capacity + 1; break;
    // Row indices are 0-based, so rows is the first value outside: with 5 rows the last element
    // claims row 5, while 4 is the highest allowed.
    case 2: if (count > 0) ir[count - 1] = rows; break;
    // jc[1] > 1 means that column 0 has at least two elements, so the copy gives that column the
    // same row twice.
    case 3: if (count > 1 && jc[1] > 1) ir[1] = ir[0]; break;
    // The start of column 1 exceeds the final count, so the column starts decrease further on.
    case 4: if (columns > 1) jc[1] = count + 1; break;
    default: break;
    }
    // Asked of the checker instead of derived from the case drawn, since a case whose condition
    // does not hold leaves the array intact.
    const bool malformed = hv::compressedColumnViolation(array).has_value();

    const int steps = in.ConsumeIntegralInRange<int>(0, 24);
    // An exhausted provider returns the lowest value of each range, so without the second
    // condition the remaining steps would all be the same bind.
    for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
        const hvtesting::ArraySnapshot before = hvtesting::ArraySnapshot::of(array);
        hvsmu_binding binding{};
        // About one step in eight numbers an allocation to fail, counted from 0; -1 means none.
        // The writes below reach at most three points, 0 to 2, so a 3 stays armed without firing.
        const std::int64_t failAt = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<int>(0, 3) : -1;
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: {
            const hvsmu_status status = hvsmu_bind(array, C, &binding);
            require(status == (malformed ? HVSMU_MALFORMED_ARRAY : HVSMU_OK), "bind: status");
            require(malformed || recordsEqual(array, binding), "bind: binding");
            break;
        }
        case 1: {
            // Indices are 1-based, so 0 and rows + 1 lie just outside: 12 rows draw from 0 to 13,
            // and the range check is exercised on both sides.
            const auto row = static_cast<std::int32_t>(in.ConsumeIntegralInRange<std::uint32_t>(0, rows + 1));
            const auto column = static_cast<std::int32_t>(in.ConsumeIntegralInRange<std::uint32_t>(0, columns + 1));
            const bool real = logical || in.ConsumeBool();
            const T value = logical ? T(in.ConsumeIntegral<std::uint8_t>()) : decodeValue<T>(in);
            Operation op;
            // The model ignores a part write on a class that is not numeric, so a logical write
            // has to go in as a whole write, which it handles as a write of the real part.
            op.kind = logical ? OperationKind::SetWhole : OperationKind::SetPart;
            op.real = real;
            op.row = row;
            op.column = column;
            op.valueReal = toBits(value);
            op.failAt = static_cast<std::int32_t>(failAt);
            const Expected expected = model.apply(op);
            // Armed only around the call, so that snapshots and the model run without it, and
            // cleared afterwards because the numbered allocation may never have been reached.
            qxFailAllocation(failAt);
            const hvsmu_status status = hvsmu_bound_set_value(
                array, C, row, column, real ? HVSMU_PART_REAL : HVSMU_PART_IMAGINARY, &value, &binding);
            qxFailAllocation(-1);
            if (malformed) {
                // A bound write is not required to notice a broken structure; only if it reports
                // one must the array be unchanged. The model has applied the operation by now, but
                // it is not consulted again for a broken array.
                require(status != HVSMU_MALFORMED_ARRAY || hvtesting::ArraySnapshot::of(array) == before,
                        "bound write: a refusal changed the broken array");
                break;
            }
            require(status == statusOf(expected.outcome), "bound write: status");
            require(status != HVSMU_OK || recordsEqual(array, binding), "bound write: binding");
            break;
        }
        default: {
            const std::uint32_t entries = in.ConsumeIntegralInRange<std::uint32_t>(0, 16);
            const bool withImag = !logical && in.ConsumeBool();
            std::vector<std::int32_t> rowVector, columnVector;
            std::vector<T> real, imag;
            for (std::uint32_t n = 0; n < entries; ++n) {
                // Positions are drawn inside the array, so no range error is expected here.
                // Repeats are welcome, as their values have to add up.
                rowVector.push_back(static_cast<std::int32_t>(in.ConsumeIntegralInRange<std::uint32_t>(1, rows)));
                columnVector.push_back(static_cast<std::int32_t>(in.ConsumeIntegralInRange<std::uint32_t>(1, columns)));
                real.push_back(logical ? T{} : decodeValue<T>(in));
                imag.push_back(logical ? T{} : decodeValue<T>(in));
            }
            const auto k = static_cast<std::int32_t>(entries);
            qxFailAllocation(failAt);
            const hvsmu_status status =
                hvsmu_add_values(array, rowVector.data(), k, columnVector.data(), k, C, real.data(), k,
                                 withImag ? imag.data() : nullptr, withImag ? k : -1, &binding);
            qxFailAllocation(-1);
            if (logical || malformed) {
                // The class is judged before the structure: a logical array that is also broken
                // must report the invalid value array.
                require(status == (logical ? HVSMU_INVALID_VALUE_ARRAY : HVSMU_MALFORMED_ARRAY),
                        "additive batch: refusal status");
                require(hvtesting::ArraySnapshot::of(array) == before, "additive batch: a refusal changed the array");
                break;
            }
            if constexpr (!logical) {
                Operation op;
                op.kind = withImag ? OperationKind::SetComplexElements : OperationKind::SetElements;
                op.failAt = static_cast<std::int32_t>(failAt);
                // Maps each position to its entry in op.batch, so that repeated positions share
                // one entry. With 5 stored at (1, 1), the entries +2 and +3 there become a single
                // write of 10.
                std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> first;
                for (std::uint32_t n = 0; n < entries; ++n) {
                    const auto [it, fresh] = first.try_emplace({rowVector[n], columnVector[n]}, op.batch.size());
                    if (fresh) {
                        const auto i = static_cast<std::uint32_t>(rowVector[n] - 1);
                        const auto j = static_cast<std::uint32_t>(columnVector[n] - 1);
                        // Seeded from the model before apply changes it. A position that is not
                        // stored gives zero, so its sum starts from nothing.
                        op.batch.push_back({rowVector[n], columnVector[n], model.part(i, j, true), model.part(i, j, false)});
                    }
                    BatchEntry& e = op.batch[it->second];
                    // Added one at a time in entry order, because a floating-point sum depends on
                    // the order of its terms.
                    e.real = toBits(hvtesting::wrappedSum(fromBits<T>(e.real), real[n]));
                    if (withImag)
                        e.imag = toBits(hvtesting::wrappedSum(fromBits<T>(e.imag), imag[n]));
                }
                const Expected expected = model.apply(op);
                require(status == statusOf(expected.outcome), "additive batch: status");
                require(status != HVSMU_OK || recordsEqual(array, binding), "additive batch: binding");
                // The snapshot must match after any failure, so a batch may not keep buffers it
                // has grown before a later allocation failed.
                require(status == HVSMU_OK || hvtesting::ArraySnapshot::of(array) == before,
                        "additive batch: a failure changed the array");
            }
            break;
        }
        }
        if (!malformed) {
            // The structure is checked first because agrees follows the column starts and row
            // indices without bounds checks of its own.
            require(!hv::compressedColumnViolation(array).has_value(), "the array is no longer well-formed");
            require(agrees(array, model), "the array disagrees with the model");
        }
    }
    qxDestroyArray_proxy(array);
}

} // namespace

// The first value drawn picks the element class, and everything after it is decoded by run for
// that class. No state is carried from one input to the next, so a saved input replays by itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: run<qxLOGICAL_CLASS>(in); break;
    case 1: run<qxDOUBLE_CLASS>(in); break;
    case 2: run<qxSINGLE_CLASS>(in); break;
    case 3: run<qxUINT8_CLASS>(in); break;
    case 4: run<qxINT16_CLASS>(in); break;
    case 5: run<qxINT32_CLASS>(in); break;
    default: run<qxINT64_CLASS>(in); break;
    }
    return 0;
}
