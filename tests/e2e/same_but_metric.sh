#!/bin/sh
# The console in the half-turn metric must say everything but its searches' results as it
# does in the quarter-turn metric: runs the same input with the given arguments, without and
# with --htm, in a fresh directory that links both shared tables, and compares the whole
# outputs and exit statuses once the name of the table in the loading line is the same and
# each run of solution and depth lines is one line "<search>". So the prompts, echoes,
# symmetry lines, headings, blank lines and refusals must be the same bytes.
# usage: same_but_metric.sh SOLVER TABLE_DIR INPUT [SOLVER ARGS...]
set -u
solver=$1 tabledir=$2 input=$3
shift 3
. "$(dirname "$0")/work_dir.sh"

# The output of a run with the search results folded, on standard output.
folded() {
    sed 's/half-turn pruning table (1127 MB)/pruning table (538 MB)/' "$1" |
        awk '/ \([0-9]+[qf]\*\)$/ || /^depth +[0-9]+ completed, +[0-9]+ nodes, +[0-9]+ tests$/ {
                 if (!inSearch) print "<search>"
                 inSearch = 1
                 next
             }
             { inSearch = 0; print }'
}

"$solver" "$@" < "$input" > quarter.txt
quarterStatus=$?
"$solver" --htm "$@" < "$input" > half.txt
halfStatus=$?
if [ "$quarterStatus" -ne "$halfStatus" ]; then
    echo "exit status $halfStatus with --htm, $quarterStatus without"
    exit 1
fi
folded quarter.txt > quarter.folded
folded half.txt > half.folded
if ! cmp -s quarter.folded half.folded; then
    echo "the output with --htm differs from the one without (search results folded):"
    diff quarter.folded half.folded | head -n 40
    exit 1
fi
# Both metrics' solution lines are there, so that the folding did not hide them.
if grep -q "<search>" quarter.folded &&
    ! { grep -Eq ' \([0-9]+q\*\)$' quarter.txt && grep -Eq ' \([0-9]+f\*\)$' half.txt; }; then
    echo "the lengths are not written in quarter turns (q) without --htm and face turns (f) with it"
    exit 1
fi
exit 0
