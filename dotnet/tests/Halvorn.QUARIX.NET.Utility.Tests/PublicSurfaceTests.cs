using System;
using System.Linq;
using System.Reflection;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class PublicSurfaceTests
{
    [Fact]
    public void Utility_assembly_exposes_one_plain_class_holding_the_handle_and_its_owner()
    {
        Type type = typeof(HVSparseMatrixUtil);
        const BindingFlags everyField = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;

        Assert.Equal([type], type.Assembly.GetExportedTypes());
        Assert.Equal("Halvorn.QUARIX.NET.Utility", type.Namespace);
        Assert.False(type.IsSealed);
        Assert.Equal(typeof(object), type.BaseType);
        Assert.Empty(type.GetInterfaces());
        Assert.Null(type.GetMethod("Finalize", BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.DeclaredOnly));
        Assert.Equal([("m_array", typeof(Runtime.QxArray), true, true), ("m_pQXArray", typeof(IntPtr), true, true)],
                     type.GetFields(everyField).Select(f => (f.Name, f.FieldType, f.IsPrivate, f.IsInitOnly))
                         .OrderBy(f => f.Name, StringComparer.Ordinal));
    }
}
