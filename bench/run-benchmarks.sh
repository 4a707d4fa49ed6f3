#!/usr/bin/env bash
# Builds and runs every benchmark, then writes BENCHMARKS.md and bench/ratios.png.
#
#   bench/run-benchmarks.sh [--quick | --smoke] [--build-dir DIR]
#
# Native (Google Benchmark: the project, Eigen, bare floors), SciPy as a third
# reference, and .NET (BenchmarkDotNet: the public class, Math.NET Numerics,
# the managed floor), all on the same inputs, in one run of about 15 minutes.
# --quick runs fewer repetitions (for trying the script, not for the record).
# --smoke runs every harness once at a tiny size and writes the report into
# the results folder only (ci/stages/50-bench-smoke.sh).
# Results stay in build/bench-results/ (build/bench-smoke/ for --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=full
build=$root/build/bench
while (( $# > 0 )); do
  case "$1" in
    --quick) mode=quick ;;
    --smoke) mode=smoke ;;
    --build-dir) build=$(realpath -m "$2"); shift ;;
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

echo "=== building (native: RelWithDebInfo, as shipped; .NET: Release)"
ci/native-build.sh "$build"
export HVNativeDir=$build/lib
dotnet build -c Release --nologo -v q bench/dotnet/HVSparseBenchmarks.csproj >"$out/dotnet-build.log"

# One core for the native and SciPy runs, the last one, away from whatever else runs.
cpu=$(( $(nproc) - 1 ))
pin=(taskset -c "$cpu")

if (( quick )); then reps=2; slow_reps=1; else reps=5; slow_reps=3; fi
bench=$build/bin/hv_native_bench
common=(--benchmark_enable_random_interleaving=true --benchmark_out_format=json)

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
    echo "pinned_cpu=$cpu"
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
  (cd bench/dotnet &&
    dotnet bin/Release/net10.0/HVSparseBenchmarks.dll --smoke --fingerprints "$out/dotnet-fingerprints.json" &&
    dotnet bin/Release/net10.0/HVSparseBenchmarks.dll --smoke --filter '*' --exporters json \
      --artifacts "$out/dotnet" >"$out/dotnet.log" 2>&1) || { tail -40 "$out/dotnet.log"; exit 1; }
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

echo "=== .NET (BenchmarkDotNet)"
(cd bench/dotnet &&
  dotnet bin/Release/net10.0/HVSparseBenchmarks.dll --fingerprints "$out/dotnet-fingerprints.json" &&
  dotnet bin/Release/net10.0/HVSparseBenchmarks.dll --filter '*' --exporters json \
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
