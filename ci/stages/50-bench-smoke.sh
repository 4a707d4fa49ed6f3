#!/usr/bin/env bash
# The benchmark harnesses (native, SciPy, .NET) and the report, once each at a
# tiny size, so that they keep building and running. The figures mean nothing:
# bench/run-benchmarks.sh makes the real ones.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests bench
source ci/stage-summary.sh
bench/run-benchmarks.sh --smoke --build-dir build/plain
# Prints what failed, then the counts: "<passed> <failed>".
set +e
counts=$(/usr/bin/python3 - build/bench-smoke <<'PY'
import glob, json, os, sys
out = sys.argv[1]
passed = failed = 0
for name in ("native.json", "native-slow.json"):
    for b in json.load(open(os.path.join(out, name)))["benchmarks"]:
        if b.get("error_occurred"):
            failed += 1
            print("failed:", b["name"], b.get("error_message", ""), file=sys.stderr)
        else:
            passed += 1
for path in glob.glob(os.path.join(out, "dotnet", "results", "*-report-full-compressed.json")):
    for b in json.load(open(path))["Benchmarks"]:
        if any(m["IterationStage"] == "Actual" for m in b["Measurements"]):
            passed += 1
        else:
            failed += 1
            print("failed:", b["FullName"], file=sys.stderr)
for group in json.load(open(os.path.join(out, "dotnet-paired.json")))["groups"].values():
    for name, subject in group["subjects"].items():
        if subject["ns"]:
            passed += 1
        else:
            failed += 1
            print("failed: paired subject", name, file=sys.stderr)
passed += len(glob.glob(os.path.join(out, "dotnet", "peak-*.json")))
passed += len(json.load(open(os.path.join(out, "scipy.json")))["figures"])
report = os.path.join(out, "BENCHMARKS.md")
if os.path.getsize(report) > 0 and os.path.getsize(os.path.join(out, "ratios.png")) > 0:
    passed += 1
else:
    failed += 1
    print("failed: the report", file=sys.stderr)
print(passed, failed)
PY
)
status=$?
set -e
read -r passed failed <<<"${counts:-0 0}"
stage_summary "$passed" "$failed" "$status"
