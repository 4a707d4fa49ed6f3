/*
 * Draws operations from fuzz input and runs each through the typed hvsmu entries on one sparse
 * array and through the element or batch entries on a twin built from the same setup. TypedRun
 * owns the twins; its step picks a kind, decodes arguments, predicts the argument checks with
 * typedPrologue and compares statuses and bytes. A failure travels up as a string and std::nullopt
 * means agreement. Reads compare one twin with the other, so every successful write has to reach
 * both. Dead handles and large arrays are tested on objects of their own, which leaves the twins
 * alone.
 */
#include "TypedCrossCheck.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <hvsparseutil/HVSparseMatrixUtilAbi.h>
#include <hvtesting/CompressedColumnCheck.h>
#include <hvtesting/SplitMix.h>
#include <qclqcrrt79/qxRuntimeTools.h>

namespace hvfuzz {
namespace {

using hvrel::Harness;
using hvrel::StartingArray;
using Bytes = std::vector<unsigned char>;

enum class TypedKind : std::uint8_t {
    GetValue,        // hvsmu_get_value against hvsmu_get_element / hvsmu_get_whole_element
    TryGetValue,     // hvsmu_try_get_value against hvsmu_get_value
    SetValue,        // hvsmu_try_overwrite_value, else hvsmu_set_value, against hvsmu_set_element
    GetValues,       // hvsmu_get_values against hvsmu_get_elements
    SetValues,       // hvsmu_set_values against hvsmu_set_elements / hvsmu_set_complex_elements
    ToTypedArray,    // hvsmu_to_typed_array and hvsmu_copy_to_typed_array against hvsmu_to_array
    StaleHandle,     // every entry on a destroyed array
    ForeignHandle,   // every entry on memory the runtime never made an array of
    WideBatch,       // a batch whose positions and sources need more than 64 bits, against single writes
    StreamingExport, // an export of 8 MiB and more, at a misaligned address
};

// PickValueInArray draws from this table, so a kind left out of it is not run even though step has
// a case for it. Changing the order changes what an existing input does.
constexpr TypedKind typedKinds[] = {TypedKind::GetValue,     TypedKind::TryGetValue,   TypedKind::SetValue,
                                    TypedKind::GetValues,    TypedKind::SetValues,     TypedKind::ToTypedArray,
                                    TypedKind::StaleHandle,  TypedKind::ForeignHandle, TypedKind::WideBatch,
                                    TypedKind::StreamingExport};

// Value classes passed in place of the array's own in some operations. The list holds classes that
// supported accepts, one it refuses, and -1. A draw may still hit the array's own class, and the
// call is then a valid one.
constexpr qxClassID otherClasses[] = {qxLOGICAL_CLASS, qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS, qxINT16_CLASS,
                                      qxINT32_CLASS,   qxINT64_CLASS,  qxUINT16_CLASS, -1};

constexpr std::size_t maxTypedOperations = 64;
constexpr std::size_t maxPositions = 12;

// Mirrors the classes the typed entries are expected to accept. typedPrologue predicts
// HVSMU_UNSUPPORTED_CLASS for the rest, so this list has to follow the interface.
bool supported(qxClassID c)
{
    switch (c) {
    case qxLOGICAL_CLASS:
    case qxDOUBLE_CLASS:
    case qxSINGLE_CLASS:
    case qxUINT8_CLASS:
    case qxINT16_CLASS:
    case qxINT32_CLASS:
    case qxINT64_CLASS: return true;
    default: return false;
    }
}

std::optional<std::string> where(const char* what, hvsmu_status got, hvsmu_status expected)
{
    // The error text is read when the message is built, after both compared calls have run. The
    // result is an optional rather than a string so that callers can write it as the other branch
    // of a conditional with std::nullopt.
    return std::string(what) + ": status " + std::to_string(got) + ", expected " + std::to_string(expected) + " (" +
           hvsmu_last_error_message() + ")";
}

// The stored content of an array: shape, class, capacity, complexity, column
// starts and the stored rows and values (not the addresses of the buffers).
struct Content {
    qxClassID classId;
    std::uint32_t rows, columns, capacity;
    bool complex;
    std::vector<std::uint32_t> starts;
    Bytes rowBytes, real, imag;
    // Compares member by member, so a field added above is compared without more code. Capacity
    // counts as well: twins holding the same entries in buffers of different capacity are unequal.
    bool operator==(const Content&) const = default;

    static Content of(const qxArray_tag* a)
    {
        Content c{qxGetClassID_proxy(a), qxGetM_proxy(a), qxGetN_proxy(a), qxGetNzmax_730_proxy(a),
                  qxIsComplex_proxy(a), {}, {}, {}, {}};
        const std::uint32_t* jc = qxGetJc_730_proxy(a);
        // Without column starts there is no sparse storage to copy, so the vectors stay empty and
        // two such arrays compare by their header fields.
        if (jc == nullptr)
            return c;
        // There is one start per column plus a closing one. Widening columns before the addition
        // keeps the sum from wrapping at the largest 32-bit value.
        c.starts.assign(jc, jc + std::size_t{c.columns} + 1);
        // The closing start is the number of stored entries: starts 0, 2, 3 with capacity 5 give
        // 3. The minimum keeps the copies below inside the buffers when a damaged array claims
        // more entries than it has room for.
        const std::size_t stored = std::min<std::size_t>(c.starts.back(), c.capacity);
        const std::size_t width = qxGetElementSize_proxy(a);
        // A null buffer becomes an empty vector, so an absent imaginary part differs from one
        // filled with zeros.
        const auto copy = [](const void* p, std::size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            return p == nullptr ? Bytes{} : Bytes(b, b + n);
        };
        c.rowBytes = copy(qxGetIr_730_proxy(a), stored * sizeof(std::uint32_t));
        c.real = copy(qxGetData_proxy(a), stored * width);
        c.imag = copy(qxGetImagData_proxy(a), stored * width);
        return c;
    }
};

// The status the typed checks (target, class, value class, part, value
// pointer) give before anything else, or HVSMU_OK when they pass.
hvsmu_status typedPrologue(const qxArray_tag* target, std::int32_t valueClass, std::int32_t part, bool valueNull)
{
    // The order of these tests is part of the expectation, since several arguments can be wrong at
    // once. A wrong value class together with a null pointer must give HVSMU_WRONG_ELEMENT_TYPE,
    // because the class is tested first.
    if (!qxIsSparse_proxy(target))
        return HVSMU_INVALID_TARGET;
    const qxClassID c = qxGetClassID_proxy(target);
    if (!supported(c))
        return HVSMU_UNSUPPORTED_CLASS;
    if (valueClass != c)
        return HVSMU_WRONG_ELEMENT_TYPE;
    // A logical array has a real part alone, so the imaginary part and both parts are refused for
    // it. The null test below gives the same status, so the order of these two does not show.
    if (part < HVSMU_PART_REAL || part > HVSMU_PART_BOTH || (c == qxLOGICAL_CLASS && part != HVSMU_PART_REAL))
        return HVSMU_INVALID_VALUE_ARRAY;
    if (valueNull)
        return HVSMU_INVALID_VALUE_ARRAY;
    return HVSMU_OK;
}

// The detail of the last failure names an argument the interface knows, and
// the row or column whose index it gives for a single element out of range.
std::optional<std::string> checkDetail(hvsmu_status status, std::int32_t row, std::int32_t column)
{
    // The preset marks fields that the call leaves unwritten, so that they are not taken for an
    // answer.
    hvsmu_error_detail detail{-9, -9, -9};
    hvsmu_last_error_detail(&detail);
    if (detail.parameter < HVSMU_PARAMETER_NONE || detail.parameter > HVSMU_PARAMETER_PRODUCED)
        return "the error detail names no argument: " + std::to_string(detail.parameter);
    // Either index is accepted, because this check does not prescribe which is named when both are
    // out of range. For row -1, the row parameter with index -1 passes, while the row parameter
    // with index 0 fails.
    if (status == HVSMU_INDEX_OUT_OF_RANGE &&
        !((detail.parameter == HVSMU_PARAMETER_ROW && detail.index == row) ||
          (detail.parameter == HVSMU_PARAMETER_COLUMN && detail.index == column)))
        return "the error detail of an index out of range names parameter " + std::to_string(detail.parameter) +
               " and index " + std::to_string(detail.index);
    return std::nullopt;
}

// A real 1-by-1 value array of classId holding the low bytes of bits; null for a class without one.
qxArray_tag* valueArray(qxClassID classId, std::uint64_t bits)
{
    qxArray_tag* v = qxCreateNumericMatrix_730_proxy(1, 1, classId, qxREAL);
    // The copy takes the first bytes of bits, which are the low ones on a little-endian machine:
    // 0x0102 stored in a one-byte class gives 0x02. No class used here may be wider than the 8
    // bytes of bits. The caller destroys the array.
    if (v != nullptr && qxGetData_proxy(v) != nullptr)
        std::memcpy(qxGetData_proxy(v), &bits, qxGetElementSize_proxy(v));
    return v;
}

// The arguments of one operation, drawn alike for each kind that takes them; batch kinds ignore
// row and column. The members real and imag are raw bit patterns, and real also picks the null
// pointer, seeds the batch values or sets the export offset.
struct Decoded {
    std::int32_t row, column, valueClass, part;
    std::uint64_t real, imag;
};

// Keeps references to the setup and the input, so both must outlive the run. The twins live as
// long as the run, and each operation starts from the state that earlier ones left.
class TypedRun {
public:
    // Every comparison rests on the twins starting out equal, so both harnesses are built from the
    // one setup.
    TypedRun(const StartingArray& setup, FuzzedDataProvider& in)
        : m_setup(setup), m_in(in), m_typed(setup), m_element(setup),
          m_large(in.ConsumeIntegralInRange<std::uint8_t>(0, 63) != 0)
    {
    }

    std::optional<std::string> step()
    {
        const TypedKind kind = m_in.PickValueInArray(typedKinds);
        // Set before the operation runs, so it also holds for a write that was refused. The wide
        // batch writes too, but to arrays of its own, and so does not count.
        m_wrote = kind == TypedKind::SetValue || kind == TypedKind::SetValues;
        switch (kind) {
        case TypedKind::GetValue: return getValue(decode());
        case TypedKind::TryGetValue: return tryGetValue(decode());
        case TypedKind::SetValue: return setValue(decode());
        case TypedKind::GetValues: return getValues(decode());
        case TypedKind::SetValues: return setValues(decode());
        case TypedKind::ToTypedArray: return toTypedArray(decode());
        case TypedKind::StaleHandle: return foreignTarget(true);
        case TypedKind::ForeignHandle: return foreignTarget(false);
        // At most one large array a case, in one case of 64, so that a run stays fast.
        case TypedKind::WideBatch: return std::exchange(m_large, true) ? std::nullopt : wideBatch();
        // std::exchange returns the old flag and sets it in one step, so the first large kind
        // drawn while the flag is false runs, and later ones of either kind pass without drawing
        // further input.
        case TypedKind::StreamingExport: return std::exchange(m_large, true) ? std::nullopt : streamingExport();
        }
        return std::nullopt;
    }

    // Whether the last step wrote: the twins are compared after each write and once at the end.
    bool wrote() const { return m_wrote; }

    // Matching statuses are not enough: a write that reports success but stores other bytes, or
    // grows the buffers differently, shows up here.
    std::optional<std::string> twinsAgree() const
    {
        if (Content::of(m_typed.target()) != Content::of(m_element.target()))
            return std::string("the twins differ after the operation");
        return std::nullopt;
    }

private:
    // The typed entries act on a() and the element and batch entries on b().
    qxArray_tag* a() const { return m_typed.target(); }
    qxArray_tag* b() const { return m_element.target(); }
    qxClassID classId() const { return m_setup.classId; }
    // Bytes of one part of one element; a value with both parts takes twice this.
    std::size_t width() const { return qxClassElementSize(classId()); }

    // Turns one input byte into a one-based index. With extent 5, byte 7 gives 1 + 7 % 5 = 3, byte
    // 240 gives 0, byte 243 gives INT_MAX and byte 244 gives 6, just past the end.
    std::int32_t index(std::uint32_t extent)
    {
        const auto byte = m_in.ConsumeIntegral<std::uint8_t>();
        // The test for an empty extent comes first because no index is valid there, and because
        // the remainder below would divide by zero.
        if (extent == 0 || byte >= 240) {
            const std::int32_t outside[] = {0, -1, INT_MIN, INT_MAX, static_cast<std::int32_t>(extent) + 1};
            return outside[byte % 5];
        }
        return static_cast<std::int32_t>(1 + byte % extent);
    }

    // The draws happen in a fixed order, so inserting or moving one changes the meaning of
    // existing inputs.
    Decoded decode()
    {
        Decoded d{};
        d.row = index(m_setup.rows);
        d.column = index(m_setup.columns);
        // One drawn value in eight takes the class from otherClasses; the rest use the right
        // class, so that most calls get past the class check.
        d.valueClass = m_in.ConsumeIntegralInRange<std::uint8_t>(0, 7) == 0 ? m_in.PickValueInArray(otherClasses)
                                                                             : classId();
        const auto part = m_in.ConsumeIntegralInRange<std::uint8_t>(0, 15);
        d.part = part < 15 ? part % 3 : (part % 2 == 0 ? 3 : -1);
        d.real = m_in.ConsumeIntegral<std::uint64_t>();
        d.imag = m_in.ConsumeIntegral<std::uint64_t>();
        return d;
    }

    // Reads part through the element entries of b: the bytes of one value, or
    // of two for HVSMU_PART_BOTH.
    hvsmu_status elementRead(const Decoded& d, Bytes& out) const
    {
        const std::int32_t indices[] = {d.row, d.column};
        out.clear();
        const bool logical = classId() == qxLOGICAL_CLASS;
        // Real goes before imaginary to match the layout of a typed value with both parts: for
        // doubles, bytes 0 to 7 are the real part and bytes 8 to 15 the imaginary one.
        for (const bool real : {true, false}) {
            if ((real && d.part == HVSMU_PART_IMAGINARY) || (!real && d.part == HVSMU_PART_REAL))
                continue;
            qxArray_tag* result = nullptr;
            // A logical array is read with the whole-element entry. Callers get here only after
            // typedPrologue has passed, so its part is real and the loop makes a single read.
            const hvsmu_status s = logical ? hvsmu_get_whole_element(b(), indices, 2, &result)
                                           : hvsmu_get_element(b(), indices, 2, real ? 1 : 0, &result);
            // On a failure out may already hold the real part, so callers compare bytes only after
            // HVSMU_OK.
            if (s != HVSMU_OK)
                return s;
            // The bytes are copied out before the result is destroyed, because the data pointer is
            // not valid after that.
            const auto* data = static_cast<const unsigned char*>(qxGetData_proxy(result));
            Bytes value(data, data + width());
            // Any nonzero logical byte counts as true, so a stored 7 is compared as 1.
            if (logical)
                value[0] = value[0] != 0 ? 1 : 0;
            out.insert(out.end(), value.begin(), value.end());
            qxDestroyArray_proxy(result);
        }
        return HVSMU_OK;
    }

    std::optional<std::string> getValue(const Decoded& d)
    {
        // Room for two values of 8 bytes, the widest class with both parts. The fill makes a byte
        // that the call left unwritten likely to differ from the expected one.
        unsigned char value[16];
        std::memset(value, 0xA5, sizeof value);
        // Multiples of 17 select a null pointer, and that includes 0, which FuzzedDataProvider
        // returns once the input is used up.
        const bool nullValue = d.real % 17 == 0;
        const hvsmu_status s = hvsmu_get_value(a(), d.row, d.column, d.valueClass, d.part, nullValue ? nullptr : value,
                                               nullptr);
        // The detail is checked before any element entry runs, since a later failing call could
        // replace it.
        if (s != HVSMU_OK)
            if (auto failure = checkDetail(s, d.row, d.column))
                return failure;
        // When an argument check should fail, the status alone is compared. The element entries
        // take no value class or value pointer, so they cannot reproduce that refusal.
        const hvsmu_status prologue = typedPrologue(a(), d.valueClass, d.part, nullValue);
        if (prologue != HVSMU_OK)
            return s == prologue ? std::nullopt : where("hvsmu_get_value", s, prologue);
        Bytes expected;
        const hvsmu_status e = elementRead(d, expected);
        if (s != e)
            return where("hvsmu_get_value against the element read", s, e);
        if (s != HVSMU_OK)
            return std::nullopt;
        if (std::memcmp(value, expected.data(), expected.size()) != 0)
            return std::string("hvsmu_get_value read another value than the element read");
        return std::nullopt;
    }

    std::optional<std::string> tryGetValue(const Decoded& d)
    {
        // Copied into a string, because comparing the returned pointer later would compare the
        // buffer with itself.
        const std::string lastError = hvsmu_last_error_message();
        unsigned char tried[16];
        unsigned char read[16];
        // The two buffers get different fills, and the two stored flags different presets, so
        // output that neither call writes compares as unequal instead of passing.
        std::memset(tried, 0xA5, sizeof tried);
        std::memset(read, 0x5A, sizeof read);
        std::int32_t triedStored = -1;
        std::int32_t readStored = -2;
        const hvsmu_status t = hvsmu_try_get_value(a(), d.row, d.column, d.valueClass, d.part, tried, &triedStored);
        if (lastError != hvsmu_last_error_message())
            return std::string("hvsmu_try_get_value changed the last error");
        const hvsmu_status s = hvsmu_get_value(a(), d.row, d.column, d.valueClass, d.part, read, &readStored);
        // A refusal is right only where hvsmu_get_value fails as well. Together with the next test
        // this means that the try entry succeeds exactly when the plain one does.
        if (t == HVSMU_NOT_DONE)
            return s != HVSMU_OK ? std::nullopt
                                 : std::optional<std::string>("hvsmu_try_get_value refused where hvsmu_get_value reads");
        if (t != HVSMU_OK || s != HVSMU_OK)
            return where("hvsmu_try_get_value", t, s);
        // Only the bytes that the part covers are compared; the rest of the two buffers still
        // holds the different fills.
        const std::size_t n = (d.part == HVSMU_PART_BOTH ? 2 : 1) * width();
        if (std::memcmp(tried, read, n) != 0 || triedStored != readStored)
            return std::string("hvsmu_try_get_value and hvsmu_get_value disagree");
        return std::nullopt;
    }

    std::optional<std::string> setValue(const Decoded& d)
    {
        unsigned char value[16];
        // The raw bits of real fill the first 8 bytes and those of imag the next 8. Floating-point
        // classes may therefore receive NaNs and infinities, which is why contents are compared as
        // bytes.
        std::memcpy(value, &d.real, 8);
        std::memcpy(value + 8, &d.imag, 8);
        if (classId() == qxLOGICAL_CLASS)
            value[0] = value[0] % 2; // logical values cross as 0 or 1
        const bool nullValue = d.real % 17 == 0;
        const void* pointer = nullValue ? nullptr : value;
        const std::string lastError = hvsmu_last_error_message();
        // The overwrite is tried first and may answer with success or HVSMU_NOT_DONE, nothing
        // else. Only the second leads to hvsmu_set_value, so the value is written once on either
        // route.
        hvsmu_status s = hvsmu_try_overwrite_value(a(), d.row, d.column, d.valueClass, d.part, pointer);
        if (s != HVSMU_OK && s != HVSMU_NOT_DONE)
            return where("hvsmu_try_overwrite_value", s, HVSMU_NOT_DONE);
        if (lastError != hvsmu_last_error_message())
            return std::string("hvsmu_try_overwrite_value changed the last error");
        if (s == HVSMU_NOT_DONE)
            s = hvsmu_set_value(a(), d.row, d.column, d.valueClass, d.part, pointer);
        if (s != HVSMU_OK)
            if (auto failure = checkDetail(s, d.row, d.column))
                return failure;
        // A refused call is not repeated on b(); both twins should then be unchanged, which
        // twinsAgree confirms after this step.
        const hvsmu_status prologue = typedPrologue(a(), d.valueClass, d.part, nullValue);
        if (prologue != HVSMU_OK)
            return s == prologue ? std::nullopt : where("hvsmu_set_value", s, prologue);

        // The element writes of the same parts, real before imaginary.
        const std::int32_t indices[] = {d.row, d.column};
        hvsmu_status e = HVSMU_OK;
        std::uint64_t parts[2];
        std::memcpy(parts, value, sizeof parts);
        for (const bool real : {true, false}) {
            // After a failed real write the imaginary one is skipped, so e keeps the first
            // failure, to be matched by the status of the single typed call.
            if (e != HVSMU_OK || (real && d.part == HVSMU_PART_IMAGINARY) || (!real && d.part == HVSMU_PART_REAL))
                continue;
            // Part::Both takes its two values from consecutive elements of the value's width.
            std::uint64_t bits = 0;
            // For a 4-byte class with both parts, the real value is bytes 0 to 3 and the imaginary
            // one bytes 4 to 7, so both come from d.real. When the imaginary part is written
            // alone, its value starts at offset 0.
            std::memcpy(&bits, value + (real || d.part != HVSMU_PART_BOTH ? 0 : width()), width());
            qxArray_tag* v = valueArray(classId(), bits);
            e = classId() == qxLOGICAL_CLASS ? hvsmu_set_whole_element(b(), indices, 2, v)
                                             : hvsmu_set_element(b(), indices, 2, real ? 1 : 0, v);
            // The value array stays ours after the call and is destroyed once per part.
            qxDestroyArray_proxy(v);
        }
        return s == e ? std::nullopt : where("hvsmu_set_value against the element writes", s, e);
    }

    // Positions of a batch, some outside the array.
    std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>> positions()
    {
        // An empty batch is possible, and so are repeated positions, whose order then matters for
        // writes.
        const auto count = m_in.ConsumeIntegralInRange<std::size_t>(0, maxPositions);
        std::vector<std::int32_t> rows, columns;
        for (std::size_t n = 0; n < count; ++n) {
            rows.push_back(index(m_setup.rows));
            columns.push_back(index(m_setup.columns));
        }
        return {rows, columns};
    }

    std::optional<std::string> getValues(const Decoded& d)
    {
        auto [rows, columns] = positions();
        const auto count = static_cast<std::int32_t>(rows.size());
        // The room ranges from one short of count to two above it; for an empty batch it can be
        // -1, which tests a negative length.
        const std::int32_t room = count + m_in.ConsumeIntegralInRange<std::int32_t>(-1, 2);
        // Sized for 8-byte elements with one to spare, so the pointer is not null even when there
        // is no room. A count of 3 with room 2 allocates (2 + 1) * 8 = 24 bytes.
        Bytes destination(static_cast<std::size_t>(std::max(room, 0) + 1) * 8, 0xA5);
        // The batch read takes a single part, so a request for both parts, or for an invalid part,
        // is run as a real read. The prologue below is given the same reduced part.
        const bool real = d.part != HVSMU_PART_IMAGINARY;
        const hvsmu_status s = hvsmu_get_values(a(), rows.data(), count, columns.data(), count, d.valueClass,
                                                real ? 1 : 0, destination.data(), room);
        const hvsmu_status prologue = typedPrologue(a(), d.valueClass, real ? HVSMU_PART_REAL : HVSMU_PART_IMAGINARY, false);
        if (prologue != HVSMU_OK)
            return s == prologue ? std::nullopt : where("hvsmu_get_values", s, prologue);

        // Receives the output of hvsmu_get_elements: the entry calls allocate with the address of
        // this object as context, and the bytes stay here for the comparison after it returns.
        struct Vector {
            Bytes bytes;
            static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t count,
                                         std::int32_t, void** storage, std::int32_t* zeroed)
            {
                auto* v = static_cast<Vector*>(context);
                v->bytes.assign(static_cast<std::size_t>(count) * qxClassElementSize(elementClass), 0);
                *storage = v->bytes.empty() ? nullptr : v->bytes.data();
                *zeroed = 1;
                return 0;
            }
        } vector;
        std::int32_t produced = -1;
        const hvsmu_status e = hvsmu_get_elements(b(), rows.data(), count, columns.data(), count, real ? 1 : 0,
                                                  &Vector::allocate, &vector, &produced);
        // Where the reference read succeeds, a destination shorter than count must be refused with
        // HVSMU_LENGTH_MISMATCH.
        if (room < count && e == HVSMU_OK)
            return s == HVSMU_LENGTH_MISMATCH ? std::nullopt : where("hvsmu_get_values, short destination", s,
                                                                      HVSMU_LENGTH_MISMATCH);
        // If the positions are bad and the destination is short, either complaint is accepted.
        // With count 3, room 2 and a row of -1, both the status of the element read and
        // HVSMU_LENGTH_MISMATCH pass.
        if (s != e && !(room < count && s == HVSMU_LENGTH_MISMATCH))
            return where("hvsmu_get_values against hvsmu_get_elements", s, e);
        if (s == HVSMU_OK && !std::equal(vector.bytes.begin(), vector.bytes.end(), destination.begin()))
            return std::string("hvsmu_get_values read other values than hvsmu_get_elements");
        return std::nullopt;
    }

    std::optional<std::string> setValues(const Decoded& d)
    {
        auto [rows, columns] = positions();
        const auto count = static_cast<std::int32_t>(rows.size());
        const bool complex = d.part != HVSMU_PART_REAL;
        // The extra 8 bytes keep both pointers non-null for an empty batch.
        Bytes real(static_cast<std::size_t>(count) * 8 + 8), imag(static_cast<std::size_t>(count) * 8 + 8);
        // Seeding from the decoded input makes the values repeatable, so a failing input fails the
        // same way again.
        hvtesting::SplitMix64 random(d.real);
        for (auto& byte : real)
            byte = static_cast<unsigned char>(random.next());
        for (auto& byte : imag)
            byte = static_cast<unsigned char>(random.next());
        if (classId() == qxLOGICAL_CLASS)
            for (auto& byte : real)
                byte %= 2;
        // A batch without an imaginary part is passed as a null pointer with length -1, which
        // differs from an empty imaginary part of length 0.
        const hvsmu_status s = hvsmu_set_values(a(), rows.data(), count, columns.data(), count, d.valueClass,
                                                real.data(), count, complex ? imag.data() : nullptr,
                                                complex ? count : -1);
        // Target and class errors are predicted here and b() is left alone. The entry takes no
        // part, so a logical array given imaginary values is not predicted but compared with the
        // complex batch write below.
        if (!supported(classId()) || d.valueClass != classId() || !qxIsSparse_proxy(a())) {
            const hvsmu_status prologue = typedPrologue(a(), d.valueClass, HVSMU_PART_REAL, false);
            return s == prologue ? std::nullopt : where("hvsmu_set_values", s, prologue);
        }
        const hvsmu_status e =
            complex ? hvsmu_set_complex_elements(b(), rows.data(), count, columns.data(), count, d.valueClass,
                                                 real.data(), count, imag.data(), count)
                    : hvsmu_set_elements(b(), rows.data(), count, columns.data(), count, d.valueClass, real.data(),
                                         count);
        return s == e ? std::nullopt : where("hvsmu_set_values against the batch writes", s, e);
    }

    // Receives a dense export at a chosen distance from the start of its buffer, so that the entry
    // has to write to misaligned addresses.
    struct DenseBlock {
        std::size_t offset;
        Bytes bytes;
        static std::int32_t allocate(void* context, std::int32_t elementClass, std::int32_t, std::int32_t rows,
                                     std::int32_t columns, void** storage, std::int32_t* zeroed)
        {
            auto* block = static_cast<DenseBlock*>(context);
            // The fill is not zero and *zeroed says so, which obliges the export to write the
            // zeros between stored entries itself.
            block->bytes.assign(block->offset + static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) *
                                                    qxClassElementSize(elementClass),
                                0xA5);
            *storage = block->bytes.data() + block->offset;
            *zeroed = 0;
            return 0;
        }
        // Valid only after allocate has run: with empty bytes and offset 5 the start would lie
        // past the end.
        Bytes contents() const { return {bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end()}; }
    };

    // The three exports of one part agree, the caller's block at offset.
    static std::optional<std::string> exportsAgree(qxArray_tag* target, std::int32_t valueClass, bool real,
                                                   std::size_t offset)
    {
        DenseBlock typed{offset, {}};
        DenseBlock plain{offset, {}};
        std::int32_t typedProduced = -1;
        std::int32_t plainProduced = -1;
        const hvsmu_status t =
            hvsmu_to_typed_array(target, valueClass, real ? 1 : 0, &DenseBlock::allocate, &typed, &typedProduced);
        const hvsmu_status prologue = typedPrologue(target, valueClass, real ? HVSMU_PART_REAL : HVSMU_PART_IMAGINARY,
                                                    false);
        const std::size_t count = std::size_t{qxGetM_proxy(target)} * qxGetN_proxy(target);
        // Filled with another byte than the allocated blocks, so an element that all three exports
        // skip still shows as a difference. The spare byte keeps the address inside the buffer
        // when the array has no elements.
        Bytes block(offset + count * qxClassElementSize(qxGetClassID_proxy(target)) + 1, 0x5A);
        // The copy entry takes its dimensions as signed 32-bit numbers. For a larger array the
        // casts below do not keep the size, so its status is then not compared with the export.
        const bool fits = qxGetM_proxy(target) <= INT32_MAX && qxGetN_proxy(target) <= INT32_MAX;
        const hvsmu_status c = hvsmu_copy_to_typed_array(target, valueClass, real ? 1 : 0, block.data() + offset,
                                                         static_cast<std::int32_t>(qxGetM_proxy(target)),
                                                         static_cast<std::int32_t>(qxGetN_proxy(target)));
        // The copy is held to the prologue status whatever its dimensions, as those checks come
        // before anything else.
        if (prologue != HVSMU_OK)
            return t == prologue && c == prologue ? std::nullopt : where("hvsmu_to_typed_array", t, prologue);
        // Logical arrays have an export entry of their own, which takes no part.
        const hvsmu_status p = qxGetClassID_proxy(target) == qxLOGICAL_CLASS
                                   ? hvsmu_to_logical_array(target, &DenseBlock::allocate, &plain, &plainProduced)
                                   : hvsmu_to_array(target, real ? 1 : 0, &DenseBlock::allocate, &plain, &plainProduced);
        if (t != p || (fits && c != p))
            return where("hvsmu_to_typed_array / hvsmu_copy_to_typed_array against the export", t, p);
        if (t != HVSMU_OK)
            return std::nullopt;
        // Reached only when the exports succeeded, so both blocks have been allocated.
        const Bytes expected = plain.contents();
        if (typed.contents() != expected || !std::equal(expected.begin(), expected.end(), block.begin() +
                                                                                           static_cast<std::ptrdiff_t>(offset)))
            return std::string("the typed exports differ from the export");
        return std::nullopt;
    }

    std::optional<std::string> toTypedArray(const Decoded& d)
    {
        return exportsAgree(a(), d.valueClass, d.part != HVSMU_PART_IMAGINARY, d.real % 16);
    }

    // Every entry, given a handle that names no live array: HVSMU_INVALID_TARGET.
    std::optional<std::string> foreignTarget(bool stale)
    {
        alignas(64) static unsigned char foreign[256] = {};
        // Points 0, 64, 128 or 192 bytes into zeroed memory. The draw is made for stale handles
        // too, so both kinds consume the same input.
        qxArray_tag* handle = reinterpret_cast<qxArray_tag*>(foreign + m_in.ConsumeIntegralInRange<int>(0, 3) * 64);
        if (stale) {
            handle = qxCreateSparseMatrix(3, 2, 2, classId(), m_setup.complex ? qxCOMPLEX : qxREAL);
            qxDestroyArray_proxy(handle);
        }
        const std::int32_t indices[] = {1, 1};
        qxArray_tag* result = nullptr;
        std::int32_t produced = 0;
        unsigned char value[16] = {};
        std::int32_t stored = 0;
        qxArray_tag* v = valueArray(qxDOUBLE_CLASS, 0);
        const std::int32_t rc[] = {1};
        // The allocating entries get a null context, because they must refuse the handle before
        // they ask for storage; one that went on to allocate would dereference null.
        const hvsmu_status statuses[] = {
            hvsmu_get_element(handle, indices, 2, 1, &result),
            hvsmu_get_whole_element(handle, indices, 2, &result),
            hvsmu_set_element(handle, indices, 2, 1, v),
            hvsmu_set_whole_element(handle, indices, 2, v),
            hvsmu_to_array(handle, 1, &DenseBlock::allocate, nullptr, &produced),
            hvsmu_to_logical_array(handle, &DenseBlock::allocate, nullptr, &produced),
            hvsmu_to_typed_array(handle, classId(), 1, &DenseBlock::allocate, nullptr, &produced),
            hvsmu_copy_to_typed_array(handle, classId(), 1, value, 1, 1),
            hvsmu_set_elements(handle, rc, 1, rc, 1, classId(), value, 1),
            hvsmu_set_complex_elements(handle, rc, 1, rc, 1, classId(), value, 1, value, 1),
            hvsmu_get_elements(handle, rc, 1, rc, 1, 1, &DenseBlock::allocate, nullptr, &produced),
            hvsmu_get_value(handle, 1, 1, classId(), HVSMU_PART_REAL, value, &stored),
            hvsmu_set_value(handle, 1, 1, classId(), HVSMU_PART_REAL, value),
            hvsmu_get_values(handle, rc, 1, rc, 1, classId(), 1, value, 1),
            hvsmu_set_values(handle, rc, 1, rc, 1, classId(), value, 1, nullptr, -1),
        };
        qxDestroyArray_proxy(v);
        for (const hvsmu_status s : statuses)
            if (s != HVSMU_INVALID_TARGET)
                return where(stale ? "an entry on a stale handle" : "an entry on a foreign handle", s,
                             HVSMU_INVALID_TARGET);
        // The try entries report any refusal as HVSMU_NOT_DONE, so they are tested apart from the
        // statuses above.
        if (hvsmu_try_get_value(handle, 1, 1, classId(), HVSMU_PART_REAL, value, &stored) != HVSMU_NOT_DONE ||
            hvsmu_try_overwrite_value(handle, 1, 1, classId(), HVSMU_PART_REAL, value) != HVSMU_NOT_DONE)
            return std::string("a try entry on a dead handle did not refuse");
        if (result != nullptr || produced != 0)
            return std::string("an entry on a dead handle wrote a result");
        return std::nullopt;
    }

    // 4e9 rows and 2^20 columns: positions with more than 4096 sources need
    // more than 64 bits and are sorted as wide entries. Against the single
    // writes of the same positions, in the last columns.
    std::optional<std::string> wideBatch()
    {
        // Row numbers need 32 bits and column numbers 20. From 4097 sources on, the source number
        // needs 13 more, which makes 65; with 4096 sources 12 would do and the sum would be
        // exactly 64.
        constexpr std::uint32_t rows = 4000000000u;
        constexpr std::uint32_t columns = 1u << 20;
        hvtesting::SplitMix64 random(m_in.ConsumeIntegral<std::uint64_t>());
        // Gives 4097 to 4160 positions, so the batch is past the 64-bit limit whatever the seed.
        const auto count = static_cast<std::int32_t>(4097 + random.next() % 64);
        std::vector<std::int32_t> r, c;
        std::vector<double> values;
        for (std::int32_t n = 0; n < count; ++n) {
            // Every fourth position repeats an earlier one: the last write wins.
            const std::size_t earlier = n > 0 && n % 4 == 0 ? random.next() % r.size() : r.size();
            // An index equal to the current size stands for no repeat. Rows stop at 2000000000
            // because indices are signed 32-bit numbers, although the array has more rows.
            r.push_back(earlier < r.size() ? r[earlier] : static_cast<std::int32_t>(1 + random.next() % 2000000000u));
            c.push_back(earlier < c.size() ? c[earlier] : static_cast<std::int32_t>(columns - random.next() % 4));
            // Each source has its own value, so the stored value tells which of several writes to
            // a position won.
            values.push_back(static_cast<double>(n));
        }
        qxArray_tag* batch = qxCreateSparseMatrix(rows, columns, 0, qxDOUBLE_CLASS, qxREAL);
        qxArray_tag* single = qxCreateSparseMatrix(rows, columns, 0, qxDOUBLE_CLASS, qxREAL);
        std::optional<std::string> failure;
        const hvsmu_status s = hvsmu_set_values(batch, r.data(), count, c.data(), count, qxDOUBLE_CLASS, values.data(),
                                                count, nullptr, -1);
        if (s != HVSMU_OK)
            failure = where("the wide batch", s, HVSMU_OK);
        // The single writes, each position's last write only, so that they stay few enough to be cheap.
        std::map<std::pair<std::int32_t, std::int32_t>, double> last;
        // Later assignments replace earlier ones, so a position written by sources 3 and 8 keeps
        // 8. The key puts the column first, so the single writes run in storage order and each new
        // entry lands behind the existing ones.
        for (std::int32_t n = 0; n < count; ++n)
            last[{c[n], r[n]}] = values[static_cast<std::size_t>(n)];
        for (const auto& [position, value] : last)
            if (!failure && hvsmu_set_value(single, position.second, position.first, qxDOUBLE_CLASS, HVSMU_PART_REAL,
                                            &value) != HVSMU_OK)
                failure = std::string("a single write of the wide batch failed");
        if (!failure) {
            // The structure is checked before the contents are read. The comparison after it
            // leaves out the capacity, since one batch and thousands of single writes may grow
            // their buffers differently.
            if (const auto violation = hv::compressedColumnViolation(batch))
                failure = "the wide batch broke the array: " + *violation;
            else if (Content::of(batch).starts != Content::of(single).starts ||
                     Content::of(batch).rowBytes != Content::of(single).rowBytes ||
                     Content::of(batch).real != Content::of(single).real)
                failure = std::string("the wide batch differs from the single writes");
        }
        // Failures are collected instead of returned early, so that both arrays are destroyed on
        // every path.
        qxDestroyArray_proxy(batch);
        qxDestroyArray_proxy(single);
        return failure;
    }

    // 1100 x 1000 doubles (8.8 MB): the export streams, into a block at any offset.
    std::optional<std::string> streamingExport()
    {
        hvtesting::SplitMix64 random(m_in.ConsumeIntegral<std::uint64_t>());
        const qxClassID c = m_in.ConsumeBool() ? qxDOUBLE_CLASS : qxINT32_CLASS;
        // Both shapes export the same size: 1100 * 1000 * 8 and 2200 * 1000 * 4 are each 8,800,000
        // bytes, above the 8,388,608 of 8 MiB.
        const std::uint32_t rows = c == qxDOUBLE_CLASS ? 1100 : 2200;
        qxArray_tag* array = qxCreateSparseMatrix(rows, 1000, 64, c, m_in.ConsumeBool() ? qxCOMPLEX : qxREAL);
        std::vector<std::int32_t> r, k;
        // Holds raw bits for either class: 64 entries of 8 bytes cover 64 doubles exactly and are
        // more than 64 32-bit integers need.
        std::vector<std::int64_t> values;
        for (int n = 0; n < 64; ++n) {
            r.push_back(static_cast<std::int32_t>(1 + random.next() % rows));
            k.push_back(static_cast<std::int32_t>(1 + random.next() % 1000));
            values.push_back(static_cast<std::int64_t>(random.next()));
        }
        std::optional<std::string> failure;
        if (hvsmu_set_values(array, r.data(), 64, k.data(), 64, c, values.data(), 64, nullptr, -1) != HVSMU_OK)
            failure = std::string("the streaming export's array could not be filled");
        // The imaginary part is exported from real arrays too; the entries then have to agree on
        // the status. Each part gets an offset of its own.
        for (const bool real : {true, false})
            if (!failure)
                failure = exportsAgree(array, c, real, random.next() % 16);
        qxDestroyArray_proxy(array);
        return failure;
    }

    const StartingArray& m_setup;
    FuzzedDataProvider& m_in;
    Harness m_typed;
    Harness m_element;
    bool m_large; // a large array made, or none allowed
    bool m_wrote = false;
};

} // namespace

std::optional<std::string> runTypedCase(const StartingArray& setup, FuzzedDataProvider& in)
{
    TypedRun run(setup, in);
    // Stops when the input is used up, because later draws would return fixed values and repeat
    // one operation.
    for (std::size_t n = 0; n < maxTypedOperations && in.remaining_bytes() > 0; ++n) {
        if (auto failure = run.step())
            return "typed operation " + std::to_string(n + 1) + ": " + *failure;
        if (!run.wrote())
            continue;
        if (auto failure = run.twinsAgree())
            return "typed operation " + std::to_string(n + 1) + ": " + *failure;
    }
    // Catches a twin changed by an operation that should only read, since those are not followed
    // by a comparison. The message gives no number because the operation at fault is not known
    // here.
    if (auto failure = run.twinsAgree())
        return "after the typed operations: " + *failure;
    return std::nullopt;
}

} // namespace hvfuzz
