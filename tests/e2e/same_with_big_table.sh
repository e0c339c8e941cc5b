#!/bin/sh
# The whole output with -b or -B must be the output without it, but for the numbers of the
# depth lines (and, with --json, the counts and seconds): runs the input without the table, and
# with it on one thread and on several, in a fresh directory that links the shared pruning
# table and the tier's table, and compares. Needs the tier's table in TABLE_DIR (see the
# README); without it the test says SKIP. With --htm among the solver's arguments, the same with
# the half-turn metric's tables.
# usage: same_with_big_table.sh SOLVER TABLE_DIR -b|-B INPUT [SOLVER ARGS...]
set -u
solver=$1 tabledir=$2 tier=$3 input=$4
shift 4
case $tier in
-b) file=pruntable-big name=big megabytes=4933 ;;
-B) file=pruntable-huge name=huge megabytes=14795 ;;
*) echo "unknown tier $tier"; exit 1 ;;
esac
prun=pruntable
case " $* " in *" --htm "*) file=$file-htm name="$name half-turn" prun=pruntable-htm ;; esac
if [ ! -e "$tabledir/$file" ]; then
    echo "SKIP: no $tabledir/$file"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/$prun" "$work/$prun"
ln -s "$tabledir/$file" "$work/$file"
cd "$work" || exit 1
counts='s/^depth +([0-9]+) completed, +[0-9]+ nodes, +[0-9]+ tests$/depth \1 completed/'
counts="$counts; s/\"nodes\":[0-9]+,\"tests\":[0-9]+/\"nodes\":_,\"tests\":_/g; s/\"seconds\":[^}]*/\"seconds\":_/"
"$solver" -t1 "$@" < "$input" > plain.txt || exit 1
sed -E "$counts" plain.txt > want.txt
for t in 1 8; do
    "$solver" $tier -t$t "$@" < "$input" > big.txt 2> err.txt || exit 1
    sed -E "$counts" big.txt > got.txt
    if ! cmp -s want.txt got.txt; then
        echo "output with $tier on $t threads differs from the output without it:"
        diff want.txt got.txt | head -n 40
        exit 1
    fi
    # With --json the start-up lines of the pruning table come first on standard error.
    case " $* " in *" --json "*) err=$(tail -n 1 err.txt) ;; *) err=$(cat err.txt) ;; esac
    if [ "$err" != "loading $name pruning table ($megabytes MB) from $file... done." ]; then
        echo "unexpected standard error with $tier:"
        cat err.txt
        exit 1
    fi
    cmp -s plain.txt big.txt && { echo "the counts with $tier are those without it"; exit 1; }
done
grep -q -E '^depth 1[0-9] completed|"depth":1[0-9]' plain.txt || { echo "no deep search in the input"; exit 1; }
exit 0
