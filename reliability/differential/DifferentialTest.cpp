// Random runs of operations on sparse arrays of every class, checked against
// the dense model after every operation (on one array in ten, broken by a
// malformation, only that a malformation refusal changes nothing). A failing run is shrunk to the
// shortest sequence that still fails and printed with its seed.
//
// Environment: HV_DIFFERENTIAL_SEED (base seed), HV_DIFFERENTIAL_CASE (run
// only that case), HV_DIFFERENTIAL_OPERATIONS (operations per run).

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/Harness.h"
#include <hvtesting/SplitMix.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define HV_HAVE_DEATH_CALLBACK 1
#endif

namespace {

using namespace hvrel;
using hvtesting::SplitMix64;

struct Shape {
    std::uint32_t rows;
    std::uint32_t columns;
};

// Empty, scalar, one row, one column, square, tall and wide; 100 x 100 and
// 1 x 1300 reach the linear phase of the growth policy.
constexpr Shape shapes[] = {{0, 0},  {0, 5},   {5, 0},  {1, 1},   {1, 7},   {9, 1},   {1, 40},    {40, 1},   {3, 3},
                            {6, 4},  {30, 2},  {2, 30}, {16, 16}, {100, 100}, {200, 3}, {3, 200}, {1, 1300}};

constexpr qxClassID supportedClasses[] = {qxLOGICAL_CLASS, qxDOUBLE_CLASS, qxSINGLE_CLASS, qxUINT8_CLASS,
                                          qxINT16_CLASS,   qxINT32_CLASS,  qxINT64_CLASS};
constexpr qxClassID unsupportedClasses[] = {0, 1, 2, 4, 5, 8, 11, 13, 15, 16, -1, 1000, INT_MIN};
// Eight slots in all; generateCase takes index % classSlots, so eight cases in a row meet every
// supported class once and an unsupported one once. Index 10 gives slot 2, qxSINGLE_CLASS.
constexpr std::size_t classSlots = std::size(supportedClasses) + 1; // the last: an unsupported class

struct Case {
    StartingArray setup;
    std::vector<Operation> operations;
};

std::int32_t randomIndex(SplitMix64& random, std::uint32_t extent)
{
    // An extent of 0 has no valid index, so the answer then comes from the outside list. For
    // extent 5 the outside values are 0, -1, INT_MIN, INT_MAX, 6 and -5, the inside ones 1 to 5.
    if (extent == 0 || random.chance(3)) {
        const std::int32_t outside[] = {0, -1, INT_MIN, INT_MAX, static_cast<std::int32_t>(extent) + 1,
                                        -static_cast<std::int32_t>(extent)};
        return outside[random.below(std::size(outside))];
    }
    return static_cast<std::int32_t>(1 + random.below(extent));
}

std::uint64_t randomBits(SplitMix64& random) { return random.chance(15) ? 0 : random.next(); }

// One of the choices, drawn with one draw below 100: each weight is its
// share in percent, and the weights add up to 100.
template <class T, std::size_t N>
T pick(SplitMix64& random, const std::pair<std::uint32_t, T> (&choices)[N])
{
    // A draw of 35 against the weights 18, 12, 26 becomes 17, then 5, which is below 26: the third
    // choice. With weights that add up to 100 the loop always returns; the line after it only
    // covers a table that adds up to less.
    std::uint32_t draw = random.below(100);
    for (const auto& [weight, choice] : choices) {
        if (draw < weight)
            return choice;
        draw -= weight;
    }
    return choices[N - 1].second;
}

// Draws the fields in a fixed order from one generator, so a seed means one sequence only while
// that order stays: a draw added, removed or moved here changes the rest of a case, and seeds
// noted earlier no longer reproduce their failure.
Operation randomOperation(SplitMix64& random, const StartingArray& setup)
{
    using K = OperationKind;
    using F = IndexForm;
    using V = ValueKind;
    Operation op;
    op.kind = pick<K>(random, {{18, K::GetPart}, {12, K::GetWhole}, {26, K::SetPart}, {24, K::SetWhole},
                               {6, K::ToArray}, {3, K::ToLogicalArray}, {5, K::SetElements},
                               {3, K::SetComplexElements}, {3, K::GetElements}});
    op.real = random.chance(65);
    const std::uint32_t target = random.below(200);
    op.target = target == 0 ? TargetKind::Null : target == 1 ? TargetKind::Dense : TargetKind::Own;
    op.form = pick<F>(random, {{95, F::Pair}, {2, F::Triple}, {1, F::Single}, {1, F::Empty}, {1, F::Null}});
    op.row = randomIndex(random, setup.rows);
    op.column = randomIndex(random, setup.columns);
    op.value = pick<V>(random, {{45, V::SameClass}, {28, V::SameClassComplex}, {8, V::Wider}, {5, V::SparseStored},
                                {5, V::Target}, {2, V::Null}, {3, V::Narrower}, {2, V::EmptyDense},
                                {2, V::EmptySparse}});
    op.valueReal = randomBits(random);
    op.valueImag = randomBits(random);
    if (isBatch(op.kind)) {
        // Mostly inside the array: an index outside fails the whole batch.
        const std::uint32_t count = random.below(24);
        for (std::uint32_t n = 0; n < count; ++n) {
            const bool outside = random.chance(2);
            BatchEntry entry;
            entry.row = outside || setup.rows == 0 ? randomIndex(random, setup.rows)
                                                   : static_cast<std::int32_t>(1 + random.below(setup.rows));
            entry.column = outside || setup.columns == 0 ? randomIndex(random, setup.columns)
                                                         : static_cast<std::int32_t>(1 + random.below(setup.columns));
            entry.real = randomBits(random);
            entry.imag = randomBits(random);
            op.batch.push_back(entry);
        }
    }
    op.refuseDense = random.chance(5);
    op.failAt = random.chance(4) ? static_cast<std::int32_t>(random.below(5)) : -1;
    return op;
}

// The multiplier is odd, so distinct indexes give distinct generator seeds, and one step of the
// generator spreads them. A case depends on nothing but seed and index, which lets
// HV_DIFFERENTIAL_CASE run one without the cases before it.
std::uint64_t caseSeed(std::uint64_t seed, std::uint64_t index) { return SplitMix64(seed ^ (index * 0x9E3779B97F4A7C15ull)).next(); }

Case generateCase(std::uint64_t seed, std::uint64_t index)
{
    SplitMix64 random(caseSeed(seed, index));
    Case c;
    StartingArray& s = c.setup;
    const Shape shape = shapes[random.below(std::size(shapes))];
    s.rows = shape.rows;
    s.columns = shape.columns;
    const std::size_t slot = index % classSlots;
    const bool supported = slot < std::size(supportedClasses);
    s.classId = supported ? supportedClasses[slot] : unsupportedClasses[random.below(std::size(unsupportedClasses))];
    s.complex = s.classId != qxLOGICAL_CLASS && random.chance(50);
    const std::uint32_t start = random.below(100);
    s.start = start < 30 ? Start::Empty : start < 75 ? Start::Random : start < 90 ? Start::Full : Start::Checkerboard;
    // Only the seed of the contents is kept, so that every runCase with this setup, including the
    // many of shrink(), can start from the same array.
    s.contentSeed = random.next();
    s.spareCapacity = random.chance(50) ? 0 : random.below(80);
    if (random.chance(10)) {
        constexpr Malformation malformations[] = {
            Malformation::ColumnStartsDescending, Malformation::MiddleColumnStartHuge,
            Malformation::FirstColumnStartNotZero, Malformation::CountAboveCapacity, Malformation::NoRowBuffer,
            Malformation::NoValueBuffer,          Malformation::RowsDescending,         Malformation::RowRepeated,
            Malformation::RowAtRowCount,          Malformation::CapacityAboveBuffers};
        s.malformation = malformations[random.below(std::size(malformations))];
    }
    // Supported classes get 150 to 449 operations, unsupported ones 60; as one case in eight is
    // unsupported, they take only about 60 of 2150 operations.
    const std::uint32_t count = supported ? 150 + random.below(300) : 60;
    c.operations.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        c.operations.push_back(randomOperation(random, s));
    return c;
}

// Deletes operations while the run still fails: chunks of halving size.
std::vector<Operation> shrink(const StartingArray& setup, std::vector<Operation> operations, CaseFailure& failure)
{
    // The failure came after failure.applied operations, so the later ones cannot matter. A single
    // remaining operation makes chunk 0, and the loop ends at once.
    operations.resize(failure.applied);
    for (std::size_t chunk = operations.size() / 2; chunk >= 1;) {
        bool removed = false;
        for (std::size_t start = 0; start < operations.size();) {
            std::vector<Operation> candidate(operations.begin(), operations.begin() + static_cast<std::ptrdiff_t>(start));
            const std::size_t end = std::min(operations.size(), start + chunk);
            candidate.insert(candidate.end(), operations.begin() + static_cast<std::ptrdiff_t>(end), operations.end());
            // Any failure counts, not only the one first seen, so failure is replaced along with
            // the sequence; the report needs the pair to match. start stays where it is, because
            // the operations behind the removed chunk have moved up to it. Each success drops at
            // least one operation, so the search ends.
            if (auto smaller = runCase(setup, candidate)) {
                candidate.resize(smaller->applied);
                operations = std::move(candidate);
                failure = *smaller;
                removed = true;
            } else {
                start += chunk;
            }
        }
        // Halved only after a pass that removed nothing. A last pass with chunk 1 therefore shows
        // that dropping any single operation makes the run succeed.
        if (!removed)
            chunk /= 2;
    }
    return operations;
}

// An unset or empty variable gives the fallback. Base 0 accepts 0x1F and also reads a leading 0 as
// octal, so 010 is 8; text without digits gives 0, not the fallback.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text == nullptr || *text == '\0' ? fallback : std::strtoull(text, nullptr, 0);
}

// Names the case in progress when the process dies (a sanitizer report, an
// abort of the runtime, a segmentation fault).
std::uint64_t g_seed = 0;
std::uint64_t g_case = 0;

// Prints with write() alone, because stdio and allocation are not allowed in a signal handler. The
// digits come out lowest first and are written backwards: 307 is stored as 7, 0, 3. The do loop
// gives 0 one digit, and 24 places hold the 20 digits of the largest value.
void writeNumber(std::uint64_t value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        static_cast<void>(::write(2, &digits[--n], 1));
}

void reportDeath()
{
    // The sanitizer's callback and the SIGABRT handler can both arrive in one death; the flag lets
    // only the first write.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    static const char head[] = "\ndifferential run died in case ";
    static const char middle[] = " of seed ";
    static const char tail[] = "; rerun it alone with HV_DIFFERENTIAL_SEED and HV_DIFFERENTIAL_CASE\n";
    static_cast<void>(::write(2, head, sizeof head - 1));
    writeNumber(g_case);
    static_cast<void>(::write(2, middle, sizeof middle - 1));
    writeNumber(g_seed);
    static_cast<void>(::write(2, tail, sizeof tail - 1));
}

extern "C" void onFatalSignal(int signal)
{
    reportDeath();
    // The default action must be back before the raise, or the signal would land here again; this
    // way the process still ends by its original signal and the parent sees the true cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Under the sanitizers their own handlers report faults and call the death
// callback; only an abort (of the runtime, on a double free) needs a handler.
#ifdef HV_HAVE_DEATH_CALLBACK
constexpr int fatalSignals[] = {SIGABRT};
#elif defined(SIGBUS)
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
#else
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE};
#endif

class DeathReport {
public:
    DeathReport()
    {
#ifdef HV_HAVE_DEATH_CALLBACK
        __sanitizer_set_death_callback(reportDeath);
#endif
        for (int signal : fatalSignals)
            std::signal(signal, onFatalSignal);
    }
    ~DeathReport()
    {
#ifdef HV_HAVE_DEATH_CALLBACK
        __sanitizer_set_death_callback(nullptr);
#endif
        for (int signal : fatalSignals)
            std::signal(signal, SIG_DFL);
    }
};

// Numbers operations from 1 so that failure.applied, a count, names the last listed one. It
// therefore has to be the failure that shrink() left, with the sequence shrink() returned.
std::string report(std::uint64_t seed, std::uint64_t index, const StartingArray& setup, const std::vector<Operation>& operations,
                   const CaseFailure& failure)
{
    std::ostringstream out;
    out << "differential failure in case " << index << " of seed " << seed << " (HV_DIFFERENTIAL_SEED=" << seed
        << " HV_DIFFERENTIAL_CASE=" << index << ")\n  array: " << describe(setup) << "\n  shortest failing sequence, "
        << operations.size() << " operation(s):\n";
    for (std::size_t i = 0; i < operations.size(); ++i)
        out << "    " << i + 1 << ". " << describe(operations[i]) << "\n";
    out << "  after operation " << failure.applied << ": " << failure.message;
    return out.str();
}

TEST(DifferentialAgainstDenseModel, RandomOperationsOnEveryClassAgreeWithTheModel)
{
    const std::uint64_t seed = environmentNumber("HV_DIFFERENTIAL_SEED", 20261222);
    const std::uint64_t wanted = environmentNumber("HV_DIFFERENTIAL_OPERATIONS", 210000);
    const char* onlyCase = std::getenv("HV_DIFFERENTIAL_CASE");
    g_seed = seed;
    DeathReport deathReport;

    std::uint64_t checked = 0;
    std::uint64_t cases = 0;
    std::map<qxClassID, std::uint64_t> perClass;
    // Counts operations, not cases, and a passing case counts whole, so the total may exceed
    // wanted by up to 448. With a chosen case the index starts there and the loop breaks after it.
    for (std::uint64_t index = onlyCase ? std::strtoull(onlyCase, nullptr, 0) : 0; checked < wanted; ++index) {
        g_case = index;
        const Case c = generateCase(seed, index);
        ++cases;
        std::optional<CaseFailure> failure = runCase(c.setup, c.operations);
        if (failure) {
            // Added before shrink(), which overwrites *failure with that of a shorter sequence.
            checked += failure->applied;
            const std::vector<Operation> shortest = shrink(c.setup, c.operations, *failure);
            ADD_FAILURE() << report(seed, index, c.setup, shortest, *failure);
            break;
        }
        checked += c.operations.size();
        // A failing case has left the loop by now: its operations count in checked but not in this
        // map.
        perClass[c.setup.classId] += c.operations.size();
        if (onlyCase)
            break;
    }
    std::cout << "differential: seed " << seed << ", " << cases << " cases; operations by class:";
    for (const auto& [classId, count] : perClass)
        std::cout << " " << classId << "=" << count;
    std::cout << "\noperations checked: " << checked << std::endl;
    RecordProperty("operations_checked", std::to_string(checked));
}

} // namespace
