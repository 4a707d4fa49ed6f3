using System;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Benchmarks;

/// <summary>The subjects that go through the bound read and edit views, beside the groups' other subjects.</summary>
internal static class ViewSubjects
{
    public static Subject[] Reads(QxArray array, int[] rows, int[] columns) => Array.Empty<Subject>();

    public static Subject[] Overwrites(QxArray array, int[] rows, int[] columns, double[] values, Action<int> check)
        => Array.Empty<Subject>();

    public static Subject[] Enumerations(QxArray array) => Array.Empty<Subject>();

    public static Subject[] Assembly(uint dim, int[] rows, int[] columns, double[] values) => Array.Empty<Subject>();
}
