using System;
using System.Runtime.InteropServices;
using Halvorn.QUARIX.NET.Runtime;
using Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;
using Batches = Halvorn.QUARIX.NET.Utility.Tests.Support.Batches;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Support;

/// <summary>Builds runtime arrays from models and recipes, makes the public calls, and compares what
/// they did with the model's outcome.</summary>
public static class Harness
{
    /// <summary>A sparse runtime array holding exactly what the model holds, with its capacity.</summary>
    public static unsafe QxArray Build(DenseModel model)
    {
        QxArray array = QxArray.CreateSparse((QxClass)model.ClassCode, model.Rows, model.Columns, model.Capacity, model.Complex);
        nint handle = array.Handle;
        model.ColumnStarts().CopyTo(new Span<uint>((void*)RuntimeInterop.GetJc(handle), (int)model.Columns + 1));
        uint[] rows = model.RowIndices();
        rows.CopyTo(new Span<uint>((void*)RuntimeInterop.GetIr(handle), rows.Length));
        byte[] real = model.RealValues();
        real.CopyTo(new Span<byte>((void*)RuntimeInterop.GetData(handle), real.Length));
        if (model.ImagValues() is { } imag)
            imag.CopyTo(new Span<byte>((void*)RuntimeInterop.GetImagData(handle), imag.Length));
        return array;
    }

    /// <summary>The value array of a recipe; null for the null handle and for the target itself.</summary>
    public static unsafe QxArray? BuildValue(ValueRecipe recipe)
    {
        if (recipe.Source is ValueSource.NullHandle or ValueSource.Target)
            return null;
        ValueInfo info = recipe.Info(null);
        QxArray array;
        if (recipe.Source == ValueSource.Dense)
            array = QxArray.CreateDense((QxClass)recipe.ClassCode, recipe.Rows, recipe.Columns, recipe.Complex);
        else
        {
            array = QxArray.CreateSparse((QxClass)recipe.ClassCode, recipe.Rows, recipe.Columns, 2, recipe.Complex);
            if (recipe.Stored)
            {
                // One element at (1, 1), the last column's only one.
                uint* jc = (uint*)RuntimeInterop.GetJc(array.Handle);
                jc[recipe.Columns] = 1;
                *(uint*)RuntimeInterop.GetIr(array.Handle) = recipe.Rows - 1;
            }
        }
        if (info.HasElement)
        {
            info.FirstReal.CopyTo(new Span<byte>((byte*)RuntimeInterop.GetData(array.Handle), info.FirstReal.Length));
            if (recipe.Complex)
                info.FirstImag.CopyTo(new Span<byte>((byte*)RuntimeInterop.GetImagData(array.Handle), info.FirstImag.Length));
        }
        return array;
    }

    /// <summary>The value array handle of a call: the target itself, the array built for it, or null.</summary>
    public static IntPtr ValueHandle(Operation op, QxArray target, QxArray? value)
        => op.Value?.Source == ValueSource.Target ? target.Handle : value?.Handle ?? IntPtr.Zero;

    /// <summary>Makes the call: a read gives its handle, an export or a batch read its array, a write null.</summary>
    public static object? Invoke(HVSparseMatrixUtil util, Operation op, IntPtr value) => op.Call switch
    {
        Call.SetElements => Write(() => Batches.Set(util, op.Vectors.ElementType, op.Vectors.Rows, op.Vectors.Columns,
                                                    VectorOf(op.Vectors.ElementType, op.Vectors.Real))),
        Call.SetComplexElements => Write(() => Batches.Set(util, op.Vectors.ElementType, op.Vectors.Rows, op.Vectors.Columns,
                                                           VectorOf(op.Vectors.ElementType, op.Vectors.Real),
                                                           VectorOf(op.Vectors.ElementType, op.Vectors.Imag))),
        Call.GetRealElements => util.GetElements(op.Vectors.Rows!, op.Vectors.Columns!, true),
        Call.GetImagElements => util.GetElements(op.Vectors.Rows!, op.Vectors.Columns!, false),
        Call.GetReal => util.Get(op.Indices!, true),
        Call.GetImag => util.Get(op.Indices!, false),
        Call.GetWhole => util.Get(op.Indices!),
        Call.SetReal => Write(() => util.Set(op.Indices!, true, value)),
        Call.SetImag => Write(() => util.Set(op.Indices!, false, value)),
        Call.SetWhole => Write(() => util.Set(op.Indices!, value)),
        Call.ToArrayReal => util.ToArray(true),
        Call.ToArrayImag => util.ToArray(false),
        _ => util.ToArray(),
    };

    /// <summary>
    /// How the call's exception and result differ from the outcome, or null. A result handle is adopted
    /// and destroyed here.
    /// </summary>
    public static string? Difference(Outcome expected, Exception? error, object? result)
    {
        using QxArray? read = result is IntPtr handle ? QxArray.Adopt(handle) : null;
        if (expected.Error is { } want)
        {
            if (error is null)
                return $"expected {want.GetType().Name} \"{want.Message}\", the call returned {Show(result)}";
            if (error.GetType() != want.GetType() || error.Message != want.Message ||
                (error as ArgumentException)?.ParamName != (want as ArgumentException)?.ParamName)
                return $"expected {want.GetType().Name} \"{want.Message}\", got {error.GetType().Name} \"{error.Message}\"";
            return read is null ? null : "the call raised and returned a result";
        }
        if (error is not null)
            return $"expected {expected}, got {error.GetType().Name} \"{error.Message}\"";
        return expected.Result switch
        {
            Scalar scalar => read is null ? $"expected {scalar}, got the null handle" : ScalarDifference(scalar, read),
            Dense dense => result is Array array ? DenseDifference(dense, array) : $"expected {dense}, got {Show(result)}",
            Vector vector => result is Array array ? VectorDifference(vector, array) : $"expected {vector}, got {Show(result)}",
            _ => result is null || result is IntPtr p && p == IntPtr.Zero ? null : $"expected no result, got {Show(result)}",
        };
    }

    /// <summary>The bytes of a managed array of primitives, in memory order (row-major for rank 2).</summary>
    public static unsafe byte[] BytesOf(Array array)
    {
        GCHandle pin = GCHandle.Alloc(array, GCHandleType.Pinned);
        try
        {
            return new ReadOnlySpan<byte>((void*)pin.AddrOfPinnedObject(), Buffer.ByteLength(array)).ToArray();
        }
        finally
        {
            pin.Free();
        }
    }

    /// <summary>A managed vector of the element type holding the bytes, or null.</summary>
    public static Array? VectorOf(Type elementType, byte[]? bytes)
    {
        if (bytes is null)
            return null;
        Array vector = Array.CreateInstance(elementType, bytes.Length / Buffer.ByteLength(Array.CreateInstance(elementType, 1)));
        Buffer.BlockCopy(bytes, 0, vector, 0, bytes.Length);
        return vector;
    }

    private static object? Write(Action write)
    {
        write();
        return null;
    }

    private static unsafe string? ScalarDifference(Scalar want, QxArray got)
    {
        int width = ClassCodes.Width(want.ClassCode);
        if (got.IsSparse || got.Rows != 1 || got.Columns != 1 || (int)got.ClassId != want.ClassCode ||
            got.IsComplex != want.Complex || got.ElementSize != width)
            return $"expected {want}, got {got}";
        byte[] real = new ReadOnlySpan<byte>((void*)RuntimeInterop.GetData(got.Handle), width).ToArray();
        byte[] imag = want.Complex ? new ReadOnlySpan<byte>((void*)RuntimeInterop.GetImagData(got.Handle), width).ToArray() : [];
        var actual = new Scalar(want.ClassCode, want.Complex, real, imag);
        return real.AsSpan().SequenceEqual(want.Real) && imag.AsSpan().SequenceEqual(want.Imag) ? null : $"expected {want}, got {actual}";
    }

    private static string? DenseDifference(Dense want, Array got)
    {
        if (got.GetType() != want.Type || got.Rank != 2)
            return $"expected {want}, got {got.GetType().Name}";
        if (got.GetLength(0) != want.Rows || got.GetLength(1) != want.Columns ||
            got.GetLowerBound(0) != 0 || got.GetLowerBound(1) != 0)
            return $"expected {want}, got {got.GetLength(0)}x{got.GetLength(1)} from ({got.GetLowerBound(0)}, {got.GetLowerBound(1)})";
        byte[] bytes = BytesOf(got);
        return bytes.AsSpan().SequenceEqual(want.Bytes) ? null
            : $"expected {want} {Convert.ToHexString(want.Bytes)}, got {Convert.ToHexString(bytes)}";
    }

    private static string? VectorDifference(Vector want, Array got)
    {
        if (got.GetType() != want.ElementType.MakeArrayType())
            return $"expected {want}, got {got.GetType().Name}";
        byte[] bytes = BytesOf(got);
        return bytes.AsSpan().SequenceEqual(want.Bytes) ? null : $"expected {want}, got {Convert.ToHexString(bytes)}";
    }

    private static string Show(object? result) => result switch
    {
        null => "null",
        IntPtr p => p == IntPtr.Zero ? "the null handle" : "an array",
        Array a => a.GetType().Name,
        _ => result.ToString() ?? "",
    };
}
