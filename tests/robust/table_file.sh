#!/usr/bin/env bash
# The solver against a damaged, missing, contested or unsavable "pruntable": in a fresh working
# directory prepared for the case, it must print exactly the expected start-up (load, refusal,
# generation, saving or the reason it could not save) and then solve five cubes exactly as an
# independent implementation does; what it leaves behind must be a complete table, or nothing.
#
# usage: table_file.sh SOLVER GOOD_TABLE CASE
#   GOOD_TABLE  a correct pruntable, copied for the cases that damage one
#   CASE        good zeros random random_plausible_start zeroed_entry high_bit_entry
#               changed_entry short long empty directory read_only unwritable file_too_large
#               concurrent threads_unavailable path_missing path_read_only path_damaged
#               killed_half killed_renamed killed_named_half killed_timed
set -u
solver=$1 good=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
SIZE=563633640
ROW=257720
SHA=e75ce6867659924c215bff9f9b15b8a04334e9b8149cada7a9362e357f88387b

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/run"
table=$work/run/pruntable

fail() {
    echo "FAIL ($case): $*"
    exit 1
}

# Writes the 16-bit little-endian value $3 (hex) over the entry $2 of row $1.
poke() {
    local v=$3
    printf "\\$(printf %o $((0x$v & 255)))\\$(printf %o $((0x$v >> 8)))" |
        dd of="$table" bs=1 seek=$(($1 * ROW + $2 * 2)) conv=notrunc status=none
}

# The pieces of the solver's output.
dots() { printf "%$1s" "" | tr ' ' .; }
start=$(printf 'initializing memory.\ninitializing tables'; dots 57)
load=$(printf '\nloading pruning table (538 MB) from disk...'; dots 11)
generate() {
    printf '\ngenerating pruning table (538 MB), this may take half an hour.\n'
    cat "$here/generation.txt"
}
saved='saving pruning table (538 MB) to disk... done.
on the next run the table will be loaded from disk.'
notSaved() {
    printf 'saving pruning table (538 MB) to disk... not saved: %s; the table is kept in memory for this run only.' "$1"
}
finish() {
    printf '..\r\n'
    cat "$here/solves.txt"
}

expectTable() {
    [ -f "$table" ] || fail "no pruntable left behind"
    [ "$(stat -c %s "$table")" = $SIZE ] || fail "pruntable has $(stat -c %s "$table") bytes"
    [ "$(sha256sum < "$table" | cut -d' ' -f1)" = $SHA ] || fail "pruntable has the wrong content"
}
expectNoTempFile() {
    ls "$work/run" | grep -q '^pruntable\.' && fail "a temporary file is left: $(ls "$work/run")"
    return 0
}

# Runs the solver in the working directory (as user $asUser when set) and compares its whole
# output, with the random part of temporary file names masked, and its exit status 0.
runAndCompare() {
    local expected=$1
    local -a cmd=("$solver" "${threadsArg:--t2}" ${extraArgs[@]+"${extraArgs[@]}"})
    [ -n "${asUser:-}" ] && cmd=(setpriv --reuid="$asUser" --regid="$asUser" --clear-groups "${cmd[@]}")
    (cd "$work/run" && "${cmd[@]}" < "$here/input.txt" > "$work/out.raw" 2> "$work/err.txt")
    local status=$?
    sed 's/pruntable\.[A-Za-z0-9]\{6\}/pruntable.XXXXXX/g' "$work/out.raw" > "$work/out.txt"
    printf '%s' "$expected" > "$work/expected.txt"
    if ! cmp -s "$work/out.txt" "$work/expected.txt"; then
        diff "$work/expected.txt" "$work/out.txt" | head -n 40
        cat "$work/err.txt"
        fail "output differs"
    fi
    [ $status -eq 0 ] || fail "exit status $status"
}

generatedAnew() { printf '%s%s%s\n%s\n' "$start" "$1" "$(generate)" "$saved"; finish; }
refused() { generatedAnew "$load ${2:-pruntable} is damaged ($1), so the table is generated anew."; }
loaded() { printf '%s%s' "$start" "$load"; finish; }

# Makes the solver a copy that runs as nobody, when run as root (to whom every file is
# writable), for the cases of files the user may not write.
runAsNobody() {
    if [ "$(id -u)" = 0 ]; then
        command -v setpriv > /dev/null || { echo "SKIP: running as root and setpriv is missing"; exit 0; }
        asUser=65534
        # A copy the user can reach whatever the modes of the build directory's parents.
        cp "$solver" "$work/qtmsolve"
        chmod 755 "$work/qtmsolve"
        solver=$work/qtmsolve
        setpriv --reuid=$asUser --regid=$asUser --clear-groups test -w "$1" &&
            fail "$1 is still writable"
    fi
    return 0
}

# The state letter of process $1 (T when stopped), empty once it is gone.
processState() { sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1; }

# The files in the working directory that process $1 has open, as the kernel names them: an
# unnamed file as "#NUMBER (deleted)".
openFiles() {
    local fd
    for fd in /proc/$1/fd/*; do readlink "$fd"; done 2> /dev/null | grep "^$work/run/"
}

# Ends the case as skipped where the file being saved at the kill had a name: the file system
# has no unnamed files, and the save went through a named temporary file.
skipWithoutUnnamedFiles() {
    if [ -n "$openAtKill" ] && [[ "$openAtKill" != *"(deleted)"* ]]; then
        echo "SKIP: no unnamed files on the file system of $work (the save wrote $openAtKill)"
        exit 0
    fi
}

# Starts the solver in the working directory with the table file test hook set to $1 (see
# writeTableFile), waits until the hook stops it during its save, and kills it there with SIGKILL.
# Its output up to then must be the start-up of a first run, up to the saving message.
killAtStage() {
    (cd "$work/run" && QTM_TABLE_FILE_TEST=$1 exec "$solver" -t2 < "$here/input.txt" > "$work/killed.txt" 2>&1) &
    local pid=$! tries=0
    until [ "$(processState $pid)" = T ]; do
        [ -z "$(processState $pid)" ] && fail "the solver ended before the save stopped at $1"
        ((tries++ < 6000)) || fail "the save never stopped at $1"
        sleep 0.1
    done
    openAtKill=$(openFiles $pid)
    kill -KILL $pid
    wait $pid 2> /dev/null
    printf '%s%s\n%s' "$start" "$(generate)" 'saving pruning table (538 MB) to disk...' > "$work/expected.txt"
    cmp -s "$work/killed.txt" "$work/expected.txt" || {
        diff "$work/expected.txt" "$work/killed.txt" | head -n 20
        fail "the killed run's output differs"
    }
}
expectEmpty() {
    [ -z "$(ls -A "$work/run")" ] || fail "the killed save left: $(ls -A "$work/run")"
}

case $case in
good)
    ln -s "$good" "$table"
    runAndCompare "$(printf '%s%s' "$start" "$load"; finish)"
    ;;
zeros)
    truncate -s $SIZE "$table"
    runAndCompare "$(refused 'the state one U turn from solved is wrong')"
    expectTable
    ;;
random)
    head -c $SIZE /dev/urandom > "$table"
    poke 0 0 0001
    runAndCompare "$(refused 'the solved state has moves closer to it')"
    expectTable
    ;;
random_plausible_start)
    # The two entries tested first are right, so the whole table is looked at.
    head -c $SIZE /dev/urandom > "$table"
    poke 0 0 0000
    poke 0 1 00C3
    runAndCompare "$(refused 'an entry names a move that does not exist')"
    expectTable
    ;;
zeroed_entry)
    cp "$good" "$table"
    poke 1234 56789 0000
    runAndCompare "$(refused 'states other than the solved one have no move closer to it')"
    expectTable
    ;;
high_bit_entry)
    cp "$good" "$table"
    poke 2186 128859 8001
    runAndCompare "$(refused 'an entry names a move that does not exist')"
    expectTable
    ;;
changed_entry)
    # Every entry still looks plausible; only the content hash tells.
    cp "$good" "$table"
    old=$(od -An -tx2 -j $((1234 * ROW + 56789 * 2)) -N2 "$table" | tr -d ' ')
    new=$(printf %04x $((0x$old ^ 0x0800)))
    [ "$new" = 0000 ] && new=0001
    poke 1234 56789 "$new"
    runAndCompare "$(refused 'it is not the table this program generates')"
    expectTable
    ;;
short)
    head -c $((SIZE - 1)) "$good" > "$table"
    runAndCompare "$(generatedAnew '')"
    expectTable
    ;;
long)
    cp "$good" "$table"
    printf '\0' >> "$table"
    runAndCompare "$(generatedAnew '')"
    expectTable
    ;;
empty)
    : > "$table"
    runAndCompare "$(generatedAnew '')"
    expectTable
    ;;
directory)
    mkdir "$table"
    runAndCompare "$(printf '%s%s\n%s\n' "$start" "$(generate)" \
        "$(notSaved 'cannot rename pruntable.XXXXXX to pruntable (Is a directory)')"; finish)"
    [ -d "$table" ] || fail "the directory pruntable is gone"
    expectNoTempFile
    ;;
read_only)
    # A correct table that the user may read but not write, owned by another user, is loaded
    # as it is.
    cp "$good" "$table"
    chmod 444 "$table"
    runAsNobody "$table"
    runAndCompare "$(printf '%s%s' "$start" "$load"; finish)"
    expectTable
    ;;
unwritable)
    chmod 555 "$work/run"
    runAsNobody "$work/run"
    runAndCompare "$(printf '%s%s\n%s\n' "$start" "$(generate)" \
        "$(notSaved 'cannot create a file in the working directory (Permission denied)')"; finish)"
    [ -z "$(ls -A "$work/run")" ] || fail "files were left: $(ls -A "$work/run")"
    ;;
file_too_large)
    # A file size limit stops the write in the middle; the solver must not be killed by the
    # kernel's signal for it but see the write fail. The partial temporary file must go, and
    # no pruntable appear.
    (
        ulimit -f 20000
        runAndCompare "$(printf '%s%s\n%s\n' "$start" "$(generate)" \
            "$(notSaved 'cannot write pruntable.XXXXXX (File too large)')"; finish)"
    ) || exit 1
    [ -e "$table" ] && fail "a pruntable was left"
    expectNoTempFile
    ;;
concurrent)
    # Two solvers started together in an empty directory both generate the table and both
    # save it; the renames leave one complete file, whichever comes last.
    pids=()
    for i in 1 2; do
        (cd "$work/run" && exec "$solver" -t2 < "$here/input.txt" > "$work/out$i.txt" 2>&1) &
        pids+=($!)
    done
    for i in 1 2; do
        wait "${pids[i - 1]}" || fail "solver $i ended with status $?"
    done
    generatedAnew '' > "$work/expected.txt"
    printf '%s%s' "$start" "$load" > "$work/loaded.txt"
    finish >> "$work/loaded.txt"
    for i in 1 2; do
        # The second may find the first one's file already in place and load it.
        cmp -s "$work/out$i.txt" "$work/expected.txt" || cmp -s "$work/out$i.txt" "$work/loaded.txt" || {
            diff "$work/expected.txt" "$work/out$i.txt" | head -n 40
            fail "output of solver $i differs"
        }
    done
    expectTable
    expectNoTempFile
    ;;
threads_unavailable)
    # Room for the tables but hardly or only for some thread stacks: the work falls back on the
    # threads that could be started, and the output stays the same. Threads that would leave the
    # work no room to allocate in (which aborted about half of such runs) are not started.
    ln -s "$good" "$table"
    for limit in 700000 760000 820000; do
        (
            ulimit -v $limit
            threadsArg=-t8
            runAndCompare "$(printf '%s%s' "$start" "$load"; finish)"
        ) || exit 1
    done
    ;;
path_missing)
    # --table names a file elsewhere that is not there yet: it is generated and saved there,
    # the working directory stays empty, and the next run loads it.
    mkdir "$work/tables"
    table=$work/tables/table.bin
    extraArgs=(--table "$table")
    runAndCompare "$(generatedAnew '')"
    expectTable
    [ -z "$(ls -A "$work/run")" ] || fail "files were left in the working directory: $(ls -A "$work/run")"
    [ "$(ls -A "$work/tables")" = table.bin ] || fail "files beside the table: $(ls -A "$work/tables")"
    runAndCompare "$(printf '%s%s' "$start" "$load"; finish)"
    ;;
path_read_only)
    # QTM_TABLE names a correct table elsewhere that the user may only read: loaded as it is.
    mkdir "$work/tables"
    table=$work/tables/pruntable
    cp "$good" "$table"
    chmod 444 "$table"
    runAsNobody "$table"
    export QTM_TABLE=$table
    runAndCompare "$(printf '%s%s' "$start" "$load"; finish)"
    expectTable
    [ -z "$(ls -A "$work/run")" ] || fail "files were left in the working directory: $(ls -A "$work/run")"
    ;;
path_damaged)
    # A damaged table named by --table is named in the refusal and replaced.
    mkdir "$work/tables"
    table=$work/tables/table.bin
    cp "$good" "$table"
    poke 1234 56789 0000
    extraArgs=(--table "$table")
    runAndCompare "$(refused 'states other than the solved one have no move closer to it' "$table")"
    expectTable
    ;;
killed_half)
    # Killed in the middle of the write: the file was never named, so nothing is left, and the
    # next run generates the table again.
    killAtStage stop:half
    [ -n "$openAtKill" ] || fail "the save had no file open half way"
    skipWithoutUnnamedFiles
    expectEmpty
    runAndCompare "$(generatedAnew '')"
    expectTable
    expectNoTempFile
    ;;
killed_renamed)
    # Killed once the file has its name: the table is whole, and the next run loads it.
    killAtStage stop:renamed
    expectTable
    expectNoTempFile
    runAndCompare "$(loaded)"
    ;;
killed_named_half)
    # Through a named temporary file, as on a file system without unnamed files, a killed save
    # leaves that file. The next run saves its own table and leaves the stale file alone,
    # since another solver might be writing it.
    killAtStage named,stop:half
    stale=$(cd "$work/run" && ls pruntable.* 2> /dev/null)
    [ "$(echo "$stale" | wc -w)" = 1 ] || fail "expected one temporary file, found: $(ls -A "$work/run")"
    [ -e "$table" ] && fail "a pruntable was left"
    size=$(stat -c %s "$work/run/$stale")
    [ "$size" = $((SIZE / 2)) ] || fail "the temporary file has $size bytes"
    runAndCompare "$(generatedAnew '')"
    expectTable
    [ "$(cd "$work/run" && ls pruntable.*)" = "$stale" ] || fail "temporary files now: $(ls -A "$work/run")"
    [ "$(stat -c %s "$work/run/$stale")" = "$size" ] || fail "the stale temporary file was changed"
    ;;
killed_timed)
    # Killed by timing alone, at a random moment of the save (or just after it): what is left is
    # nothing or the whole table, and the next run generates or loads accordingly.
    (cd "$work/run" && exec "$solver" -t2 < "$here/input.txt" > "$work/killed.txt" 2>&1) &
    pid=$!
    for ((i = 0; i < 60000; i++)); do
        grep -q 'saving pruning table' "$work/killed.txt" && break
        [ -z "$(processState $pid)" ] && break
        sleep 0.01
    done
    # The write takes a fraction of a second and the sync up to about a second.
    ms=$((RANDOM % 1500))
    echo "killed $ms ms after the saving message"
    sleep "$((ms / 1000)).$(printf %03d $((ms % 1000)))"
    # Stopped first, so that what it has open at the kill can be seen.
    kill -STOP $pid 2> /dev/null
    openAtKill=$(openFiles $pid)
    kill -KILL $pid 2> /dev/null
    wait $pid 2> /dev/null
    echo "open at the kill: ${openAtKill:-nothing}"
    skipWithoutUnnamedFiles
    if [ -e "$table" ]; then
        echo "killed after the file was named"
        expectTable
        expectNoTempFile
        runAndCompare "$(loaded)"
    else
        echo "killed before the file was named"
        expectEmpty
        runAndCompare "$(generatedAnew '')"
        expectTable
    fi
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok: $case"
