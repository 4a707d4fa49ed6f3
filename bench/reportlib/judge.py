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
    paired: Optional[Figure] = None  # the subject's time over the peer's within each round that ran both


class Ratio(NamedTuple):
    median: float
    low: float  # paired: the lowest round's ratio; else the extremes divided, lowest over highest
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
    basis: str  # what the ratio is taken from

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
    unit: str = "ns"


def ratio(a: Optional[Figure], b: Optional[Figure]):
    if a is None or b is None:
        return None
    return Ratio(a.median / b.median, a.low / b.high, a.high / b.low)


def paired_ratio(rounds: Figure, inverted):
    if inverted:
        rounds = Figure([1 / x for x in rounds.samples])
    return Ratio(rounds.median, rounds.low, rounds.high)


def basis(comparison: Comparison):
    if comparison.paired is not None:
        return f"{len(comparison.paired.samples)} paired rounds"
    if comparison.subject.figure is None or comparison.peer.figure is None:
        return ""
    counts = {len(m.figure.samples) for m in (comparison.subject, comparison.peer)}
    return "medians of " + " and ".join(str(c) for c in sorted(counts)) + " runs"


def judge(comparison: Comparison) -> Result:
    subject, peer = comparison.subject, comparison.peer
    if comparison.paired is not None:
        r = paired_ratio(comparison.paired, comparison.inverted)
    elif comparison.inverted:
        r = ratio(peer.figure, subject.figure)
    else:
        r = ratio(subject.figure, peer.figure)
    if comparison.inverted:
        numerator, denominator = peer.label, subject.label + " (inverted)"
    else:
        numerator, denominator = subject.label, peer.label
    judged = comparison.limit is not None
    if not judged:
        verdict = ""
    elif r is None:
        verdict = "not run"
    else:
        verdict = "met" if comparison.limit.holds(r.median) else "missed"
    return Result(comparison.workload, numerator, denominator, r, comparison.limit, verdict,
                  comparison.finding, basis(comparison))


def judge_all(comparisons: List[Comparison]) -> List[Result]:
    return [judge(c) for c in comparisons]


def at_most(figure: Optional[Figure], limit):
    if figure is None:
        return "not run"
    return "met" if figure.median <= limit else "missed"


def verdicts(results: List[Result], absolute: List[AbsoluteTarget]):
    """Finding key -> verdict; where several results share a key, the last one's."""
    by_key = {r.finding: r.verdict for r in results if r.finding}
    for t in absolute:
        by_key[t.finding] = t.verdict
    return by_key
