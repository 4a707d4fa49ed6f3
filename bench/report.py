#!/usr/bin/python3
"""Writes BENCHMARKS.md and the ratio chart from one run of bench/run-benchmarks.sh.

    report.py RESULTS_DIR BENCHMARKS.md CHART.png
"""
import os
import sys

from reportlib.chart import write_chart
from reportlib.document import document
from reportlib.findings import findings
from reportlib.judge import judge_all, verdicts
from reportlib.load import load_package_version, load_run
from reportlib.targets import absolute_targets, comparisons

MANAGED_PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dotnet", "HVSparseBenchmarks.csproj")


def main():
    results_dir, md_path, chart_path = sys.argv[1:4]
    run = load_run(results_dir)

    planned = comparisons(run)
    results = judge_all(planned)
    absolute = absolute_targets(run)
    limits = {c.finding: c.limit for c in planned if c.finding}

    write_chart(results, run.sizes.main_shape, chart_path)
    texts = findings(run, verdicts(results, absolute), limits)
    mathnet = load_package_version(MANAGED_PROJECT, "MathNet.Numerics")
    with open(md_path, "w") as out:
        out.write(document(run, results, absolute, texts, mathnet))


if __name__ == "__main__":
    main()
