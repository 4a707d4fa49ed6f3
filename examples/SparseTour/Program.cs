// A tour of HVSparseMatrixUtil: reads, writes and exports of a small complex
// sparse array created in the embedded runtime. Indices of the utility are
// 1-based; the runtime's own entries are 0-based.
using System;
using System.Globalization;
using System.Numerics;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;

CultureInfo.CurrentCulture = CultureInfo.InvariantCulture;

// A 4-by-5 complex double array storing three elements, with no room to spare.
using QxArray array = QxArray.CreateSparse<double>(4, 5,
    [new(0, 0, 1.5, 0.5), new(2, 1, -2, 0), new(1, 3, 4, -1)], complex: true);
var util = new HVSparseMatrixUtil(array);

Console.WriteLine($"A {array.Rows}-by-{array.Columns} complex double sparse array");
PrintState("at the start");
Console.WriteLine("Real part at the start:");
PrintMatrix((double[,])util.ToArray(true)!);

Console.WriteLine();
Console.WriteLine("Typed reads (row, column), values of the element type:");
ShowTypedRead(1, 1);
ShowTypedRead(3, 2);
ShowTypedRead(4, 5);
Span<double> column1 = stackalloc double[4];
util.GetElements<double>([1, 2, 3, 4], [1, 1, 1, 1], column1);
Console.WriteLine($"  column 1 in one call: {string.Join(", ", column1.ToArray())}");

Console.WriteLine();
Console.WriteLine("Typed writes:");
util.SetValue(1, 1, 2.5);
PrintState("after overwriting the real part of (1, 1) with 2.5");
util.SetComplex(4, 1, new Complex(6, -6));
PrintState("after inserting 6 - 6i at (4, 1), which grew the buffers");
ShowTypedRead(4, 1);

Console.WriteLine();
Console.WriteLine("Element reads, each a 1-by-1 runtime array (row, column):");
ShowRead(1, 1);
ShowRead(3, 2);
ShowRead(4, 5);

Console.WriteLine();
Console.WriteLine("Element writes, each from a runtime value array:");
using (QxArray seven = QxArray.CreateValue(7.0))
    util.Set([3, 2], true, seven);
PrintState("after overwriting the real part of (3, 2) with 7");

using (QxArray nine = QxArray.CreateValue(9.0))
    util.Set([4, 5], nine);
PrintState("after inserting 9 at (4, 5)");

using (QxArray both = QxArray.CreateComplexValue(3.0, 4.0))
    util.Set([2, 2], both);
PrintState("after writing 3 + 4i at (2, 2)");
ShowRead(2, 2);

Console.WriteLine();
Console.WriteLine("Real part at the end:");
PrintMatrix((double[,])util.ToArray(true)!);
Console.WriteLine("Imaginary part at the end:");
PrintMatrix((double[,])util.ToArray(false)!);

void PrintState(string when)
    => Console.WriteLine($"  {array.Count} stored element(s), capacity {array.Capacity}, {when}");

void ShowTypedRead(int row, int column)
{
    bool stored = util.TryGetValue(row, column, out double _);
    Complex value = util.GetComplex(row, column);
    Console.WriteLine($"  ({row}, {column}) = {value.Real} + {value.Imaginary}i, {(stored ? "stored" : "not stored")}");
}

void ShowRead(int row, int column)
{
    using QxArray element = QxArray.Adopt(util.Get([row, column]))!;
    string stored = IsStored((uint)row - 1, (uint)column - 1) ? "stored" : "not stored";
    Console.WriteLine($"  ({row}, {column}) = {element.GetValue<double>()} + {element.GetImaginaryValue<double>()}i, {stored}");
}

bool IsStored(uint row, uint column)
{
    uint[] starts = array.GetColumnStarts();
    return Array.IndexOf(array.GetRowIndices(), row, (int)starts[column], (int)(starts[column + 1] - starts[column])) >= 0;
}

static void PrintMatrix(double[,] matrix)
{
    for (int r = 0; r < matrix.GetLength(0); r++)
    {
        Console.Write("  ");
        for (int c = 0; c < matrix.GetLength(1); c++)
            Console.Write($"{matrix[r, c],6:0.##}");
        Console.WriteLine();
    }
}
