#!/usr/bin/env bash
# Soak run, not part of the test command: thousands of random scrambles of 1 to 14 quarter
# turns solved by one solver process fed on standard input. Every solution is applied to its
# scramble and must solve it; its length must have the scramble's parity and be at most the
# scramble's length (a scramble that cancels out is only checked to be solved); and the
# process's resident memory (VmRSS) must stay flat from the first cube to the last.
#
#   tests/robust/soak.sh build/qtmsolve /path/to/dir-with-pruntable          # 3000 cubes
#   tests/robust/soak.sh build/qtmsolve /path/to/dir-with-pruntable 10000 7  # count, seed
#
# Needs python3. Prints the counts and the memory readings; exit status 0 when all hold.
set -euo pipefail
solver=$(realpath "$1")
tabledir=$(realpath "$2")
count=${3:-3000}
seed=${4:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/pruntable" "$work/pruntable"

python3 - "$solver" "$work" "$count" "$seed" <<'EOF'
import random, subprocess, sys, time

solver, work, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(seed)

# The cube as 54 stickers, each a cubie position in {-1, 0, 1}^3 with the outward normal of its
# face; a quarter turn rotates the stickers of one layer in space. This shares nothing with the
# solver's own tables.
NORMAL = {"U": (0, 1, 0), "R": (1, 0, 0), "F": (0, 0, 1), "D": (0, -1, 0), "L": (-1, 0, 0), "B": (0, 0, -1)}

def clockwise(v, n):
    # A quarter turn clockwise seen from outside the face with normal n: -90 degrees about n.
    x, y, z = v
    axis = [i for i in range(3) if n[i]][0]
    if n[axis] < 0:  # -90 degrees about -axis is +90 degrees about +axis
        return {0: (x, -z, y), 1: (z, y, -x), 2: (-y, x, z)}[axis]
    return {0: (x, z, -y), 1: (-z, y, x), 2: (y, -x, z)}[axis]

STICKERS = []
for n in NORMAL.values():
    axis = [i for i in range(3) if n[i]][0]
    for a in (-1, 0, 1):
        for b in (-1, 0, 1):
            p = [a, b]
            p.insert(axis, n[axis])
            STICKERS.append((tuple(p), n))
INDEX = {s: i for i, s in enumerate(STICKERS)}
MOVE = {}
for f, n in NORMAL.items():
    axis = [i for i in range(3) if n[i]][0]
    MOVE[f] = [INDEX[(clockwise(p, n), clockwise(m, n))] if p[axis] == n[axis] else i
               for i, (p, m) in enumerate(STICKERS)]
SOLVED = tuple(m for _, m in STICKERS)

def turn(state, f, k):
    for _ in range(k % 4):
        out = [None] * 54
        for i in range(54): out[MOVE[f][i]] = state[i]
        state = tuple(out)
    return state

def apply(state, moves):
    for f, k in moves: state = turn(state, f, k)
    return state

# The model itself: every face turn has order 4, R U has order 105, and R U R' U' order 6.
assert all(turn(SOLVED, f, 1) != SOLVED and turn(SOLVED, f, 4) == SOLVED for f in NORMAL)
assert apply(SOLVED, [("R", 1), ("U", 1)] * 105) == SOLVED
assert all(apply(SOLVED, [("R", 1), ("U", 1)] * k) != SOLVED for k in (3, 5, 7, 15, 21, 35))
assert apply(SOLVED, [("R", 1), ("U", 1), ("R", 3), ("U", 3)] * 6) == SOLVED

def scramble():
    seq = [(rng.choice("URFDLB"), rng.choice((1, 3))) for _ in range(rng.randint(1, 14))]
    return " ".join(f + ("'" if k == 3 else "") for f, k in seq), seq

def vmrss(pid):
    with open(f"/proc/{pid}/status") as st:
        for line in st:
            if line.startswith("VmRSS:"): return int(line.split()[1])

proc = subprocess.Popen([solver], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
PROMPT = "enter cube (x to exit): "

def read_until_prompt():
    buf = ""
    while not buf.endswith(PROMPT):
        ch = proc.stdout.read(1)
        if ch == "": raise SystemExit("the solver ended early:\n" + buf[-2000:])
        buf += ch
    return buf

read_until_prompt()
readings, lengths, checked, identities = [vmrss(proc.pid)], {}, 0, 0
start = time.time()
for i in range(count):
    text, seq = scramble()
    proc.stdin.write(text + "\n")
    proc.stdin.flush()
    out = read_until_prompt()
    sol = [l for l in out.splitlines() if l.endswith("q*)")]
    if len(sol) != 1: raise SystemExit(f"cube {i} {text!r}: not one solution line:\n{out}")
    moves_text, _, length = sol[0].rpartition("  (")
    moves = [(m[0], 3 if m.endswith("'") else 1) for m in moves_text.split()]
    q = int(length[:-3])
    if q != len(moves): raise SystemExit(f"cube {i} {text!r}: length {q} for {len(moves)} moves")
    # A scramble that cancels to the solved cube is answered with the shortest nontrivial
    # sequence that returns to it, as a depth bound below 2 is never searched.
    if apply(SOLVED, seq) == SOLVED:
        identities += 1
    elif q % 2 != len(seq) % 2 or q > len(seq):
        raise SystemExit(f"cube {i} {text!r}: {q} moves for a scramble of {len(seq)}")
    if apply(apply(SOLVED, seq), moves) != SOLVED:
        raise SystemExit(f"cube {i} {text!r}: {moves_text} does not solve it")
    checked += 1
    lengths[q] = lengths.get(q, 0) + 1
    if i == 0: first = vmrss(proc.pid)
    if (i + 1) % max(1, count // 10) == 0: readings.append(vmrss(proc.pid))
last = vmrss(proc.pid)
proc.stdin.write("x\n")
proc.stdin.close()
proc.wait()
print(f"cubes solved and checked: {checked} of {count} (seed {seed}) in {time.time() - start:.0f} s")
print(f"of them scrambles that cancel to the solved cube: {identities}")
print("solutions by length:", dict(sorted(lengths.items())))
print("VmRSS kB after start-up, after every tenth of the cubes:", readings)
print(f"VmRSS after the first cube {first} kB, after the last {last} kB, growth {last - first} kB")
if proc.returncode != 0: raise SystemExit(f"exit status {proc.returncode}")
if last - first > 4096: raise SystemExit("the resident memory grows")
EOF
