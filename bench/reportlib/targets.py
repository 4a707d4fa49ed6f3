"""The comparisons of the report, in the order of its ratio table, and the absolute targets."""
from .figures import scaled
from .judge import AbsoluteTarget, Comparison, Limit, Measured, at_most
from .load import Run, elements

W3_WALK_NS_PER_ELEMENT = 1.0


def read_comparisons(run: Run):
    n, s, d = run.n, run.s, run.d
    hv_get = Measured("HV getElement", n("W1Read/real/HV.getElement"))
    floor = Measured("floor: search + small alloc", n("W1Read/real/Floor.searchPlusAlloc"))
    hv_complex = Measured("HV getWholeElement", n("W1Read/complex/HV.getWholeElement"))
    search = Measured("floor: search alone", n("W1Read/real/Floor.search"))
    mathnet_at = Measured("Math.NET At", d("W1Read/MathNetAtReal"))
    mathnet_at_complex = Measured("Math.NET At", d("W1Read/MathNetAtComplex"))
    hv_get_value = Measured("HV GetValue<double>", d("W1Read/HVGetValueReal"))
    return [
        Comparison("W1 read (native)", hv_get, floor, Limit("<=", 1.2), "w1-native"),
        Comparison("W1 read (native)", hv_get, Measured("Eigen coeff", n("W1Read/real/Eigen.coeff"))),
        Comparison("W1 read (native)", Measured("HV engine view alone", n("W1Read/real/HV.engineViewGet")), floor),
        Comparison("W1 read (native)", hv_get, Measured("SciPy csc[i, j]", s("W1Read/real/SciPy.cscGetitem"))),
        Comparison("W1 read, complex (native)", hv_complex,
                   Measured("floor: search + small alloc", n("W1Read/complex/Floor.searchPlusAlloc"))),
        Comparison("W1 read, complex (native)", hv_complex, Measured("Eigen coeff", n("W1Read/complex/Eigen.coeff"))),
        Comparison("W1 read (.NET)", Measured("HV Get(indices, true)", d("W1Read/HVGetReal")),
                   mathnet_at, Limit("<=", 1.5), "w1-dotnet"),
        Comparison("W1 read, complex (.NET)", Measured("HV Get(indices)", d("W1Read/HVGetWholeComplex")),
                   mathnet_at_complex),
        Comparison("W1 read, typed (native)", Measured("HV getValue", n("W1Read/real/HV.getValue")), search),
        Comparison("W1 read, typed (.NET)", hv_get_value, mathnet_at, Limit("<=", 1.0), "w1-typed"),
        Comparison("W1 read, typed (.NET)", Measured("HV TryGetValue", d("W1Read/HVTryGetValueReal")), mathnet_at),
        Comparison("W1 read, typed (.NET)", hv_get_value, Measured("Math.NET indexer", d("W1Read/MathNetIndexerReal"))),
        Comparison("W1 read, complex, typed (.NET)", Measured("HV GetComplex", d("W1Read/HVGetComplex")),
                   mathnet_at_complex),
        Comparison("W1 read, batch (.NET)", Measured("HV GetElements, span", d("W1Read/HVGetElementsSpan")),
                   mathnet_at, Limit("<=", 0.5), "w1-batch"),
        Comparison("W1 read, batch (native)", Measured("HV getTypedElements", n("W1Read/real/HV.getValues")), search),
    ]


def overwrite_comparisons(run: Run):
    d = run.d
    return [
        Comparison("W4 overwrite (.NET)", Measured("HV SetValue", d("W4Overwrite/HVSetValue")),
                   Measured("Math.NET At(i, j, v)", d("W4Overwrite/MathNetAtSet")), Limit("<=", 1.0), "w4"),
    ]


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
        Comparison("W2 insert (.NET)", Measured("HV Set(indices, true, v)", d("W2Insert/HVSet")),
                   Measured("Math.NET At(i, j, v)", d("W2Insert/MathNetAtSet")), Limit("<", 1.0), "w2-dotnet"),
        Comparison("W2 insert (.NET)", Measured("HV SetValue(row, column, v)", d("W2Insert/HVSetValue")),
                   Measured("Math.NET At(i, j, v)", d("W2Insert/MathNetAtSet"))),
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
    mathnet_later = Measured("Math.NET ToArray(), later", d(f"W3Export/{shape}/MathNetToArray"))
    comparisons += [
        Comparison(w, first, Measured("Math.NET ToArray(), first", d(f"W3ExportFirst/{shape}/MathNetToArray")),
                   *target("<=", 1.0, "w3-dotnet-first")),
        Comparison(w, later, mathnet_later, *target("<=", 1.0, "w3-dotnet-later")),
        Comparison(w, copy_to, mathnet_later, *target("<=", 0.8, "w3-dotnet-copyto")),
    ]
    # The floors that touch their pages: fresh memory zero-filled (native), and a later new array, which the
    # collector zeroes. A first new double[,] touches none of its pages. Native figures are per element,
    # managed ones per export.
    per_export = elements(shape)
    comparisons += [
        Comparison(w, first, Measured("floor: fresh zeroed buffer (native)", scaled(fresh_floor, per_export))),
        Comparison(w, later, Measured("new double[,], later (zeroed by the collector)",
                                      d(f"W3Export/{shape}/FloorNewArray"))),
        Comparison(w, copy_to, Measured("floor: write every element, touched (native)",
                                        scaled(n(f"W3Export/{shape}/Floor.touchedWriteOnce"), per_export))),
    ]
    return comparisons


def comparisons(run: Run):
    result = read_comparisons(run) + insert_comparisons(run) + batch_comparisons(run)
    for shape in run.sizes.shapes:
        result += export_comparisons(run, shape)
    return result + overwrite_comparisons(run)


def absolute_targets(run: Run):
    shape = run.sizes.main_shape
    walk = run.n(f"W3Export/{shape}/HV.toArray.touched")
    return [AbsoluteTarget("W3 export (native)", f"the export into touched memory, {shape}", walk,
                           f"≤ {W3_WALK_NS_PER_ELEMENT:g} ns per element", at_most(walk, W3_WALK_NS_PER_ELEMENT),
                           "w3-walk")]
