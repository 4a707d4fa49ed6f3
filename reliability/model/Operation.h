// One call of the utility interface, described independently of any array
// state, so that any subsequence of a recorded run can be replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qclqcrrt79/qxArray.h>

namespace hvrel {

enum class OperationKind : std::uint8_t {
    GetPart,        // getElement(indices, real)
    GetWhole,       // getWholeElement(indices)
    SetPart,        // setElement(indices, real, value)
    SetWhole,       // setWholeElement(indices, value)
    ToArray,        // toArray(real)
    ToLogicalArray, // toLogicalArray()
    SetElements,        // setElements(batch rows, columns, real values)
    SetComplexElements, // setComplexElements(batch rows, columns, real and imaginary values)
    GetElements,        // getElements(batch rows, columns, real)
};

// One position of a batch, 1-based as passed, and the bytes of its values,
// low byte first (a write takes the low element-size bytes).
struct BatchEntry {
    std::int32_t row = 1;
    std::int32_t column = 1;
    std::uint64_t real = 0;
    std::uint64_t imag = 0;
};

// Which handle the call gets as its target.
enum class TargetKind : std::uint8_t { Own, Null, Dense };

// How the index vector is passed.
enum class IndexForm : std::uint8_t {
    Pair,   // {row, column}
    Triple, // {row, column, 99}: the third entry is ignored
    Single, // {row}
    Empty,  // no entry
    Null,   // no vector at all
};

// The value array of a write.
enum class ValueKind : std::uint8_t {
    SameClass,        // real 1-by-1 of the target's class
    SameClassComplex, // complex 1-by-1 of the target's class
    Wider,            // real 1-by-1 of an 8-byte class other than the target's
    SparseStored,     // sparse 2-by-2 of the target's class storing one element
    Target,           // the target itself
    Null,             // no array
    Narrower,         // real 1-by-1 of a class half the target's width (uint8 has none narrower)
    EmptyDense,       // dense 0-by-3 of the target's class
    EmptySparse,      // sparse 2-by-2 of the target's class storing nothing
    NoDataBuffer,     // real 1-by-1 of the target's class whose data buffer is null
};

struct Operation {
    OperationKind kind = OperationKind::GetPart;
    bool real = true; // the part, for GetPart, SetPart and ToArray
    TargetKind target = TargetKind::Own;
    IndexForm form = IndexForm::Pair;
    std::int32_t row = 1; // 1-based, as passed
    std::int32_t column = 1;
    ValueKind value = ValueKind::SameClass;
    std::uint64_t valueReal = 0; // bytes of the value array's first element, low byte first
    std::uint64_t valueImag = 0;
    bool refuseDense = false;  // exports: the caller's allocator refuses
    std::int32_t failAt = -1;  // allocation point (0 = the first) that fails, -1 for none
    std::vector<BatchEntry> batch; // batch entries: the positions and values, in order
};

// The shape of the value array a ValueKind stands for, for a target of
// targetClass.
struct ValueArrayRecipe {
    bool present = true;
    qxClassID classId = qxDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;
    std::uint32_t rows = 1;
    std::uint32_t columns = 1;
    bool storesElement = true; // sparse: holds one element; dense: rows x columns > 0
    std::uint32_t elementSize = 8;
};

ValueArrayRecipe valueArrayRecipe(ValueKind kind, qxClassID targetClass);

// Single-element writes, which take a value array.
bool isWrite(OperationKind kind);
bool isRead(OperationKind kind);
bool isExport(OperationKind kind);
bool isBatch(OperationKind kind);

// A one-line description, e.g. "setWhole {2, 3} same-class-complex 0x5+0x6i".
std::string describe(const Operation& operation);

} // namespace hvrel
