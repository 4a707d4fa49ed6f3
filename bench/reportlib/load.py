"""Each raw source of one run of bench/run-benchmarks.sh read into a named record."""
import glob
import json
import os
import re
import sys
from dataclasses import dataclass
from typing import Dict, List, NamedTuple, Optional

from .figures import Figure
from .profile import Profile, load_profile

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
FINGERPRINTS = ("w1_fingerprint", "w2_fingerprint", "w3_fingerprint")
PROFILED_READS = ("HV.getElement", "HV.getValue", "HV.engineViewGet", "Floor.searchPlusAlloc", "Floor.search",
                  "Eigen.coeff")


@dataclass(frozen=True)
class Machine:
    cpu: str
    cores: str
    memory: str
    os: str
    kernel: str
    pinned_cpu: str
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

    @property
    def main_shape(self):
        return self.shapes[0] if self.smoke else self.shapes[1]


def elements(shape):
    m, n = map(int, shape.split("x"))
    return float(m * n)


@dataclass(frozen=True)
class Native:
    figures: Dict[str, Figure]
    counters: Dict[str, Dict[str, float]]  # per benchmark, its user counters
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
class Dotnet:
    figures: Dict[str, Figure]
    allocated: Dict[str, float]  # bytes allocated on the managed heap per read, write or call
    host: Host
    fingerprints: Dict[str, str]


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

    def s(self, name):
        return self.scipy.figures.get(name)

    def d(self, name):
        return self.dotnet.figures.get(name)

    def allocated(self, name):
        return self.dotnet.allocated.get(name)

    @property
    def same_inputs(self):
        return all(self.native.context.get(k) == self.dotnet.fingerprints.get(k) == self.scipy.fingerprints.get(k)
                   for k in FINGERPRINTS)


def load_machine(path):
    values = dict(line.split("=", 1) for line in open(path).read().splitlines())
    return Machine(cpu=values["cpu"], cores=values["cores"], memory=values["memory"], os=values["os"],
                   kernel=values["kernel"], pinned_cpu=values["pinned_cpu"], gxx=values["gxx"],
                   benchmark=values["benchmark"], eigen=values["eigen"], dotnet=values["dotnet"],
                   commit=values["commit"], date=values["date"], quick=values.get("quick") == "1")


def sizes_for(smoke):
    if smoke:
        return Sizes(True, 1000, 10000, 10000, 200, 2000, 2000, ["100x100", "200x50"])
    return Sizes(False, 100000, 1000000, 1000000, 2000, 200000, 20000, ["1000x1000", "4000x4000", "10000x2000"])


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
            samples.setdefault(name, []).append(ns / b["ops"])
            if "capacity" in b:
                counters.setdefault(name, {})["capacity"] = b["capacity"]
    floor = counters.get("W2Insert/Floor.memmoveInsert", {}).get("capacity")
    return Native({k: Figure(v) for k, v in samples.items()}, counters, context,
                  int(floor) if floor is not None else None)


def load_scipy(path):
    data = json.load(open(path))
    figures = {name: Figure([ns / f["ops"] for ns in f["ns"]], f["note"]) for name, f in data["figures"].items()}
    return Scipy(figures, data["scipy"], data["numpy"], data["python"], {k: data.get(k) for k in FINGERPRINTS})


def load_dotnet(directory, fingerprints_path, sizes):
    """Managed figures per read or insertion for W1 and W2, per call otherwise."""
    per_call = {"W1Read": sizes.reads, "W4Overwrite": sizes.reads, "W2Insert": sizes.inserts,
                "W2bBatch": sizes.inserts}
    figures, allocated, host = {}, {}, {}
    for path in sorted(glob.glob(os.path.join(directory, "results", "*-report-full-compressed.json"))):
        data = json.load(open(path))
        host = data.get("HostEnvironmentInfo", host)
        for b in data["Benchmarks"]:
            kind = b["Type"]
            shape = re.search(r'Shape: "([^"]+)"', b["FullName"])
            name = f"{kind}/{shape.group(1)}/{b['Method']}" if shape else f"{kind}/{b['Method']}"
            per = per_call.get(kind, 1)
            samples = [m["Nanoseconds"] / m["Operations"] / per for m in b["Measurements"]
                       if m["IterationMode"] == "Workload" and m["IterationStage"] == "Actual"]
            if samples:
                figures[name] = Figure(samples)
            memory = b.get("Memory") or {}
            if memory.get("BytesAllocatedPerOperation") is not None:
                allocated[name] = memory["BytesAllocatedPerOperation"] / per
    fingerprints = json.load(open(fingerprints_path))
    return Dotnet(figures, allocated, Host(host.get("PhysicalCoreCount", "?"), host.get("RuntimeVersion", "?"),
                                host.get("BenchmarkDotNetVersion", "?")),
                  {k: fingerprints.get(k) for k in FINGERPRINTS})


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
                                  sizes),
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
