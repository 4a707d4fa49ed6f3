"""BENCHMARKS.md: the run's setting, the targets, one table per workload, all ratios and the findings."""
import statistics

from .figures import cell, fmt, scaled
from .load import Run, elements, floor_growth

def ratio_text(r):
    if r is None:
        return "—"
    return f"{fmt(r.median)} ({fmt(r.low)}–{fmt(r.high)})"


def header(run: Run):
    lines = ["# Benchmarks", "",
             "Written by `bench/run-benchmarks.sh` from one run; every figure is the median with the range (min–max) "
             "over the runs in brackets. Ratios are this project's time over the other's (below 1: this project is "
             "faster). A .NET ratio is taken within each paired round, in which both subjects ran one after the "
             "other in a random order in one process; its figure is the median of the rounds' ratios, its range "
             "their lowest and highest. A native or SciPy ratio divides the medians of the repetitions, its range "
             "the extremes. Targets on .NET ratios are judged from the paired rounds only. The inputs are built "
             "from fixed seeds outside the timed regions, the same in every harness."]
    if run.machine.quick or run.sizes.smoke:
        lines += ["", "**This is a quick or smoke run: fewer repetitions or tiny sizes. Not a record.**"]
    return lines + [""]


def machine_section(run: Run, mathnet_version):
    m, host, scipy = run.machine, run.dotnet.host, run.scipy
    return [
        "## Machine and versions", "",
        f"- CPU: {m.cpu}, {m.cores} cores ({host.physical_cores} physical), {m.memory}; {m.os}, kernel {m.kernel}. "
        "A shared virtual machine: other work (other builds and test runs) ran beside the benchmarks, hence the "
        f"ranges. Every harness pinned to CPUs {m.cpus} (`taskset`; the run's own build ran before, unpinned); "
        "native repetitions interleaved at random.",
        f"- Native: {m.gxx}, RelWithDebInfo (-O2, as built for use); Google Benchmark {m.benchmark}; "
        f"Eigen {run.native.context.get('eigen_version')} (Debian {m.eigen}).",
        f"- SciPy {scipy.scipy}, NumPy {scipy.numpy}, Python {scipy.python} (Debian).",
        f"- .NET {host.runtime} (SDK {m.dotnet}), BenchmarkDotNet {host.benchmark_dotnet} (the first export of a "
        f"process only), Math.NET Numerics {mathnet_version}; the managed harness loads the natives the package "
        f"ships ({m.dotnet_natives}), default runtime settings (tiered compilation and dynamic PGO on).",
        f"- Commit {m.commit}, {m.date}.",
        f"- Inputs identical across the three harnesses (fingerprints of the positions): "
        f"{'yes' if run.same_inputs else 'NO'}.",
        "",
    ]


def targets_section(results, absolute):
    lines = ["## Targets", "", "| workload | measure | ratio (range) | from | target | |", "|---|---|---|---|---|---|"]
    for r in results:
        if r.verdict:
            lines.append(f"| {r.workload} | {r.numerator} / {r.denominator} | {ratio_text(r.ratio)} | {r.basis} | "
                         f"{r.target_text} | **{r.verdict}** |")
    for t in absolute:
        figure = "—" if t.figure is None else f"{cell(t.figure)} {t.unit}"
        basis = "" if t.figure is None else f"{len(t.figure.samples)} runs"
        lines.append(f"| {t.workload} | {t.measure} | {figure} | {basis} | {t.limit_text} | **{t.verdict}** |")
    return lines + ["", "![ratios per workload](bench/ratios.png)", ""]


def bytes_cell(run: Run, name):
    allocated = run.allocated(name)
    return "—" if allocated is None else fmt(allocated, 3)


def read_section(run: Run):
    n, s, d, z = run.n, run.s, run.d, run.sizes
    scalar = s("W1Read/real/SciPy.cscGetitem")

    def managed(label, real, complex_=None):
        complex_cell = cell(d(f"W1Read/{complex_}")) if complex_ else "—"
        complex_bytes = bytes_cell(run, f"W1Read/{complex_}") if complex_ else "—"
        return (f"| {label} | {cell(d(f'W1Read/{real}'))} | {complex_cell} | {cell(d(f'W1ReadHot/{real}'))} | "
                f"{bytes_cell(run, f'W1Read/{real}')} | {complex_bytes} |")

    return [
        "## W1 read: ns per read", "",
        f"{z.read_dim:,} × {z.read_dim:,} doubles, {z.read_stored:,} stored; {z.reads:,} reads in random order, "
        "half at stored positions. A read through `getElement` or `Get` creates its 1-by-1 result array and "
        "destroys it in the loop (through .NET: adopted as a `QxArray`, read and disposed, as a user does); the "
        "typed reads create nothing. Every .NET figure is measured through the package's public types only.",
        "",
        "| subject | real | complex |",
        "|---|---|---|",
        f"| HV native: `hv::getElement` / `hv::getWholeElement` | {cell(n('W1Read/real/HV.getElement'))} | "
        f"{cell(n('W1Read/complex/HV.getWholeElement'))} |",
        f"| HV native: `hv::getValue`, the typed read (no result array) | {cell(n('W1Read/real/HV.getValue'))} | — |",
        f"| HV engine alone: bind a view, `get` (no result array) | {cell(n('W1Read/real/HV.engineViewGet'))} | — |",
        f"| Eigen `coeff` | {cell(n('W1Read/real/Eigen.coeff'))} | {cell(n('W1Read/complex/Eigen.coeff'))} |",
        f"| floor: binary search in the column + one small malloc/free | "
        f"{cell(n('W1Read/real/Floor.searchPlusAlloc'))} | {cell(n('W1Read/complex/Floor.searchPlusAlloc'))} |",
        f"| floor: binary search in the column alone | {cell(n('W1Read/real/Floor.search'))} | — |",
        f"| HV native: `hv::getTypedElements`, all reads in one call | {cell(n('W1Read/real/HV.getValues'))} | — |",
        f"| SciPy `csc[i, j]` ({scalar.note if scalar else ''}) | {cell(scalar)} | — |",
        f"| SciPy `csc[rows, columns]`, all reads in one call (not the same contract) | "
        f"{cell(s('W1Read/real/SciPy.cscFancyIndex'))} | — |",
        "",
        f"Through .NET, with the bytes each read allocates on the managed heap (the thread's allocation counter "
        f"around each pass); *in cache*: the same number of reads, in the same way, on a {z.hot_dim:,} × "
        f"{z.hot_dim:,} array with {z.hot_stored:,} stored, which fits in the cache:",
        "",
        "| subject | real | complex | in cache | bytes per read, real | complex |",
        "|---|---|---|---|---|---|",
        managed("HV `Get(indices, true)` / `Get(indices)`, result adopted, read and disposed", "HVGetReal",
                "HVGetWholeComplex"),
        managed("HV `GetValue<double>(row, column)` / `GetComplex(row, column)`", "HVGetValueReal", "HVGetComplex"),
        managed("HV `TryGetValue(row, column, out double)`", "HVTryGetValueReal"),
        managed("HV read view: element read", "HVReadViewGet"),
        managed("HV read view: `TryGetValue`", "HVReadViewTryGet"),
        managed("HV `GetElements<double>(rows, columns, span)`, all reads in one call", "HVGetElementsSpan"),
        managed("Math.NET `SparseMatrix.At`", "MathNetAtReal", "MathNetAtComplex"),
        managed("Math.NET indexer `m[i, j]`", "MathNetIndexerReal"),
        "",
    ]


def overwrite_section(run: Run):
    d, z = run.d, run.sizes
    return [
        "## W4 overwrite: ns per write", "",
        f"W1's array; {z.reads:,} writes of new values to stored elements drawn at random, through the public "
        "types: no element is inserted, so the figure is the cost of one write call.",
        "",
        "| subject | ns per write | bytes per write |",
        "|---|---|---|",
        f"| HV .NET `SetValue(row, column, value)` | {cell(d('W4Overwrite/HVSetValue'))} | "
        f"{bytes_cell(run, 'W4Overwrite/HVSetValue')} |",
        f"| HV edit view: element write | {cell(d('W4Overwrite/HVEditViewSet'))} | "
        f"{bytes_cell(run, 'W4Overwrite/HVEditViewSet')} |",
        f"| Math.NET `At(i, j, value)` | {cell(d('W4Overwrite/MathNetAtSet'))} | "
        f"{bytes_cell(run, 'W4Overwrite/MathNetAtSet')} |",
        "",
    ]


def enumerate_section(run: Run):
    d, n, z = run.d, run.n, run.sizes

    def row(label, name):
        return f"| {label} | {cell(d(f'W5Enumerate/{name}'))} | {bytes_cell(run, f'W5Enumerate/{name}')} |"

    return [
        "## W5 enumerate: ns per stored entry", "",
        f"W1's array: all {z.read_stored:,} stored entries visited, value summed (and row and column, so that every "
        "subject reads all three).",
        "",
        "| subject | ns per entry | bytes per pass and entry |",
        "|---|---|---|",
        row("HV read view: `foreach` over its entries", "HVReadViewEnumerate"),
        row("HV read view: a loop over its `ColumnStarts`, `RowIndices` and `Values` spans", "HVReadViewSpans"),
        row("Math.NET `EnumerateIndexed(Zeros.AllowSkip)`", "MathNetEnumerateIndexed"),
        row("a loop over Math.NET's own storage arrays (row pointers, column indices, values)", "MathNetStorageLoop"),
        "",
        "Natively (Google Benchmark, the same array and visit):",
        "",
        "| subject | ns per entry |",
        "|---|---|",
        f"| HV: through a binding (`hvsmu_bind` once, then its buffers) | {cell(n('W5Enumerate/HV.enumerateBound'))} |",
        f"| HV: `hvsmu_bind`, then through the binding, per pass | {cell(n('W5Enumerate/HV.bindAndEnumerate'))} |",
        f"| Eigen `InnerIterator` | {cell(n('W5Enumerate/Eigen.innerIterator'))} |",
        f"| plain loop over the compressed-column buffers | {cell(n('W5Enumerate/Floor.plainLoop'))} |",
        "",
    ]


def assembly_section(run: Run):
    d, s, n, z = run.d, run.s, run.n, run.sizes
    peaks = run.dotnet.peaks

    def native_peak(name, counter):
        f = run.counter(name, counter)
        return "—" if f is None else fmt(f.median)

    def peak(name):
        p = peaks.get(name)
        return "—" if p is None else fmt(p["bytes_per_triplet"])

    def row(label, name, figure, peak_text):
        return f"| {label} | {cell(figure, z.triplets / 1e6)} | {cell(figure)} | {peak_text} |"

    scipy_peak = s("W6Assembly/SciPy.cooToCscPeak")
    return [
        "## W6 assembly: triplets summed into an empty array", "",
        f"{z.triplets:,} (row, column, value) triplets into an empty {z.assembly_dim:,} × {z.assembly_dim:,} double "
        "array, about a quarter of them at the position of a triplet drawn before (their values are summed), the "
        "same triplets in every harness. Peak memory: the process's peak resident memory (`VmHWM`, reset before the "
        "call) above its resident memory before the call, per triplet, in a new process for each subject; before "
        "the reset the .NET process decommits its managed heap's free memory (an aggressive collection) and runs with "
        "glibc's heap returning free memory at once and mapping blocks of 128 KiB or more afresh (`GLIBC_TUNABLES`); "
        "the native harness returns its heap's free memory (`malloc_trim`); the inputs exist before.",
        "",
        "| subject | ms per assembly | ns per triplet | peak bytes per triplet |",
        "|---|---|---|---|",
        row("HV edit view `AddElements(rows, columns, values)`", "HVEditViewAddElements",
            d("W6Assembly/HVEditViewAddElements"), peak("HVEditViewAddElements")),
        row("Math.NET `SparseFromCoordinateFormat` (sums repeated positions)", "MathNetFromCoordinateFormat",
            d("W6Assembly/MathNetFromCoordinateFormat"), peak("MathNetFromCoordinateFormat")),
        row("Math.NET `SparseOfIndexed`, tuples (keeps one value of a repeated position: not the same result)",
            "MathNetSparseOfIndexed", d("W6Assembly/MathNetSparseOfIndexed"), peak("MathNetSparseOfIndexed")),
        row("SciPy `coo_matrix((v, (i, j))).tocsc()`", "", s("W6Assembly/SciPy.cooToCsc"),
            "—" if scipy_peak is None else fmt(scipy_peak.median)),
        row("HV native `hvsmu_add_values`", "", n("W6Assembly/HV.addValues"),
            native_peak("W6Assembly/HV.addValues", "peak_bytes_per_triplet")),
        row("Eigen `setFromTriplets` (sums repeated positions)", "", n("W6Assembly/Eigen.setFromTriplets"),
            native_peak("W6Assembly/Eigen.setFromTriplets", "peak_bytes_per_triplet")),
        "",
        "The native peaks are measured by the native harness (in a forked child); the other peaks as above.",
        "",
    ]


def large_batch_section(run: Run):
    n = run.n

    def native_peak(name):
        f = run.counter(name, "peak_bytes_per_position")
        return "—" if f is None else cell(f)

    return [
        "## Large batch write: peak memory", "",
        f"{run.sizes.large_batch:,} distinct positions of a {run.sizes.read_dim:,} × {run.sizes.read_dim:,} double "
        "array written into an empty one in one call (native harness), with the call's peak memory per position.",
        "",
        "| subject | ns per position | peak bytes per position |",
        "|---|---|---|",
        f"| HV native `setElements` | {cell(n('LargeBatchWrite/HV.setElements'))} | "
        f"{native_peak('LargeBatchWrite/HV.setElements')} |",
        f"| Eigen `setFromTriplets` | {cell(n('LargeBatchWrite/Eigen.setFromTriplets'))} | "
        f"{native_peak('LargeBatchWrite/Eigen.setFromTriplets')} |",
        "",
    ]


def open_section(run: Run):
    d, n, z = run.d, run.n, run.sizes
    return [
        "## Opening a view", "",
        f"A read view opened on W1's array ({z.read_stored:,} stored, {z.read_dim:,} columns: the whole structure "
        "validated) and disposed, against one pass over the buffers the validation reads (a loop summing the "
        "column starts and row indices through an open view's spans).",
        "",
        "| subject | µs |",
        "|---|---|",
        f"| open and dispose a read view | {cell(d('ViewOpen/HVOpenRead'), 1e-3)} |",
        f"| one pass over the column starts and row indices | {cell(d('ViewOpen/HVBufferPass'), 1e-3)} |",
        f"| native: `hvsmu_bind` (the validated bind) | {cell(scaled(n('ViewOpen/HV.bind'), z.read_stored), 1e-3)} |",
        f"| native: one pass over the column starts, rows and values | "
        f"{cell(scaled(n('ViewOpen/Floor.onePass'), z.read_stored), 1e-3)} |",
        "",
    ]


def method_section(run: Run):
    lines = [
        "## How the .NET figures are taken", "",
        "One process runs every paired group, pinned as above. Each group's inputs are built outside the timing; "
        "then every subject runs short passes (a 64th of the workload each) in three bursts of 40, with a pause of "
        "300 ms after each, so that each pass method is called often enough to reach the optimising tier, with the "
        "profile gathered on the way, once the runtime's tiering delay has passed; then full passes, one round of "
        "all subjects in a random order after another, until two rounds in a row and at least a second compile no "
        "method (`JitInfo.GetCompiledMethodCount` over the process's threads; at least 3 full rounds, at most 20 "
        "or 3 s, whichever is longer, and never beyond 30 s); "
        "then the measured rounds, each subject once per round in a new random order, a full garbage collection "
        "before each pass, outside its timing. Default runtime settings: tiered compilation with dynamic PGO, as a "
        "user's process runs. Below, per group, what the warm-up compiled and what still compiled during the "
        "measured rounds, by name (the runtime's JIT events); the subjects' times in each warm-up round are in the "
        "run's log (`dotnet-paired.log`).",
        "",
        "| group | measured rounds | full warm-up rounds | settled | last warm-up round / median of the rounds, "
        "lowest and highest subject | compiled in the warm-up | compiled in the measured rounds |",
        "|---|---|---|---|---|---|---|",
    ]
    for name, g in run.dotnet.paired.items():
        names = ", ".join(f"`{n.split('::')[-1]}` ({n.split('::')[0].split('.')[-1]})"
                          for n in g.compiled_in_rounds_names)
        steps = [g.warmup_ns[k][-1] / statistics.median(g.ns[k]) for k in g.ns if g.warmup_ns[k] and g.ns[k]]
        step = f"{fmt(min(steps))}–{fmt(max(steps))}" if steps else "—"
        lines.append(f"| {name} | {g.rounds} | {g.warmup_rounds} | {'yes' if g.settled else 'no'} | {step} | "
                     f"{g.compiled_in_warmup} | {g.compiled_in_rounds}{': ' + names if names else ''} |")
    return lines + [""]


def insert_section(run: Run):
    n, s, d, z, facts = run.n, run.s, run.d, run.sizes, run.native.context

    def row(label, f, per_only=False):
        if f is None:
            return f"| {label} | — | — |"
        total = "—" if per_only else cell(f, z.inserts / 1e9)
        return f"| {label} | {total} | {cell(f, 1e-3)} |"

    floor = floor_growth(run)
    return [
        "## W2 insert", "",
        f"An empty {z.insert_dim:,} × {z.insert_dim:,} double array; {z.inserts:,} distinct random positions written "
        "one at a time, the array a valid compressed-column array after every call.",
        "",
        "| subject | total s | µs per insertion |",
        "|---|---|---|",
        row("HV native: `hv::setElement`", n("W2Insert/HV.setElement")),
        row("floor: search, memmove, column starts, doubling capacity", n("W2Insert/Floor.memmoveInsert")),
        row("Eigen `insert` + `makeCompressed()` after every insertion", n("W2Insert/Eigen.insertCompressEach")),
        row("Eigen `reserve` per column, `insert`, one `makeCompressed()` (not the same contract)",
            n("W2Insert/Eigen.reservedInsertCompressOnce")),
        row(f"SciPy `csc[i, j] = v`, the first {z.scipy_csc_inserts:,} insertions only (the whole run takes minutes)",
            s("W2Insert/SciPy.cscSetitemPrefix"), per_only=True),
        row("SciPy `lil[i, j] = v`, one `tocsc()` (not the same contract)", s("W2Insert/SciPy.lilSetitemThenTocsc")),
        row("HV .NET: `Set(indices, true, value)`, a new value array each", d("W2Insert/HVSet")),
        row("HV .NET: `SetValue(row, column, value)`", d("W2Insert/HVSetValue")),
        row("Math.NET `At(i, j, value)`", d("W2Insert/MathNetAtSet")),
        "",
        f"Capacities the project's array passes through: {facts.get('w2_capacities')} "
        f"({facts.get('w2_growths')} growths, {facts.get('w2_reallocations')} reallocations: row indices and "
        f"values each time). Valid compressed-column array at {facts.get('w2_validity_checks')} checkpoints along "
        f"the run and at its end: {facts.get('w2_valid')}; holds exactly the elements written: "
        f"{facts.get('w2_holds_exactly')}. The floor doubles its capacity ({floor.first:,} … {floor.final:,}, "
        f"{2 * floor.allocations} reallocations).",
        "",
    ]


def batch_section(run: Run):
    n, d, z, facts = run.n, run.d, run.sizes, run.native.context
    k = f"{z.inserts:,}"

    def row(label, empty, merge):
        cells = []
        for f in (empty, merge):
            cells += ["—", "—"] if f is None else [cell(f, z.inserts / 1e6), cell(f)]
        return f"| {label} | " + " | ".join(cells) + " |"

    return [
        "## W2b batch insert", "",
        f"The elements of W2 written in one call. *Empty*: W2's {k} elements into an empty {z.insert_dim:,} × "
        f"{z.insert_dim:,} double array (W2 in one call). *Merge*: {k} further distinct positions (W2's generator "
        f"drawn on to {2 * z.inserts:,} elements: the first {k} are W2's, the next {k} none of them) into the array "
        f"W2 leaves: those {k} stored, at the capacity W2 reaches, made anew before each call outside the timing. "
        "Eigen gets the same inputs: the batch as triplets (a last-wins duplicate functor; no position repeats) and, "
        f"for the merge, the first {k} as a compressed matrix. Its fair equivalent of the merge is `setFromTriplets` "
        "of the batch summed into the existing matrix (the positions are disjoint, so the sum is the write); "
        "`setFromTriplets` of the union rebuilds the whole matrix and needs the stored elements as triplets too, "
        "which a caller holding a compressed matrix does not have. Eigen's reserve-then-insert into the empty matrix "
        "is W2's figure.",
        "",
        "| subject | empty: ms per batch | empty: ns per element | merge: ms per batch | merge: ns per element |",
        "|---|---|---|---|---|",
        row("HV native: `hv::setElements`", n("W2bBatch/empty/HV.setElements"), n("W2bBatch/merge/HV.setElements")),
        row("Eigen `setFromTriplets` (merge: of the batch, summed into the existing matrix)",
            n("W2bBatch/empty/Eigen.setFromTriplets"), n("W2bBatch/merge/Eigen.setFromTripletsPlusSum")),
        row("Eigen `setFromTriplets` of the union (merge only)", None, n("W2bBatch/merge/Eigen.setFromTripletsUnion")),
        row("Eigen `reserve` per column, `insert`, one `makeCompressed()` (empty: W2's figure)",
            n("W2Insert/Eigen.reservedInsertCompressOnce"), n("W2bBatch/merge/Eigen.reservedInsertCompressOnce")),
        row("HV native: `hv::setElement` one at a time (W2)", n("W2Insert/HV.setElement"), None),
        row("HV .NET: `SetElements<double>(rows, columns, values)`", d("W2bBatch/HVSetElementsEmpty"),
            d("W2bBatch/HVSetElementsMerge")),
        row("HV .NET: `Set(indices, true, value)` one at a time (W2)", d("W2Insert/HVSet"), None),
        "",
        f"The first batch is W2's elements: {facts.get('w2b_first_is_w2')}. The empty write grows the array once to "
        f"{facts.get('w2b_empty_capacity')} elements ({facts.get('w2b_empty_allocations')} allocations: row "
        f"indices and values), the capacity W2 reaches step by step; the merge grows it once to "
        f"{facts.get('w2b_merge_capacity')} ({facts.get('w2b_merge_allocations')} allocations). Each array holds "
        f"exactly the elements written, and is a valid compressed-column array: "
        f"{facts.get('w2b_empty_holds_exactly')} (empty), {facts.get('w2b_merge_holds_exactly')} (merge); Eigen's "
        "results are checked against the same elements.",
        "",
    ]


def export_section(run: Run):
    n, s, d, shapes = run.n, run.s, run.d, run.sizes.shapes

    def row(label, figure_of):
        cells = []
        for shape in shapes:
            f = figure_of(shape)
            cells.append("—" if f is None else f"{cell(f, 1e-6)} ({fmt(f.median / elements(shape), 2)})")
        return f"| {label} | " + " | ".join(cells) + " |"

    def native_row(label, key):
        return row(label, lambda shape: scaled(n(f"W3Export/{shape}/{key}"), elements(shape)))

    def scipy_row(label, key):
        return row(label, lambda shape: scaled(s(f"W3Export/{shape}/{key}"), elements(shape)))

    lines = [
        "## W3 export: ms per export (ns per element)", "",
        "1 % stored, `ToArray(true)` to a dense row-major `double[rows, columns]`. *fresh*: into memory new from the "
        "system (mapped for each export natively; the first export of a process through .NET, one per launch); "
        "*touched*: into a buffer written before; *later* (.NET): exports after the first, into memory the "
        "garbage collector has used before. `CopyTo` fills a destination the caller keeps from one export to the "
        "next.",
        "",
        "| subject | " + " | ".join(shapes) + " |",
        "|---|" + "---|" * len(shapes),
        native_row("HV native `hv::toArray`, fresh", "HV.toArray.fresh"),
        native_row("HV native `hv::toArray`, touched", "HV.toArray.touched"),
        native_row("Eigen row-major assignment, fresh", "Eigen.rowMajorAssign.fresh"),
        native_row("Eigen row-major assignment, touched", "Eigen.rowMajorAssign.touched"),
        native_row("floor: fresh buffer, zero-filled", "Floor.freshZeroFill"),
        native_row("floor: every element written once, touched", "Floor.touchedWriteOnce"),
        native_row("zero-fill + scatter of the stored elements, touched", "Floor.touchedZeroFillScatter"),
        scipy_row("SciPy `toarray(order='C')`", "SciPy.toarrayRowMajor"),
        scipy_row("SciPy `toarray()` (column-major)", "SciPy.toarray"),
    ]
    for cls, when in (("W3ExportFirst", "first"), ("W3Export", "later")):
        lines += [row(f"HV .NET `ToArray(true)`, {when}", lambda shape, c=cls: d(f"{c}/{shape}/HVToArray")),
                  row(f"Math.NET `ToArray()`, {when}", lambda shape, c=cls: d(f"{c}/{shape}/MathNetToArray")),
                  row(f"floor: `new double[rows, columns]`, {when}", lambda shape, c=cls: d(f"{c}/{shape}/FloorNewArray"))]
    lines += [row("HV .NET `CopyTo(destination)`, the destination of an export before",
                  lambda shape: d(f"W3Export/{shape}/HVCopyTo")), ""]
    return lines


def ratios_section(results):
    lines = ["## All ratios", "", "| workload | this project | the other | ratio (range) | from | target |",
             "|---|---|---|---|---|---|"]
    for r in results:
        if r.ratio is None:
            continue
        verdict = f" **{r.verdict}**" if r.verdict else ""
        lines.append(f"| {r.workload} | {r.numerator} | {r.denominator} | {ratio_text(r.ratio)} | {r.basis} | "
                     f"{r.target_text}{verdict} |")
    return lines + [""]


def findings_section(findings):
    lines = ["## Findings", ""]
    for text in findings:
        lines += [text, ""]
    return lines


def document(run: Run, results, absolute, findings, mathnet_version):
    lines = (header(run) + machine_section(run, mathnet_version) + targets_section(results, absolute)
             + read_section(run) + insert_section(run) + batch_section(run) + export_section(run)
             + overwrite_section(run) + enumerate_section(run) + assembly_section(run) + open_section(run)
             + large_batch_section(run) + method_section(run) + ratios_section(results) + findings_section(findings))
    return "\n".join(lines).rstrip() + "\n"
