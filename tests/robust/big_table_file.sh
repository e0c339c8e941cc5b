#!/usr/bin/env bash
# The solver with -b and a missing, damaged or unsavable big table file: in a fresh directory
# that links the shared pruning table, it must print on standard error exactly the expected
# lines (refusal, generation levels, saving), standard output must be that of a run without
# -b, and a saved file must be the shared big table byte for byte. Needs the big table in
# TABLE_DIR (4.9 GB; see the README), and 10 GB of disk; without it the test says SKIP.
# usage: big_table_file.sh SOLVER TABLE_DIR LEVELS_FILE CASE
#   CASE: missing damaged directory
set -u
solver=$1 tabledir=$2 levels=$3 case=$4
good=$tabledir/pruntable-big
[ -e "$good" ] || { echo "SKIP: no $good"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/pruntable" "$work/pruntable"
cd "$work" || exit 1
fail() { echo "FAIL ($case): $*"; exit 1; }

generation() {
    echo "generating big pruning table (4933 MB) on 8 threads."
    cat "$levels"
    printf 'saving big pruning table (4933 MB) to pruntable-big...'
}
case $case in
missing)
    want=$(generation; echo " done.")
    ;;
damaged)
    cp "$good" pruntable-big
    # One bit of one code in the middle of the table.
    printf '\x01' | dd of=pruntable-big bs=1 seek=1234567890 conv=notrunc status=none
    byte=$(od -An -tx1 -j 1234567890 -N1 "$good" | tr -d ' ')
    [ "$byte" = 01 ] && printf '\x02' | dd of=pruntable-big bs=1 seek=1234567890 conv=notrunc status=none
    want=$(printf 'loading big pruning table (4933 MB) from pruntable-big...'
        echo " refused: its content does not match its hash; the table is generated anew."
        generation; echo " done.")
    ;;
directory)
    mkdir pruntable-big
    want=$(printf 'loading big pruning table (4933 MB) from pruntable-big...'
        echo " refused: it has $(stat -c %s pruntable-big) bytes instead of 4931798448; the table is generated anew."
        generation
        echo " not saved: cannot rename $PWD/pruntable-big.XXXXXX to pruntable-big (Is a directory); the table is kept in memory for this run only.")
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "U" | "$solver" -b -t8 > out.txt 2> err.txt || fail "exit status $?"
echo "U" | "$solver" -t8 > plain.txt 2> /dev/null
got=$(sed -E 's|pruntable-big\.[A-Za-z0-9]{6}|pruntable-big.XXXXXX|' err.txt)
want=$(printf '%s' "$want" | sed -E "s|$PWD/||")
[ "$got" = "$want" ] || { echo "FAIL ($case): standard error differs:"; diff <(echo "$want") <(echo "$got") | head -20; exit 1; }
cmp -s out.txt plain.txt || fail "standard output differs from the run without -b"
if [ "$case" = directory ]; then
    [ -d pruntable-big ] || fail "the directory pruntable-big is gone"
else
    cmp -s pruntable-big "$good" || fail "the saved table is not the shared one"
fi
[ -z "$(ls | grep 'pruntable-big\.')" ] || fail "a temporary file was left: $(ls)"
echo "ok ($case)"
