#!/bin/sh
# Generates the pruning table in an empty directory with the given thread count and checks
# the whole output (start-up, level lines, saving) and the sha256 of the file written,
# which must be those of the plain breadth-first passes.
# usage: generate_table.sh SOLVER THREADS EXPECTED_OUTPUT
set -u
solver=$1 threads=$2 expected=$3
sum=e75ce6867659924c215bff9f9b15b8a04334e9b8149cada7a9362e357f88387b
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
echo x | "$solver" -t"$threads" > out.txt || exit 1
if ! cmp -s out.txt "$expected"; then
    echo "output differs from $expected:"
    diff "$expected" out.txt | head -n 40
    exit 1
fi
got=$(sha256sum pruntable | cut -d' ' -f1)
[ "$got" = "$sum" ] || { echo "pruntable has sha256 $got, expected $sum"; exit 1; }
ls pruntable.* 2>/dev/null && { echo "a temporary file was left behind"; exit 1; }
exit 0
