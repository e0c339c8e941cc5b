"""The output file and the chunks finished ahead of it, kept so that a stopped run resumes.

The output holds the answers of the first lines, in input order, and grows at its end only. A
chunk finished while an earlier one is still out is kept as a file of its own in the directory
OUTPUT.chunks (written under a temporary name and renamed, so it is there whole or not at all)
until the output reaches it. On a new start the output's complete lines and the chunk files say
what is done; a last line cut off by a stop is dropped. The directory also holds the run's
signature (the input lines and the solver mode), so that another batch does not resume it, and
it is removed when the output is complete. A lock on a file in it keeps a second driver off the
same output while one runs. A run in the half-turn metric has the metric in its signature, so
that neither metric resumes the other's run.
"""
import fcntl
import hashlib
import json
import os
import re

SIGNATURE = "run.json"
LOCK = "lock"
CHUNK_NAME = re.compile(r"^(\d+)-(\d+)\.jsonl$")


class StoreError(Exception):
    """The output cannot be written, or is not the one of this batch."""


class Store:
    def __init__(self, path, total, metric):
        self.path = path
        self.metric = metric  # of the answers: "quarter" or "half"
        self.dir = path + ".chunks"
        self.total = total
        self.written = 0  # lines in the output
        self.chunks = {}  # start -> answers of a chunk file beyond the output
        self.out = None
        self.lock = None


def metric_option(metric):
    """How the command names the metric, for a message that says how to run it."""
    return "with --htm" if metric == "half" else "without --htm"


def signature(lines, mode, metric):
    digest = hashlib.sha256()
    for line in lines:
        digest.update(line + b"\n")
    sig = {"lines": len(lines), "sha256": digest.hexdigest(), "mode": list(mode)}
    if metric != "quarter":  # a quarter-turn run's signature is the one of before
        sig["metric"] = metric
    return sig


def write_file(path, data):
    """Writes path whole or not at all: a temporary file, synced, renamed over it."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def complete_lines(path):
    """The number of complete lines in the file, and the length of the file up to them."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.rfind(b"\n") + 1
    return data.count(b"\n", 0, end), end


def open_store(path, lines, mode, metric="quarter"):
    """Opens the output of a batch of lines in the metric, resuming what an earlier run of the
    same batch left. Raises StoreError when the output or its chunk directory belongs to
    something else."""
    store = Store(path, len(lines), metric)
    sig = signature(lines, mode, metric)
    try:
        if not os.path.isdir(store.dir):
            if os.path.exists(path):
                count, end = complete_lines(path)
                if count == store.total and end == os.path.getsize(path):
                    store.written = count  # a finished run: nothing to do
                    return store
                raise StoreError(
                    "%s exists and is no batch in progress (no %s); remove it or name another "
                    "output" % (path, store.dir)
                )
            os.makedirs(store.dir, exist_ok=True)
        store.lock = open(os.path.join(store.dir, LOCK), "wb")
        try:
            fcntl.flock(store.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            store.lock.close()
            raise StoreError("another qtmbatch is writing %s" % path) from None
        sig_path = os.path.join(store.dir, SIGNATURE)
        if os.path.exists(sig_path):
            with open(sig_path) as f:
                stored = json.load(f)
            was = stored.get("metric", "quarter")
            if was != metric:
                raise StoreError(
                    "%s is the unfinished run of a batch in the %s-turn metric; run the command "
                    "%s to resume it, or remove it and %s to start anew"
                    % (store.dir, was, metric_option(was), path)
                )
            if stored != sig:
                raise StoreError(
                    "%s is the unfinished run of another input or solver mode; remove it "
                    "and %s to start anew" % (store.dir, path)
                )
        else:
            write_file(sig_path, json.dumps(sig).encode())
        load_chunks(store)
        if os.path.exists(path):
            store.written, end = complete_lines(path)
            if store.written > store.total:
                raise StoreError("%s holds more lines than the input" % path)
            os.truncate(path, end)
        store.out = open(path, "ab")
        advance(store)
    except OSError as e:
        raise StoreError("%s: %s" % (e.filename or path, e.strerror)) from e
    return store


def load_chunks(store):
    for name in os.listdir(store.dir):
        m = CHUNK_NAME.match(name)
        full = os.path.join(store.dir, name)
        if m:
            with open(full, "rb") as f:
                answers = f.read().splitlines(keepends=True)
            if len(answers) == int(m.group(2)) - int(m.group(1)):
                store.chunks[int(m.group(1))] = answers
                continue
        if name.endswith(".tmp") or m:
            os.remove(full)  # left by a stop in the middle of writing it


def done_ranges(store):
    """The ranges of lines already answered, sorted."""
    ranges = [(0, store.written)] if store.written else []
    for start in sorted(store.chunks):
        end = start + len(store.chunks[start])
        if end > store.written:
            ranges.append((max(start, store.written), end))
    return ranges


def chunk_path(store, start, end):
    return os.path.join(store.dir, "%d-%d.jsonl" % (start, end))


def add_chunk(store, start, answers):
    """Keeps the answers of the lines from start on. Returns the number of lines now in the
    output."""
    try:
        if start > store.written:
            write_file(chunk_path(store, start, start + len(answers)), b"".join(answers))
        store.chunks[start] = answers
        advance(store)
    except OSError as e:
        raise StoreError("%s: %s" % (e.filename or store.path, e.strerror)) from e
    return store.written


def advance(store):
    """Appends to the output every kept chunk that it has reached, then drops their files."""
    appended = False
    while True:
        start = next((s for s, a in store.chunks.items() if s <= store.written < s + len(a)), None)
        if start is None:
            break
        answers = store.chunks[start]
        store.out.write(b"".join(answers[store.written - start :]))
        store.written = start + len(answers)
        appended = True
    if appended:
        store.out.flush()
        os.fsync(store.out.fileno())  # before the chunk files that it now holds go
    for start, answers in list(store.chunks.items()):
        end = start + len(answers)
        if end <= store.written:
            del store.chunks[start]
            if os.path.exists(chunk_path(store, start, end)):
                os.remove(chunk_path(store, start, end))


def finish(store):
    """Closes the output; once it is complete, the chunk directory goes."""
    if store.out:
        store.out.close()
        store.out = None
    if store.written == store.total and os.path.isdir(store.dir):
        for name in os.listdir(store.dir):
            os.remove(os.path.join(store.dir, name))
        os.rmdir(store.dir)
    if store.lock:
        store.lock.close()
        store.lock = None
