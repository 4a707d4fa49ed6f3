"""Instructions per operation by layer of the code, from a callgrind run of one iteration."""
import re
import subprocess
from dataclasses import dataclass
from typing import Dict

RUNTIME_LIFECYCLE = "runtime: create and destroy the result"
RUNTIME_GETTERS = "runtime: getters (checks, view binding)"
UTILITY = "utility (checks, dispatch, index vector)"
ENGINE_VIEW = "engine view (binding, lookup)"
BINARY_SEARCH = "column checks and binary search"

LIFECYCLE_FUNCTIONS = re.compile(r"qxCreateNumericMatrix|qxDestroyArray|discard|newRecord|SmallArray|SmallBlock|"
                                 r"allocateBlock|releaseBlock|reachAllocationPoint|finish|buildDense")
SEARCH_SOURCES = re.compile(r"ColumnBinding|stl_algobase|stl_algo\.h|stl_iterator_base|SparseCore|SparseCompressedBase|"
                            r"CompressedStorage")
ANNOTATED_LINE = re.compile(r"\s*([\d,]+) \([ \d.]+%\)\s+(\S.*)")


@dataclass(frozen=True)
class Profile:
    """Instructions per operation in total and by layer, the largest layer first."""

    total: float
    layers: Dict[str, float]


def layer_of(source, function):
    in_runtime = re.search(r"(^|/)runtime/", source)
    if (in_runtime or "qx" in function) and LIFECYCLE_FUNCTIONS.search(function):
        return RUNTIME_LIFECYCLE
    if in_runtime:
        return RUNTIME_GETTERS
    if re.search(r"(^|/)utility/", source):
        return UTILITY
    if re.search(r"(^|/)sparse/include/hvsparse/(HVSparseMatrix|SparseLookup)", source):
        return ENGINE_VIEW
    if SEARCH_SOURCES.search(source):
        return BINARY_SEARCH
    if "malloc" in source or re.match(r"\s*(_int_)?(malloc|free)\b", function):
        return "malloc/free"
    if "qx" in function or "qclqcrrt79" in function:
        return RUNTIME_GETTERS
    if re.search(r"(^|/)bench/", source) or "hvbench" in function:
        return "benchmark loop"
    return "other"


def load_profile(path, ops):
    text = subprocess.run(["callgrind_annotate", "--auto=no", "--threshold=100", path],
                          capture_output=True, text=True).stdout
    layers, total = {}, 0
    for line in text.splitlines():
        m = ANNOTATED_LINE.match(line)
        if not m:
            continue
        ir = int(m.group(1).replace(",", ""))
        where = m.group(2)
        if "PROGRAM TOTALS" in where:
            total = ir
            continue
        source, _, function = where.partition(":")
        layer = layer_of(source, function)
        layers[layer] = layers.get(layer, 0) + ir
    return Profile(total / ops, {k: v / ops for k, v in sorted(layers.items(), key=lambda kv: -kv[1])})
