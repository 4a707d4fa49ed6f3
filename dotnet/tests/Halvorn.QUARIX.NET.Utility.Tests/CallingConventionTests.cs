using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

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
        MethodInfo[] imports = Methods().Where(m => m.IsDefined(typeof(LibraryImportAttribute))).ToArray();
        MethodInfo[] callbacks = Methods().Where(m => m.IsDefined(typeof(UnmanagedCallersOnlyAttribute))).ToArray();
        Assert.NotEmpty(imports);
        Assert.NotEmpty(callbacks);

        Assert.All(imports, m => Assert.True(
            m.GetCustomAttribute<UnmanagedCallConvAttribute>()?.CallConvs is [var convention] && convention == typeof(CallConvCdecl),
            $"{Name(m)} imports without [UnmanagedCallConv(CallConvs = [typeof(CallConvCdecl)])]"));
        Assert.All(callbacks, m => Assert.True(
            m.GetCustomAttribute<UnmanagedCallersOnlyAttribute>()!.CallConvs is [var convention] && convention == typeof(CallConvCdecl),
            $"{Name(m)} is called from native code without CallConvs = [typeof(CallConvCdecl)]"));
    }

    [Fact]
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
}
