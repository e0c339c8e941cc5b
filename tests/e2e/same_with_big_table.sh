#!/bin/sh
# The whole output with -b must be the output without it, but for the numbers of the depth
# lines: runs the input without -b, and with it on one thread and on several, in a fresh
# directory that links the shared pruning table and the big table, and compares. Needs the big
# table in TABLE_DIR (see the README); without it the test says SKIP.
# usage: same_with_big_table.sh SOLVER TABLE_DIR INPUT [SOLVER ARGS...]
set -u
solver=$1 tabledir=$2 input=$3
shift 3
if [ ! -e "$tabledir/pruntable-big" ]; then
    echo "SKIP: no $tabledir/pruntable-big"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/pruntable" "$work/pruntable"
ln -s "$tabledir/pruntable-big" "$work/pruntable-big"
cd "$work" || exit 1
counts='s/^depth +([0-9]+) completed, +[0-9]+ nodes, +[0-9]+ tests$/depth \1 completed/'
"$solver" -t1 "$@" < "$input" > plain.txt || exit 1
sed -E "$counts" plain.txt > want.txt
for t in 1 8; do
    "$solver" -b -t$t "$@" < "$input" > big.txt 2> err.txt || exit 1
    sed -E "$counts" big.txt > got.txt
    if ! cmp -s want.txt got.txt; then
        echo "output with -b on $t threads differs from the output without it:"
        diff want.txt got.txt | head -n 40
        exit 1
    fi
    if [ "$(cat err.txt)" != "loading big pruning table (4933 MB) from pruntable-big... done." ]; then
        echo "unexpected standard error with -b:"
        cat err.txt
        exit 1
    fi
    cmp -s plain.txt big.txt && { echo "the counts with -b are those without it"; exit 1; }
done
grep -q "^depth 1[0-9] completed" plain.txt || { echo "no deep search in the input"; exit 1; }
exit 0
