// A dense reference model of one sparse array and of what each call of the
// utility interface does to it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <qclqcrrt79/qxArray.h>

#include "Operation.h"

namespace hvrel {

// The bytes of one value, low byte first, in the low elementSize bytes.
using Bits = std::uint64_t;

// What a call reports, one per status of the interface.
enum class Outcome : std::uint8_t {
    Ok,
    OutOfMemory,
    NullIndexVector,
    ShortIndexVector,
    InvalidTarget,
    InvalidValueArray,
    IndexOutOfRange,
    DenseArrayFailed,
    MalformedArray, // never from the model: its array is well-formed
};

const char* outcomeName(Outcome outcome);

// A 1-by-1 result array of a read.
struct Scalar {
    qxClassID classId = qxDOUBLE_CLASS;
    bool complex = false;
    Bits real = 0;
    Bits imag = 0;
};

struct Expected {
    Outcome outcome = Outcome::Ok;
    std::uint64_t allocationPoints = 0; // runtime allocation points the call reaches
    bool realPartWritten = false;       // out of memory after the real part of a whole write
    std::optional<Scalar> result;       // reads: nothing for the null handle
    bool produced = false;              // exports and batch reads: an array or vector was filled
    std::vector<Bits> values;           // batch reads: the vector, one value per position
};

// Values per position (real and imaginary), stored or not per position, the
// complexity, the element count and the capacity that the growth policy
// gives. Positions are 0-based. apply() follows the rules of the interface:
//
// Checks, in order: the target; the class (a class without an instance gives
// the null result or no effect, nothing else is checked); for writes the value
// array (present, elements at least as wide as the target's, at least one
// element); the index vector (present, two entries); the range. A read creates
// its result array before the range check.
//
// Writes never remove an element: writing any value to an element that is
// not stored inserts it, growing the capacity to referenceGrowTo(count + 1, capacity,
// rows x columns) when full (reallocating real, imaginary when present, then
// row indices: one allocation point each). Writing the imaginary part into a
// real array first allocates a zero imaginary buffer (one point), making every
// other element's imaginary part zero. An inserted element's other part is
// zero. A whole-element write of a complex value into a complex numeric array
// writes the real part, then creates a temporary (one point) and writes the
// imaginary part; a failure of the temporary leaves the real part written.
//
// A failed allocation leaves every element as it was; the capacity changes
// only when every reallocation of a growth succeeded.
//
// Batches check, after the class, every position (IndexOutOfRange for the
// first outside). A batch write has the result of the single writes of its
// entries in order (real, then imaginary part) and grows once, to
// referenceGrowTo(final count, capacity, rows x columns): new real, imaginary (complex
// array), then row-index buffers (one point each), and a zero imaginary
// buffer (one point) when imaginary values come to a real array; a failure
// of any leaves the array as it was. A batch read reaches no allocation
// point.
class DenseModel {
public:
    DenseModel(std::uint32_t rows, std::uint32_t columns, qxClassID classId, std::uint32_t elementSize, bool complex,
               std::uint32_t capacity);

    // Stores an element of the starting state; counts it.
    void place(std::uint32_t row, std::uint32_t column, Bits real, Bits imag);

    // Applies op to the model and returns what the call must report.
    Expected apply(const Operation& op);

    std::uint32_t rows() const { return m_rows; }
    std::uint32_t columns() const { return m_columns; }
    qxClassID classId() const { return m_classId; }
    std::uint32_t elementSize() const { return m_elementSize; }
    bool complex() const { return m_complex; }
    std::uint32_t count() const { return m_count; }
    std::uint32_t capacity() const { return m_capacity; }
    bool isLogical() const { return m_classId == qxLOGICAL_CLASS; }
    bool isNumeric() const;

    bool stored(std::uint32_t row, std::uint32_t column) const { return m_stored[position(row, column)] != 0; }
    // The value of a part, zero where not stored (or for the imaginary part of a real array).
    Bits part(std::uint32_t row, std::uint32_t column, bool real) const;

private:
    // Counts allocation points; the one numbered failAt fails.
    struct Allocations {
        std::int64_t failAt;
        std::uint64_t reached = 0;
        bool fails() { return static_cast<std::int64_t>(reached++) == failAt; }
    };

    std::size_t position(std::uint32_t row, std::uint32_t column) const
    {
        return std::size_t{column} * m_rows + row;
    }

    std::optional<Outcome> indexError(const Operation& op) const;
    // The value a write takes, or nothing when the value array cannot supply one.
    std::optional<Scalar> writeValue(const Operation& op) const;

    void readPart(const Operation& op, bool real, Allocations& allocations, Expected& expected) const;
    void getWhole(const Operation& op, Allocations& allocations, Expected& expected) const;
    void setPart(const Operation& op, bool real, Allocations& allocations, Expected& expected);
    void setWhole(const Operation& op, Allocations& allocations, Expected& expected);
    void setBatch(const Operation& op, bool withImag, Allocations& allocations, Expected& expected);
    void getBatch(const Operation& op, Expected& expected) const;
    // Writes one part of (row, column); false when an allocation failed.
    bool write(std::uint32_t row, std::uint32_t column, Bits value, bool real, Allocations& allocations);

    std::uint32_t m_rows;
    std::uint32_t m_columns;
    qxClassID m_classId;
    std::uint32_t m_elementSize;
    bool m_complex;
    std::uint32_t m_capacity;
    std::uint32_t m_count = 0;
    std::vector<std::uint8_t> m_stored; // column-major, like the array
    std::vector<Bits> m_real;
    std::vector<Bits> m_imag;
};

// The low elementSize bytes of bits.
Bits maskTo(Bits bits, std::uint32_t elementSize);

} // namespace hvrel
