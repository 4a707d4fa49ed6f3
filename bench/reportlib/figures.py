"""Per-operation timings and how they are written in the report."""
import statistics
from dataclasses import dataclass
from typing import List, Optional


@dataclass(frozen=True)
class Figure:
    """Per-operation samples in ns (one per repetition, iteration or launch)."""

    samples: List[float]
    note: str = ""

    @property
    def median(self):
        return statistics.median(self.samples)

    @property
    def low(self):
        return min(self.samples)

    @property
    def high(self):
        return max(self.samples)

    def scaled(self, factor):
        return Figure([s * factor for s in self.samples], self.note)


def scaled(figure: Optional[Figure], factor):
    return figure.scaled(factor) if figure is not None else None


def fmt(value, digits=3):
    if value >= 100:
        return f"{value:,.0f}"
    return f"{value:.{digits}g}"


def cell(figure: Optional[Figure], factor=1.0, digits=3):
    """Median with the range in brackets, or a dash when the figure is missing."""
    if figure is None:
        return "—"
    f = figure.scaled(factor)
    return f"{fmt(f.median, digits)} ({fmt(f.low, digits)}–{fmt(f.high, digits)})"
