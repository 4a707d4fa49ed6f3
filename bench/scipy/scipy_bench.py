#!/usr/bin/python3
"""SciPy reference figures for the read, insert and export workloads.

Builds the same inputs as the native and .NET harnesses (SplitMix64, fixed
seeds; bench/native/Workloads.h) and writes one JSON document:

    scipy_bench.py [--smoke] [--repetitions N] OUT.json

--smoke runs every measurement once at a tiny size.
"""
import argparse
import ctypes
import gc
import json
import sys
import time
import warnings

import numpy as np
import scipy
import scipy.sparse as sp

GAMMA = np.uint64(0x9E3779B97F4A7C15)
MASK = (1 << 64) - 1


def mix(z):
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return z ^ (z >> np.uint64(31))


class Stream:
    """SplitMix64 draws, taken in blocks: draw k of seed s is mix(s + k * gamma), k = 1, 2, ..."""

    def __init__(self, seed):
        self.seed = np.uint64(seed)
        self.taken = 0

    def next(self, count):
        k = np.arange(self.taken + 1, self.taken + count + 1, dtype=np.uint64)
        self.taken += count
        with np.errstate(over="ignore"):
            return mix(self.seed + k * GAMMA)


def values_of(draws):
    return 0.5 + (draws >> np.uint64(11)).astype(np.float64) * 2.0 ** -53


def distinct_elements(rows, columns, count, seed):
    cells = np.uint64(rows * columns)
    positions = Stream(seed)
    keys = np.empty(0, dtype=np.uint64)
    while True:
        keys = np.concatenate([keys, positions.next(int(count * 1.1) + 64) % cells])
        _, first = np.unique(keys, return_index=True)
        if len(first) >= count:
            break
    chosen = keys[np.sort(first)[:count]]
    v = values_of(Stream(seed ^ 0x5DEECE66D).next(2 * count))
    return ((chosen % np.uint64(rows)).astype(np.int64), (chosen // np.uint64(rows)).astype(np.int64), v[0::2], v[1::2])


def read_order(stored_rows, stored_columns, rows, columns, reads, seed):
    rng = Stream(seed)
    half = reads // 2
    pick = (rng.next(half) % np.uint64(len(stored_rows))).astype(np.int64)
    rest = rng.next(2 * (reads - half))
    order_rows = np.concatenate([stored_rows[pick], (rest[0::2] % np.uint64(rows)).astype(np.int64)])
    order_columns = np.concatenate([stored_columns[pick], (rest[1::2] % np.uint64(columns)).astype(np.int64)])
    swaps = rng.next(reads - 1)
    i = np.arange(reads - 1, 0, -1, dtype=np.uint64)
    partner = (swaps % (i + np.uint64(1))).astype(np.int64).tolist()
    r = order_rows.tolist()
    c = order_columns.tolist()
    for i, j in zip(range(reads - 1, 0, -1), partner):
        r[i], r[j] = r[j], r[i]
        c[i], c[j] = c[j], c[i]
    return np.array(r, dtype=np.int64), np.array(c, dtype=np.int64)


def fingerprint(rows, columns):
    words = np.empty(2 * len(rows), dtype="<u4")
    words[0::2] = rows
    words[1::2] = columns
    h = 0xCBF29CE484222325
    for byte in words.tobytes():
        h = ((h ^ byte) * 0x100000001B3) & MASK
    return str(h)


def assembly_triplets(dim, count, seed):
    """W6: count triplets with repeated positions, drawn as the native harness draws them (repeatingTriplets):
    triplet n > 0 draws below(4) and, when it is 0, repeats the position of triplet below(n), else draws a
    position below(dim * dim); so triplet 0 takes one draw and every later one two. Values from a second
    stream, one each."""
    draws = Stream(seed).next(2 * count - 1)
    n = np.arange(count, dtype=np.uint64)
    second = np.concatenate([draws[:1], draws[2::2]])  # triplet n's position or repeat draw
    repeat = np.concatenate([[False], draws[1::2] % np.uint64(4) == 0])
    source = np.arange(count, dtype=np.int64)
    with np.errstate(divide="ignore"):
        picked = (second[1:] % n[1:]).astype(np.int64)
    source[1:][repeat[1:]] = picked[repeat[1:]]
    while True:  # follow repeats of repeats to the triplet that drew the position
        deeper = source[source]
        if np.array_equal(deeper, source):
            break
        source = deeper
    keys = second[source] % np.uint64(dim * dim)
    values = values_of(Stream(seed ^ 0x5DEECE66D).next(count))
    return (keys % np.uint64(dim)).astype(np.int64), (keys // np.uint64(dim)).astype(np.int64), values


def status_kilobytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def peak_bytes(function):
    """Peak resident memory of one call above the resident memory before it (VmHWM reset just before),
    the heap's free memory returned to the system first, as the .NET harness measures it."""
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status_kilobytes("VmRSS")
    result = function()
    peak = status_kilobytes("VmHWM")
    del result
    return (peak - before) * 1024


def timed(function, repetitions):
    samples = []
    for _ in range(repetitions):
        start = time.perf_counter_ns()
        function()
        samples.append(time.perf_counter_ns() - start)
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("out")
    args = parser.parse_args()
    smoke = args.smoke
    reps = 1 if smoke else args.repetitions
    read_dim, read_stored, reads = (1000, 10000, 10000) if smoke else (100000, 1000000, 1000000)
    scalar_reads = min(reads, 2000 if smoke else 20000)
    insert_dim, inserts = (200, 2000) if smoke else (2000, 200000)
    shapes = [(100, 100), (200, 50)] if smoke else [(1000, 1000), (4000, 4000), (10000, 2000)]
    warnings.simplefilter("ignore", sp.SparseEfficiencyWarning)

    results = {"scipy": scipy.__version__, "numpy": np.__version__, "python": sys.version.split()[0],
               "size": "smoke" if smoke else "full", "figures": {}}
    figures = results["figures"]

    def record(name, samples, ops, note=""):
        figures[name] = {"ns": samples, "ops": ops, "note": note}
        print(f"{name}: median {np.median(samples) / ops:.1f} ns per op over {len(samples)} runs", flush=True)

    # W1 read.
    rows, columns, real, _ = distinct_elements(read_dim, read_dim, read_stored, 1)
    order_rows, order_columns = read_order(rows, columns, read_dim, read_dim, reads, 2)
    results["w1_fingerprint"] = fingerprint(order_rows, order_columns)
    a = sp.csc_matrix((real, (rows, columns)), shape=(read_dim, read_dim))
    r_list = order_rows[:scalar_reads].tolist()
    c_list = order_columns[:scalar_reads].tolist()

    def scalar_reads_run():
        s = 0.0
        for i, j in zip(r_list, c_list):
            s += a[i, j]
        return s

    record("W1Read/real/SciPy.cscGetitem", timed(scalar_reads_run, reps), scalar_reads,
           f"csc_matrix[i, j], the first {scalar_reads} reads of the order")
    record("W1Read/real/SciPy.cscFancyIndex", timed(lambda: a[order_rows, order_columns], reps), reads,
           "all reads in one call, csc_matrix[rows, columns]")

    # W2 insert: csc_matrix[i, j] = v one at a time (valid CSC after every call), and lil_matrix
    # with one tocsc() at the end (SciPy's recommended form for building).
    rows, columns, real, _ = distinct_elements(insert_dim, insert_dim, inserts, 3)
    results["w2_fingerprint"] = fingerprint(rows, columns)
    r_list, c_list, v_list = rows.tolist(), columns.tolist(), real.tolist()

    def csc_insert():
        m = sp.csc_matrix((insert_dim, insert_dim))
        for i, j, v in zip(r_list, c_list, v_list):
            m[i, j] = v
        return m

    def lil_insert():
        m = sp.lil_matrix((insert_dim, insert_dim))
        for i, j, v in zip(r_list, c_list, v_list):
            m[i, j] = v
        return m.tocsc()

    csc_inserts = inserts if smoke else 20000
    r_all, c_all, v_all = r_list, c_list, v_list
    r_list, c_list, v_list = r_all[:csc_inserts], c_all[:csc_inserts], v_all[:csc_inserts]
    record("W2Insert/SciPy.cscSetitemPrefix", timed(csc_insert, 1 if smoke else 3), csc_inserts,
           f"csc_matrix[i, j] = v, the first {csc_inserts} insertions only (the whole run takes minutes)")
    r_list, c_list, v_list = r_all, c_all, v_all
    record("W2Insert/SciPy.lilSetitemThenTocsc", timed(lil_insert, reps), inserts,
           "lil_matrix[i, j] = v, one tocsc() at the end")

    # W3 export.
    all_rows, all_columns = [], []
    for k, (m, n) in enumerate(shapes):
        rows, columns, real, _ = distinct_elements(m, n, m * n // 100, 4 + k)
        all_rows.append(rows)
        all_columns.append(columns)
        a = sp.csc_matrix((real, (rows, columns)), shape=(m, n))
        record(f"W3Export/{m}x{n}/SciPy.toarrayRowMajor", timed(lambda: a.toarray(order="C"), reps), m * n,
               "toarray(order='C'): the same row-major layout")
        record(f"W3Export/{m}x{n}/SciPy.toarray", timed(lambda: a.toarray(), reps), m * n,
               "toarray(): column-major for a csc_matrix")
    results["w3_fingerprint"] = fingerprint(np.concatenate(all_rows), np.concatenate(all_columns))

    # W6 assembly: triplets, most positions repeated, summed by coo -> csc.
    assembly_dim, triplets = (1000, 20000) if smoke else (100000, 2000000)
    rows, columns, values = assembly_triplets(assembly_dim, triplets, 6)
    results["w6_fingerprint"] = fingerprint(rows, columns)

    def coo_to_csc():
        return sp.coo_matrix((values, (rows, columns)), shape=(assembly_dim, assembly_dim)).tocsc()

    expected = len(set(zip(rows.tolist(), columns.tolist())))
    if coo_to_csc().nnz != expected:
        sys.exit("coo -> csc did not sum the repeated positions")
    record("W6Assembly/SciPy.cooToCsc", timed(coo_to_csc, reps), triplets,
           "coo_matrix((v, (i, j))).tocsc(), repeated positions summed")
    record("W6Assembly/SciPy.cooToCscPeak", [peak_bytes(coo_to_csc)], triplets,
           "bytes of peak resident memory above the start, per triplet")

    with open(args.out, "w") as out:
        json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
