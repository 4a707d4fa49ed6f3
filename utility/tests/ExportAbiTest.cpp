/*
 * Exports random sparse arrays to dense storage through the C interface and compares the bytes
 * with those of a simple reference walk. The dense memory comes from a callback that the test
 * supplies, once cleared and once filled with garbage. A cell that the export forgets to clear
 * therefore shows up in the second round. Logical arrays take their own entry point and reference
 * walk.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvtesting/LiteralWalk.h>
#include <hvtesting/RandomSparseArray.h>

#include "UtilityTestSupport.h"

namespace {

using namespace utilitytest;
using hvtesting::RandomArrayRecipe;

// A caller's allocator over a byte vector: zero and saying so, or full of a
// non-zero garbage pattern and saying nothing.
struct DenseBuffer {
    bool zeroed;
    std::vector<unsigned char> bytes;
    int calls = 0;

    // Static, so that it can be passed as a plain function pointer; the context pointer leads back
    // to the buffer object.
    static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t rows,
                                 std::int32_t columns, void** storage, std::int32_t* zeroed)
    {
        auto* buffer = static_cast<DenseBuffer*>(context);
        ++buffer->calls;
        // Widened before multiplying, so that the product is not formed in 32-bit signed
        // arithmetic.
        const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
        buffer->bytes.assign(count * qxClassElementSize(elementClass), buffer->zeroed ? 0x00 : 0xA5);
        *storage = buffer->bytes.empty() ? nullptr : buffer->bytes.data();
        *zeroed = buffer->zeroed ? 1 : 0;
        // Zero tells the exporter that the allocation succeeded.
        return 0;
    }
};

struct ExportCase {
    RandomArrayRecipe recipe;
    qxClassID classId;
    bool complex;
};

// Crosses the recipes with seven classes and both complexities, giving 14 cases per recipe.
std::vector<ExportCase> exportCases()
{
    std::vector<ExportCase> cases;
    for (const RandomArrayRecipe& recipe : hvtesting::randomArrayRecipes())
        for (qxClassID c : {qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS, qxINT32_CLASS, qxINT64_CLASS,
                            qxLOGICAL_CLASS})
            for (bool complex : {false, true})
                cases.push_back({recipe, c, complex});
    return cases;
}

class ExportThroughTheCInterface : public hvtesting::RuntimeTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportThroughTheCInterface, GivesTheLiteralWalkBitForBitIntoZerosAndIntoGarbage)
{
    const ExportCase& c = GetParam();
    Owned array(hvtesting::makeRandomSparse(c.recipe, c.classId, c.complex));
    const bool logical = c.classId == qxLOGICAL_CLASS;
    for (const bool real : {true, false}) {
        // The logical entry point takes no part argument, so a second round would repeat the
        // first.
        if (logical && !real)
            continue;
        const std::vector<unsigned char> expected =
            logical ? hvtesting::literalLogicalWalkBytes(array) : hvtesting::literalWalkBytes(array, real);
        for (const bool zeroed : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (real ? "real part" : "imaginary part")
                                              << (zeroed ? " into zeros" : " into garbage"));
            DenseBuffer buffer{zeroed, {}};
            // Starts at a value other than 0 and 1, so the check below proves that the call set
            // it.
            std::int32_t produced = -1;
            const hvsmu_status status =
                logical ? hvsmu_to_logical_array(array, &DenseBuffer::allocate, &buffer, &produced)
                        : hvsmu_to_array(array, real ? 1 : 0, &DenseBuffer::allocate, &buffer, &produced);
            ASSERT_EQ(status, HVSMU_OK) << hvsmu_last_error_message();
            EXPECT_EQ(produced, 1);
            EXPECT_EQ(buffer.calls, 1);
            // Comparing bytes tells NaN patterns and signed zeros apart, which comparing
            // floating-point values would not. A plain truth check also keeps a mismatch from
            // printing both vectors.
            EXPECT_TRUE(buffer.bytes == expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomArrays, ExportThroughTheCInterface, ::testing::ValuesIn(exportCases()),
                         [](const auto& info) {
                             // Test names must be unique and are limited to letters, digits and
                             // underscores, which also binds the recipe names.
                             return info.param.recipe.name + "_class" + std::to_string(info.param.classId) +
                                    (info.param.complex ? "_complex" : "_real");
                         });

} // namespace
