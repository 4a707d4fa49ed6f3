using System;
using System.Collections.Generic;
using System.Linq;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

/// <summary>Random stored elements for the view tests: small values exact in every element type (for a logical
/// array the bytes 0, 1 and 2, to show that reads normalise), imaginary parts on complex arrays.</summary>
public static class RandomEntries
{
    public static Entry[] Of(Random random, QxClass classId, uint rows, uint columns, bool complex, double density)
    {
        var entries = new List<Entry>();
        for (uint c = 0; c < columns; c++)
            for (uint r = 0; r < rows; r++)
                if (random.NextDouble() < density)
                    entries.Add(new Entry(r, c, Value(random, classId), complex ? Value(random, classId) : 0));
        return entries.ToArray();
    }

    public static double Value(Random random, QxClass classId)
        => classId == QxClass.Logical ? random.Next(3) : random.Next(1, 10);

    /// <summary>Shapes: empty, one element, a row, a column, square and wide, of the densities given.</summary>
    public static readonly (uint Rows, uint Columns, double Density)[] Shapes =
        [(0, 4, 0.5), (5, 0, 0.5), (1, 1, 1), (1, 17, 0.4), (23, 1, 0.4), (12, 9, 0.3), (7, 40, 0.15), (30, 30, 0)];

    public static TheoryData<QxClass, bool> SupportedRealAndComplex()
    {
        var data = new TheoryData<QxClass, bool>();
        foreach (QxClass c in Classes.Numeric)
        {
            data.Add(c, false);
            data.Add(c, true);
        }
        data.Add(QxClass.Logical, false);
        return data;
    }
}
