using System;
using System.Reflection;

namespace Halvorn.QUARIX.NET.Utility.Tests;

public sealed class PublicSurfaceTests
{
    [Fact]
    public void Utility_assembly_exposes_one_plain_class_holding_only_the_handle()
    {
        Type type = typeof(HVSparseMatrixUtil);
        const BindingFlags everyField = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;

        Assert.Equal([type], type.Assembly.GetExportedTypes());
        Assert.Equal("Halvorn.QUARIX.NET.Utility", type.Namespace);
        Assert.False(type.IsSealed);
        Assert.Equal(typeof(object), type.BaseType);
        Assert.Empty(type.GetInterfaces());
        Assert.Null(type.GetMethod("Finalize", BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.DeclaredOnly));
        FieldInfo field = Assert.Single(type.GetFields(everyField));
        Assert.Equal(("m_pQXArray", typeof(IntPtr), true), (field.Name, field.FieldType, field.IsPrivate));
    }
}
