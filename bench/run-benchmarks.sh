#!/usr/bin/env bash
# Builds and runs every benchmark, then writes BENCHMARKS.md and bench/ratios.png.
#
#   bench/run-benchmarks.sh [--quick | --smoke] [--build-dir DIR] [--cpus LIST]
#
# Native (Google Benchmark: the project, Eigen, bare floors), SciPy as a third
# reference, and .NET (the public types against Math.NET Numerics and the
# managed floor, in paired rounds in one process; BenchmarkDotNet for the first
# export of a process), all on the same inputs, in one run of about 20 minutes.
# --quick runs fewer repetitions (for trying the script, not for the record).
# --smoke runs every harness once at a tiny size and writes the report into
# the results folder only (ci/stages/50-bench-smoke.sh).
# --cpus LIST (taskset's list form) the cores every harness is pinned to;
# by default 2,3: away from the first cores and the last one, where the
# system's and other jobs' work lands on a shared machine.
# The native benchmarks use the RelWithDebInfo tree (-O2, as built for use);
# the .NET harness loads the natives the package ships, the Release tree that
# packaging/scripts/build-natives.sh builds (build/release).
# Results stay in build/bench-results/ (build/bench-smoke/ for --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=full
build=$root/build/bench
cpus=2,3
while (( $# > 0 )); do
  case "$1" in
    --quick) mode=quick ;;
    --smoke) mode=smoke ;;
    --build-dir) build=$(realpath -m "$2"); shift ;;
    --cpus) cpus=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
quick=0
[[ $mode == quick ]] && quick=1

# The full tree (tests included) and the benchmarks; callgrind for the profile of a full run.
sets=(example tests bench)
[[ $mode == smoke ]] || sets+=(profile)
bash ci/install-dependencies.sh "${sets[@]}"

out=$root/build/bench-results
[[ $mode == smoke ]] && out=$root/build/bench-smoke
rm -rf "$out"
mkdir -p "$out"

echo "=== building (native benchmarks: RelWithDebInfo; the package's natives: Release; .NET: Release)"
ci/native-build.sh "$build"
if [[ $mode == smoke ]]; then
  natives=$build/lib  # the smoke's figures mean nothing; it spares the Release build
else
  packaging/scripts/build-natives.sh linux-x64 >"$out/natives-build.log"
  natives=$root/build/release/lib
fi
export HVNativeDir=$natives
# The build copies the natives only when newer than the copies there: another tree's may be newer.
rm -f bench/dotnet/bin/Release/net10.0/*.so
dotnet build -c Release --nologo -v q bench/dotnet/HVSparseBenchmarks.csproj >"$out/dotnet-build.log"
# They must be the ones of the tree named.
for lib in "$natives"/*.so; do
  cmp -s "$lib" "bench/dotnet/bin/Release/net10.0/$(basename "$lib")" ||
    { echo "the .NET harness does not carry $lib" >&2; exit 1; }
done

pin=(taskset -c "$cpus")
managed=(dotnet bin/Release/net10.0/HVSparseBenchmarks.dll)

if (( quick )); then reps=2; slow_reps=1; else reps=5; slow_reps=3; fi
bench=$build/bin/hv_native_bench
common=(--benchmark_enable_random_interleaving=true --benchmark_out_format=json)

# The W6 subjects whose peak memory is measured, each in a new process.
peak_subjects() { (cd "$root/bench/dotnet" && "${managed[@]}" "$@" --peak-subjects); }
# The .NET peak-memory processes run with glibc's heap handing free memory back at once (a trim
# threshold of 0) and mapping every block of 128 KiB or more afresh, as the native harness fixes it,
# so that what the call allocates shows as new resident memory without the harness calling libc itself.
peak_env=(env GLIBC_TUNABLES=glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=131072)

# The machine and the versions, for the report.
write_machine() {
  echo "=== machine and versions"
  {
    echo "cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)"
    echo "cores=$(nproc)"
    echo "memory=$(free -g | awk '/^Mem:/ {print $2 " GiB"}')"
    echo "kernel=$(uname -r)"
    echo "os=$(. /etc/os-release && echo "$PRETTY_NAME")"
    echo "gxx=$(g++ --version | head -1)"
    echo "cmake=$(cmake --version | head -1)"
    echo "benchmark=$(dpkg-query -W -f='${Version}' libbenchmark-dev)"
    echo "eigen=$(dpkg-query -W -f='${Version}' libeigen3-dev)"
    echo "dotnet=$(dotnet --version)"
    echo "cpus=$cpus"
    echo "dotnet_natives=$([[ $mode == smoke ]] && echo RelWithDebInfo || echo Release), ${natives#"$root"/}"
    echo "quick=$quick"
    echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "commit=$(git rev-parse --short HEAD 2>/dev/null || echo none)"
  } >"$out/machine.txt"
}

if [[ $mode == smoke ]]; then
  echo "=== smoke: native"
  "$bench" --hv_smoke --benchmark_min_time=0.01 --benchmark_out_format=json \
    --benchmark_filter='-W2Insert/Eigen.insertCompressEach' --benchmark_out="$out/native.json" >"$out/native.log"
  "$bench" --hv_smoke --benchmark_min_time=0.01 --benchmark_out_format=json \
    --benchmark_filter='W2Insert/Eigen.insertCompressEach' --benchmark_out="$out/native-slow.json" >>"$out/native.log"
  echo "=== smoke: SciPy"
  /usr/bin/python3 bench/scipy/scipy_bench.py --smoke "$out/scipy.json" >"$out/scipy.log"
  echo "=== smoke: .NET"
  mkdir -p "$out/dotnet"
  (cd bench/dotnet &&
    "${managed[@]}" --smoke --fingerprints "$out/dotnet-fingerprints.json" &&
    "${managed[@]}" --smoke --paired "$out/dotnet-paired.json" >"$out/dotnet-paired.log" 2>&1 &&
    for subject in $(peak_subjects --smoke); do
      "${peak_env[@]}" "${managed[@]}" --smoke --peak "$subject" "$out/dotnet/peak-$subject.json" >>"$out/dotnet-paired.log" 2>&1
    done &&
    "${managed[@]}" --smoke --filter '*' --exporters json \
      --artifacts "$out/dotnet" >"$out/dotnet.log" 2>&1) ||
    { tail -n 40 "$out/dotnet-paired.log" "$out/dotnet.log"; exit 1; }
  write_machine
  echo "=== smoke: report"
  /usr/bin/python3 bench/report.py "$out" "$out/BENCHMARKS.md" "$out/ratios.png"
  exit 0
fi

echo "=== native: read, insert, export ($reps repetitions, interleaved)"
"${pin[@]}" "$bench" "${common[@]}" --benchmark_repetitions=$reps \
  --benchmark_filter='-W2Insert/Eigen.insertCompressEach' --benchmark_out="$out/native.json" \
  | grep -v '_mean\|_median\|_stddev\|_cv'
echo "=== native: Eigen with makeCompressed() after every insertion ($slow_reps repetitions, ~40 s each)"
"${pin[@]}" "$bench" "${common[@]}" --benchmark_repetitions=$slow_reps \
  --benchmark_filter='W2Insert/Eigen.insertCompressEach' --benchmark_out="$out/native-slow.json" \
  | grep -v '_mean\|_median\|_stddev\|_cv'

echo "=== SciPy"
"${pin[@]}" /usr/bin/python3 bench/scipy/scipy_bench.py --repetitions $reps "$out/scipy.json"

echo "=== .NET: paired rounds"
paired_rounds=()
(( quick )) && paired_rounds=(--rounds 5)
(cd bench/dotnet &&
  "${managed[@]}" --fingerprints "$out/dotnet-fingerprints.json" &&
  "${pin[@]}" "${managed[@]}" --paired "$out/dotnet-paired.json" "${paired_rounds[@]}" |
    tee "$out/dotnet-paired.log") || exit 1
echo "=== .NET: peak memory of the assembly, a new process each"
mkdir -p "$out/dotnet"
(cd bench/dotnet &&
  for subject in $(peak_subjects); do
    "${pin[@]}" "${peak_env[@]}" "${managed[@]}" --peak "$subject" "$out/dotnet/peak-$subject.json" || exit 1
  done) || exit 1
echo "=== .NET: the first export of a process (BenchmarkDotNet, a new process each)"
(cd bench/dotnet &&
  "${pin[@]}" "${managed[@]}" --filter '*' --exporters json \
    --artifacts "$out/dotnet" >"$out/dotnet.log" 2>&1) || { tail -40 "$out/dotnet.log"; exit 1; }
grep -E '^\|' "$out/dotnet.log" || true

echo "=== profile of the read path (callgrind, instructions per read at the smoke size)"
# The subjects the report profiles, from the report's own list.
profiled=$(cd bench && /usr/bin/python3 -c 'from reportlib.load import PROFILED_READS; print(*PROFILED_READS)')
for subject in $profiled; do
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/callgrind.W1.$subject.out" \
    "$bench" --hv_smoke --hv_single_iteration --benchmark_filter="W1Read/real/$subject/" >/dev/null 2>&1
done

write_machine

echo "=== report"
/usr/bin/python3 bench/report.py "$out" "$root/BENCHMARKS.md" "$root/bench/ratios.png"
echo "Wrote BENCHMARKS.md and bench/ratios.png"
