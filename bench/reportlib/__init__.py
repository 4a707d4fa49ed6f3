"""The steps of bench/report.py: load the raw results, judge the targets, render the report."""
