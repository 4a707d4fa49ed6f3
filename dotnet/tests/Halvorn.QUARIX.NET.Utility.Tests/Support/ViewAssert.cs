using System;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility.Tests.Support;

public delegate void ReadViewCall<T>(SparseReadView<T> view) where T : unmanaged;

public delegate void EditViewCall<T>(SparseEditView<T> view) where T : unmanaged;

/// <summary><c>Assert.Throws</c> for calls on a view, which a lambda cannot capture: the view is passed in.</summary>
public static class ViewAssert
{
    public static TException Throws<TException, T>(SparseReadView<T> view, ReadViewCall<T> call)
        where TException : Exception where T : unmanaged
    {
        try
        {
            call(view);
        }
        catch (Exception e)
        {
            return Assert.IsType<TException>(e);
        }
        throw Xunit.Sdk.ThrowsException.ForNoException(typeof(TException));
    }

    public static TException Throws<TException, T>(SparseEditView<T> view, EditViewCall<T> call)
        where TException : Exception where T : unmanaged
    {
        try
        {
            call(view);
        }
        catch (Exception e)
        {
            return Assert.IsType<TException>(e);
        }
        throw Xunit.Sdk.ThrowsException.ForNoException(typeof(TException));
    }
}
