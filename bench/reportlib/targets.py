"""The comparisons of the report, in the order of its ratio table, and the absolute targets."""
from .figures import scaled
from .judge import AbsoluteTarget, Comparison, Limit, Measured, at_most
from .load import Run, elements

W3_WALK_NS_PER_ELEMENT = 1.0
W5_NATIVE_NS_PER_ENTRY = 1.0
LARGE_BATCH_PEAK_BYTES_PER_POSITION = 16.0


def paired(run: Run, workload, group, subject, subject_label, peer, peer_label, limit=None, finding=None):
    """A comparison of two .NET subjects of one paired group, its ratio taken within each round."""
    return Comparison(workload, Measured(subject_label, run.d(f"{group}/{subject}")),
                      Measured(peer_label, run.d(f"{group}/{peer}")), limit, finding,
                      paired=run.paired(group, subject, peer))


def read_comparisons(run: Run):
    n, s, d = run.n, run.s, run.d
    hv_get = Measured("HV getElement", n("W1Read/real/HV.getElement"))
    floor = Measured("floor: search + small alloc", n("W1Read/real/Floor.searchPlusAlloc"))
    hv_complex = Measured("HV getWholeElement", n("W1Read/complex/HV.getWholeElement"))
    search = Measured("floor: search alone", n("W1Read/real/Floor.search"))
    return [
        Comparison("W1 read (native)", hv_get, floor, Limit("<=", 1.2), "w1-native"),
        Comparison("W1 read (native)", hv_get, Measured("Eigen coeff", n("W1Read/real/Eigen.coeff"))),
        Comparison("W1 read (native)", Measured("HV engine view alone", n("W1Read/real/HV.engineViewGet")), floor),
        Comparison("W1 read (native)", hv_get, Measured("SciPy csc[i, j]", s("W1Read/real/SciPy.cscGetitem"))),
        Comparison("W1 read, complex (native)", hv_complex,
                   Measured("floor: search + small alloc", n("W1Read/complex/Floor.searchPlusAlloc"))),
        Comparison("W1 read, complex (native)", hv_complex, Measured("Eigen coeff", n("W1Read/complex/Eigen.coeff"))),
        paired(run, "W1 read (.NET)", "W1Read", "HVGetReal", "HV Get(indices, true)", "MathNetAtReal", "Math.NET At",
               Limit("<=", 1.5), "w1-dotnet"),
        paired(run, "W1 read, complex (.NET)", "W1Read", "HVGetWholeComplex", "HV Get(indices)", "MathNetAtComplex",
               "Math.NET At"),
        Comparison("W1 read, typed (native)", Measured("HV getValue", n("W1Read/real/HV.getValue")), search),
        paired(run, "W1 read, typed (.NET)", "W1Read", "HVGetValueReal", "HV GetValue<double>", "MathNetAtReal",
               "Math.NET At", Limit("<=", 1.0), "w1-typed"),
        paired(run, "W1 read, typed (.NET)", "W1Read", "HVTryGetValueReal", "HV TryGetValue", "MathNetAtReal",
               "Math.NET At"),
        paired(run, "W1 read, typed (.NET)", "W1Read", "HVGetValueReal", "HV GetValue<double>", "MathNetIndexerReal",
               "Math.NET indexer"),
        paired(run, "W1 read, complex, typed (.NET)", "W1Read", "HVGetComplex", "HV GetComplex", "MathNetAtComplex",
               "Math.NET At"),
        paired(run, "W1 read, batch (.NET)", "W1Read", "HVGetElementsSpan", "HV GetElements, span", "MathNetAtReal",
               "Math.NET At", Limit("<=", 0.5), "w1-batch"),
        Comparison("W1 read, batch (native)", Measured("HV getTypedElements", n("W1Read/real/HV.getValues")), search),
        paired(run, "W1 read, view (.NET)", "W1Read", "HVReadViewGet", "HV read view, element read", "MathNetAtReal",
               "Math.NET At", Limit("<=", 0.7), "w1-view"),
        paired(run, "W1 read, view (.NET)", "W1Read", "HVReadViewGet", "HV read view, element read",
               "HVGetValueReal", "HV GetValue<double>"),
        paired(run, "W1 read in cache, view (.NET)", "W1ReadHot", "HVReadViewGet", "HV read view, element read",
               "MathNetAtReal", "Math.NET At", Limit("<=", 1.0), "w1-hot"),
        paired(run, "W1 read in cache, typed (.NET)", "W1ReadHot", "HVGetValueReal", "HV GetValue<double>",
               "MathNetAtReal", "Math.NET At"),
        paired(run, "W1 read in cache, batch (.NET)", "W1ReadHot", "HVGetElementsSpan", "HV GetElements, span",
               "MathNetAtReal", "Math.NET At"),
    ]


def overwrite_comparisons(run: Run):
    w = "W4 overwrite (.NET)"
    return [
        paired(run, w, "W4Overwrite", "HVSetValue", "HV SetValue", "MathNetAtSet", "Math.NET At(i, j, v)",
               Limit("<=", 1.0), "w4"),
        paired(run, w, "W4Overwrite", "HVEditViewSet", "HV edit view, overwrite", "MathNetAtSet",
               "Math.NET At(i, j, v)", Limit("<=", 0.5), "w4-view"),
    ]


def native_view_comparisons(run: Run):
    n = run.n
    bound = Measured("HV through a binding", n("W5Enumerate/HV.enumerateBound"))
    return [
        Comparison("W5 enumerate (native)", bound, Measured("Eigen InnerIterator", n("W5Enumerate/Eigen.innerIterator"))),
        Comparison("W5 enumerate (native)", bound, Measured("plain loop over the buffers", n("W5Enumerate/Floor.plainLoop"))),
        Comparison("W5 enumerate (native)", Measured("HV bind, then through the binding",
                                                     n("W5Enumerate/HV.bindAndEnumerate")),
                   Measured("plain loop over the buffers", n("W5Enumerate/Floor.plainLoop"))),
        Comparison("W6 assembly (native)", Measured("HV hvsmu_add_values", n("W6Assembly/HV.addValues")),
                   Measured("Eigen setFromTriplets", n("W6Assembly/Eigen.setFromTriplets")), Limit("<=", 1.0),
                   "w6-native"),
        Comparison("opening a view on W1's array (native)", Measured("HV hvsmu_bind", n("ViewOpen/HV.bind")),
                   Measured("one pass over its buffers", n("ViewOpen/Floor.onePass"))),
        Comparison("large batch write (native)", Measured("HV setElements", n("LargeBatchWrite/HV.setElements")),
                   Measured("Eigen setFromTriplets", n("LargeBatchWrite/Eigen.setFromTriplets"))),
    ]


def enumerate_comparisons(run: Run):
    w = "W5 enumerate (.NET)"
    view = ("HVReadViewEnumerate", "HV read view, foreach")
    return [
        paired(run, w, "W5Enumerate", *view, "MathNetEnumerateIndexed", "Math.NET EnumerateIndexed",
               Limit("<=", 0.5), "w5-enumerate"),
        paired(run, w, "W5Enumerate", *view, "MathNetStorageLoop", "loop over Math.NET's storage arrays",
               Limit("<=", 1.1), "w5-loop"),
        paired(run, w, "W5Enumerate", "HVReadViewSpans", "HV read view, loop over its spans", "MathNetStorageLoop",
               "loop over Math.NET's storage arrays"),
    ]


def assembly_comparisons(run: Run):
    w = "W6 assembly (.NET)"
    add = ("HVEditViewAddElements", "HV edit view, AddElements")
    return [
        paired(run, w, "W6Assembly", *add, "MathNetFromCoordinateFormat", "Math.NET SparseFromCoordinateFormat",
               Limit("<=", 0.3), "w6"),
        paired(run, w, "W6Assembly", *add, "MathNetSparseOfIndexed", "Math.NET SparseOfIndexed (keeps one value)"),
    ]


def open_comparisons(run: Run):
    return [paired(run, "opening a view on W1's array (.NET)", "ViewOpen", "HVOpenRead",
                   "open and dispose a read view", "HVBufferPass", "one pass over its buffers")]


def insert_comparisons(run: Run):
    n, s, d = run.n, run.s, run.d
    w = "W2 insert (native)"
    hv_set = Measured("HV setElement", n("W2Insert/HV.setElement"))
    prefix = 100 * run.sizes.scipy_csc_inserts / run.sizes.inserts
    return [
        Comparison(w, hv_set, Measured("floor: memmove insertion", n("W2Insert/Floor.memmoveInsert")),
                   Limit("<=", 1.1), "w2-floor"),
        Comparison(w, hv_set, Measured("Eigen insert + makeCompressed each", n("W2Insert/Eigen.insertCompressEach")),
                   Limit(">=", 15), "w2-eigen", inverted=True),
        Comparison(w, hv_set, Measured("Eigen reserve, insert, compress once",
                                       n("W2Insert/Eigen.reservedInsertCompressOnce"))),
        Comparison(w, hv_set, Measured("SciPy lil + tocsc once", s("W2Insert/SciPy.lilSetitemThenTocsc"))),
        Comparison(w, hv_set, Measured(f"SciPy csc[i, j] = v (first {prefix:g} %)", s("W2Insert/SciPy.cscSetitemPrefix"))),
        paired(run, "W2 insert (.NET)", "W2Insert", "HVSet", "HV Set(indices, true, v)", "MathNetAtSet",
               "Math.NET At(i, j, v)", Limit("<", 1.0), "w2-dotnet"),
        paired(run, "W2 insert (.NET)", "W2Insert", "HVSetValue", "HV SetValue(row, column, v)", "MathNetAtSet",
               "Math.NET At(i, j, v)"),
    ]


def batch_comparisons(run: Run):
    n, d = run.n, run.d
    w = "W2b batch into an empty array (native)"
    empty = Measured("HV setElements, empty", n("W2bBatch/empty/HV.setElements"))
    merge = Measured("HV setElements, merge", n("W2bBatch/merge/HV.setElements"))
    comparisons = [
        Comparison(w, empty, Measured("Eigen setFromTriplets", n("W2bBatch/empty/Eigen.setFromTriplets")),
                   Limit("<=", 2.0), "w2b-empty"),
        Comparison(w, empty, Measured("Eigen reserve, insert, compress once (W2)",
                                      n("W2Insert/Eigen.reservedInsertCompressOnce"))),
        Comparison(w, empty, Measured("HV setElement one at a time (W2)", n("W2Insert/HV.setElement")), inverted=True),
    ]
    w = "W2b batch merged into the array W2 leaves (native)"
    comparisons += [
        Comparison(w, merge, Measured("Eigen setFromTriplets of the batch + sum",
                                      n("W2bBatch/merge/Eigen.setFromTripletsPlusSum")), Limit("<=", 2.0),
                   "w2b-merge"),
        Comparison(w, merge, Measured("Eigen setFromTriplets of the union", n("W2bBatch/merge/Eigen.setFromTripletsUnion"))),
        Comparison(w, merge, Measured("Eigen reserve, insert, compress once",
                                      n("W2bBatch/merge/Eigen.reservedInsertCompressOnce"))),
    ]
    w = "W2b batch (.NET)"
    managed_empty = Measured("HV SetElements, empty", d("W2bBatch/HVSetElementsEmpty"))
    comparisons += [
        Comparison(w, managed_empty, Measured("HV Set one at a time (W2)", d("W2Insert/HVSet")), inverted=True),
        Comparison(w, managed_empty, Measured("HV native setElements, empty", n("W2bBatch/empty/HV.setElements"))),
        Comparison(w, Measured("HV SetElements, merge", d("W2bBatch/HVSetElementsMerge")),
                   Measured("HV native setElements, merge", n("W2bBatch/merge/HV.setElements"))),
    ]
    return comparisons


def export_comparisons(run: Run, shape):
    """Judged at the main shape only; the other shapes are reported."""
    n, s, d = run.n, run.s, run.d
    judged = shape == run.sizes.main_shape

    def target(op, value, key):
        return (Limit(op, value), key) if judged else (None, None)

    fresh = Measured("HV toArray, fresh", n(f"W3Export/{shape}/HV.toArray.fresh"))
    touched = Measured("HV toArray, touched", n(f"W3Export/{shape}/HV.toArray.touched"))
    fresh_floor = n(f"W3Export/{shape}/Floor.freshZeroFill")
    w = f"W3 export {shape} (native)"
    comparisons = [
        Comparison(w, fresh, Measured("floor: fresh zeroed buffer", fresh_floor), *target("<=", 1.05, "w3-floor")),
        Comparison(w, fresh, Measured("SciPy toarray(order='C')", s(f"W3Export/{shape}/SciPy.toarrayRowMajor")),
                   *target("<", 1.0, "w3-scipy")),
        Comparison(w, fresh, Measured("SciPy toarray() (column-major)", s(f"W3Export/{shape}/SciPy.toarray")),
                   *target("<", 1.0, "w3-scipy")),
        Comparison(w, fresh, Measured("Eigen row-major, fresh", n(f"W3Export/{shape}/Eigen.rowMajorAssign.fresh")),
                   *target("<", 1.0, "w3-eigen")),
        Comparison(w, touched, Measured("Eigen row-major, touched",
                                        n(f"W3Export/{shape}/Eigen.rowMajorAssign.touched"))),
        Comparison(w, touched, Measured("floor: write every element, touched",
                                        n(f"W3Export/{shape}/Floor.touchedWriteOnce"))),
        Comparison(w, touched, Measured("zero-fill + scatter, touched",
                                        n(f"W3Export/{shape}/Floor.touchedZeroFillScatter"))),
    ]
    w = f"W3 export {shape} (.NET)"
    first = Measured("HV ToArray(true), first", d(f"W3ExportFirst/{shape}/HVToArray"))
    later = Measured("HV ToArray(true), later", d(f"W3Export/{shape}/HVToArray"))
    copy_to = Measured("HV CopyTo, reused destination", d(f"W3Export/{shape}/HVCopyTo"))
    group = f"W3Export/{shape}"
    comparisons += [
        Comparison(w, first, Measured("Math.NET ToArray(), first", d(f"W3ExportFirst/{shape}/MathNetToArray")),
                   *target("<=", 1.0, "w3-dotnet-first")),
        paired(run, w, group, "HVToArray", later.label, "MathNetToArray", "Math.NET ToArray(), later",
               *target("<=", 1.0, "w3-dotnet-later")),
        paired(run, w, group, "HVCopyTo", copy_to.label, "MathNetToArray", "Math.NET ToArray(), later",
               *target("<=", 0.8, "w3-dotnet-copyto")),
    ]
    # The floors that touch their pages: fresh memory zero-filled (native), and a later new array, which the
    # collector zeroes. A first new double[,] touches none of its pages. Native figures are per element,
    # managed ones per export.
    per_export = elements(shape)
    comparisons += [
        Comparison(w, first, Measured("floor: fresh zeroed buffer (native)", scaled(fresh_floor, per_export))),
        paired(run, w, group, "HVToArray", later.label, "FloorNewArray",
               "new double[,], later (zeroed by the collector)"),
        Comparison(w, copy_to, Measured("floor: write every element, touched (native)",
                                        scaled(n(f"W3Export/{shape}/Floor.touchedWriteOnce"), per_export))),
    ]
    return comparisons


def comparisons(run: Run):
    result = read_comparisons(run) + insert_comparisons(run) + batch_comparisons(run)
    for shape in run.sizes.shapes:
        result += export_comparisons(run, shape)
    return (result + overwrite_comparisons(run) + enumerate_comparisons(run) + assembly_comparisons(run)
            + open_comparisons(run) + native_view_comparisons(run))


def absolute_targets(run: Run):
    shape = run.sizes.main_shape
    walk = run.n(f"W3Export/{shape}/HV.toArray.touched")
    targets = [AbsoluteTarget("W3 export (native)", f"the export into touched memory, {shape}", walk,
                              f"≤ {W3_WALK_NS_PER_ELEMENT:g} ns per element", at_most(walk, W3_WALK_NS_PER_ELEMENT),
                              "w3-walk")]
    for workload, group, subject, measure, finding in (
            ("W1 read, view (.NET)", "W1Read", "HVReadViewGet", "managed bytes per read", "w1-view"),
            ("W1 read in cache, view (.NET)", "W1ReadHot", "HVReadViewGet", "managed bytes per read", "w1-hot"),
            ("W4 overwrite (.NET)", "W4Overwrite", "HVEditViewSet", "managed bytes per write", "w4-view")):
        figure = run.bytes_per_op(group, subject)
        targets.append(AbsoluteTarget(workload, measure, figure, "0 bytes", at_most(figure, 0), finding + "-bytes",
                                      unit="bytes"))
    enumerate_bound = run.n("W5Enumerate/HV.enumerateBound")
    targets.append(AbsoluteTarget("W5 enumerate (native)", "every stored entry through a binding, per entry",
                                  enumerate_bound, f"≤ {W5_NATIVE_NS_PER_ENTRY:g} ns per entry",
                                  at_most(enumerate_bound, W5_NATIVE_NS_PER_ENTRY), "w5-native"))
    peak = run.counter("LargeBatchWrite/HV.setElements", "peak_bytes_per_position")
    targets.append(AbsoluteTarget("large batch write (native)", "HV setElements, peak memory per position", peak,
                                  f"≤ {LARGE_BATCH_PEAK_BYTES_PER_POSITION:g} bytes per position",
                                  at_most(peak, LARGE_BATCH_PEAK_BYTES_PER_POSITION), "large-batch", unit="bytes"))
    return targets
