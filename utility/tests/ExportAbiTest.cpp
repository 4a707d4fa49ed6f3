/*
 * Checks the export of sparse arrays to dense blocks through the C interface, byte for byte
 * against a literal walk over the same array. There are two routes: the library asks a callback
 * for storage and is told whether it is zeroed, or it fills a block that the caller already has.
 * Blocks not declared zeroed start out full of garbage, so an element that the export forgets to
 * clear shows up as a difference. A second suite repeats both routes at misaligned addresses and
 * at sizes small and large.
 */
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <tuple>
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
    // Decides both the fill and the flag handed back, so the two agree.
    bool zeroed;
    // Owns the storage given to the library, so the buffer has to outlive the export call.
    std::vector<unsigned char> bytes;
    // Lets a test check that storage is asked for once per export.
    int calls = 0;

    // Static, so that it can be passed as a plain C function pointer; the buffer itself comes back
    // through the context.
    static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t rows,
                                 std::int32_t columns, void** storage, std::int32_t* zeroed)
    {
        auto* buffer = static_cast<DenseBuffer*>(context);
        ++buffer->calls;
        // Widened before multiplying, so that large dimensions do not overflow 32 bits.
        const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
        buffer->bytes.assign(count * qxClassElementSize(elementClass), buffer->zeroed ? 0x00 : 0xA5);
        *storage = buffer->bytes.empty() ? nullptr : buffer->bytes.data();
        *zeroed = buffer->zeroed ? 1 : 0;
        // Zero tells the library that the storage was supplied.
        return 0;
    }
};

// The same over a block that starts `offset` bytes into its vector: any
// address, aligned for the element type or not.
struct OffsetBuffer {
    // Bytes skipped at the front of the vector before the block starts.
    std::size_t offset;
    bool zeroed;
    std::vector<unsigned char> bytes;

    static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t rows,
                                 std::int32_t columns, void** storage, std::int32_t* zeroed)
    {
        auto* buffer = static_cast<OffsetBuffer*>(context);
        const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) *
                                 qxClassElementSize(elementClass);
        // The vector holds the skipped bytes as well: with offset 3 and 40 bytes of elements it is
        // 43 long.
        buffer->bytes.assign(buffer->offset + size, buffer->zeroed ? 0x00 : 0xA5);
        *storage = buffer->bytes.data() + buffer->offset;
        *zeroed = buffer->zeroed ? 1 : 0;
        return 0;
    }

    // A copy of the exported bytes without the skipped front, ready to compare with the expected
    // ones.
    std::vector<unsigned char> block() const
    {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end()};
    }
};

// One test parameter: which random array to make, in which class, and whether with an imaginary
// part.
struct ExportCase {
    RandomArrayRecipe recipe;
    qxClassID classId;
    bool complex;
};

std::vector<ExportCase> exportCases()
{
    std::vector<ExportCase> cases;
    // The full product: 7 classes, each real and complex, make 14 cases for a recipe.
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
        // The logical export takes no part argument, so a second round would repeat the first.
        if (logical && !real)
            continue;
        // The reference comes from a plain walk over the array that does not go through the C
        // interface.
        const std::vector<unsigned char> expected =
            logical ? hvtesting::literalLogicalWalkBytes(array) : hvtesting::literalWalkBytes(array, real);
        for (const bool zeroed : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (real ? "real part" : "imaginary part")
                                              << (zeroed ? " into zeros" : " into garbage"));
            // A new buffer for each round, so that the call count starts at 0 and no earlier
            // result can pass for this one.
            DenseBuffer buffer{zeroed, {}};
            std::int32_t produced = -1;
            const hvsmu_status status =
                logical ? hvsmu_to_logical_array(array, &DenseBuffer::allocate, &buffer, &produced)
                        : hvsmu_to_array(array, real ? 1 : 0, &DenseBuffer::allocate, &buffer, &produced);
            ASSERT_EQ(status, HVSMU_OK) << hvsmu_last_error_message();
            EXPECT_EQ(produced, 1);
            EXPECT_EQ(buffer.calls, 1);
            // Compared as a boolean, so a failure does not print whole arrays.
            EXPECT_TRUE(buffer.bytes == expected);
        }
    }
}

TEST_P(ExportThroughTheCInterface, IntoTheCallersBlockGivesWhatTheTypedExportGives)
{
    const ExportCase& c = GetParam();
    Owned array(hvtesting::makeRandomSparse(c.recipe, c.classId, c.complex));
    const bool logical = c.classId == qxLOGICAL_CLASS;
    for (const bool real : {true, false}) {
        if (logical && !real)
            continue;
        SCOPED_TRACE(real ? "real part" : "imaginary part");
        const std::vector<unsigned char> expected =
            logical ? hvtesting::literalLogicalWalkBytes(array) : hvtesting::literalWalkBytes(array, real);
        // This route has no flag for zeroed storage, so the export must write the zeros between
        // the stored elements itself.
        std::vector<unsigned char> block(expected.size(), 0xA5);
        // An array without elements has an empty block, which is passed as null and must still
        // succeed.
        ASSERT_EQ(hvsmu_copy_to_typed_array(array, c.classId, real ? 1 : 0, block.empty() ? nullptr : block.data(),
                                            static_cast<std::int32_t>(qxGetM_proxy(array)),
                                            static_cast<std::int32_t>(qxGetN_proxy(array))),
                  HVSMU_OK)
            << hvsmu_last_error_message();
        EXPECT_TRUE(block == expected);
    }
}

// The class number and the real or complex suffix keep the names distinct within a recipe.
INSTANTIATE_TEST_SUITE_P(RandomArrays, ExportThroughTheCInterface, ::testing::ValuesIn(exportCases()),
                         [](const auto& info) {
                             return info.param.recipe.name + "_class" + std::to_string(info.param.classId) +
                                    (info.param.complex ? "_complex" : "_real");
                         });

// Blocks at every offset within 16 bytes, for arrays small enough for plain
// stores and large enough for streaming stores (8 MiB and more), into zeros
// and into garbage: the same bytes as an aligned block gets.
class MisalignedExport : public hvtesting::RuntimeTest,
                         public ::testing::WithParamInterface<std::tuple<qxClassID, std::uint32_t>> {};

TEST_P(MisalignedExport, WritesTheCallersBlockAtAnyAddress)
{
    const auto [classId, rows] = GetParam();
    // With 8-byte elements, 5 rows by 1030 columns take 41,200 bytes and 1100 rows take 9,064,000,
    // which is past 8 MiB.
    const RandomArrayRecipe recipe{"misaligned", rows, 1030, false, 17, 2};
    Owned array(hvtesting::makeRandomSparse(recipe, classId, true));
    const std::vector<unsigned char> expected = hvtesting::literalWalkBytes(array, true);
    // Odd offsets misalign each of the types used. Given an aligned vector, 2 suits 2-byte
    // elements, 4 suits elements of up to 4 bytes, and 12 still misaligns 8-byte ones.
    for (const std::size_t offset : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{7},
                                     std::size_t{12}}) {
        for (const bool zeroed : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "offset " << offset << (zeroed ? ", into zeros" : ", into garbage"));
            OffsetBuffer buffer{offset, zeroed, {}};
            std::int32_t produced = -1;
            ASSERT_EQ(hvsmu_to_array(array, 1, &OffsetBuffer::allocate, &buffer, &produced), HVSMU_OK)
                << hvsmu_last_error_message();
            EXPECT_TRUE(buffer.block() == expected);
        }
        std::vector<unsigned char> block(offset + expected.size(), 0xA5);
        // The literal 1030 must match the recipe's column count, because a different shape is
        // refused.
        ASSERT_EQ(hvsmu_copy_to_typed_array(array, classId, 1, block.data() + offset, static_cast<std::int32_t>(rows),
                                            1030),
                  HVSMU_OK);
        // The comparison starts at the offset, where the exported block begins.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + static_cast<std::ptrdiff_t>(offset)))
            << "offset " << offset << ", the caller's block";
    }
}

// Four classes times two row counts give eight cases.
INSTANTIATE_TEST_SUITE_P(SmallAndStreamed, MisalignedExport,
                         ::testing::Combine(::testing::Values(qxDOUBLE_CLASS, qxSINGLE_CLASS, qxINT16_CLASS,
                                                              qxINT64_CLASS),
                                            ::testing::Values(std::uint32_t{5}, std::uint32_t{1100})),
                         [](const auto& info) {
                             return "class" + std::to_string(std::get<0>(info.param)) + "_rows" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
