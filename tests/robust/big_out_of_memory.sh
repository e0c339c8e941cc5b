#!/usr/bin/env bash
# The solver with -b under an address-space limit (ulimit -v, in KiB) that leaves room for the
# pruning table but not for the big table: standard output must hold only "initializing
# memory.", standard error one line saying what the big table needs, the exit status must be 1,
# and no file may be written.
# usage: big_out_of_memory.sh SOLVER LIMIT_KIB
set -u
solver=$1 limit=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && ulimit -v "$limit" && exec "$solver" -b < /dev/null > out.txt 2> err.txt)
status=$?
line='^out of memory: cannot allocate [0-9]+ bytes for the big pruning table; with -b the solver needs [0-9]+ MB\.$'
fail() {
    echo "FAIL: $1 under ulimit -v $limit"
    echo "--- standard output:"; head -c 2000 "$work/out.txt"
    echo "--- standard error:"; head -c 2000 "$work/err.txt"
    exit 1
}
[ "$(cat "$work/out.txt")" = "initializing memory." ] || fail "unexpected standard output"
[ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -Eq "$line" "$work/err.txt" || fail "unexpected standard error"
[ $status -eq 1 ] || fail "exit status $status, expected 1"
[ -z "$(ls -A "$work" | grep -v '^out.txt$\|^err.txt$')" ] || fail "files were written: $(ls "$work")"
echo "ok: $(cat "$work/err.txt")"
