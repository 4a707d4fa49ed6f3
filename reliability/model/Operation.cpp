/*
 * Turns the choices held in an Operation into the shape of a write's value array and into a
 * one-line text for people to read. The four predicates split the operation kinds into groups that
 * do not overlap, and describe() uses them to decide which fields matter for a call, so a field
 * the call does not use stays out of the text. Nothing is kept between calls: each result depends
 * on the arguments alone.
 */
#include "Operation.h"

#include <cstdio>

#include <qclqcrrt79/qxRuntimeTools.h>

namespace hvrel {

namespace {

// Chooses by width alone, so the kind of number may change: an 8-byte integer target gets a
// single, and a 4-byte single gets an int16.
qxClassID narrowerClass(std::uint32_t width)
{
    switch (width) {
    case 8: return qxSINGLE_CLASS;
    case 4: return qxINT16_CLASS;
    case 2: return qxUINT8_CLASS;
    default: return qxINT8_CLASS; // nothing is narrower than one byte
    }
}

const char* kindName(OperationKind kind)
{
    switch (kind) {
    case OperationKind::GetPart: return "getPart";
    case OperationKind::GetWhole: return "getWhole";
    case OperationKind::SetPart: return "setPart";
    case OperationKind::SetWhole: return "setWhole";
    case OperationKind::ToArray: return "toArray";
    case OperationKind::ToLogicalArray: return "toLogicalArray";
    case OperationKind::SetElements: return "setElements";
    case OperationKind::SetComplexElements: return "setComplexElements";
    case OperationKind::GetElements: return "getElements";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind is left without a name.
    return "?";
}

const char* valueName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::SameClass: return "same-class";
    case ValueKind::SameClassComplex: return "same-class-complex";
    case ValueKind::Wider: return "wider";
    case ValueKind::SparseStored: return "sparse-storing-one";
    case ValueKind::Target: return "the-target";
    case ValueKind::Null: return "null";
    case ValueKind::Narrower: return "narrower";
    case ValueKind::EmptyDense: return "empty-dense";
    case ValueKind::EmptySparse: return "empty-sparse";
    case ValueKind::NoDataBuffer: return "no-data-buffer";
    }
    return "?";
}

} // namespace

// Starts from the defaults, a real dense 1-by-1 array storing one element, and each case changes
// only what differs.
ValueArrayRecipe valueArrayRecipe(ValueKind kind, qxClassID targetClass)
{
    const std::uint32_t width = qxClassElementSize(targetClass);
    ValueArrayRecipe recipe;
    recipe.classId = targetClass;
    switch (kind) {
    case ValueKind::SameClass:
        break;
    case ValueKind::SameClassComplex:
        recipe.complex = true;
        break;
    case ValueKind::Wider:
        // An int64 target must switch to double to get a different class. Every other target gets
        // int64, so a uint64 target meets a value of equal width but another class.
        recipe.classId = targetClass == qxINT64_CLASS ? qxDOUBLE_CLASS : qxINT64_CLASS;
        break;
    case ValueKind::SparseStored:
        recipe.sparse = true;
        recipe.rows = recipe.columns = 2;
        break;
    case ValueKind::Target:
        // storesElement stays true here, which tells this recipe apart from the one for Null.
        recipe.present = false; // not a separate array
        break;
    case ValueKind::Null:
        recipe.present = false;
        recipe.storesElement = false;
        break;
    case ValueKind::Narrower:
        recipe.classId = narrowerClass(width);
        break;
    case ValueKind::EmptyDense:
        recipe.rows = 0;
        recipe.columns = 3;
        recipe.storesElement = false;
        break;
    case ValueKind::EmptySparse:
        recipe.sparse = true;
        recipe.rows = recipe.columns = 2;
        recipe.storesElement = false;
        break;
    case ValueKind::NoDataBuffer:
        // The dimensions stay 1 by 1, so storesElement cannot be worked out from rows and columns
        // in this case.
        recipe.storesElement = false;
        break;
    }
    // Must follow the switch, since Wider and Narrower replace the class. For a double target,
    // Narrower picks single and the size becomes 4, not the 8 held in width.
    recipe.elementSize = qxClassElementSize(recipe.classId);
    return recipe;
}

bool isWrite(OperationKind kind) { return kind == OperationKind::SetPart || kind == OperationKind::SetWhole; }
bool isRead(OperationKind kind) { return kind == OperationKind::GetPart || kind == OperationKind::GetWhole; }
bool isExport(OperationKind kind) { return kind == OperationKind::ToArray || kind == OperationKind::ToLogicalArray; }
// GetElements counts as a batch and not as a read, so describe() prints its batch positions and
// ignores form, row and column.
bool isBatch(OperationKind kind)
{
    return kind == OperationKind::SetElements || kind == OperationKind::SetComplexElements ||
           kind == OperationKind::GetElements;
}

std::string describe(const Operation& op)
{
    std::string text = kindName(op.kind);
    // The remaining kinds take no part argument, so op.real is left out for them.
    if (op.kind == OperationKind::GetPart || op.kind == OperationKind::SetPart || op.kind == OperationKind::ToArray ||
        op.kind == OperationKind::GetElements)
        text += op.real ? "(real)" : "(imag)";
    if (op.target == TargetKind::Null)
        text += " on a null handle";
    else if (op.target == TargetKind::Dense)
        text += " on a dense array";
    // Holds one short piece at a time, appended before the next overwrites it, so a batch of any
    // length fits.
    char buffer[96];
    if (isRead(op.kind) || isWrite(op.kind)) {
        switch (op.form) {
        case IndexForm::Pair: std::snprintf(buffer, sizeof buffer, " {%d, %d}", op.row, op.column); break;
        case IndexForm::Triple: std::snprintf(buffer, sizeof buffer, " {%d, %d, 99}", op.row, op.column); break;
        case IndexForm::Single: std::snprintf(buffer, sizeof buffer, " {%d}", op.row); break;
        case IndexForm::Empty: std::snprintf(buffer, sizeof buffer, " {}"); break;
        case IndexForm::Null: std::snprintf(buffer, sizeof buffer, " no index vector"); break;
        }
        text += buffer;
    }
    if (isWrite(op.kind)) {
        text += std::string(" value ") + valueName(op.value);
        // These two have no bytes of their own to show.
        if (op.value != ValueKind::Target && op.value != ValueKind::Null) {
            // The cast matches %llx on platforms where the 64-bit type is unsigned long. All 64
            // bits are printed, whatever the element size.
            std::snprintf(buffer, sizeof buffer, " 0x%llx", static_cast<unsigned long long>(op.valueReal));
            text += buffer;
            if (op.value == ValueKind::SameClassComplex) {
                std::snprintf(buffer, sizeof buffer, "+0x%llxi", static_cast<unsigned long long>(op.valueImag));
                text += buffer;
            }
        }
    }
    // SetElements with 3 at (1, 2) and 4 at (2, 1) gives " {(1, 2) 0x3, (2, 1) 0x4}", and an empty
    // batch gives " {}".
    if (isBatch(op.kind)) {
        text += " {";
        for (std::size_t n = 0; n < op.batch.size(); ++n) {
            const BatchEntry& e = op.batch[n];
            std::snprintf(buffer, sizeof buffer, "%s(%d, %d)", n == 0 ? "" : ", ", e.row, e.column);
            text += buffer;
            if (op.kind != OperationKind::GetElements) {
                std::snprintf(buffer, sizeof buffer, " 0x%llx", static_cast<unsigned long long>(e.real));
                text += buffer;
            }
            if (op.kind == OperationKind::SetComplexElements) {
                std::snprintf(buffer, sizeof buffer, "+0x%llxi", static_cast<unsigned long long>(e.imag));
                text += buffer;
            }
        }
        text += "}";
    }
    if (isExport(op.kind) && op.refuseDense)
        text += " with a refusing allocator";
    // Zero is a real allocation point, so only negative values mean that none fails.
    if (op.failAt >= 0) {
        std::snprintf(buffer, sizeof buffer, ", allocation point %d fails", op.failAt);
        text += buffer;
    }
    return text;
}

} // namespace hvrel
