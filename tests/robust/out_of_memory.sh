#!/usr/bin/env bash
# The solver under an address-space limit (ulimit -v, in KiB) too small for its tables: it must
# print "initializing memory." and then one line saying which allocation failed, and end with
# status 1, without a crash and without anything on standard error. In the half-turn metric
# (--htm among the arguments) the line gives the megabytes that metric needs.
# usage: out_of_memory.sh SOLVER LIMIT_KIB [SOLVER ARGS...]
set -u
solver=$1 limit=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && ulimit -v "$limit" && exec "$solver" "$@" < /dev/null > out.txt 2> err.txt)
status=$?
line='^out of memory: cannot allocate [0-9]+ bytes for [a-zA-Z ]+; the solver needs 634,087,846 bytes of heap at start-up\.$'
[[ " $* " == *" --htm "* ]] &&
    line='^out of memory: cannot allocate [0-9]+ bytes for [-a-zA-Z ]+; in the half-turn metric the solver needs [0-9]+ MB at start-up\.$'
if [ "$(head -n 1 "$work/out.txt")" != "initializing memory." ] || [ "$(wc -l < "$work/out.txt")" -ne 2 ] ||
    ! tail -n 1 "$work/out.txt" | grep -Eq "$line"; then
    echo "FAIL: unexpected output under ulimit -v $limit:"
    head -c 2000 "$work/out.txt"
    cat "$work/err.txt"
    exit 1
fi
[ -s "$work/err.txt" ] && { echo "FAIL: standard error:"; cat "$work/err.txt"; exit 1; }
[ $status -eq 1 ] || { echo "FAIL: exit status $status, expected 1"; exit 1; }
[ -n "$(ls "$work" | grep '^pruntable')" ] && { echo "FAIL: a table was written: $(ls "$work")"; exit 1; }
echo "ok: $(tail -n 1 "$work/out.txt")"
