// Creation of dense and sparse arrays: shape, class, element size, buffers.

#include "RuntimeInternal.h"
#include "RuntimeTestSupport.h"

#include <limits>
#include <ostream>
#include <string>

namespace {

using namespace qxtest;

// Checks what array creation hands back: class, complexity, shape, capacity, element size, zeroed
// buffers, and how many live arrays and allocator blocks it adds. Parameter tables feed one test
// body for dense and one for sparse arrays. Both take the expected element size from
// qxClassElementSize, which a table of its own pins down. Fixture tests then cover a request too
// large to allocate and the reuse of destroyed arrays, and a last table checks the saturating
// product. The tests that create arrays must release them before the fixture's TearDown compares
// the live counts.
constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

// Pairs a class code with the bytes one element must take. The code is a plain integer, so the
// table can also hold values without a name, such as 16 and -1.
struct ElementSizeCase {
    qxClassID classId;
    uint32_t bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failing case would be shown as raw bytes.
void PrintTo(const ElementSizeCase& c, std::ostream* out) { *out << "class " << c.classId; }

// Derives from the plain GoogleTest base, so no diagnostics are reset and no leak check runs
// around these cases.
class ClassElementSizeTest : public ::testing::TestWithParam<ElementSizeCase> {};

TEST_P(ClassElementSizeTest, AnswersBytesPerElement)
{
    EXPECT_EQ(qxClassElementSize(GetParam().classId), GetParam().bytes);
}

// Unknown, cell, struct and void classes and the codes 16 and -1 must answer 8, so an array of
// such a class still has a definite byte count: the 1x1 cell case below checks 1 * 1 * 8 = 8
// bytes.
INSTANTIATE_TEST_SUITE_P(AllCodes, ClassElementSizeTest,
                         ::testing::Values(ElementSizeCase{qxUNKNOWN_CLASS, 8},
                                           ElementSizeCase{qxCELL_CLASS, 8},
                                           ElementSizeCase{qxSTRUCT_CLASS, 8},
                                           ElementSizeCase{qxLOGICAL_CLASS, 1},
                                           ElementSizeCase{qxCHAR_CLASS, 2},
                                           ElementSizeCase{qxVOID_CLASS, 8},
                                           ElementSizeCase{qxDOUBLE_CLASS, 8},
                                           ElementSizeCase{qxSINGLE_CLASS, 4},
                                           ElementSizeCase{qxINT8_CLASS, 1},
                                           ElementSizeCase{qxUINT8_CLASS, 1},
                                           ElementSizeCase{qxINT16_CLASS, 2},
                                           ElementSizeCase{qxUINT16_CLASS, 2},
                                           ElementSizeCase{qxINT32_CLASS, 4},
                                           ElementSizeCase{qxUINT32_CLASS, 4},
                                           ElementSizeCase{qxINT64_CLASS, 8},
                                           ElementSizeCase{qxUINT64_CLASS, 8},
                                           ElementSizeCase{16, 8}, ElementSizeCase{-1, 8}));

// One creation request. Complexity is an integer and not a bool, so that a row can pass a value
// such as 2.
struct DenseCase {
    qxClassID classId;
    int32_t complexity;
    uint32_t m;
    uint32_t n;
};

void PrintTo(const DenseCase& c, std::ostream* out)
{
    *out << "class " << c.classId << " complexity " << c.complexity << " " << c.m << "x" << c.n;
}

// Builds the test name from all four fields, so two rows clash only when they are identical;
// GoogleTest requires unique names.
std::string denseName(const ::testing::TestParamInfo<DenseCase>& info)
{
    const DenseCase& c = info.param;
    // A test name may not contain a minus sign, so class -7 is written as "Minus7".
    const std::string code =
        c.classId < 0 ? "Minus" + std::to_string(-c.classId) : std::to_string(c.classId);
    return "class" + code + "_cx" +
           std::to_string(c.complexity) + "_" + std::to_string(c.m) + "x" + std::to_string(c.n);
}

using DenseCreationTest = RuntimeTestWithParam<DenseCase>;

// Compares the getters with values worked out from the row, then looks at the buffers and the live
// counts. A real 3x4 double array must report capacity 12, hold 96 zero bytes and add one array
// and one block.
TEST_P(DenseCreationTest, HasShapeClassAndZeroFilledBuffers)
{
    const DenseCase& c = GetParam();
    const bool complex = c.complexity != qxREAL;
    const uint32_t elementSize = qxClassElementSize(c.classId);
    // The owner destroys the array when the test body ends, which is before TearDown counts what
    // is left.
    ArrayPtr array{qxCreateNumericMatrix_730_proxy(c.m, c.n, c.classId, c.complexity)};
    ASSERT_NE(array, nullptr);

    EXPECT_EQ(qxGetClassID_proxy(array.get()), c.classId);
    EXPECT_EQ(qxIsLogical_proxy(array.get()), c.classId == qxLOGICAL_CLASS);
    EXPECT_EQ(qxIsComplex_proxy(array.get()), complex);
    EXPECT_FALSE(qxIsSparse_proxy(array.get()));
    EXPECT_EQ(qxGetM_proxy(array.get()), c.m);
    EXPECT_EQ(qxGetN_proxy(array.get()), c.n);
    // This product is taken in 32 bits and does not saturate, so the rows of the table must keep m
    // * n within that range.
    EXPECT_EQ(qxGetNzmax_730_proxy(array.get()), c.m * c.n);
    EXPECT_EQ(qxGetElementSize_proxy(array.get()), elementSize);
    // Dense arrays carry no index buffers, so both index getters must answer null.
    EXPECT_EQ(qxGetIr_730_proxy(array.get()), nullptr);
    EXPECT_EQ(qxGetJc_730_proxy(array.get()), nullptr);

    // Widening m first keeps the product out of 32-bit arithmetic. For an empty shape it is 0 and
    // allZero reads nothing, so only the null checks say something about the buffer.
    const size_t bytes = size_t{c.m} * c.n * elementSize;
    ASSERT_NE(qxGetData_proxy(array.get()), nullptr);
    EXPECT_TRUE(allZero(qxGetData_proxy(array.get()), bytes));
    if (complex) {
        ASSERT_NE(qxGetImagData_proxy(array.get()), nullptr);
        // The real and imaginary parts are separate buffers, even when the shape has no elements.
        EXPECT_NE(qxGetImagData_proxy(array.get()), qxGetData_proxy(array.get()));
        EXPECT_TRUE(allZero(qxGetImagData_proxy(array.get()), bytes));
    } else {
        EXPECT_EQ(qxGetImagData_proxy(array.get()), nullptr);
    }
    EXPECT_EQ(arraysSinceStart(), 1);
    // One block per data part; the array's own record is not counted as a block.
    EXPECT_EQ(blocksSinceStart(), complex ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, DenseCreationTest,
    ::testing::Values(DenseCase{qxDOUBLE_CLASS, qxREAL, 3, 4},
                      DenseCase{qxDOUBLE_CLASS, qxCOMPLEX, 1, 1},
                      DenseCase{qxLOGICAL_CLASS, qxREAL, 1, 1},
                      DenseCase{qxLOGICAL_CLASS, qxCOMPLEX, 2, 2},
                      DenseCase{qxSINGLE_CLASS, qxCOMPLEX, 5, 3},
                      DenseCase{qxUINT8_CLASS, qxREAL, 7, 1},
                      DenseCase{qxINT16_CLASS, qxCOMPLEX, 1, 6},
                      DenseCase{qxINT32_CLASS, qxREAL, 4, 4},
                      DenseCase{qxINT64_CLASS, qxCOMPLEX, 2, 9},
                      // unsupported by the module, still valid arrays
                      DenseCase{qxINT8_CLASS, qxREAL, 3, 3},
                      DenseCase{qxUINT16_CLASS, qxCOMPLEX, 2, 3},
                      DenseCase{qxUINT32_CLASS, qxREAL, 1, 2},
                      DenseCase{qxCELL_CLASS, qxREAL, 1, 1}, DenseCase{99, qxCOMPLEX, 2, 1},
                      DenseCase{-7, qxREAL, 1, 1},
                      // any non-zero complexity is complex
                      DenseCase{qxDOUBLE_CLASS, 2, 1, 1},
                      // zero elements still get a data buffer
                      DenseCase{qxDOUBLE_CLASS, qxREAL, 0, 0},
                      DenseCase{qxINT32_CLASS, qxCOMPLEX, 0, 5},
                      DenseCase{qxUINT8_CLASS, qxREAL, 4, 0}),
    denseName);

// nzmax is the requested capacity and is independent of the shape: the 5x0 row asks for room for 2
// elements although the array has none.
struct SparseCase {
    qxClassID classId;
    int32_t complexity;
    uint32_t m;
    uint32_t n;
    uint32_t nzmax;
};

void PrintTo(const SparseCase& c, std::ostream* out)
{
    *out << "class " << c.classId << " complexity " << c.complexity << " " << c.m << "x" << c.n
         << " nzmax " << c.nzmax;
}

// Unlike denseName, this writes the class code as it is, so rows of the sparse table need
// non-negative codes to give valid test names.
std::string sparseName(const ::testing::TestParamInfo<SparseCase>& info)
{
    const SparseCase& c = info.param;
    return "class" + std::to_string(c.classId) + "_cx" + std::to_string(c.complexity) + "_" +
           std::to_string(c.m) + "x" + std::to_string(c.n) + "_nz" + std::to_string(c.nzmax);
}

using SparseCreationTest = RuntimeTestWithParam<SparseCase>;

// A new sparse array stores nothing but has its room reserved. For the 4x3 double row with
// capacity 5 that means 16 bytes of column starts, 20 bytes of row indices and 40 bytes of data,
// all zero.
TEST_P(SparseCreationTest, HasEmptyColumnsAndZeroFilledCapacity)
{
    const SparseCase& c = GetParam();
    const bool complex = c.complexity != qxREAL;
    const uint32_t elementSize = qxClassElementSize(c.classId);
    // Capacity 0 still gets room for one element in each buffer, so the complex double row with
    // nzmax 0 checks 4 bytes of row indices and 8 bytes in each data part.
    const size_t room = c.nzmax > 0 ? c.nzmax : 1;
    ArrayPtr array{qxCreateSparseMatrix(c.m, c.n, c.nzmax, c.classId, c.complexity)};
    ASSERT_NE(array, nullptr);

    EXPECT_EQ(qxGetClassID_proxy(array.get()), c.classId);
    EXPECT_EQ(qxIsLogical_proxy(array.get()), c.classId == qxLOGICAL_CLASS);
    EXPECT_EQ(qxIsComplex_proxy(array.get()), complex);
    EXPECT_TRUE(qxIsSparse_proxy(array.get()));
    EXPECT_EQ(qxGetM_proxy(array.get()), c.m);
    EXPECT_EQ(qxGetN_proxy(array.get()), c.n);
    // The reported capacity is the requested one, so it stays 0 even where the buffers have room
    // for one element.
    EXPECT_EQ(qxGetNzmax_730_proxy(array.get()), c.nzmax);
    EXPECT_EQ(qxGetElementSize_proxy(array.get()), elementSize);

    ASSERT_NE(qxGetJc_730_proxy(array.get()), nullptr);
    // Column c runs from entry c to entry c + 1, so n columns need n + 1 entries; all zeros make
    // each column empty. With n = 0 one entry remains.
    EXPECT_TRUE(allZero(qxGetJc_730_proxy(array.get()), (size_t{c.n} + 1) * sizeof(uint32_t)));
    ASSERT_NE(qxGetIr_730_proxy(array.get()), nullptr);
    EXPECT_TRUE(allZero(qxGetIr_730_proxy(array.get()), room * sizeof(uint32_t)));
    ASSERT_NE(qxGetData_proxy(array.get()), nullptr);
    EXPECT_TRUE(allZero(qxGetData_proxy(array.get()), room * elementSize));
    if (complex) {
        ASSERT_NE(qxGetImagData_proxy(array.get()), nullptr);
        EXPECT_TRUE(allZero(qxGetImagData_proxy(array.get()), room * elementSize));
    } else {
        EXPECT_EQ(qxGetImagData_proxy(array.get()), nullptr);
    }
    EXPECT_EQ(arraysSinceStart(), 1);
    // Column starts, row indices and real data make three blocks, and the imaginary data is the
    // fourth.
    EXPECT_EQ(blocksSinceStart(), complex ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, SparseCreationTest,
    ::testing::Values(SparseCase{qxDOUBLE_CLASS, qxREAL, 4, 3, 5},
                      SparseCase{qxDOUBLE_CLASS, qxCOMPLEX, 10, 10, 20},
                      SparseCase{qxLOGICAL_CLASS, qxREAL, 3, 7, 2},
                      SparseCase{qxSINGLE_CLASS, qxCOMPLEX, 2, 2, 4},
                      SparseCase{qxUINT8_CLASS, qxREAL, 5, 1, 3},
                      SparseCase{qxINT16_CLASS, qxCOMPLEX, 1, 5, 5},
                      SparseCase{qxINT32_CLASS, qxREAL, 6, 6, 1},
                      SparseCase{qxINT64_CLASS, qxCOMPLEX, 3, 2, 6},
                      SparseCase{qxINT8_CLASS, qxREAL, 2, 2, 2},
                      SparseCase{qxUINT16_CLASS, qxCOMPLEX, 2, 2, 2},
                      SparseCase{qxUINT32_CLASS, qxREAL, 2, 2, 2},
                      SparseCase{qxSTRUCT_CLASS, qxREAL, 1, 1, 1},
                      SparseCase{42, qxCOMPLEX, 3, 3, 3},
                      // capacity 0 and zero-sized shapes still get buffers
                      SparseCase{qxDOUBLE_CLASS, qxCOMPLEX, 4, 4, 0},
                      SparseCase{qxINT32_CLASS, qxREAL, 0, 0, 0},
                      SparseCase{qxUINT8_CLASS, qxREAL, 0, 3, 0},
                      SparseCase{qxINT64_CLASS, qxREAL, 5, 0, 2}),
    sparseName);

using ArrayCreationTest = RuntimeTest;

// The element count (2^32 - 1)^2 still fits in 64 bits, but times 8 bytes it does not. The
// creation must answer null and leave neither a record nor a buffer behind.
TEST_F(ArrayCreationTest, DenseArrayWhoseByteCountOverflowsIsNotCreated)
{
    EXPECT_EQ(qxCreateNumericMatrix_730_proxy(kMax32, kMax32, qxDOUBLE_CLASS, qxCOMPLEX), nullptr);
    EXPECT_EQ(arraysSinceStart(), 0);
    EXPECT_EQ(blocksSinceStart(), 0);
}

// Runs three rounds, each destroying an array just before creating the next: complex to complex,
// sparse complex to dense real, and dense to sparse.
TEST_F(ArrayCreationTest, RecycledArrayStartsClean)
{
    // Destroyed records and buffers may be reused; the next array must not
    // inherit their state.
    qxArray_tag* used = qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxCOMPLEX);
    ASSERT_NE(used, nullptr);
    *static_cast<double*>(qxGetData_proxy(used)) = 1.5;
    *static_cast<double*>(qxGetImagData_proxy(used)) = -2.5;
    // Destroying first makes the record and buffers available for reuse; the non-zero values
    // written above would then show up in the next array if they were not cleared.
    qxDestroyArray_proxy(used);
    ArrayPtr complex{qxCreateNumericMatrix_730_proxy(1, 1, qxDOUBLE_CLASS, qxCOMPLEX)};
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(*static_cast<double*>(qxGetData_proxy(complex.get())), 0.0);
    EXPECT_EQ(*static_cast<double*>(qxGetImagData_proxy(complex.get())), 0.0);

    // This array leaves behind index buffers, an imaginary part, capacity 9 and element size 8.
    // The dense uint8 array that follows must show null index buffers, no imaginary part, and 1
    // for both numbers.
    qxDestroyArray_proxy(qxCreateSparseMatrix(9, 9, 9, qxINT64_CLASS, qxCOMPLEX));
    ArrayPtr dense{qxCreateNumericMatrix_730_proxy(1, 1, qxUINT8_CLASS, qxREAL)};
    ASSERT_NE(dense, nullptr);
    EXPECT_FALSE(qxIsSparse_proxy(dense.get()));
    EXPECT_FALSE(qxIsComplex_proxy(dense.get()));
    EXPECT_EQ(qxGetIr_730_proxy(dense.get()), nullptr);
    EXPECT_EQ(qxGetJc_730_proxy(dense.get()), nullptr);
    EXPECT_EQ(qxGetNzmax_730_proxy(dense.get()), 1u);
    EXPECT_EQ(qxGetElementSize_proxy(dense.get()), 1u);

    // release() gives up ownership before the explicit destroy, so the deleter does not destroy
    // the array a second time.
    qxDestroyArray_proxy(dense.release());
    ArrayPtr sparse{qxCreateSparseMatrix(2, 3, 4, qxDOUBLE_CLASS, qxREAL)};
    ASSERT_NE(sparse, nullptr);
    EXPECT_TRUE(qxIsSparse_proxy(sparse.get()));
    EXPECT_EQ(qxGetImagData_proxy(sparse.get()), nullptr);
    EXPECT_EQ(qxGetNzmax_730_proxy(sparse.get()), 4u);
}

// A shape and the capacity expected for it, which is the exact product or the uint32 maximum.
struct CapacityCase {
    uint32_t m;
    uint32_t n;
    uint32_t capacity;
};

void PrintTo(const CapacityCase& c, std::ostream* out) { *out << c.m << "x" << c.n; }

// These cases call the product function directly, so shapes of billions of elements need no
// allocation.
class DenseCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

// The capacity of a dense array is m * n, saturated to the uint32 range.
TEST_P(DenseCapacityTest, IsSaturatedElementCount)
{
    EXPECT_EQ(qclqcrrt79::detail::saturatedProduct(GetParam().m, GetParam().n),
              GetParam().capacity);
}

// The rows sit around the limit: 65536 * 65535 stays below it, 65535 * 65537 is exactly 2^32 - 1,
// and 65536 * 65536 is one more and must saturate where a 32-bit product would wrap to 0.
INSTANTIATE_TEST_SUITE_P(Products, DenseCapacityTest,
                         ::testing::Values(CapacityCase{0, kMax32, 0}, CapacityCase{3, 4, 12},
                                           CapacityCase{65536, 65535, 4294901760u},
                                           CapacityCase{65535, 65537, kMax32},
                                           CapacityCase{65536, 65536, kMax32},
                                           CapacityCase{kMax32, kMax32, kMax32}));

}  // namespace
