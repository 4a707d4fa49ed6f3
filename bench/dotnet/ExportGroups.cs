using System;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility;
using MathNet.Numerics.LinearAlgebra;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>
/// W3 export after the first of the process: a whole double array, 1 % stored, to a new
/// <c>double[rows, columns]</c> (into memory the collector has used before), beside Math.NET's
/// <c>ToArray()</c> and the new array alone; and into a destination the caller keeps (<c>CopyTo</c>).
/// A pass is <see cref="ExportsPerPass"/> exports.
/// </summary>
internal static class ExportGroups
{
    public const int ExportsPerPass = 4;

    public static PairedGroup W3Export(int shapeIndex, int rounds)
    {
        (uint rows, uint columns) = Workloads.ExportShapes[shapeIndex];
        uint count = (uint)((ulong)rows * columns / 100);
        Element[] elements = Workloads.DistinctElements(rows, columns, count, Workloads.ExportSeed + (ulong)shapeIndex);
        var entries = new SparseEntry<double>[elements.Length];
        for (int k = 0; k < elements.Length; k++)
            entries[k] = new SparseEntry<double>(elements[k].Row, elements[k].Column, elements[k].Real);
        QxArray array = QxArray.CreateSparse(rows, columns, entries);
        var util = new HVSparseMatrixUtil(array);
        var (rowPointers, columnIndices, order) = Workloads.Csr(elements, rows);
        var values = new double[elements.Length];
        for (int p = 0; p < order.Length; p++)
            values[p] = elements[order[p]].Real;
        Matrix<double> mathNet = Matrix<double>.Build.SparseFromCompressedSparseRowFormat(
            (int)rows, (int)columns, elements.Length, rowPointers, columnIndices, values);
        var destination = (double[,])util.ToArray(true)!;

        return new PairedGroup($"W3Export/{rows}x{columns}", ExportsPerPass, rounds, new Subject[]
        {
            new("HVToArray", n =>
            {
                double corner = 0;
                for (int k = 0; k < n; k++)
                    corner += ((double[,])util.ToArray(true)!)[0, 0];
                return corner;
            }),
            new("MathNetToArray", n =>
            {
                double corner = 0;
                for (int k = 0; k < n; k++)
                    corner += mathNet.ToArray()[0, 0];
                return corner;
            }),
            new("FloorNewArray", n =>
            {
                double corner = 0;
                for (int k = 0; k < n; k++)
                {
                    var fresh = new double[rows, columns];
                    corner += fresh[0, 0];
                }
                return corner;
            }),
            new("HVCopyTo", n =>
            {
                for (int k = 0; k < n; k++)
                    if (!util.CopyTo(destination))
                        throw new InvalidOperationException("CopyTo refused the double array");
                return destination[0, 0];
            }),
        });
    }
}
