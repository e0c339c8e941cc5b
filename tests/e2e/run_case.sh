#!/bin/sh
# Runs the solver on one input file in a fresh directory that links the shared pruning
# tables, and compares its whole standard output and exit status with the expected ones.
# usage: run_case.sh SOLVER TABLE_DIR INPUT EXPECTED [EXIT_STATUS [SOLVER ARGS...]]
set -u
solver=$1 tabledir=$2 input=$3 expected=$4
status=${5:-0}
shift 4
[ $# -gt 0 ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/pruntable" "$work/pruntable"
[ -e "$tabledir/pruntable-htm" ] && ln -s "$tabledir/pruntable-htm" "$work/pruntable-htm"
(cd "$work" && "$solver" "$@" < "$input" > "$work/out.txt")
got=$?
if ! cmp -s "$work/out.txt" "$expected"; then
    echo "output differs from $expected:"
    diff "$expected" "$work/out.txt" | head -n 40
    exit 1
fi
if [ "$got" -ne "$status" ]; then
    echo "exit status $got, expected $status"
    exit 1
fi
exit 0
