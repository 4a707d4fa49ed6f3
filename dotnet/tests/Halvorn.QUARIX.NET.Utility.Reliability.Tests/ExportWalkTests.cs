using System;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;
using static Halvorn.QUARIX.NET.Utility.TestSupport.DenseDestinations;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests;

/// <summary>
/// Every export, whatever array it is given, equals the literal walk bit for bit: ToArray into its new array
/// and CopyTo into a destination full of garbage, for random arrays of every class, real and complex,
/// well-formed and with malformed rows within columns.
/// </summary>
public sealed class ExportWalkTests : Utility.Tests.Support.RuntimeTest
{
    public static TheoryData<string, int, bool> Cases()
    {
        var data = new TheoryData<string, int, bool>();
        foreach (RandomArrayRecipe recipe in RandomArrayRecipe.All)
            foreach (int code in ClassCodes.Supported)
                foreach (bool complex in new[] { false, true })
                    data.Add(recipe.Name, code, complex);
        return data;
    }

    [Theory]
    [MemberData(nameof(Cases))]
    public void ToArray_and_CopyTo_equal_the_literal_walk_bit_for_bit(string recipeName, int classCode, bool complex)
    {
        int index = System.Array.FindIndex(RandomArrayRecipe.All, r => r.Name == recipeName);
        RandomArrayRecipe recipe = RandomArrayRecipe.All[index];
        using RandomArray random = RandomArray.Build(recipe, classCode, complex, seed: index * 1000 + classCode * 2 + (complex ? 1 : 0));
        var util = new HVSparseMatrixUtil(random.Array.Handle);
        bool logical = classCode == ClassCodes.Logical;
        foreach (bool real in logical ? new[] { true } : new[] { true, false })
        {
            byte[] expected = random.Walk(real, logical);
            string part = real ? "real" : "imaginary";

            Array fresh = (logical ? util.ToArray() : util.ToArray(real))!;
            Assert.IsType(ClassCodes.DenseType(classCode), fresh);
            Assert.True(expected.AsSpan().SequenceEqual(BytesOf(fresh)), $"ToArray, {part} part");

            Array reused = Garbage(classCode, fresh.GetLength(0), fresh.GetLength(1));
            Assert.True(CopyTo(util, reused, real), $"CopyTo, {part} part");
            Assert.True(expected.AsSpan().SequenceEqual(BytesOf(reused)), $"CopyTo, {part} part");
        }
    }

    private static Array Garbage(int classCode, int rows, int columns)
        => TestSupport.DenseDestinations.Garbage(ClassCodes.DenseType(classCode).GetElementType()!, rows, columns);
}
