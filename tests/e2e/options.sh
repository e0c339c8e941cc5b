#!/usr/bin/env bash
# The options that end the solver before any table work, run in an empty directory: each case
# gives the exit status, the first line of standard output and the whole standard error, and
# the directory must stay empty (no table generated, nothing saved).
# usage: options.sh SOLVER VERSION
set -u
solver=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# check STATUS FIRST_STDOUT_LINE STDERR ARGS...
check() {
    local status=$1 out=$2 err=$3
    shift 3
    (cd "$work" && "$solver" "$@" < /dev/null > "$work/.out" 2> "$work/.err")
    local got=$?
    local gotOut gotErr
    gotOut=$(head -n 1 "$work/.out")
    gotErr=$(cat "$work/.err")
    rm -f "$work/.out" "$work/.err"
    if [ "$got" != "$status" ] || [ "$gotOut" != "$out" ] || [ "$gotErr" != "$err" ]; then
        echo "FAIL: qtmsolve $*"
        echo "  status $got (want $status), stdout '$gotOut' (want '$out')"
        echo "  stderr '$gotErr'"
        echo "    want '$err'"
        failed=1
    fi
    if [ -n "$(ls -A "$work")" ]; then
        echo "FAIL: qtmsolve $* left $(ls -A "$work")"
        rm -rf "${work:?}"/*
        failed=1
    fi
}

hint="; see 'qtmsolve --help'"
usage='usage: qtmsolve [+[N]] [-s] [-tN] [--htm] [-b | -B] [--table PATH] [--json] [--time]'
check 0 "$usage" "" --help
check 0 "$usage" "" -h
check 0 "$usage" "" + -s -t2 --help
check 0 "qtmsolve $version" "" --version
check 0 "$usage" "" --htm --help
check 0 "qtmsolve $version" "" --htm --version
check 2 "" "qtmsolve: unknown argument '-v'$hint" --htm -v
check 2 "" "qtmsolve: unknown argument '--htm=1'$hint" --htm=1
check 2 "" "qtmsolve: invalid thread count in '-t0' (a whole number from 1 on)$hint" -t0 --htm
check 2 "" "qtmsolve: unknown argument '-v'$hint" -v
check 2 "" "qtmsolve: invalid thread count '2x' (a whole number from 1 on)$hint" --threads=2x -h
check 2 "" "qtmsolve: invalid thread count in '-t0' (a whole number from 1 on)$hint" -t0
check 2 "" "qtmsolve: invalid thread count in '-tfoo' (a whole number from 1 on)$hint" -tfoo
check 2 "" "qtmsolve: unknown argument 'hello'$hint" + hello
check 2 "" "qtmsolve: the option '--table' needs a path$hint" --table
check 2 "" "qtmsolve: invalid count '0' for '--ahead' (a whole number from 1 to 64)$hint" --ahead 0
check 2 "" "qtmsolve: invalid count '65' for '--ahead' (a whole number from 1 to 64)$hint" --ahead=65
check 2 "" "qtmsolve: the option '--ahead' needs a value$hint" --ahead
check 2 "" "qtmsolve: the option '--serve' needs [ADDR:]PORT$hint" --serve
# Goals and positions are refused with their reasons before any table work.
goals="cross, xcross, 2x2x2, 2x2x3, f2l, corners, eo or dr"
check 2 "" "qtmsolve: invalid goal 'crosss': it is neither a goal's name ($goals) nor a pattern of 54 characters (it has 6)$hint" --goal crosss
check 2 "" "qtmsolve: the option '--goal' needs a goal$hint" --htm --goal
half_edge="....U........R.....F..F........D........L........B...."
check 2 "" "qtmsolve: invalid goal '$half_edge': the edge at position UF is given in part (\".F\"): give all of its stickers or none$hint" --goal="$half_edge"
check 2 "" "qtmsolve: invalid cube 'R x' for --to: the rotation \"x\" at column 3 is not a face turn$hint" --to "R x"
check 2 "" "qtmsolve: the option '--to' needs a cube$hint" --to
check 2 "" "qtmsolve: '--goal' does not go with --serve: each request gives its goal and position (the fields \"goal\" and \"to\" of POST /api/solve)$hint" --serve 0 --goal cross
check 2 "" "qtmsolve: '--to' does not go with --serve: each request gives its goal and position (the fields \"goal\" and \"to\" of POST /api/solve)$hint" --to=U --serve 8080
for address in foo 65536 127.0.0.1: :8080 ::1:8080 [::1]x:80 8080x; do
    check 2 "" "qtmsolve: invalid address '$address' for --serve ([ADDR:]PORT, e.g. 8080)$hint" \
        --serve "$address"
done
check 2 "" "qtmsolve: invalid time limit '0' (a whole number of seconds from 1 on)$hint" \
    --serve 8080 --max-seconds 0
check 2 "" "qtmsolve: the option '--max-seconds' needs --serve$hint" --max-seconds=5
serveMode=" does not go with --serve: each request chooses its mode and format (no +, -s, --json or --time)$hint"
check 2 "" "qtmsolve: '--json'$serveMode" --serve=8080 --json
check 2 "" "qtmsolve: '+2'$serveMode" +2 --serve 8080 -s
check 2 "" "qtmsolve: '-s'$serveMode" --serve 8080 -s --time
check 2 "" "qtmsolve: '--time'$serveMode" --time --serve 8080
exit $failed
