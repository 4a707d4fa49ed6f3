using System;
using System.Runtime.CompilerServices;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>
/// One native call in progress that gets its result array from a managed allocator callback: the array
/// the callback created, its pin, and the exception the callback caught, if any. The call receives
/// <see cref="Context"/> and hands it to the callback, which finds the state again with <see cref="Of"/>.
/// </summary>
/// <remarks>Disposing frees the pin and the context; <see cref="Result"/> and <see cref="Failure"/> stay.</remarks>
internal sealed unsafe class PinnedAllocation : IDisposable
{
    private GCHandle _context;
    private GCHandle _pin;

    /// <summary>Starts the state of a call whose allocator creates the result array.</summary>
    internal PinnedAllocation()
    {
        _context = GCHandle.Alloc(this);
    }

    /// <summary>The allocator's context for the native call.</summary>
    internal nint Context => GCHandle.ToIntPtr(_context);

    /// <summary>The created array, or null when the allocator has not been called.</summary>
    internal Array? Result { get; private set; }

    /// <summary>What made the allocator refuse, or null.</summary>
    internal ExceptionDispatchInfo? Failure { get; private set; }

    /// <summary>The state behind the context that the native side hands to the allocator.</summary>
    internal static PinnedAllocation Of(nint context) => (PinnedAllocation)GCHandle.FromIntPtr(context).Target!;

    /// <summary>
    /// The allocator callback of the calls that create their result: a new <c>T[rows]</c> (rank 1, a batch
    /// read) or <c>T[rows, columns]</c> (rank 2, an export) of the class code, pinned, its first element
    /// handed out (null for an empty array) and said to be zero. Catches every exception into the state and
    /// then returns non-zero.
    /// </summary>
#if NET
    [UnmanagedCallersOnly(CallConvs = [typeof(CallConvCdecl)])]
#endif
    internal static int Allocate(nint context, int elementClass, int rank, int rows, int columns, void** storage,
                                 int* zeroed)
    {
        PinnedAllocation allocation = Of(context);
        try
        {
            *storage = null;
            Type elementType = QxElementTypes.SupportedTypeOf(elementClass)
                ?? throw new InvalidOperationException($"The native module asked for an array of class {elementClass}.");
            // A dimension above int.MaxValue arrives negative; new T[rows, columns] would overflow the same way.
            if (rows < 0 || columns < 0)
                throw new OverflowException();
            Array array = Type.GetTypeCode(elementType) switch
            {
                TypeCode.Boolean => New<bool>(rank, rows, columns),
                TypeCode.Double => New<double>(rank, rows, columns),
                TypeCode.Single => New<float>(rank, rows, columns),
                TypeCode.Byte => New<byte>(rank, rows, columns),
                TypeCode.Int16 => New<short>(rank, rows, columns),
                TypeCode.Int32 => New<int>(rank, rows, columns),
                TypeCode.Int64 => New<long>(rank, rows, columns),
                _ => throw new InvalidOperationException($"No array of {elementType} is made here."),
            };
            *zeroed = 1;
            return allocation.Provide(array, storage);
        }
        catch (Exception e)
        {
            return allocation.Refuse(e);
        }
    }

    /// <summary>A new <c>T[rows]</c> (rank 1) or <c>T[rows, columns]</c>, typed, so that ahead-of-time
    /// compilation knows every array type made.</summary>
    private static Array New<T>(int rank, int rows, int columns)
        => rank == 1 ? new T[rows] : new T[rows, columns];

    /// <summary>
    /// Keeps the array as the result, pins it and hands out its first element through
    /// <paramref name="storage"/> (nothing for an empty array). Returns 0, the allocator's success.
    /// </summary>
    internal int Provide(Array array, void** storage)
    {
        Result = array;
        if (array.LongLength != 0)
        {
            _pin = GCHandle.Alloc(array, GCHandleType.Pinned);
            *storage = (void*)_pin.AddrOfPinnedObject();
        }
        return 0;
    }

    /// <summary>Keeps what the allocator caught, to be rethrown after the native call. Returns 1, the
    /// allocator's refusal.</summary>
    internal int Refuse(Exception e)
    {
        Failure = ExceptionDispatchInfo.Capture(e);
        return 1;
    }

    /// <summary>Frees the pin, if any, and the context.</summary>
    public void Dispose()
    {
        if (_pin.IsAllocated)
            _pin.Free();
        if (_context.IsAllocated)
            _context.Free();
    }
}
