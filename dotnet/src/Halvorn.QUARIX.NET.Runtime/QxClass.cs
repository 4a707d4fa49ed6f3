namespace Halvorn.QUARIX.NET.Runtime;

/// <summary>The element class code of a runtime array.</summary>
/// <remarks>
/// Any other 32-bit value is a valid code as well (cast it); the runtime accepts every code and
/// gives unknown ones 8-byte elements.
/// </remarks>
public enum QxClass
{
    /// <summary>Code 0.</summary>
    Unknown = 0,
    /// <summary>Code 1.</summary>
    Cell = 1,
    /// <summary>Code 2.</summary>
    Struct = 2,
    /// <summary>Code 3: one byte per element, 0 is false, any other byte true.</summary>
    Logical = 3,
    /// <summary>Code 4: 16-bit characters.</summary>
    Char = 4,
    /// <summary>Code 5.</summary>
    Void = 5,
    /// <summary>Code 6: 64-bit floating point.</summary>
    Double = 6,
    /// <summary>Code 7: 32-bit floating point.</summary>
    Single = 7,
    /// <summary>Code 8: signed 8-bit integer.</summary>
    Int8 = 8,
    /// <summary>Code 9: unsigned 8-bit integer.</summary>
    UInt8 = 9,
    /// <summary>Code 10: signed 16-bit integer.</summary>
    Int16 = 10,
    /// <summary>Code 11: unsigned 16-bit integer.</summary>
    UInt16 = 11,
    /// <summary>Code 12: signed 32-bit integer.</summary>
    Int32 = 12,
    /// <summary>Code 13: unsigned 32-bit integer.</summary>
    UInt32 = 13,
    /// <summary>Code 14: signed 64-bit integer.</summary>
    Int64 = 14,
    /// <summary>Code 15: unsigned 64-bit integer.</summary>
    UInt64 = 15,
}
