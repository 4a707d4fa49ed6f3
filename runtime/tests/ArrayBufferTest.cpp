// Buffer access and installation, destruction, and the answers to null
// handles and to arrays of the wrong kind.

#include "RuntimeTestSupport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qxtest;

// Checks who owns an array's buffers and how the library treats handles that name no live array.
// Most tests build a small dense or sparse array, swap or remove buffers through the setters, and
// compare pointers and live counts before and after. Setters transfer pointers without freeing, so
// a test must release a displaced buffer itself, while destruction frees what the array holds at
// that moment. The later tests pass stale or foreign pointers, then create arrays in bulk and from
// several threads to check that records stay distinct and counts exact.
enum class Kind { Dense, Sparse };

// Both kinds are 2 by 3 doubles, so the tests can share buffer sizes. The sparse one has room for
// 4 elements, the dense one for 6. The result may be null, which callers check first.
ArrayPtr makeArray(Kind kind, int32_t complexity)
{
    return ArrayPtr{kind == Kind::Dense
                        ? qxCreateNumericMatrix_730_proxy(2, 3, qxDOUBLE_CLASS, complexity)
                        : qxCreateSparseMatrix(2, 3, 4, qxDOUBLE_CLASS, complexity)};
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Dense ? "Dense" : "Sparse";
}

using ComplexityTest = RuntimeTestWithParam<Kind>;

TEST_P(ComplexityTest, ImaginaryBufferMakesArrayComplex)
{
    ArrayPtr array = makeArray(GetParam(), qxREAL);
    ASSERT_NE(array, nullptr);
    // Six doubles cover the full dense array and exceed the sparse capacity of 4.
    BlockPtr imag{qxCalloc_proxy(6, sizeof(double))};

    qxSetImagData_proxy(array.get(), imag.get());
    EXPECT_TRUE(qxIsComplex_proxy(array.get()));
    EXPECT_EQ(qxGetImagData_proxy(array.get()), imag.get());

    // Detaching here leaves the BlockPtr as the one owner. If the array still held the buffer at
    // the end of the test, both would free it.
    qxSetImagData_proxy(array.get(), nullptr);
    EXPECT_FALSE(qxIsComplex_proxy(array.get()));
    EXPECT_EQ(qxGetImagData_proxy(array.get()), nullptr);
}

TEST_P(ComplexityTest, RemovingImaginaryBufferMakesArrayReal)
{
    ArrayPtr array = makeArray(GetParam(), qxCOMPLEX);
    ASSERT_NE(array, nullptr);
    // Takes ownership before the setter drops the array's pointer; otherwise nothing would free
    // this buffer.
    BlockPtr imag{qxGetImagData_proxy(array.get())};

    qxSetImagData_proxy(array.get(), nullptr);
    EXPECT_FALSE(qxIsComplex_proxy(array.get()));
    EXPECT_NE(qxGetData_proxy(array.get()), nullptr);
}

TEST_P(ComplexityTest, DestroyAcceptsNullBuffers)
{
    // Released from the smart pointer because the test destroys the array itself and then reads
    // the count.
    qxArray_tag* array = makeArray(GetParam(), qxCOMPLEX).release();
    ASSERT_NE(array, nullptr);
    qxFree_proxy(qxGetData_proxy(array));
    qxFree_proxy(qxGetImagData_proxy(array));
    // For a dense array the getter answers null, which qxFree_proxy() accepts, so one sequence
    // serves both kinds.
    qxFree_proxy(qxGetIr_730_proxy(array));
    // The pointers are cleared after the frees, so the destroy below meets null fields instead of
    // freed blocks.
    qxSetData_proxy(array, nullptr);
    qxSetImagData_proxy(array, nullptr);
    qxSetIr_730_proxy(array, nullptr);

    qxDestroyArray_proxy(array);
    EXPECT_EQ(arraysSinceStart(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComplexityTest, ::testing::Values(Kind::Dense, Kind::Sparse),
                         kindName);

// One buffer setter with the getter that reads the same field back.
struct SetterCase {
    const char* name;
    // The kind of array that really has this field; a dense array ignores the Ir setter.
    Kind kind;
    void* (*get)(const qxArray_tag*);
    void (*set)(qxArray_tag*, void*);
};

void PrintTo(const SetterCase& c, std::ostream* out) { *out << c.name; }

// These two wrappers convert between uint32_t* and void*, so that Ir fits the function pointer
// types in SetterCase.
void* getIr(const qxArray_tag* array) { return qxGetIr_730_proxy(array); }
void setIr(qxArray_tag* array, void* ir) { qxSetIr_730_proxy(array, static_cast<uint32_t*>(ir)); }

using SetterTest = RuntimeTestWithParam<SetterCase>;

TEST_P(SetterTest, AdoptsBufferAndLeavesDisplacedOneAlive)
{
    const SetterCase& c = GetParam();
    ArrayPtr array = makeArray(c.kind, qxCOMPLEX);
    ASSERT_NE(array, nullptr);
    auto* displaced = static_cast<unsigned char*>(c.get(array.get()));
    ASSERT_NE(displaced, nullptr);
    // Marks the first 4 bytes, which fit in even the smallest buffer used here, to show later that
    // the setter left the old contents alone.
    std::memset(displaced, 0x5A, 4);
    // Eight doubles are enough for each case, the largest need being the 6 doubles of the dense
    // array.
    BlockPtr replacement{qxCalloc_proxy(8, sizeof(double))};
    // Taken after the replacement was allocated, so a difference below can come only from the
    // setter.
    const int64_t blocks = qxLiveBlockCount();

    c.set(array.get(), replacement.get());
    EXPECT_EQ(c.get(array.get()), replacement.get());
    EXPECT_EQ(qxLiveBlockCount(), blocks) << "a setter freed or allocated a block";
    const std::array<unsigned char, 4> expected{0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(std::memcmp(displaced, expected.data(), expected.size()), 0);

    // Until this line both the array and the BlockPtr hold the replacement, and leaving the test
    // that way would free it twice.
    static_cast<void>(replacement.release());  // the array owns it now
    qxFree_proxy(displaced);
}

TEST_P(SetterTest, DoesNotReadDisplacedBuffer)
{
    // The displaced buffer is freed before the setter runs, as after a
    // reallocation that moved it; AddressSanitizer reports any access.
    const SetterCase& c = GetParam();
    ArrayPtr array = makeArray(c.kind, qxCOMPLEX);
    ASSERT_NE(array, nullptr);
    // From here until the setter runs, the array holds a dangling pointer, so nothing in between
    // may read or destroy it.
    qxFree_proxy(c.get(array.get()));
    // A plain pointer, since ownership passes to the array with the setter call.
    void* replacement = qxCalloc_proxy(8, sizeof(double));
    ASSERT_NE(replacement, nullptr);

    c.set(array.get(), replacement);
    EXPECT_EQ(c.get(array.get()), replacement);
}

// The name field also becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Setters, SetterTest,
    ::testing::Values(SetterCase{"DenseData", Kind::Dense, qxGetData_proxy, qxSetData_proxy},
                      SetterCase{"DenseImag", Kind::Dense, qxGetImagData_proxy,
                                 qxSetImagData_proxy},
                      SetterCase{"SparseIr", Kind::Sparse, getIr, setIr},
                      SetterCase{"SparseData", Kind::Sparse, qxGetData_proxy, qxSetData_proxy},
                      SetterCase{"SparseImag", Kind::Sparse, qxGetImagData_proxy,
                                 qxSetImagData_proxy}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

using ArrayBufferTest = RuntimeTest;

// Raises the recorded capacity from 2 to 1000 without growing the buffers. A caller therefore has
// to reallocate and install them separately.
TEST_F(ArrayBufferTest, CapacitySetterOnlyRecordsNumber)
{
    ArrayPtr array{qxCreateSparseMatrix(3, 3, 2, qxINT32_CLASS, qxCOMPLEX)};
    ASSERT_NE(array, nullptr);
    void* ir = qxGetIr_730_proxy(array.get());
    void* pr = qxGetData_proxy(array.get());
    void* pi = qxGetImagData_proxy(array.get());
    const int64_t blocks = qxLiveBlockCount();

    qxSetNzmax_730_proxy(array.get(), 1000);
    EXPECT_EQ(qxGetNzmax_730_proxy(array.get()), 1000u);
    EXPECT_EQ(qxGetIr_730_proxy(array.get()), ir);
    EXPECT_EQ(qxGetData_proxy(array.get()), pr);
    EXPECT_EQ(qxGetImagData_proxy(array.get()), pi);
    EXPECT_EQ(qxLiveBlockCount(), blocks);
}

TEST_F(ArrayBufferTest, DestroyFreesBuffersHeldAtThatMoment)
{
    // Under AddressSanitizer a destroy that freed the original buffers
    // again would be a double free.
    qxArray_tag* array = qxCreateSparseMatrix(4, 4, 3, qxDOUBLE_CLASS, qxCOMPLEX);
    ASSERT_NE(array, nullptr);
    void* oldIr = qxGetIr_730_proxy(array);
    void* oldPr = qxGetData_proxy(array);
    void* oldPi = qxGetImagData_proxy(array);
    // Ir, data and imaginary data are replaced, while Jc stays the one made at creation.
    qxSetIr_730_proxy(array, static_cast<uint32_t*>(qxCalloc_proxy(6, sizeof(uint32_t))));
    qxSetData_proxy(array, qxCalloc_proxy(6, sizeof(double)));
    qxSetImagData_proxy(array, qxCalloc_proxy(6, sizeof(double)));
    qxFree_proxy(oldIr);
    qxFree_proxy(oldPr);
    qxFree_proxy(oldPi);
    // The three new buffers plus the original Jc. The array's own record is not part of this
    // count.
    EXPECT_EQ(blocksSinceStart(), 4);

    qxDestroyArray_proxy(array);
    EXPECT_EQ(blocksSinceStart(), 0);
    EXPECT_EQ(arraysSinceStart(), 0);
}

// Getters answer zero, false, null or the unknown class for a null handle, so callers may chain
// them without a check.
TEST_F(ArrayBufferTest, NullHandleAnswersZeroAndIgnoresSetters)
{
    EXPECT_EQ(qxGetClassID_proxy(nullptr), qxUNKNOWN_CLASS);
    EXPECT_FALSE(qxIsLogical_proxy(nullptr));
    EXPECT_FALSE(qxIsComplex_proxy(nullptr));
    EXPECT_FALSE(qxIsSparse_proxy(nullptr));
    EXPECT_EQ(qxGetM_proxy(nullptr), 0u);
    EXPECT_EQ(qxGetN_proxy(nullptr), 0u);
    EXPECT_EQ(qxGetNzmax_730_proxy(nullptr), 0u);
    EXPECT_EQ(qxGetElementSize_proxy(nullptr), 0u);
    EXPECT_EQ(qxGetIr_730_proxy(nullptr), nullptr);
    EXPECT_EQ(qxGetJc_730_proxy(nullptr), nullptr);
    EXPECT_EQ(qxGetData_proxy(nullptr), nullptr);
    EXPECT_EQ(qxGetImagData_proxy(nullptr), nullptr);

    BlockPtr block{qxCalloc_proxy(4, sizeof(uint32_t))};
    qxSetNzmax_730_proxy(nullptr, 5);
    qxSetIr_730_proxy(nullptr, static_cast<uint32_t*>(block.get()));
    qxSetData_proxy(nullptr, block.get());
    qxSetImagData_proxy(nullptr, block.get());
    qxDestroyArray_proxy(nullptr);
    // The block passed to the ignored setters is still alive and still belongs to the test.
    EXPECT_EQ(blocksSinceStart(), 1);
}

TEST_F(ArrayBufferTest, DenseArrayIgnoresSparseOnlyFields)
{
    ArrayPtr array{qxCreateNumericMatrix_730_proxy(3, 5, qxSINGLE_CLASS, qxREAL)};
    ASSERT_NE(array, nullptr);
    BlockPtr ir{qxCalloc_proxy(4, sizeof(uint32_t))};

    qxSetIr_730_proxy(array.get(), static_cast<uint32_t*>(ir.get()));
    qxSetNzmax_730_proxy(array.get(), 99);
    EXPECT_EQ(qxGetIr_730_proxy(array.get()), nullptr);
    EXPECT_EQ(qxGetJc_730_proxy(array.get()), nullptr);
    // The answer is 3 * 5 = 15, the element count, and not the 99 just passed in.
    EXPECT_EQ(qxGetNzmax_730_proxy(array.get()), 15u);
}

// Pointers that name no live array: destroyed ones (dense, sparse, small
// dense kept whole for reuse), and ones the library never made.
enum class StaleKind { DestroyedDense, DestroyedSmallDense, DestroyedSparse, StackAddress, HeapBlock, InsideRecord };

void PrintTo(StaleKind kind, std::ostream* out)
{
    // Indexed by the enumerator's value, so the order must match StaleKind.
    constexpr const char* names[] = {"destroyed dense", "destroyed small dense", "destroyed sparse",
                                     "stack address", "heap block", "inside a record"};
    *out << names[static_cast<int>(kind)];
}

// Runs one test body against each kind of bad pointer. The pointer is made inside the switch and
// handed to a callback, because some kinds depend on a local object that must outlive the call.
class HandleCheckTest : public RuntimeTestWithParam<StaleKind> {
protected:
    // Calls body with a pointer of the case's kind, which stays valid memory
    // of the test (or of the library) for the call.
    template <class Body>
    void withStalePointer(Body body)
    {
        // Both buffers span 64 zeroed bytes, so a library that looks at the start of a supposed
        // record stays within memory the test owns.
        uint64_t onStack[8] = {};
        std::vector<uint64_t> onHeap(8);
        switch (GetParam()) {
        case StaleKind::DestroyedDense: {
            // Its 1600 complex elements put this well above the 1 by 1 case below, which takes the
            // path for small arrays.
            qxArray_tag* array = qxCreateNumericMatrix_730_proxy(40, 40, qxDOUBLE_CLASS, qxCOMPLEX);
            qxDestroyArray_proxy(array);
            return body(array);
        }
        case StaleKind::DestroyedSmallDense: {
            qxArray_tag* array = qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxREAL);
            qxDestroyArray_proxy(array);
            return body(array);
        }
        case StaleKind::DestroyedSparse: {
            qxArray_tag* array = qxCreateSparseMatrix(5, 5, 4, qxDOUBLE_CLASS, qxREAL);
            qxDestroyArray_proxy(array);
            return body(array);
        }
        case StaleKind::StackAddress:
            return body(reinterpret_cast<qxArray_tag*>(onStack));
        case StaleKind::HeapBlock:
            return body(reinterpret_cast<qxArray_tag*>(onHeap.data()));
        case StaleKind::InsideRecord: {
            // Stays alive until the callback returns, so the pointer leads into a live record but
            // 8 bytes past its start. A check that tested only the memory range would accept it.
            ArrayPtr live{qxCreateSparseMatrix(5, 5, 4, qxDOUBLE_CLASS, qxREAL)};
            return body(reinterpret_cast<qxArray_tag*>(reinterpret_cast<unsigned char*>(live.get()) + 8));
        }
        }
    }
};

TEST_P(HandleCheckTest, PointerNamingNoLiveArrayIsNoLiveArrayAndNotSparse)
{
    withStalePointer([](qxArray_tag* pointer) {
        EXPECT_FALSE(qxIsLiveArray(pointer));
        EXPECT_FALSE(qxIsSparse_proxy(pointer));
    });
}

TEST_P(HandleCheckTest, DestroyingPointerNamingNoLiveArrayFreesNothingAndIsCounted)
{
    withStalePointer([this](qxArray_tag* pointer) {
        // Baselines are read inside the callback because the case decides what is alive by then:
        // InsideRecord has a live array, the destroyed kinds have none.
        const int64_t refused = qxRefusedDestroyCount();
        const int64_t arrays = arraysSinceStart();
        const int64_t blocks = blocksSinceStart();
        qxDestroyArray_proxy(pointer);
        // A refused destroy is counted once, which makes the mistake visible although the call
        // returns nothing.
        EXPECT_EQ(qxRefusedDestroyCount(), refused + 1);
        EXPECT_EQ(arraysSinceStart(), arrays);
        EXPECT_EQ(blocksSinceStart(), blocks);
    });
}

INSTANTIATE_TEST_SUITE_P(StalePointers, HandleCheckTest,
                         ::testing::Values(StaleKind::DestroyedDense, StaleKind::DestroyedSmallDense,
                                           StaleKind::DestroyedSparse, StaleKind::StackAddress,
                                           StaleKind::HeapBlock, StaleKind::InsideRecord));

TEST_F(ArrayBufferTest, LiveArraysOfEveryKindAreLiveUntilDestroyed)
{
    // One small dense, one larger complex and one sparse array with a requested capacity of 0, so
    // that differing creation paths are checked for liveness.
    qxArray_tag* arrays[] = {qxCreateNumericMatrix_730_proxy(1, 1, qxINT8_CLASS, qxREAL),
                             qxCreateNumericMatrix_730_proxy(30, 30, qxDOUBLE_CLASS, qxCOMPLEX),
                             qxCreateSparseMatrix(3, 3, 0, qxLOGICAL_CLASS, qxREAL)};
    for (qxArray_tag* array : arrays) {
        ASSERT_NE(array, nullptr);
        EXPECT_TRUE(qxIsLiveArray(array));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % 64, 0u) << "one record to a cache line";
    }
    EXPECT_TRUE(qxIsSparse_proxy(arrays[2]));
    for (qxArray_tag* array : arrays)
        qxDestroyArray_proxy(array);
    EXPECT_FALSE(qxIsLiveArray(nullptr));
}

// A destroyed array's record goes to the back of its thread's queue of
// released records and is handed out again at the soonest after 63 later
// destroys of arrays of its kind on that thread.
TEST_F(ArrayBufferTest, DestroyedRecordIsReusedAtTheSoonestAfter63LaterDestroys)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "records go straight back to the process-wide queue under AddressSanitizer";
#else
    const auto make = [] { return qxCreateSparseMatrix(1, 1, 1, qxDOUBLE_CLASS, qxREAL); };
    qxArray_tag* watched = make();
    // Whatever the queue held, 64 destroys fill it; one creation then
    // leaves the watched record room, behind 63 others.
    std::vector<qxArray_tag*> filling;
    for (int i = 0; i < 64; ++i)
        filling.push_back(make());
    for (qxArray_tag* array : filling)
        qxDestroyArray_proxy(array);
    qxArray_tag* spare = make();
    qxDestroyArray_proxy(watched);
    int laterDestroys = 0;
    for (;;) {
        qxArray_tag* next = make();
        ASSERT_NE(next, nullptr);
        if (next == watched) {
            qxDestroyArray_proxy(next);
            break;
        }
        EXPECT_FALSE(qxIsLiveArray(watched));
        qxDestroyArray_proxy(next);
        ++laterDestroys;
        ASSERT_LT(laterDestroys, 1000);
    }
    qxDestroyArray_proxy(spare);
    EXPECT_EQ(laterDestroys, 63);
#endif
}

TEST_F(ArrayBufferTest, RecordsStayDistinctAndLiveAcrossManyChunks)
{
    // More arrays than the first chunk of records holds, all alive at once.
    constexpr int kArrays = 70000;
    std::vector<qxArray_tag*> arrays;
    for (int i = 0; i < kArrays; ++i) {
        arrays.push_back(qxCreateSparseMatrix(2, 2, 1, qxDOUBLE_CLASS, qxREAL));
        ASSERT_NE(arrays.back(), nullptr);
    }
    // Sorting a copy brings equal addresses together, where adjacent_find() can see them, and
    // leaves the original order for the destroy loop.
    std::vector<qxArray_tag*> sorted = arrays;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_TRUE(std::all_of(arrays.begin(), arrays.end(), [](qxArray_tag* a) { return qxIsLiveArray(a); }));
    for (qxArray_tag* array : arrays)
        qxDestroyArray_proxy(array);
    // Asks about handles already destroyed; the library must answer false for them and not treat
    // the record as live.
    EXPECT_TRUE(std::none_of(arrays.begin(), arrays.end(), [](qxArray_tag* a) { return qxIsLiveArray(a); }));
}

TEST_F(ArrayBufferTest, ConcurrentCreationKeepsArraysApartAndCountsExact)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    // Each thread writes its own element, so no lock is needed, and the main thread reads them
    // after the joins.
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            // Gives the eight threads different class ids, counting up from qxDOUBLE_CLASS. A
            // record handed to two threads at once would then show a foreign class.
            const auto classId = static_cast<qxClassID>(qxDOUBLE_CLASS + t);
            for (int i = 0; i < kRounds; ++i) {
                qxArray_tag* dense = qxCreateNumericMatrix_730_proxy(1, 1, classId, t % 2);
                qxArray_tag* sparse = qxCreateSparseMatrix(2, 2, 1, classId, qxREAL);
                // Null is tested first, so the later getters run on real handles. The rest catches
                // a shared record or one whose kind or class was overwritten.
                if (dense == nullptr || sparse == nullptr || dense == sparse ||
                    qxGetClassID_proxy(dense) != classId || qxIsSparse_proxy(dense) ||
                    qxGetClassID_proxy(sparse) != classId || !qxIsSparse_proxy(sparse))
                    ++faults[static_cast<size_t>(t)];
                qxDestroyArray_proxy(dense);
                qxDestroyArray_proxy(sparse);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
    EXPECT_EQ(arraysSinceStart(), 0);
    EXPECT_EQ(blocksSinceStart(), 0);
}

// Allocates on one thread and releases on another. With counters kept per thread, one slot can
// hold the additions and another the subtractions, so only the sum is meaningful.
TEST_F(ArrayBufferTest, CountsStayExactWhenAnotherThreadReleases)
{
    constexpr int kItems = 100;
    std::vector<qxArray_tag*> arrays;
    std::vector<void*> blocks;
    std::thread maker([&] {
        for (int i = 0; i < kItems; ++i) {
            arrays.push_back(qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxCOMPLEX));
            blocks.push_back(qxCalloc_proxy(1, 8));
        }
    });
    // The join also makes the vectors filled by the other thread visible here.
    maker.join();
    EXPECT_EQ(arraysSinceStart(), kItems);
    // A complex dense array owns two buffers and the separate request adds one, so 100 items give
    // 300 blocks.
    EXPECT_EQ(blocksSinceStart(), 3 * kItems);

    // The maker has exited by now, so its blocks and arrays must stay valid and releasable after
    // the thread that made them is gone.
    for (qxArray_tag* array : arrays)
        qxDestroyArray_proxy(array);
    for (void* block : blocks)
        qxFree_proxy(block);
    EXPECT_EQ(arraysSinceStart(), 0);
    EXPECT_EQ(blocksSinceStart(), 0);
}

}  // namespace
