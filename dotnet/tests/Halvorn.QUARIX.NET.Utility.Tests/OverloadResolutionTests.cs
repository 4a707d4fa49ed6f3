using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Tests.Support;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// Calls whose last argument is <c>default</c> compile (they would be ambiguous between the handle and the
/// <see cref="QxArray"/> forms without a priority) and bind to the handle forms: checked in the compiled code
/// of the calls below, and by what they do.
/// </summary>
public sealed class OverloadResolutionTests : RuntimeTest
{
    private static HVSparseMatrixUtil ConstructWithDefault() => new HVSparseMatrixUtil(default);

    private static void SetPartWithDefault(HVSparseMatrixUtil util) => util.Set([1, 2], true, default);

    private static void SetWholeWithDefault(HVSparseMatrixUtil util) => util.Set([1, 2], default);

    public static TheoryData<string, string> CallsWithDefault() => new()
    {
        { nameof(ConstructWithDefault), ".ctor" },
        { nameof(SetPartWithDefault), nameof(HVSparseMatrixUtil.Set) },
        { nameof(SetWholeWithDefault), nameof(HVSparseMatrixUtil.Set) },
    };

    [Theory]
    [MemberData(nameof(CallsWithDefault))]
    public void Default_binds_to_the_handle_form(string caller, string callee)
    {
        MethodInfo method = typeof(OverloadResolutionTests).GetMethod(caller, BindingFlags.NonPublic | BindingFlags.Static)!;

        MethodBase bound = Assert.Single(CalledMembers(method), m => m.DeclaringType == typeof(HVSparseMatrixUtil) && m.Name == callee);

        Assert.Equal(typeof(IntPtr), bound.GetParameters()[^1].ParameterType);
    }

    [Fact]
    public void Default_calls_run_the_handle_forms()
    {
        // The QxArray constructor would raise ArgumentNullException for its null argument.
        HVSparseMatrixUtil util = ConstructWithDefault();
        Assert.Throws<ArgumentException>(() => util.ToArray(true));

        var target = new HVSparseMatrixUtil(ThreeByFour(QxClass.Double, complex: false));
        Assert.Contains("value array handle is null", Assert.Throws<ArgumentException>(() => SetPartWithDefault(target)).Message,
                        StringComparison.Ordinal);
        Assert.Contains("value array handle is null", Assert.Throws<ArgumentException>(() => SetWholeWithDefault(target)).Message,
                        StringComparison.Ordinal);
    }

    /// <summary>The members that <c>call</c>, <c>callvirt</c> and <c>newobj</c> in the method's body name.</summary>
    private static IEnumerable<MethodBase> CalledMembers(MethodInfo method)
    {
        byte[] il = method.GetMethodBody()!.GetILAsByteArray()!;
        var found = new List<MethodBase>();
        for (int k = 0; k + 4 < il.Length; k++)
        {
            if (il[k] is not (0x28 or 0x6F or 0x73))
                continue;
            int token = BitConverter.ToInt32(il, k + 1);
            try
            {
                if (method.Module.ResolveMethod(token) is { } member)
                    found.Add(member);
            }
            catch (ArgumentException)
            {
                // Operand bytes of another instruction, not a token.
            }
        }
        return found.Distinct();
    }
}
