// The members of .NET 10 that the sources use and netstandard2.0 lacks, in one place, so that the sources
// stay the same for both builds. Compiled into the netstandard2.0 build of this assembly only; the utility
// assembly and the test suites reach them through InternalsVisibleTo.
//
//  - Attributes that only the compiler reads (init accessors, argument expressions, nullable flow,
//    ref scopes, overload priority): the same names, which the compiler honours wherever they are defined. A compiler
//    older than C# 13 ignores the overload priority; it prefers the array overloads over the span ones
//    anyway.
//  - SuppressGCTransition: the same name; .NET Framework and Mono ignore it and make the transition.
//  - Throw helpers and UTF-8 strings: static extension members of the types that have them on .NET 10,
//    so that the calls read the same.
#if !NET
using System;
using System.Diagnostics.CodeAnalysis;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace System.Runtime.CompilerServices
{
    internal static class IsExternalInit;

    [AttributeUsage(AttributeTargets.Parameter, AllowMultiple = false, Inherited = false)]
    internal sealed class CallerArgumentExpressionAttribute(string parameterName) : Attribute
    {
        public string ParameterName { get; } = parameterName;
    }

    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Constructor | AttributeTargets.Property,
                    AllowMultiple = false, Inherited = false)]
    internal sealed class OverloadResolutionPriorityAttribute(int priority) : Attribute
    {
        public int Priority { get; } = priority;
    }
}

namespace System.Diagnostics.CodeAnalysis
{
    [AttributeUsage(AttributeTargets.Method, Inherited = false)]
    internal sealed class DoesNotReturnAttribute : Attribute;

    [AttributeUsage(AttributeTargets.Field | AttributeTargets.Parameter | AttributeTargets.Property |
                    AttributeTargets.ReturnValue, Inherited = false)]
    internal sealed class NotNullAttribute : Attribute;

    [AttributeUsage(AttributeTargets.Parameter, Inherited = false)]
    internal sealed class DoesNotReturnIfAttribute(bool parameterValue) : Attribute
    {
        public bool ParameterValue { get; } = parameterValue;
    }

    [AttributeUsage(AttributeTargets.Parameter, Inherited = false)]
    internal sealed class NotNullWhenAttribute(bool returnValue) : Attribute
    {
        public bool ReturnValue { get; } = returnValue;
    }

    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Parameter | AttributeTargets.Property,
                    AllowMultiple = false, Inherited = false)]
    internal sealed class UnscopedRefAttribute : Attribute;

    [AttributeUsage(AttributeTargets.Parameter, Inherited = false)]
    internal sealed class MaybeNullWhenAttribute(bool returnValue) : Attribute
    {
        public bool ReturnValue { get; } = returnValue;
    }
}

namespace System.Runtime.InteropServices
{
    [AttributeUsage(AttributeTargets.Method, Inherited = false)]
    internal sealed class SuppressGCTransitionAttribute : Attribute;
}

// In the global namespace, so that every file sees them without a using directive.
internal static class FrameworkPolyfills
{
    extension(ArgumentNullException)
    {
        public static void ThrowIfNull([NotNull] object? argument,
                                       [CallerArgumentExpression(nameof(argument))] string? paramName = null)
        {
            if (argument is null)
                throw new ArgumentNullException(paramName);
        }
    }

    extension(ArgumentOutOfRangeException)
    {
        public static void ThrowIfNegative(long value, [CallerArgumentExpression(nameof(value))] string? paramName = null)
        {
            if (value < 0)
                throw new ArgumentOutOfRangeException(paramName, value, $"{paramName} ('{value}') must be a non-negative value.");
        }
    }

    extension(ObjectDisposedException)
    {
        public static void ThrowIf([DoesNotReturnIf(true)] bool condition, object instance)
        {
            if (condition)
                throw new ObjectDisposedException(instance?.GetType().FullName);
        }
    }

    extension(Marshal)
    {
        /// <summary>The string of a NUL-terminated UTF-8 sequence, or null for the null pointer.</summary>
        public static unsafe string? PtrToStringUTF8(nint pointer)
        {
            if (pointer == 0)
                return null;
            byte* bytes = (byte*)pointer;
            int length = 0;
            while (bytes[length] != 0)
                length++;
            return System.Text.Encoding.UTF8.GetString(bytes, length);
        }
    }
}
#endif
