#!/usr/bin/env bash
# Lines searched at once (--ahead) must not change a byte of the output, and a program that
# feeds one line and waits for its answer before it sends the next must get every answer: the
# solver reads ahead without holding back what is done. In a fresh directory that links the
# shared pruning table.
# usage: ahead.sh SOLVER TABLE_DIR INPUT
set -u
solver=$1 tabledir=$2 input=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/pruntable" "$work/pruntable"
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
for mode in "" "+" "--json"; do
    "$solver" -t3 --ahead 1 $mode < "$input" | sed -E 's/"seconds":[^}]*/"seconds":_/' > one.txt ||
        fail "exit status with --ahead 1 $mode"
    for n in 2 5; do
        "$solver" -t3 --ahead $n $mode < "$input" | sed -E 's/"seconds":[^}]*/"seconds":_/' > many.txt ||
            fail "exit status with --ahead $n $mode"
        cmp -s one.txt many.txt || { echo "--ahead $n $mode differs from --ahead 1:"; diff one.txt many.txt | head -n 20; exit 1; }
    done
done
# One line at a time through a pipe, each answer awaited (at most 60 s) before the next line.
coproc SOLVER { "$solver" -t2 --json --ahead 3 2>/dev/null; }
for line in "R U" "" "F2 L'" "hello" "U R F D L B"; do
    echo "$line" >&"${SOLVER[1]}"
    [ -z "$line" ] && continue
    read -t 60 -r answer <&"${SOLVER[0]}" || fail "no answer to '$line' while the next line waits"
    case $answer in *"\"input\":\"$line\""*) ;; *) fail "answer to '$line' is $answer" ;; esac
done
echo x >&"${SOLVER[1]}"
wait "$SOLVER_PID" || fail "exit status $?"
echo ok
