"""Comparisons of this project against a peer or a floor, judged against their limits."""
import operator
from dataclasses import dataclass
from typing import List, NamedTuple, Optional

from .figures import Figure

OPERATORS = {"<=": operator.le, "<": operator.lt, ">=": operator.ge}


class Limit(NamedTuple):
    op: str  # one of OPERATORS
    value: float

    def __str__(self):
        return f"{self.op} {self.value:g}"

    def holds(self, ratio):
        return OPERATORS[self.op](ratio, self.value)


class Measured(NamedTuple):
    label: str
    figure: Optional[Figure]


@dataclass(frozen=True)
class Comparison:
    """This project's time over the peer's, or the peer's over this project's when inverted."""

    workload: str
    subject: Measured
    peer: Measured
    limit: Optional[Limit] = None
    finding: Optional[str] = None  # the key of the finding that explains the verdict
    inverted: bool = False


class Ratio(NamedTuple):
    median: float
    low: float  # the extremes divided: lowest over highest
    high: float


@dataclass(frozen=True)
class Result:
    workload: str
    numerator: str
    denominator: str
    ratio: Optional[Ratio]
    limit: Optional[Limit]  # set only when judged
    verdict: str  # "met", "missed", or "" when only reported
    finding: Optional[str]

    @property
    def target_text(self):
        return str(self.limit) if self.limit is not None else "reported"


@dataclass(frozen=True)
class AbsoluteTarget:
    """A target on a time of its own rather than on a ratio."""

    workload: str
    measure: str
    figure: Optional[Figure]
    limit_text: str
    verdict: str
    finding: str


def ratio(a: Optional[Figure], b: Optional[Figure]):
    if a is None or b is None:
        return None
    return Ratio(a.median / b.median, a.low / b.high, a.high / b.low)


def judge(comparison: Comparison) -> Result:
    subject, peer = comparison.subject, comparison.peer
    if comparison.inverted:
        r = ratio(peer.figure, subject.figure)
        numerator, denominator = peer.label, subject.label + " (inverted)"
    else:
        r = ratio(subject.figure, peer.figure)
        numerator, denominator = subject.label, peer.label
    judged = comparison.limit is not None and r is not None
    verdict = ("met" if comparison.limit.holds(r.median) else "missed") if judged else ""
    return Result(comparison.workload, numerator, denominator, r, comparison.limit if judged else None, verdict,
                  comparison.finding)


def judge_all(comparisons: List[Comparison]) -> List[Result]:
    return [judge(c) for c in comparisons]


def at_most(figure: Optional[Figure], limit_ns):
    return "met" if figure is not None and figure.median <= limit_ns else "missed"


def verdicts(results: List[Result], absolute: List[AbsoluteTarget]):
    """Finding key -> verdict; where several results share a key, the last one's."""
    by_key = {r.finding: r.verdict for r in results if r.finding}
    for t in absolute:
        by_key[t.finding] = t.verdict
    return by_key
