#!/usr/bin/env bash
# The solver in the half-turn metric against a missing or damaged "pruntable-htm": it must say
# so, generate the table and save it, then solve as it does with the good table; the file left
# is the good table byte for byte, and the next run loads it. The lines around the generation
# are those of a run that loads the good table; the generation's level lines must count up to
# every state.
#
# usage: htm_table_file.sh SOLVER GOOD_TABLE CASE
#   GOOD_TABLE  a correct pruntable-htm (the shared one of the test fixture)
#   CASE        missing: none beside the path given by --table, which names a directory
#               holding nothing (so the file is made there, and the working directory stays
#               empty); damaged: one entry changed so that only the content hash tells
set -u
solver=$1 good=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
STATES=281816820
ROW=257720 # bytes of one twist row: 64430 classes, two parities, 4 bytes an entry

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/ref"

fail() {
    echo "FAIL ($case): $*"
    exit 1
}

# Runs the solver in the half-turn metric in directory $1 with the further arguments, on the
# five cubes of input.txt, into $work/out.txt; it must end with status 0.
solve() {
    local dir=$1
    shift
    (cd "$dir" && "$solver" --htm -t2 "$@" < "$here/input.txt" > "$work/out.txt" 2> "$work/err.txt")
    local status=$?
    [ $status -eq 0 ] || { cat "$work/err.txt"; fail "exit status $status"; }
}

# The reference: the good table loaded. Its first two lines, the loading line up to the two
# dots of the last start-up steps, and everything after that line.
ln -s "$good" "$work/ref/pruntable-htm"
solve "$work/ref"
cp "$work/out.txt" "$work/loaded.txt"
start=$(head -n 2 "$work/loaded.txt")
load=$(sed -n 3p "$work/loaded.txt" | tr -d '\r')
[[ "$load" == "loading half-turn pruning table (1127 MB) from disk"*.. ]] ||
    fail "the loading line of the good table: $load"
load=${load%..}
tail -n +4 "$work/loaded.txt" > "$work/rest.txt"

# Compares the last run with a generation that the loading line $1 (or none) comes before.
expectGenerated() {
    local -a got
    mapfile -t got < "$work/out.txt"
    local -a head=("${start%%$'\n'*}" "${start#*$'\n'}")
    [ -n "$1" ] && head+=("$1")
    head+=("generating half-turn pruning table (1127 MB), this may take half an hour.")
    local i
    for ((i = 0; i < ${#head[@]}; i++)); do
        [ "${got[i]-}" = "${head[i]}" ] || fail "line $((i + 1)) is '${got[i]-}', not '${head[i]}'"
    done
    # One line per level, the states found so far, rising to all of them.
    local previous=0
    while [[ "${got[i]-}" =~ ^\ *([0-9]+)\ of\ $STATES\ entries\ done\.$ ]]; do
        ((BASH_REMATCH[1] > previous)) || fail "the level line '${got[i]}' after $previous states"
        previous=${BASH_REMATCH[1]}
        i=$((i + 1))
    done
    [ "$previous" = $STATES ] || fail "the level lines end at $previous states"
    {
        printf 'saving half-turn pruning table (1127 MB) to disk... done.\n'
        printf 'on the next run the table will be loaded from disk.\n..\r\n'
        cat "$work/rest.txt"
    } > "$work/tail.txt"
    cmp -s "$work/tail.txt" <(tail -n +$((i + 1)) "$work/out.txt") || {
        diff "$work/tail.txt" <(tail -n +$((i + 1)) "$work/out.txt") | head -n 20
        fail "the saving or the solves differ"
    }
}

expectGoodTable() {
    cmp -s "$1" "$good" || fail "$1 is not the good table"
}

case $case in
missing)
    mkdir "$work/tables"
    solve "$work/run" --table "$work/tables/pruntable"
    expectGenerated ""
    expectGoodTable "$work/tables/pruntable-htm"
    [ "$(ls -A "$work/tables")" = pruntable-htm ] || fail "files beside the table: $(ls -A "$work/tables")"
    [ -z "$(ls -A "$work/run")" ] || fail "files in the working directory: $(ls -A "$work/run")"
    solve "$work/run" --table "$work/tables/pruntable"
    cmp -s "$work/out.txt" "$work/loaded.txt" || fail "the next run does not load the table"
    ;;
damaged)
    # Entry 56789 of row 1234 with another distance: its moves and every check but the content
    # hash still pass.
    table=$work/run/pruntable-htm
    cp "$good" "$table"
    offset=$((1234 * ROW + 56789 * 4 + 3))
    old=$(od -An -tu1 -j $offset -N1 "$table" | tr -d ' ')
    printf "\\$(printf %o $((old ^ 1)))" | dd of="$table" bs=1 seek=$offset conv=notrunc status=none
    cmp -s "$table" "$good" && fail "the table was not changed"
    solve "$work/run"
    expectGenerated "$load pruntable-htm is damaged (it is not the table this program generates), so the table is generated anew."
    expectGoodTable "$table"
    [ "$(ls -A "$work/run")" = pruntable-htm ] || fail "files left: $(ls -A "$work/run")"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok: $case"
