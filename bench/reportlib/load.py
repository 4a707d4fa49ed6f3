"""Each raw source of one run of bench/run-benchmarks.sh read into a named record."""
import glob
import json
import os
import re
import statistics
import sys
from dataclasses import dataclass
from typing import Dict, List, NamedTuple, Optional

from .figures import Figure
from .profile import Profile, load_profile

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# The counter that says how many operations a native benchmark's iteration does, the first present.
OPERATION_COUNTERS = ("ops", "entries", "triplets", "positions")
KEPT_COUNTERS = ("capacity", "peak_bytes_per_triplet", "peak_bytes_per_position")
FINGERPRINTS = ("w1_fingerprint", "w2_fingerprint", "w3_fingerprint", "w6_fingerprint")
PROFILED_READS = ("HV.getElement", "HV.getValue", "HV.engineViewGet", "Floor.searchPlusAlloc", "Floor.search",
                  "Eigen.coeff")


@dataclass(frozen=True)
class Machine:
    cpu: str
    cores: str
    memory: str
    os: str
    kernel: str
    cpus: str  # the cores every harness is pinned to
    dotnet_natives: str  # the native tree the managed harness loads
    gxx: str
    benchmark: str
    eigen: str
    dotnet: str
    commit: str
    date: str
    quick: bool


@dataclass(frozen=True)
class Sizes:
    """The workloads' sizes, as the harnesses choose them for a smoke or a full run."""

    smoke: bool
    read_dim: int
    read_stored: int
    reads: int
    insert_dim: int
    inserts: int
    scipy_csc_inserts: int
    shapes: List[str]
    hot_dim: int
    hot_stored: int
    assembly_dim: int
    triplets: int
    large_batch: int

    @property
    def main_shape(self):
        return self.shapes[0] if self.smoke else self.shapes[1]


def elements(shape):
    m, n = map(int, shape.split("x"))
    return float(m * n)


@dataclass(frozen=True)
class Native:
    figures: Dict[str, Figure]
    counters: Dict[str, Dict[str, List[float]]]  # per benchmark, its kept user counters, one per repetition
    context: Dict[str, str]
    floor_capacity: Optional[int]  # the memmove floor's capacity after W2


@dataclass(frozen=True)
class Scipy:
    figures: Dict[str, Figure]
    scipy: str
    numpy: str
    python: str
    fingerprints: Dict[str, str]


@dataclass(frozen=True)
class Host:
    physical_cores: str
    runtime: str
    benchmark_dotnet: str


@dataclass(frozen=True)
class PairedGroup:
    """One group of the paired-rounds runner: per subject, its time per operation in each measured round."""

    operations: int
    rounds: int
    warmup_rounds: int
    short_passes: int
    compiled_in_warmup: int
    compiled_in_rounds: int
    compiled_in_rounds_names: List[str]
    settled: bool  # two full warm-up rounds in a row compiled nothing
    ns: Dict[str, List[float]]
    bytes: Dict[str, List[float]]
    warmup_ns: Dict[str, List[float]]

    def ratios(self, a, b):
        """a's time over b's within each round, or None when either did not run."""
        if a not in self.ns or b not in self.ns:
            return None
        return Figure([x / y for x, y in zip(self.ns[a], self.ns[b])])


@dataclass(frozen=True)
class Dotnet:
    figures: Dict[str, Figure]
    allocated: Dict[str, float]  # bytes allocated on the managed heap per read, write or call
    host: Host
    fingerprints: Dict[str, str]
    paired: Dict[str, PairedGroup]
    peaks: Dict[str, Dict[str, float]]  # W6 subject -> its peak memory record


@dataclass(frozen=True)
class Run:
    machine: Machine
    sizes: Sizes
    native: Native
    scipy: Scipy
    dotnet: Dotnet
    profiles: Dict[str, Profile]  # W1 read subject -> its profile; empty when not profiled

    def n(self, name):
        return self.native.figures.get(name)

    def counter(self, name, counter):
        """A native benchmark's user counter over its repetitions."""
        values = self.native.counters.get(name, {}).get(counter)
        return Figure(values) if values else None

    def s(self, name):
        return self.scipy.figures.get(name)

    def d(self, name):
        return self.dotnet.figures.get(name)

    def allocated(self, name):
        return self.dotnet.allocated.get(name)

    def paired(self, group, a, b):
        """The per-round ratios of two .NET subjects of one paired group."""
        g = self.dotnet.paired.get(group)
        return g.ratios(a, b) if g else None

    def bytes_per_op(self, group, subject):
        """Managed bytes allocated per operation in each measured round of a paired subject."""
        g = self.dotnet.paired.get(group)
        return Figure(g.bytes[subject]) if g and subject in g.bytes else None

    @property
    def same_inputs(self):
        for k in FINGERPRINTS:
            values = [v for v in (self.native.context.get(k), self.dotnet.fingerprints.get(k),
                                  self.scipy.fingerprints.get(k)) if v is not None]
            if len(values) < 2 or len(set(values)) > 1:
                return False
        return True


def load_machine(path):
    values = dict(line.split("=", 1) for line in open(path).read().splitlines())
    return Machine(cpu=values["cpu"], cores=values["cores"], memory=values["memory"], os=values["os"],
                   kernel=values["kernel"], cpus=values["cpus"], dotnet_natives=values["dotnet_natives"], gxx=values["gxx"],
                   benchmark=values["benchmark"], eigen=values["eigen"], dotnet=values["dotnet"],
                   commit=values["commit"], date=values["date"], quick=values.get("quick") == "1")


def sizes_for(smoke):
    if smoke:
        return Sizes(True, 1000, 10000, 10000, 200, 2000, 2000, ["100x100", "200x50"], 200, 400, 1000, 20000,
                     20000)
    return Sizes(False, 100000, 1000000, 1000000, 2000, 200000, 20000, ["1000x1000", "4000x4000", "10000x2000"],
                 2000, 40000, 100000, 2000000, 16000000)


def benchmark_name(run_name):
    return re.sub(r"/(iterations:\d+|real_time)", "", run_name)


def load_native(paths):
    samples, counters, context = {}, {}, {}
    for path in paths:
        data = json.load(open(path))
        context.update(data["context"])
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message', 'failed')}")
            if b.get("run_type") != "iteration":
                continue
            name = benchmark_name(b["run_name"])
            ns = b["real_time"] * UNIT_NS[b["time_unit"]]
            ops = next(b[k] for k in OPERATION_COUNTERS if k in b)
            samples.setdefault(name, []).append(ns / ops)
            for counter in KEPT_COUNTERS:
                if counter in b:
                    counters.setdefault(name, {}).setdefault(counter, []).append(b[counter])
    floor = counters.get("W2Insert/Floor.memmoveInsert", {}).get("capacity")
    return Native({k: Figure(v) for k, v in samples.items()}, counters, context,
                  int(floor[-1]) if floor is not None else None)


def load_scipy(path):
    data = json.load(open(path))
    figures = {name: Figure([ns / f["ops"] for ns in f["ns"]], f["note"]) for name, f in data["figures"].items()}
    return Scipy(figures, data["scipy"], data["numpy"], data["python"], {k: data.get(k) for k in FINGERPRINTS})


def load_paired(path):
    groups = {}
    for name, g in json.load(open(path))["groups"].items():
        subjects = g["subjects"]
        groups[name] = PairedGroup(g["operations"], g["rounds"], g["warmup_rounds"], g["short_passes"],
                                   g["compiled_in_warmup"], g["compiled_in_rounds"],
                                   g["compiled_in_rounds_names"], g["settled"],
                                   {k: v["ns"] for k, v in subjects.items()},
                                   {k: v["bytes"] for k, v in subjects.items()},
                                   {k: v["warmup_ns"] for k, v in subjects.items()})
    return groups


def load_peaks(directory):
    """Peak memory of each W6 subject, one new process each (peak-*.json)."""
    peaks = {}
    for path in sorted(glob.glob(os.path.join(directory, "peak-*.json"))):
        data = json.load(open(path))
        peaks[data["subject"]] = data
    return peaks


def load_dotnet(directory, fingerprints_path, paired_path):
    """Managed figures per operation: paired rounds for every subject, BenchmarkDotNet's launches for the first
    export of a process."""
    figures, allocated, host = {}, {}, {}
    for path in sorted(glob.glob(os.path.join(directory, "results", "*-report-full-compressed.json"))):
        data = json.load(open(path))
        host = data.get("HostEnvironmentInfo", host)
        for b in data["Benchmarks"]:
            kind = b["Type"]
            shape = re.search(r'Shape: "([^"]+)"', b["FullName"])
            name = f"{kind}/{shape.group(1)}/{b['Method']}" if shape else f"{kind}/{b['Method']}"
            samples = [m["Nanoseconds"] / m["Operations"] for m in b["Measurements"]
                       if m["IterationMode"] == "Workload" and m["IterationStage"] == "Actual"]
            if samples:
                figures[name] = Figure(samples)
    paired = load_paired(paired_path)
    for group, g in paired.items():
        for subject, ns in g.ns.items():
            figures[f"{group}/{subject}"] = Figure(ns)
            allocated[f"{group}/{subject}"] = statistics.median(g.bytes[subject])
    fingerprints = json.load(open(fingerprints_path))
    return Dotnet(figures, allocated, Host(host.get("PhysicalCoreCount", "?"), host.get("RuntimeVersion", "?"),
                                host.get("BenchmarkDotNetVersion", "?")),
                  {k: fingerprints.get(k) for k in FINGERPRINTS}, paired, load_peaks(directory))


def load_profiles(results, reads):
    """The callgrind profiles of the W1 reads that the run recorded: one iteration at the smoke size."""
    profiles = {}
    for subject in PROFILED_READS:
        path = os.path.join(results, f"callgrind.W1.{subject}.out")
        if os.path.exists(path):
            profiles[subject] = load_profile(path, reads)
    return profiles


def load_run(results):
    native = load_native([os.path.join(results, "native.json"), os.path.join(results, "native-slow.json")])
    sizes = sizes_for(native.context.get("hv_size") == "smoke")
    return Run(machine=load_machine(os.path.join(results, "machine.txt")),
               sizes=sizes,
               native=native,
               scipy=load_scipy(os.path.join(results, "scipy.json")),
               dotnet=load_dotnet(os.path.join(results, "dotnet"), os.path.join(results, "dotnet-fingerprints.json"),
                                  os.path.join(results, "dotnet-paired.json")),
               profiles=load_profiles(results, sizes_for(smoke=True).reads))


def load_package_version(project, package):
    """The version a .NET project file references of a package."""
    m = re.search(rf'<PackageReference Include="{re.escape(package)}" Version="([^"]+)"', open(project).read())
    return m.group(1) if m else "?"


# The memmove floor of W2 starts at this capacity and doubles it (bench/native/InsertBenchmarks.cpp).
FLOOR_FIRST_CAPACITY = 64


class FloorGrowth(NamedTuple):
    first: int
    final: int
    allocations: int  # of each of its two buffers


def floor_growth(run):
    """The W2 floor's capacities: its final one as measured, else as its doubling reaches the insertions."""
    final = run.native.floor_capacity
    if final is None:
        final = FLOOR_FIRST_CAPACITY
        while final < run.sizes.inserts:
            final *= 2
    return FloorGrowth(FLOOR_FIRST_CAPACITY, final, (final // FLOOR_FIRST_CAPACITY).bit_length())
