"""What a finished output holds: the positions, the refused lines, the lines given up, the search
time and the distribution of optimal lengths; and a check that its objects answer the input's
lines one for one, in order, in the metric of the run."""
import json
from collections import Counter
from dataclasses import dataclass, field

from . import lines as lines_


@dataclass
class Summary:
    positions: int = 0
    refused: int = 0  # lines the solver refused, with its reason
    given_up: int = 0  # lines the solver or its worker kept dying on
    seconds: float = 0.0  # the searches' time, added up
    lengths: Counter = field(default_factory=Counter)  # optimal length -> positions
    mismatch: str = ""  # the first object that does not answer its line, if any
    other_metric: str = ""  # the metric of the first object in another one than the run's
    other_metric_line: int = 0  # its line, from 1


def summarize(path, lines, metric="quarter"):
    s = Summary()
    with open(path, "rb") as f:
        for i, raw in enumerate(f):
            obj = json.loads(raw)
            if not s.mismatch and (i >= len(lines) or not lines_.echoes(lines[i], obj["input"])):
                s.mismatch = "line %d of the output answers %r" % (i + 1, obj["input"])
            s.positions += 1
            # The solver names the half-turn metric in every object, refusals included.
            if not s.other_metric and obj.get("metric", "quarter") != metric:
                s.other_metric, s.other_metric_line = obj.get("metric", "quarter"), i + 1
            if "error" in obj:
                if obj.get("format") is None:
                    s.given_up += 1
                else:
                    s.refused += 1
                continue
            s.seconds += obj.get("seconds", 0.0)
            found = [sol["length"] for sol in obj.get("solutions", [])]
            if found:
                s.lengths[min(found)] += 1
    if not s.mismatch and s.positions != len(lines):
        s.mismatch = "the output holds %d objects for %d lines" % (s.positions, len(lines))
    return s
