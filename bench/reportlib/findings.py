"""The findings behind each target, met or missed; every figure in them comes from this run."""
from .document import bytes_cell
from .figures import cell, fmt
from .load import Run, elements, floor_growth, sizes_for
from .profile import BINARY_SEARCH, ENGINE_VIEW, RUNTIME_GETTERS, RUNTIME_LIFECYCLE, UTILITY, Profile

PROFILED_SIZES = sizes_for(smoke=True)


def bits(count):
    """Bits that hold every index below count."""
    return (count - 1).bit_length()


def profile_table(profiles):
    lines = ["| layer | " + " | ".join(profiles) + " |", "|---|" + "---|" * len(profiles)]
    layer_names = []
    for p in profiles.values():
        layer_names += [name for name in p.layers if name not in layer_names]
    for name in layer_names:
        lines.append(f"| {name} | " + " | ".join(fmt(p.layers.get(name, 0)) for p in profiles.values()) + " |")
    lines.append("| **total** | " + " | ".join(f"**{fmt(p.total)}**" for p in profiles.values()) + " |")
    return lines


def w1_native(run: Run, verdict, limits):
    profiles = run.profiles
    if not profiles:
        return None
    per_column = PROFILED_SIZES.read_stored // PROFILED_SIZES.read_dim
    lines = ["**W1 read, native** (" + verdict.get("w1-native", "?") + "). Instructions per read (callgrind, "
             f"one iteration of the read loop at the smoke size, {per_column} stored elements per column as in the "
             "full workload), by layer of the code:", ""] + profile_table(profiles)
    empty = Profile(0, {})
    hv = profiles.get("HV.getElement", empty)
    floor = profiles.get("Floor.searchPlusAlloc", empty).total
    eigen = profiles.get("Eigen.coeff", empty).total
    view = profiles.get("HV.engineViewGet", empty).total
    limit = limits["w1-native"].value
    to_lose = 100 * (1 - limit * floor / hv.total) if hv.total else 0

    def layer(name):
        return fmt(hv.layers.get(name, 0))

    lines += ["", f"A read at this size is three dependent cache misses (column start, row slice, value), the same "
              f"for every subject. What separates them is how many reads' misses the core can overlap: the floor "
              f"runs about {fmt(floor)} instructions per read and Eigen's `coeff` about {fmt(eigen)}, so several "
              f"reads are in flight at once; the project's read runs about {fmt(hv.total)}, and the misses of "
              f"consecutive reads overlap far less (an inference: this virtual machine exposes no hardware counters; "
              f"the instruction counts are measured, and the times follow them). Of the {fmt(hv.total)}: creating "
              f"and destroying the 1-by-1 result in the runtime {layer(RUNTIME_LIFECYCLE)} (a per-thread cache of "
              f"small arrays kept whole, record and data block, with one allocation point per creation and exact "
              f"live counts kept); the runtime getters that the checks and the view's binding call "
              f"{layer(RUNTIME_GETTERS)} (twelve exported calls per read: the sparse test, the class, eight for "
              f"binding the view, two for the result's data); the utility layer's own code {layer(UTILITY)} (target "
              f"and class checks, the index vector's conversion and range check, the dispatch); the view's binding "
              f"and lookup {layer(ENGINE_VIEW)} and the search itself {layer(BINARY_SEARCH)}. "
              + (f"The engine alone (a view bound per read, then `get`, no result array) runs {fmt(view)} "
                 f"instructions and {cell(run.n('W1Read/real/HV.engineViewGet'))} ns. " if view else "")
              + f"Meeting {limit:g} × the floor needs the read path to lose about {fmt(to_lose, 2)} % of its "
              "instructions; what is left after the runtime's share is the fixed work of the utility layer and of "
              "binding a view through eight exported calls, in code outside the runtime."]
    return "\n".join(lines)


def w1_dotnet(run: Run, verdict, limits):
    d = run.d
    return (f"**W1 read, .NET, element methods** ({verdict.get('w1-dotnet', '?')}). Math.NET's `At` is a managed "
            f"binary search with no allocation ({cell(d('W1Read/MathNetAtReal'))} ns). `Get(indices, true)` "
            f"({cell(d('W1Read/HVGetReal'))} ns, {bytes_cell(run, 'W1Read/HVGetReal')} bytes per read) "
            "runs the native read path above, creates a runtime array per read, and the caller adopts it as a "
            "`QxArray`, reads it and disposes it: three more calls into the runtime and a managed object, which "
            "is what its contract costs. The typed reads below are the form to use for single elements.")


def w1_typed(run: Run, verdict, limits):
    d, n = run.d, run.n
    hv = run.profiles.get("HV.getValue")
    floor = run.profiles.get("Floor.search")
    instructions = (f"about {fmt(hv.total)} instructions per read natively, against {fmt(floor.total)} for the bare "
                    f"search (the table above: of them, the runtime's getters {fmt(hv.layers.get(RUNTIME_GETTERS, 0))}, "
                    f"the utility layer {fmt(hv.layers.get(UTILITY, 0))}, the column checks and the search "
                    f"{fmt(hv.layers.get(BINARY_SEARCH, 0))})" if hv and floor else "its instruction count")
    if verdict.get("w1-typed") == "met":
        return (f"**W1 read, .NET, typed** (met). `GetValue<double>` ({cell(d('W1Read/HVGetValueReal'))} ns, "
                f"{bytes_cell(run, 'W1Read/HVGetValueReal')} bytes per read) against Math.NET `At` "
                f"({cell(d('W1Read/MathNetAtReal'))} ns): {instructions}.")
    return (f"**W1 read, .NET, typed** ({verdict.get('w1-typed', '?')}; target ≤ "
            f"{limits['w1-typed'].value:g} × Math.NET `At`). `GetValue<double>` ({cell(d('W1Read/HVGetValueReal'))} "
            f"ns) allocates {bytes_cell(run, 'W1Read/HVGetValueReal')} bytes per read and creates no runtime "
            f"array; natively the same read takes {cell(n('W1Read/real/HV.getValue'))} ns against "
            f"{cell(n('W1Read/real/Floor.search'))} ns for the bare search. It binds only what a lookup reads (the "
            "sparse test, the class, the column starts, dimensions, row indices, values and capacity: eight "
            "exported runtime calls, each checked as every call is), fetches the column start ahead while the "
            "rest binds and the column's values while its rows are searched, searches without branches on the "
            "rows, and crosses from .NET without a GC transition (through a try entry that never throws, allocates or "
            "waits; the entry with the transition runs only to say why a call is refused). What is left is "
            f"{instructions}. Each read is three dependent cache misses on this array, for every subject. The fetches "
            "ahead overlap the row slice with the value, but the column start is known only once the call has bound "
            "the array, so each read still waits for two misses one after the other, with the fixed work of the call "
            "before them: the eight exported getters, the checks, the crossing from .NET and the `QxArray`'s lease "
            "(two interlocked operations on its safe handle's reference count, which keep a `Dispose` on another "
            "thread from destroying the array during the call). The bare search and Math.NET's short managed loop "
            "leave the core room to start the next read's misses before the last ones return; a longer call leaves "
            "less (an inference: this virtual machine exposes no hardware counters; the instruction counts are "
            "measured). Reading through the runtime's API on every call, as the contract asks, sets this floor; the "
            f"batch form below overlaps the reads of many positions and runs at {cell(d('W1Read/HVGetElementsSpan'))} "
            "ns per element.")


def w1_batch(run: Run, verdict, limits):
    d = run.d
    return (f"**W1 read, .NET, batch** ({verdict.get('w1-batch', '?')}; target ≤ {limits['w1-batch'].value:g} × "
            f"Math.NET `At`). `GetElements<double>(rows, columns, span)` ({cell(d('W1Read/HVGetElementsSpan'))} ns "
            f"per element, {bytes_cell(run, 'W1Read/HVGetElementsSpan')} bytes allocated) binds once and reads the positions in order through a pipeline that "
            "fetches the column start of the position sixteen ahead and the rows and values of the one eight "
            "ahead, so that the misses of many reads overlap.")


def w4(run: Run, verdict, limits):
    d = run.d
    if verdict.get("w4") == "met":
        return (f"**W4 overwrite, .NET** (met). `SetValue` ({cell(d('W4Overwrite/HVSetValue'))} ns per write) against "
                f"Math.NET `At(i, j, v)` ({cell(d('W4Overwrite/MathNetAtSet'))} ns).")
    return (f"**W4 overwrite, .NET** ({verdict.get('w4', '?')}; target ≤ {limits['w4'].value:g} × Math.NET "
            f"`At(i, j, v)`). `SetValue` ({cell(d('W4Overwrite/HVSetValue'))} ns per write, "
            f"{bytes_cell(run, 'W4Overwrite/HVSetValue')} bytes) finds a stored element through the same "
            "read-only binding as `GetValue` and writes it in place, through a try entry without the GC "
            "transition; only an insertion goes on to the entry that binds the view that grows. It costs what the "
            "typed read costs plus the store; and the release of the `QxArray`'s lease, an interlocked operation, "
            "most likely waits for that store to reach its line, where Math.NET's loop goes on to the next write "
            f"({cell(d('W4Overwrite/MathNetAtSet'))} ns).")


def w2(run: Run, verdict, limits):
    growths = int(run.native.context.get("w2_growths", 0))
    floor = floor_growth(run).allocations
    how_often = ("a little less often than" if growths < floor else "as often as" if growths == floor
                 else "more often than")
    return (f"**W2 insert** (floor: {verdict.get('w2-floor', '?')}; Eigen: {verdict.get('w2-eigen', '?')}; "
            f"Math.NET: {verdict.get('w2-dotnet', '?')}). An insertion is dominated by the two block moves of "
            f"the tail (row indices and values, about 6 bytes × half the stored count on average), which the "
            f"project does exactly as the floor does; here its growth policy reallocates {how_often} the floor's "
            f"doubling ({growths} growths against {floor}). Eigen's `insert` on a compressed matrix first turns it "
            f"back into the uncompressed form (reserving room in every column, a full copy) and `makeCompressed()` "
            f"copies everything again: two full passes per insertion instead of moving the tail once. Math.NET's "
            f"`At(i, j, v)` does the same kind of tail move in managed code, on row-compressed storage.")


def w2b(run: Run, verdict, limits):
    n, z = run.n, run.sizes
    return (
        f"**W2b batch** (empty: {verdict.get('w2b-empty', '?')}; merge: {verdict.get('w2b-merge', '?')}). "
        f"A perf profile of an earlier form of the empty batch spread the time over six passes across the "
        f"positions: the loop reading the caller's vectors called the range check and the append out of line for "
        f"every position; the radix sort carried 16-byte entries through separate count and scatter passes; one "
        f"pass dropped repeated positions, another located them, each rewriting the entries; the merge then walked "
        f"the entries three more times (placing rows, writing values, raising column starts): by a count of the "
        f"bytes read and written, several times the traffic of Eigen's two scatters of 12-byte elements. Now the "
        f"positions are sorted as 8-byte words of position and source index (whenever the bits of row, column and "
        f"source index add up to 64 at most: here {bits(z.insert_dim)} + {bits(z.insert_dim)} + {bits(z.inserts)}; "
        f"else as 16-byte entries, as before), the counts of every digit pass are taken in one read, one pass keeps "
        f"the last write to each position and locates it, writing into the sort's own two buffers, and one pass "
        f"from the top down merges, writes the values (prefetched, since they are read in sorted order from the "
        f"caller's unsorted vector) and raises the column starts; the range check's message is built in a cold "
        f"function. Empty: {cell(n('W2bBatch/empty/HV.setElements'))} ns per element against "
        f"{cell(n('W2bBatch/empty/Eigen.setFromTriplets'))} for `setFromTriplets`. What still separates them: the "
        f"values are gathered from the caller's order at the end rather than carried through the sort (Eigen "
        f"moves each value with its triplet), the runtime's allocator zero-fills the new buffers (`calloc`), and "
        f"every index is range-checked, which `setFromTriplets` leaves to assertions. Merge: "
        f"{cell(n('W2bBatch/merge/HV.setElements'))} ns per new element, against "
        f"{cell(n('W2bBatch/merge/Eigen.setFromTripletsPlusSum'))} for Eigen's build and sum (which copies both "
        f"matrices into a third) and {cell(n('W2bBatch/merge/Eigen.setFromTripletsUnion'))} for rebuilding from the "
        f"union; the project moves each stored element once, in block moves between the new ones. Through .NET the "
        f"call is the native one plus pinning three vectors, yet it takes longer than in the native loop: in a "
        f"trial outside this run, keeping glibc's heap from returning memory to the system (its mmap and trim "
        f"thresholds raised) shortened the empty batch, so part of the gap is the working buffers coming fresh "
        f"from the system each call; the rest was not traced.")


def w3_walk(run: Run, verdict, limits):
    n, shape = run.n, run.sizes.main_shape
    return (f"**W3 export into touched memory** ({verdict.get('w3-walk', '?')}). An export is the walk's "
            f"result, but not the walk's work: the walk compares, for every column of every row, the row at the "
            f"column's cursor (with 16-byte streaming stores), while zeroing the destination is a memset and the "
            f"walk's non-zero values are found column by column, each cursor taken on while its rows ascend below "
            f"the row count. Into memory of unknown contents (`CopyTo`, or a C caller that does not say its array "
            f"is zero) the export zero-fills and scatters: {cell(n(f'W3Export/{shape}/HV.toArray.touched'))} ns per "
            f"element at {shape}, against {cell(n(f'W3Export/{shape}/Floor.touchedWriteOnce'))} ns for writing "
            f"every element once (memset) and {cell(n(f'W3Export/{shape}/Floor.touchedZeroFillScatter'))} ns for "
            f"the bare zero-fill and scatter; Eigen's row-major assignment does the same "
            f"({cell(n(f'W3Export/{shape}/Eigen.rowMajorAssign.touched'))} ns).")


def w3_fresh_and_dotnet(run: Run, verdict, limits):
    n, d, shape = run.n, run.d, run.sizes.main_shape
    per_export_ms = 1e-6 * elements(shape)
    return (
        f"**W3 export, fresh and .NET** (native floor: {verdict.get('w3-floor', '?')}; Eigen: "
        f"{verdict.get('w3-eigen', '?')}; .NET first: {verdict.get('w3-dotnet-first', '?')}; later: "
        f"{verdict.get('w3-dotnet-later', '?')}; CopyTo: {verdict.get('w3-dotnet-copyto', '?')}). A new managed "
        f"array is zero, and so is memory new from the system; the allocator callback says so, and the export then "
        f"stores only the values the walk yields with a non-zero bit pattern, column by column, instead of writing "
        f"every element a second time. Natively, fresh: "
        f"{cell(n(f'W3Export/{shape}/HV.toArray.fresh'), per_export_ms)} ms against "
        f"{cell(n(f'W3Export/{shape}/Floor.freshZeroFill'), per_export_ms)} ms for the zero-filled fresh buffer: "
        f"both pay the page faults of every page, which 1 % of the elements already touch. Through .NET, a first "
        f"`new double[{shape.replace('x', ', ')}]` alone takes {cell(d(f'W3ExportFirst/{shape}/FloorNewArray'), 1e-6)} "
        f"ms, since the collector hands out pages that are zero without touching them; the first export pays their "
        f"faults ({cell(d(f'W3ExportFirst/{shape}/HVToArray'), 1e-6)} ms, Math.NET "
        f"{cell(d(f'W3ExportFirst/{shape}/MathNetToArray'), 1e-6)} ms), and later exports pay the collector's "
        f"zeroing ({cell(d(f'W3Export/{shape}/FloorNewArray'), 1e-6)} ms for the array alone) plus the scatter "
        f"({cell(d(f'W3Export/{shape}/HVToArray'), 1e-6)} ms, Math.NET "
        f"{cell(d(f'W3Export/{shape}/MathNetToArray'), 1e-6)} ms). `CopyTo` into a destination the caller keeps "
        f"allocates nothing; its contents are unknown, so it zero-fills the destination and scatters "
        f"({cell(d(f'W3Export/{shape}/HVCopyTo'), 1e-6)} ms), where Math.NET's export has the collector zero a new "
        f"array and then scatters.")


def w3_scipy(run: Run, verdict, limits):
    return (f"**W3 export against SciPy** ({verdict.get('w3-scipy', '?')}). SciPy's `toarray()` allocates with "
            f"`calloc` (fresh zero pages) and writes the stored elements; `order='C'` on a column-compressed matrix "
            f"first converts it to row-compressed form. Both pay the same page faults as the fresh export.")


def paired_text(run: Run, group, a, b):
    r = run.paired(group, a, b)
    if r is None:
        return "—"
    return f"{fmt(r.median)} ({fmt(r.low)}–{fmt(r.high)}) over {len(r.samples)} paired rounds"


def not_run(name, what):
    return f"**{name}** (not run). {what}"


def w1_view(run: Run, verdict, limits):
    d = run.d
    if d("W1Read/HVReadViewGet") is None:
        return not_run("W1 read, .NET, read view", "This run's managed library has no read view.")
    return (f"**W1 read, .NET, read view** ({verdict.get('w1-view', '?')}; target ≤ {limits['w1-view'].value:g} × "
            f"Math.NET `At`; bytes: {verdict.get('w1-view-bytes', '?')}). The view binds and validates the array once, "
            f"at its opening; a read is then a bounds check and a binary search in the column over the cached "
            f"buffers, in managed code, with no call into the runtime and no lease: "
            f"{cell(d('W1Read/HVReadViewGet'))} ns per read ({bytes_cell(run, 'W1Read/HVReadViewGet')} bytes), "
            f"against {cell(d('W1Read/MathNetAtReal'))} ns for `At` and {cell(d('W1Read/HVGetValueReal'))} ns for "
            f"`GetValue<double>`; per round, view / `At` {paired_text(run, 'W1Read', 'HVReadViewGet', 'MathNetAtReal')}. "
            "Each read on this array still waits for its cache misses (column start, rows, value); what the view "
            "removes is the fixed work of a call, which lets the misses of consecutive reads overlap more.")


def w1_hot(run: Run, verdict, limits):
    d, z = run.d, run.sizes
    if d("W1ReadHot/HVReadViewGet") is None:
        return not_run("W1 read in cache, .NET", "This run's managed library has no read view.")
    return (f"**W1 read in cache, .NET** ({verdict.get('w1-hot', '?')}; target ≤ {limits['w1-hot'].value:g} × "
            f"Math.NET `At`; bytes: {verdict.get('w1-hot-bytes', '?')}). On the {z.hot_dim:,}² array with "
            f"{z.hot_stored:,} stored the buffers stay in the cache, so the fixed cost of a read is all there is: "
            f"the read view {cell(d('W1ReadHot/HVReadViewGet'))} ns, `GetValue<double>` "
            f"{cell(d('W1ReadHot/HVGetValueReal'))} ns, `GetElements` {cell(d('W1ReadHot/HVGetElementsSpan'))} ns per "
            f"element, Math.NET `At` {cell(d('W1ReadHot/MathNetAtReal'))} ns; per round, view / `At` "
            f"{paired_text(run, 'W1ReadHot', 'HVReadViewGet', 'MathNetAtReal')}.")


def w4_view(run: Run, verdict, limits):
    d = run.d
    if d("W4Overwrite/HVEditViewSet") is None:
        return not_run("W4 overwrite, .NET, edit view", "This run's managed library has no edit view.")
    return (f"**W4 overwrite, .NET, edit view** ({verdict.get('w4-view', '?')}; target ≤ "
            f"{limits['w4-view'].value:g} × Math.NET `At(i, j, v)`; bytes: {verdict.get('w4-view-bytes', '?')}). "
            f"The edit view holds the array alone while it is open, so an overwrite of a stored element is the "
            f"search and a store through the cached binding, with no runtime call: "
            f"{cell(d('W4Overwrite/HVEditViewSet'))} ns per write ({bytes_cell(run, 'W4Overwrite/HVEditViewSet')} "
            f"bytes), against {cell(d('W4Overwrite/MathNetAtSet'))} ns for `At(i, j, v)` and "
            f"{cell(d('W4Overwrite/HVSetValue'))} ns for `SetValue`; per round, edit view / `At(i, j, v)` "
            f"{paired_text(run, 'W4Overwrite', 'HVEditViewSet', 'MathNetAtSet')}.")


def w5(run: Run, verdict, limits):
    d = run.d
    if d("W5Enumerate/HVReadViewEnumerate") is None:
        return not_run("W5 enumerate, .NET", "This run's managed library has no read view.")
    return (f"**W5 enumerate, .NET** (against `EnumerateIndexed`: {verdict.get('w5-enumerate', '?')}, target ≤ "
            f"{limits['w5-enumerate'].value:g} ×; against a loop over Math.NET's storage arrays: "
            f"{verdict.get('w5-loop', '?')}, target ≤ {limits['w5-loop'].value:g} ×). `foreach` over the read view: "
            f"{cell(d('W5Enumerate/HVReadViewEnumerate'))} ns per entry; a loop over the view's spans "
            f"{cell(d('W5Enumerate/HVReadViewSpans'))} ns; Math.NET `EnumerateIndexed` "
            f"{cell(d('W5Enumerate/MathNetEnumerateIndexed'))} ns (an iterator behind an interface, a tuple per "
            f"entry); the loop over Math.NET's storage arrays {cell(d('W5Enumerate/MathNetStorageLoop'))} ns. Per "
            f"round, `foreach` / `EnumerateIndexed` "
            f"{paired_text(run, 'W5Enumerate', 'HVReadViewEnumerate', 'MathNetEnumerateIndexed')}; `foreach` / the "
            f"storage loop {paired_text(run, 'W5Enumerate', 'HVReadViewEnumerate', 'MathNetStorageLoop')}. The "
            "view's figures are for an open view; its opening is below.")


def w6(run: Run, verdict, limits):
    d, s, z = run.d, run.s, run.sizes
    peaks = run.dotnet.peaks
    scipy_peak = s("W6Assembly/SciPy.cooToCscPeak")

    def peak(name):
        p = peaks.get(name)
        return "—" if p is None else f"{fmt(p['bytes_per_triplet'])} bytes per triplet"

    mathnet = (f"Math.NET `SparseFromCoordinateFormat` {cell(d('W6Assembly/MathNetFromCoordinateFormat'), 1e-6 * z.triplets)} "
               f"ms ({peak('MathNetFromCoordinateFormat')} at its peak); `SparseOfIndexed` "
               f"{cell(d('W6Assembly/MathNetSparseOfIndexed'), 1e-6 * z.triplets)} ms, which keeps one value of a "
               "repeated position instead of their sum (the smoke run checks both: it fails if "
               "`SparseFromCoordinateFormat` stops summing); SciPy's `coo → csc` "
               f"{cell(s('W6Assembly/SciPy.cooToCsc'), 1e-6 * z.triplets)} ms, "
               f"{'—' if scipy_peak is None else fmt(scipy_peak.median)} bytes per triplet at its peak.")
    if d("W6Assembly/HVEditViewAddElements") is None:
        return not_run("W6 assembly, .NET", "The native library of this run has no additive batch "
                       "(`hvsmu_add_values`), which `AddElements` calls. The peers: " + mathnet)
    return (f"**W6 assembly, .NET** ({verdict.get('w6', '?')}; target ≤ {limits['w6'].value:g} × Math.NET "
            f"`SparseFromCoordinateFormat`). `AddElements` through an edit view of a new empty array (the opening "
            f"timed): {cell(d('W6Assembly/HVEditViewAddElements'), 1e-6 * z.triplets)} ms for {z.triplets:,} "
            f"triplets ({peak('HVEditViewAddElements')} at its peak); per round, against "
            f"`SparseFromCoordinateFormat` "
            f"{paired_text(run, 'W6Assembly', 'HVEditViewAddElements', 'MathNetFromCoordinateFormat')}. " + mathnet)


def native_views(run: Run, verdict, limits):
    n = run.n
    if n("W5Enumerate/HV.enumerateBound") is None and n("W6Assembly/HV.addValues") is None:
        return None
    peak = run.counter("LargeBatchWrite/HV.setElements", "peak_bytes_per_position")
    return (f"**Native views, assembly and the large batch** (W5 through a binding: {verdict.get('w5-native', '?')}; "
            f"W6 against Eigen: {verdict.get('w6-native', '?')}; large batch peak: {verdict.get('large-batch', '?')}). "
            f"Through a binding every stored entry costs {cell(n('W5Enumerate/HV.enumerateBound'))} ns, against "
            f"{cell(n('W5Enumerate/Floor.plainLoop'))} ns for the plain loop over the same buffers and "
            f"{cell(n('W5Enumerate/Eigen.innerIterator'))} ns for Eigen's `InnerIterator`. `hvsmu_add_values` sums "
            f"the triplets in {cell(n('W6Assembly/HV.addValues'))} ns per triplet against "
            f"{cell(n('W6Assembly/Eigen.setFromTriplets'))} ns for `setFromTriplets`. The large batch write peaks at "
            f"{cell(peak)} bytes per position.")


FINDINGS = (w1_native, w1_dotnet, w1_typed, w1_batch, w1_view, w1_hot, w2, w2b, w3_walk, w3_fresh_and_dotnet,
            w3_scipy, w4, w4_view, w5, w6, native_views)


def findings(run: Run, verdict, limits):
    """verdict: finding key -> verdict; limits: finding key -> its limit."""
    texts = (finding(run, verdict, limits) for finding in FINDINGS)
    return [t for t in texts if t is not None]
