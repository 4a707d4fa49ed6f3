using System.Linq;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>Small named arrays and values whose bytes tell every element apart.</summary>
public static class Fixtures
{
    /// <summary>Stored positions (0-based) of the fixtures: the first and last row and column, one empty column.</summary>
    private static readonly (uint Row, uint Column)[] Positions = [(0, 0), (2, 0), (1, 1), (0, 3), (2, 3)];

    /// <summary>
    /// A 3-by-4 array storing five elements, with the given capacity (5: full, so an insertion grows it);
    /// element k has the real bytes 0x11·(k+1) and imaginary bytes 0x1A + k in every byte.
    /// </summary>
    public static DenseModel ThreeByFour(int classCode, bool complex, uint capacity = 5) => Grid(classCode, 3, 4, complex, capacity);

    /// <summary>Like <see cref="ThreeByFour"/> with one more row, column 2 (1-based) still empty.</summary>
    public static DenseModel FourByFive(int classCode, bool complex, uint capacity = 5) => Grid(classCode, 4, 5, complex, capacity);

    /// <summary>The same bytes in every position of a value of the class's width.</summary>
    public static byte[] Bytes(int classCode, byte b) => Enumerable.Repeat(b, ClassCodes.Width(classCode)).ToArray();

    private static DenseModel Grid(int classCode, uint rows, uint columns, bool complex, uint capacity)
    {
        var model = new DenseModel(classCode, rows, columns, complex, capacity);
        for (int k = 0; k < Positions.Length; k++)
            model.Put(Positions[k].Row, Positions[k].Column, Bytes(classCode, (byte)(0x11 * (k + 1))), Bytes(classCode, (byte)(0x1A + k)));
        return model;
    }
}
