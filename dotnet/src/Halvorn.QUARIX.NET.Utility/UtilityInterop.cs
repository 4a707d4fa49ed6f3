using Halvorn.QUARIX.NET.Runtime;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Halvorn.QUARIX.NET.Utility;

/// <summary>The imports of the native module, one signature per entry of its C interface.</summary>
/// <remarks>
/// Every entry returns a status (<see cref="Status"/>); results are written only on success. An index
/// vector, and each row, column and value vector of a batch, crosses as a pointer and a count, the count -1
/// standing for a null managed array (an empty one may cross as a null pointer). Value vectors of a batch
/// are of the class code <c>valueClass</c>.
/// </remarks>
internal static unsafe class UtilityInterop
{
    internal const string Library = "HVSparseMatrixUtil";

    /// <summary>The statuses of the C interface (a test holds this enum, <see cref="Parameter"/> and
    /// <see cref="Part"/> equal to the C headers').</summary>
    internal enum Status
    {
        Ok = 0,
        OutOfMemory = 1,
        Overflow = 2,
        InvalidOperation = 3,
        NullIndexVector = 4,
        ShortIndexVector = 5,
        InvalidTarget = 6,
        InvalidValueArray = 7,
        IndexOutOfRange = 8,
        DenseArrayFailed = 9,
        NullVector = 10,
        LengthMismatch = 11,
        MalformedArray = 12,
        UnsupportedClass = 13,
        WrongElementType = 14,
        NotDone = 15,
    }

    /// <summary>The part of an element a typed entry reads or writes.</summary>
    internal enum Part
    {
        Real = 0,
        Imaginary = 1,
        Both = 2,
    }

    [DllImport(Library, EntryPoint = "hvsmu_get_element", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status GetElement(nint target, int* indices, int indexCount, int realComponent, nint* result);

    [DllImport(Library, EntryPoint = "hvsmu_get_whole_element", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status GetWholeElement(nint target, int* indices, int indexCount, nint* result);

    [DllImport(Library, EntryPoint = "hvsmu_set_element", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status SetElement(nint target, int* indices, int indexCount, int realComponent, nint value);

    [DllImport(Library, EntryPoint = "hvsmu_set_whole_element", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status SetWholeElement(nint target, int* indices, int indexCount, nint value);

    [DllImport(Library, EntryPoint = "hvsmu_to_array", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status ToArray(nint target, int real,
                                           AllocatorPointer allocate,
                                           nint context, int* produced);

    [DllImport(Library, EntryPoint = "hvsmu_to_logical_array", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status ToLogicalArray(nint target,
                                                  AllocatorPointer allocate,
                                                  nint context, int* produced);

    [DllImport(Library, EntryPoint = "hvsmu_set_elements", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status SetElements(nint target, int* rows, int rowCount, int* columns, int columnCount,
                                               int valueClass, void* values, int valueCount);

    [DllImport(Library, EntryPoint = "hvsmu_set_complex_elements", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status SetComplexElements(nint target, int* rows, int rowCount, int* columns, int columnCount,
                                                      int valueClass, void* realValues, int realCount,
                                                      void* imagValues, int imagCount);

    [DllImport(Library, EntryPoint = "hvsmu_get_elements", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status GetElements(nint target, int* rows, int rowCount, int* columns, int columnCount,
                                               int realComponent, AllocatorPointer allocate,
                                               nint context, int* produced);

    [DllImport(Library, EntryPoint = "hvsmu_get_value", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status GetValue(nint target, int row, int column, int valueClass, Part part, void* value,
                                            int* stored);

    [DllImport(Library, EntryPoint = "hvsmu_set_value", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status SetValue(nint target, int row, int column, int valueClass, Part part, void* value);

    /// <remarks>Without the GC transition: the try entries never throw, allocate or wait (a refusal returns
    /// <see cref="Status.NotDone"/> at once, and the entry they stand for, called with the transition, tells
    /// why), and the transition would cost a noticeable share of a read or an overwrite.</remarks>
    [DllImport(Library, EntryPoint = "hvsmu_try_get_value", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    [SuppressGCTransition]
    internal static extern Status TryGetValue(nint target, int row, int column, int valueClass, Part part, void* value,
                                               int* stored);

    /// <remarks>Without the GC transition, as <see cref="TryGetValue"/>.</remarks>
    [DllImport(Library, EntryPoint = "hvsmu_try_overwrite_value", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    [SuppressGCTransition]
    internal static extern Status TryOverwriteValue(nint target, int row, int column, int valueClass, Part part,
                                                     void* value);

    [DllImport(Library, EntryPoint = "hvsmu_get_values", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status GetValues(nint target, int* rows, int rowCount, int* columns, int columnCount,
                                             int valueClass, int realComponent, void* destination, int destinationCount);

    [DllImport(Library, EntryPoint = "hvsmu_set_values", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status SetValues(nint target, int* rows, int rowCount, int* columns, int columnCount,
                                             int valueClass, void* realValues, int realCount, void* imagValues,
                                             int imagCount);

    [DllImport(Library, EntryPoint = "hvsmu_to_typed_array", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status ToTypedArray(nint target, int valueClass, int real,
                                                AllocatorPointer allocate,
                                                nint context, int* produced);

    /// <summary>The typed export into the caller's row-major block of <paramref name="destinationRows"/> x
    /// <paramref name="destinationColumns"/> elements; no callback.</summary>
    [DllImport(Library, EntryPoint = "hvsmu_copy_to_typed_array", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status CopyToTypedArray(nint target, int valueClass, int real, void* destination,
                                                    int destinationRows, int destinationColumns);

    /// <summary>The argument of a failed call that its status is about.</summary>
    internal enum Parameter
    {
        None = 0,
        Indices = 1,
        Value = 2,
        Rows = 3,
        Columns = 4,
        Values = 5,
        RealValues = 6,
        ImaginaryValues = 7,
        Row = 8,
        Column = 9,
        Part = 10,
        Destination = 11,
        Result = 12,
        Produced = 13,
        Binding = 20,
    }

    /// <summary>What a failed call says beside its status and message: the argument at fault, the entry of a
    /// batch's vectors at fault (-1 for none) and the index value at fault.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ErrorDetail
    {
        internal Parameter Parameter;
        internal int Position;
        internal long Index;
    }

    /// <summary>The message of the last failed call on this thread; never null. Not to be freed.</summary>
    [DllImport(Library, EntryPoint = "hvsmu_last_error_message", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern byte* LastErrorMessage();

    /// <summary>The detail of the last failed call on this thread.</summary>
    [DllImport(Library, EntryPoint = "hvsmu_last_error_detail", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void LastErrorDetail(ErrorDetail* detail);

    // The entries of the views (HVSparseMatrixViewAbi.h); the binding is Halvorn.QUARIX.NET.Runtime's
    // SparseBinding, laid out as hvsmu_binding.

    [DllImport(Library, EntryPoint = "hvsmu_bind", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status Bind(nint target, int valueClass, SparseBinding* binding);

    [DllImport(Library, EntryPoint = "hvsmu_bound_set_value", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status BoundSetValue(nint target, int valueClass, int row, int column, int part, void* value,
                                                 SparseBinding* binding);

    [DllImport(Library, EntryPoint = "hvsmu_add_values", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status AddValues(nint target, int* rows, int rowCount, int* columns, int columnCount,
                                             int valueClass, void* realValues, int realCount, void* imagValues,
                                             int imagCount, SparseBinding* binding);

    /// <summary>The module's test hook (declared outside its installed C interface).</summary>
    [DllImport(Library, EntryPoint = "hvsmu_diagnostic_raise", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern Status DiagnosticRaise(int kind);
}
