using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text.RegularExpressions;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// The interop's <see cref="UtilityInterop.Status"/>, <see cref="UtilityInterop.Parameter"/> and
/// <see cref="UtilityInterop.Part"/> are copies of the enums of the C interface's headers (every
/// <c>*Abi.h</c>, embedded in this assembly): each name and value of one is in the other.
/// </summary>
public sealed partial class InteropEnumTests
{
    [Fact]
    public void Statuses_equal_the_C_headers() => AssertEqual<UtilityInterop.Status>(Kind.Status);

    [Fact]
    public void Parameters_equal_the_C_headers() => AssertEqual<UtilityInterop.Parameter>(Kind.Parameter);

    [Fact]
    public void Parts_equal_the_C_headers() => AssertEqual<UtilityInterop.Part>(Kind.Part);

    [Fact]
    public void Headers_are_found() => Assert.Contains("CHeaders/HVSparseMatrixUtilAbi.h", HeaderNames());

    private enum Kind { Status, Parameter, Part }

    private static void AssertEqual<TEnum>(Kind kind) where TEnum : struct, Enum
    {
        SortedDictionary<string, long> header = HeaderEnums(kind);
        var managed = new SortedDictionary<string, long>(StringComparer.Ordinal);
        foreach (TEnum value in Enum.GetValues<TEnum>())
            managed.Add(value.ToString(), Convert.ToInt64(value));

        Assert.NotEmpty(header);
        Assert.Equal(header, managed);
    }

    private static string[] HeaderNames()
        => typeof(InteropEnumTests).Assembly.GetManifestResourceNames()
                                    .Where(n => n.StartsWith("CHeaders/", StringComparison.Ordinal)).ToArray();

    /// <summary>The enumerators of the headers' anonymous enums of one kind, by their managed names
    /// (HVSMU_INDEX_OUT_OF_RANGE is IndexOutOfRange): those named HVSMU_PART_* are parts, HVSMU_PARAMETER_*
    /// parameters, every other one a status.</summary>
    private static SortedDictionary<string, long> HeaderEnums(Kind kind)
    {
        var found = new SortedDictionary<string, long>(StringComparer.Ordinal);
        Assembly assembly = typeof(InteropEnumTests).Assembly;
        foreach (string name in HeaderNames())
        {
            using var reader = new StreamReader(assembly.GetManifestResourceStream(name)!);
            string text = StripComments(reader.ReadToEnd());
            foreach (Match block in EnumBlock().Matches(text))
                foreach (Match e in Enumerator().Matches(block.Groups[1].Value))
                {
                    string cName = e.Groups[1].Value;
                    (Kind k, string rest) = cName.StartsWith("PART_", StringComparison.Ordinal) ? (Kind.Part, cName[5..])
                        : cName.StartsWith("PARAMETER_", StringComparison.Ordinal) ? (Kind.Parameter, cName[10..])
                        : (Kind.Status, cName);
                    if (k == kind)
                        found.Add(ManagedName(rest), long.Parse(e.Groups[2].Value, System.Globalization.CultureInfo.InvariantCulture));
                }
        }
        return found;
    }

    private static string ManagedName(string cName)
        => string.Concat(cName.Split('_').Select(w => w[..1] + w[1..].ToLowerInvariant()));

    private static string StripComments(string text) => Comment().Replace(text, " ");

    // Plain Regex objects rather than generated ones: the suite is built for .NET Framework too.
    private static readonly Regex s_comment = new(@"/\*.*?\*/|//[^\n]*", RegexOptions.Singleline);
    private static readonly Regex s_enumBlock = new(@"\benum\s*\{([^}]*)\}");
    private static readonly Regex s_enumerator = new(@"\bHVSMU_([A-Z0-9_]+)\s*=\s*(-?\d+)");

    private static Regex Comment() => s_comment;

    private static Regex EnumBlock() => s_enumBlock;

    private static Regex Enumerator() => s_enumerator;
}
