using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.TestSupport;

namespace Halvorn.QUARIX.NET.Utility.Tests;

/// <summary>
/// The native libraries declare cdecl; on 32-bit Windows an import, a function pointer or a callback of
/// another convention (the default there is stdcall) corrupts the stack. Every crossing of both assemblies
/// is checked, so that a new one without the convention fails here on any platform.
/// </summary>
public sealed class CallingConventionTests
{
    private const BindingFlags Declared =
        BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;

    private static IEnumerable<MethodInfo> Methods() =>
        new[] { typeof(HVSparseMatrixUtil).Assembly, typeof(QxArray).Assembly }
            .SelectMany(assembly => assembly.GetTypes())
            .SelectMany(type => type.GetMethods(Declared));

    private static string Name(MethodInfo method) => $"{method.DeclaringType!.Name}.{method.Name}";

    [Fact]
    public void Imports_and_unmanaged_callbacks_state_cdecl()
    {
        MethodInfo[] imports = Methods().Where(m => m.IsDefined(typeof(DllImportAttribute))).ToArray();
        Assert.NotEmpty(imports);
        Assert.All(imports, m => Assert.True(
            m.GetCustomAttribute<DllImportAttribute>()!.CallingConvention == CallingConvention.Cdecl,
            $"{Name(m)} imports without CallingConvention = CallingConvention.Cdecl"));

        // .NET 10 calls back into [UnmanagedCallersOnly] methods, older frameworks through delegates.
        MethodInfo[] callbacks = Methods().Where(m => Attribute(m, "System.Runtime.InteropServices.UnmanagedCallersOnlyAttribute") is not null).ToArray();
        Type[] callbackDelegates = new[] { typeof(HVSparseMatrixUtil).Assembly, typeof(QxArray).Assembly }
            .SelectMany(assembly => assembly.GetTypes())
            .Where(t => t.IsSubclassOf(typeof(Delegate)) && t.IsDefined(typeof(UnmanagedFunctionPointerAttribute)))
            .ToArray();
        Assert.True(callbacks.Length + callbackDelegates.Length > 0, "no callback from native code found");
        Assert.All(callbacks, m => Assert.True(
            Attribute(m, "System.Runtime.InteropServices.UnmanagedCallersOnlyAttribute")!.NamedArguments
                .SingleOrDefault(a => a.MemberName == "CallConvs").TypedValue.Value is IList<CustomAttributeTypedArgument> { Count: 1 } conventions &&
            (Type)conventions[0].Value! == typeof(CallConvCdecl),
            $"{Name(m)} is called from native code without CallConvs = [typeof(CallConvCdecl)]"));
        Assert.All(callbackDelegates, t => Assert.True(
            t.GetCustomAttribute<UnmanagedFunctionPointerAttribute>()!.CallingConvention == CallingConvention.Cdecl,
            $"{t.Name} is called from native code without [UnmanagedFunctionPointer(CallingConvention.Cdecl)]"));
    }

    private static CustomAttributeData? Attribute(MethodInfo method, string fullName)
        => method.GetCustomAttributesData().SingleOrDefault(a => a.AttributeType.FullName == fullName);

#if NET
    /// <remarks>Function pointer types are seen by reflection from .NET 8 on.</remarks>
    [Fact]
    [Trait(FrameworkTrait.Name, FrameworkTrait.Net10)]
    public void Function_pointer_parameters_are_unmanaged_cdecl()
    {
        (string Method, Type Type)[] pointers = Methods()
            .SelectMany(m => m.GetParameters().Select(p => (Method: Name(m), Type: p.GetModifiedParameterType())))
            .Where(p => p.Type.IsFunctionPointer)
            .ToArray();
        Assert.NotEmpty(pointers);

        Assert.All(pointers, p => Assert.True(
            p.Type.IsUnmanagedFunctionPointer && p.Type.GetFunctionPointerCallingConventions() is [var convention] &&
            convention == typeof(CallConvCdecl),
            $"{p.Method} takes a function pointer that is not delegate* unmanaged[Cdecl]"));
    }
#endif
}
