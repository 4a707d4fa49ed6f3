// W3 export: a whole double array (1 % stored) to a dense row-major array.
//
// "fresh": the dense buffer is memory new from the system for every export
// (mapped inside the timed region, unmapped after it), as a caller's new
// array of this size is; the factory says it is zero, so the export stores
// only the stored elements. "touched": the export writes into a buffer it
// wrote before, of unknown contents, so the walk writes every element. The
// floors are a fresh buffer allocated and zero-filled, every element written
// once into touched memory, and zero-fill plus scatter of the stored elements.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>

#include <hvsparseutil/UtilityOperations.h>

#include "Inputs.h"
#include "Registry.h"

namespace hvbench {
namespace {

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// One matrix shape in the forms the subjects read: csc drives the floors and the expected result,
// array the project's export, eigen the Eigen assignments. elements() counts dense cells, not
// stored ones, and widens before multiplying: 70000 x 70000 is 4.9e9, more than 32 bits hold.
struct ExportInputs {
    Csc csc;
    OwnedArray array;
    Eigen::SparseMatrix<double> eigen;
    std::size_t elements() const { return std::size_t{csc.rows} * csc.columns; }
    std::size_t bytes() const { return elements() * sizeof(double); }
};

// The three forms come from one element list, so the subjects export the same matrix. The seed
// alone selects the positions for a given shape, which lets exportFingerprint() regenerate them
// without the inputs.
ExportInputs buildExportInputs(std::uint32_t rows, std::uint32_t columns, std::uint64_t seed)
{
    ExportInputs in;
    // The product is taken in 64 bits and the division rounds down: 15 x 10 gives 150 / 100 = 1
    // stored element, and a shape under 100 cells stores none.
    const auto stored = static_cast<std::uint32_t>(std::uint64_t{rows} * columns / 100);
    const auto elements = distinctElements(rows, columns, stored, seed);
    in.csc = toCsc(rows, columns, elements);
    in.array = runtimeArray(in.csc, false);
    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(elements.size());
    for (const Element& e : elements)
        triplets.emplace_back(static_cast<int>(e.position.row), static_cast<int>(e.position.column), e.real);
    in.eigen.resize(rows, columns);
    in.eigen.setFromTriplets(triplets.begin(), triplets.end());
    return in;
}

// Zero-fill plus scatter: the reference result, and a floor.
void zeroFillScatter(const Csc& csc, double* out)
{
    // Clearing the bytes is enough because an all-zero double is 0.0.
    std::memset(out, 0, std::size_t{csc.rows} * csc.columns * sizeof(double));
    // The source is walked by column but the target is row-major, so successive writes lie at
    // least a whole row apart. With 4 columns, the element at row 2, column 1 goes to 2 * 4 + 1 =
    // 9.
    for (std::uint32_t k = 0; k < csc.columns; ++k)
        for (std::uint32_t p = csc.columnStart[k]; p < csc.columnStart[k + 1]; ++p)
            out[std::size_t{csc.rowIndex[p]} * csc.columns + k] = csc.real[p];
}

// Pages new from the system: malloc could hand out touched memory again.
class FreshPages {
public:
    // Anonymous pages read as zero, which is what lets BufferFactory report allZero. The system
    // supplies most of them only on first access, so that cost falls on whoever uses the buffer
    // and not on this call.
    explicit FreshPages(std::size_t bytes) : m_bytes(bytes)
    {
        m_data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap signals failure with MAP_FAILED, not null. Throwing from the constructor keeps the
        // destructor from running, so munmap never receives that value.
        if (m_data == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~FreshPages() { ::munmap(m_data, m_bytes); }
    // A copy would unmap the same range a second time.
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    double* data() const { return static_cast<double*>(m_data); }

private:
    std::size_t m_bytes;
    void* m_data;
};

// The caller's dense array: a given buffer, or fresh pages for each export.
class BufferFactory final : public hv::DenseArrayFactory {
public:
    // A null pointer selects fresh pages. A buffer passed in stays the caller's: it is not freed
    // here and must hold rows * columns doubles.
    explicit BufferFactory(void* touched = nullptr) : m_touched(touched) {}
    ~BufferFactory() = default;
    BufferFactory(const BufferFactory&) = delete;
    BufferFactory& operator=(const BufferFactory&) = delete;

    // The class argument is ignored and sizes are computed for double, so this factory suits
    // double exports only.
    hv::DenseStorage create(qxClassID, std::int32_t rows, std::int32_t columns) override
    {
        if (m_touched != nullptr)
            return {m_touched, hv::DestinationContents::unknown};
        // A further call replaces the previous pages, so a pointer from fresh() is valid only
        // until the next create() or the end of the factory.
        m_fresh = std::make_unique<FreshPages>(std::size_t(rows) * std::size_t(columns) * sizeof(double));
        return {m_fresh->data(), hv::DestinationContents::allZero};
    }

    void* fresh() const { return m_fresh ? m_fresh->data() : nullptr; }

private:
    void* m_touched;
    std::unique_ptr<FreshPages> m_fresh;
};

// Filling the buffer brings its pages in before timing starts. The 0xFF bytes make each double a
// NaN, so a cell the first export left unwritten would show up in the comparison. The caller
// releases the buffer with std::free.
double* touchedBuffer(const ExportInputs& in)
{
    auto* buffer = static_cast<double*>(std::malloc(in.bytes()));
    if (buffer == nullptr)
        throw std::bad_alloc();
    std::memset(buffer, 0xFF, in.bytes());
    return buffer;
}

// ops is the number of dense cells, so a time per op is per cell of the result and not per stored
// element.
void finish(benchmark::State& state, const ExportInputs& in)
{
    state.counters["ops"] = static_cast<double>(in.elements());
    state.counters["stored"] = in.csc.nnz();
}

void projectExportFresh(benchmark::State& state, const ExportInputs& in)
{
    {
        // The check runs once, before timing, in its own scope so that both large buffers are
        // released before the loop.
        std::vector<double> expected(in.elements());
        zeroFillScatter(in.csc, expected.data());
        BufferFactory factory;
        hv::toArray(in.array.get(), true, factory);
        // The comparison is bitwise, so -0.0 in place of 0.0 counts as a difference. After
        // SkipWithError the loop below runs no iterations.
        if (std::memcmp(factory.fresh(), expected.data(), in.bytes()) != 0)
            state.SkipWithError("the export differs from the stored elements");
    }
    for (auto _ : state) {
        // The factory lives for one iteration, which puts the mapping, the first access to the
        // pages and the unmapping inside the timed region.
        BufferFactory factory;
        hv::toArray(in.array.get(), true, factory);
        benchmark::DoNotOptimize(factory.fresh());
    }
    finish(state, in);
}

void projectExportTouched(benchmark::State& state, const ExportInputs& in)
{
    double* buffer = touchedBuffer(in);
    std::vector<double> expected(in.elements());
    zeroFillScatter(in.csc, expected.data());
    // One factory serves the check and the loop. The first export overwrites the NaN fill; later
    // ones overwrite the previous result.
    BufferFactory factory(buffer);
    hv::toArray(in.array.get(), true, factory);
    if (std::memcmp(buffer, expected.data(), in.bytes()) != 0)
        state.SkipWithError("the export differs from the stored elements");
    for (auto _ : state) {
        hv::toArray(in.array.get(), true, factory);
        benchmark::ClobberMemory();
    }
    std::free(buffer);
    finish(state, in);
}

void floorFreshZeroFill(benchmark::State& state, const ExportInputs& in)
{
    for (auto _ : state) {
        const FreshPages buffer(in.bytes());
        // The pages are already zero; writing them anyway forces the system to supply them, which
        // is the cost this floor measures.
        std::memset(buffer.data(), 0, in.bytes());
        benchmark::ClobberMemory();
    }
    finish(state, in);
}

void floorTouchedWriteOnce(benchmark::State& state, const ExportInputs& in)
{
    double* buffer = touchedBuffer(in);
    for (auto _ : state) {
        std::fill_n(buffer, in.elements(), 0.0);
        benchmark::ClobberMemory();
    }
    std::free(buffer);
    finish(state, in);
}

void floorTouchedZeroFillScatter(benchmark::State& state, const ExportInputs& in)
{
    double* buffer = touchedBuffer(in);
    for (auto _ : state) {
        zeroFillScatter(in.csc, buffer);
        benchmark::ClobberMemory();
    }
    std::free(buffer);
    finish(state, in);
}

void eigenAssignFresh(benchmark::State& state, const ExportInputs& in)
{
    for (auto _ : state) {
        const FreshPages buffer(in.bytes());
        // The map is a view of the pages, so Eigen writes straight into them without a buffer of
        // its own. Nothing tells Eigen that they are zero.
        Eigen::Map<RowMajorMatrix> dense(buffer.data(), in.csc.rows, in.csc.columns);
        dense = in.eigen;
        benchmark::ClobberMemory();
    }
    finish(state, in);
}

void eigenAssignTouched(benchmark::State& state, const ExportInputs& in)
{
    // Filling with a constant touches the memory before timing. The shape never changes, so the
    // assignments reuse this storage.
    RowMajorMatrix dense = RowMajorMatrix::Constant(in.csc.rows, in.csc.columns, 1.0);
    for (auto _ : state) {
        dense = in.eigen;
        benchmark::ClobberMemory();
    }
    finish(state, in);
}

} // namespace

void registerExportBenchmarks(const Sizes& sizes)
{
    std::uint64_t seed = kExportSeed;
    for (const auto& [rows, columns] : sizes.exportShapes) {
        // Built on first use, outside the timed loops, and kept for the run.
        auto inputs = std::make_shared<std::unique_ptr<ExportInputs>>();
        // The holder is shared because get is copied into each subject's closure: whichever runs
        // first builds the inputs and the others reuse them. seed is captured by value, so the
        // increment at the end of the loop body does not alter it.
        const auto get = [inputs, rows = rows, columns = columns, seed]() -> const ExportInputs& {
            if (!*inputs)
                *inputs = std::make_unique<ExportInputs>(buildExportInputs(rows, columns, seed));
            return **inputs;
        };
        const std::string shape = std::to_string(rows) + "x" + std::to_string(columns);
        const auto add = [&](const char* subject, void (*fn)(benchmark::State&, const ExportInputs&)) {
            const std::string name = "W3Export/" + shape + "/" + subject;
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, get](benchmark::State& state) { fn(state, get()); })
                          ->Unit(benchmark::kMillisecond)
                          ->UseRealTime();
            // Without this the library chooses the iteration count itself.
            if (sizes.singleIteration)
                b->Iterations(1);
        };
        add("HV.toArray.fresh", projectExportFresh);
        add("HV.toArray.touched", projectExportTouched);
        add("Eigen.rowMajorAssign.fresh", eigenAssignFresh);
        add("Eigen.rowMajorAssign.touched", eigenAssignTouched);
        add("Floor.freshZeroFill", floorFreshZeroFill);
        add("Floor.touchedWriteOnce", floorTouchedWriteOnce);
        add("Floor.touchedZeroFillScatter", floorTouchedZeroFillScatter);
        ++seed;
    }
}

// Repeats the stored count and the seed sequence of the registered shapes (kExportSeed, then one
// more per shape), so it must change together with buildExportInputs() and
// registerExportBenchmarks(). Only positions enter the fingerprint, not values.
std::uint64_t exportFingerprint(const Sizes& sizes)
{
    std::vector<Position> all;
    std::uint64_t seed = kExportSeed;
    for (const auto& [rows, columns] : sizes.exportShapes) {
        const auto stored = static_cast<std::uint32_t>(std::uint64_t{rows} * columns / 100);
        const auto positions = positionsOf(distinctElements(rows, columns, stored, seed++));
        all.insert(all.end(), positions.begin(), positions.end());
    }
    return fingerprint(all);
}

} // namespace hvbench
