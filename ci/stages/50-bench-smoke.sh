#!/usr/bin/env bash
# The benchmark harnesses (native, SciPy, .NET) and the report, once each at a
# tiny size, so that they keep building and running. The figures mean nothing:
# bench/run-benchmarks.sh makes the real ones.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests bench
bench/run-benchmarks.sh --smoke --build-dir build/plain
/usr/bin/python3 - build/bench-smoke <<'PY'
import glob, json, os, sys
out = sys.argv[1]
passed = failed = 0
for name in ("native.json", "native-slow.json"):
    for b in json.load(open(os.path.join(out, name)))["benchmarks"]:
        if b.get("error_occurred"):
            failed += 1
            print("failed:", b["name"], b.get("error_message", ""))
        else:
            passed += 1
for path in glob.glob(os.path.join(out, "dotnet", "results", "*-report-full-compressed.json")):
    for b in json.load(open(path))["Benchmarks"]:
        if any(m["IterationStage"] == "Actual" for m in b["Measurements"]):
            passed += 1
        else:
            failed += 1
            print("failed:", b["FullName"])
passed += len(json.load(open(os.path.join(out, "scipy.json")))["figures"])
report = os.path.join(out, "BENCHMARKS.md")
if os.path.getsize(report) > 0 and os.path.getsize(os.path.join(out, "ratios.png")) > 0:
    passed += 1
else:
    failed += 1
    print("failed: the report")
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
PY
