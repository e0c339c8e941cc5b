#!/bin/sh
# The whole output of the solver must not depend on its thread count: runs the same input
# on one thread and on several, in a fresh directory that links the shared pruning tables of
# both metrics, and compares the outputs byte for byte.
# usage: same_threads.sh SOLVER TABLE_DIR INPUT [SOLVER ARGS...]
set -u
solver=$1 tabledir=$2 input=$3
shift 3
. "$(dirname "$0")/work_dir.sh"
"$solver" -t1 "$@" < "$input" > one.txt || exit 1
for t in 2 5 16; do
    "$solver" -t$t "$@" < "$input" > many.txt || exit 1
    if ! cmp -s one.txt many.txt; then
        echo "output on $t threads differs from the output on one thread:"
        diff one.txt many.txt | head -n 40
        exit 1
    fi
done
# The input must reach the depth bounds that are split among threads.
grep -q "^depth 1[0-9] completed" one.txt || { echo "no deep search in the input"; exit 1; }
exit 0
