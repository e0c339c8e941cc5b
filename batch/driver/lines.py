"""The input as the solver reads it, and a line put so that the solver reads it back unchanged.

The solver reads its input in pieces of at most 255 bytes (a longer line is read as several), cuts
a line feed at the end and, judged on the same length, a carriage return before it; a piece that
starts with "x" ends the input, and an empty one is skipped. Each line of the batch is one such
piece as the solver sees it, so that the batch's objects are the ones a single solver would give.
"""
import json

PIECE = 255  # the bytes the solver reads at most at a time


def solver_view(piece):
    """The line the solver makes of one piece it read: up to a NUL byte, with its end cut."""
    s = piece.split(b"\0", 1)[0]
    n = len(s)
    if n >= 1 and s[n - 1 : n] == b"\n":
        s = s[: n - 1]
    if n >= 2 and s[n - 2 : n - 1] == b"\r":
        s = s[: n - 2]
    return s


def read_lines(data):
    """The non-empty lines the solver would solve from the bytes data, in order."""
    lines = []
    pos = 0
    while pos < len(data):
        end = data.find(b"\n", pos, pos + PIECE)
        end = pos + PIECE if end < 0 else end + 1
        piece = data[pos:end]
        pos = end
        if piece.startswith(b"x"):
            break
        line = solver_view(piece)
        if line:
            lines.append(line)
    return lines


def for_solver(line):
    """The bytes to send so that the solver reads exactly line (a non-empty result of
    read_lines) as one piece: a line feed after it, with a carriage return before the feed when
    the line itself ends with one (the solver cuts one), and where that would not fit in a
    piece, NUL bytes filling the piece instead (the solver stops reading a line at a NUL)."""
    end = b"\r\n" if line.endswith(b"\r") else b"\n"
    if len(line) + len(end) <= PIECE:
        return line + end
    return line + b"\0" * (PIECE - len(line))


def text(line):
    """The line as a string, as the solver writes it in its objects (no UTF-8 as U+FFFD)."""
    return line.decode("utf-8", "replace")


def echoes(line, echo):
    """Whether echo, the input field of an object, is the text of line. Where the line is no
    UTF-8, the solver and Python may not agree on how many U+FFFD stand for its bytes; the rest
    must be the same."""
    return echo.replace("\ufffd", "") == text(line).replace("\ufffd", "")


def error_object(line, reason, metric="quarter"):
    """An object for a line that the solver never answered, shaped as the solver's refusals in
    the metric (the format is null: only the solver knows how it would have read the line)."""
    obj = {"input": text(line), "format": None}
    if metric == "half":
        obj["metric"] = metric
    obj["error"] = reason
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode() + b"\n"
