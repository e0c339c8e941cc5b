#!/bin/bash
# The installed tree as a user meets it: `cmake --install` of the build into a new prefix, then
# the installed solver's --help and manual page, a solve from another directory with the table
# in the per-user directory, the example built against the installed CMake package and through
# pkg-config, and the Python module imported from the installed tree alone.
# Usage: install.sh BUILD_DIR TABLE_DIR SOURCE_DIR
set -u
build=$1 tables=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

P=$work/prefix
cmake --install "$build" --prefix "$P" > "$work/install.log" || { cat "$work/install.log"; exit 1; }
bin=$P/bin/qtmsolve
for f in bin/qtmsolve bin/qtmbigtable lib/libqtm.a include/qtm/qtm.h include/qtm/search/search.h \
         lib/cmake/qtm/qtmConfig.cmake lib/pkgconfig/qtm.pc share/man/man1/qtmsolve.1; do
    [ -e "$P/$f" ] || fail "not installed: $f"
done

# --help, and the manual page: it renders without warnings and names every option of --help.
help=$("$bin" --help) || fail "--help failed"
[ "$(head -1 <<< "$help")" = \
  "usage: qtmsolve [+[N]] [-s] [-tN] [--htm] [-b | -B] [--table PATH] [--json] [--time]" ] ||
    fail "--help: $(head -1 <<< "$help")"
man=$(MANWIDTH=100 man -l "$P/share/man/man1/qtmsolve.1" 2> "$work/man.err") || fail "man -l failed"
[ -s "$work/man.err" ] && fail "man -l warns: $(cat "$work/man.err")"
grep -q "^QTMSOLVE(1)" <<< "$man" || fail "the manual page has no heading"
grep -q "qtmsolve $("$bin" --version | cut -d' ' -f2)" <<< "$man" || fail "the page has no version"
for option in $(grep -o -- '--[a-z][a-z-]*' <<< "$help" | sort -u) -b -B -s -h; do
    grep -q -- "$option" <<< "$man" || fail "the manual page does not name $option"
done

# A solve from an empty directory, the table found in the per-user directory: the output of a
# run beside the table, one line on standard error naming the file, and nothing written here.
mkdir -p "$work/data/qtm" "$work/elsewhere"
ln -s "$tables/pruntable" "$work/data/qtm/pruntable"
(cd "$tables" && echo "R U R' U'" | "$bin" + > "$work/beside.out" 2> "$work/beside.err")
(cd "$work/elsewhere" && echo "R U R' U'" | env -u QTM_TABLE XDG_DATA_HOME="$work/data" "$bin" + \
    > "$work/elsewhere.out" 2> "$work/elsewhere.err") || fail "the solve from elsewhere failed"
cmp -s "$work/beside.out" "$work/elsewhere.out" || fail "output differs: $(diff "$work/beside.out" "$work/elsewhere.out")"
[ -s "$work/beside.err" ] && fail "a solve beside the table writes to standard error: $(cat "$work/beside.err")"
[ "$(cat "$work/elsewhere.err")" = "using the table file $work/data/qtm/pruntable" ] ||
    fail "standard error: $(cat "$work/elsewhere.err")"
grep -q "^U R U' R'  (4q\*)$" "$work/elsewhere.out" || fail "no solution: $(cat "$work/elsewhere.out")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files written in the working directory: $(ls -A "$work/elsewhere")"

# The example against the installed package (find_package(qtm), qtm::qtm), and through pkg-config.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$P" \
    -DEXAMPLE="$source/examples/solve_line.cpp" > "$work/consumer.log" 2>&1 &&
    cmake --build "$work/consumer" >> "$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log"; fail "the example does not build against the installed package"; }
flags=$(PKG_CONFIG_PATH=$P/lib/pkgconfig pkg-config --cflags --libs qtm) || fail "pkg-config"
g++ -O1 "$source/examples/solve_line.cpp" $flags -o "$work/solve_line_pc" ||
    fail "the example does not build through pkg-config"
for example in "$work/consumer/solve_line" "$work/solve_line_pc"; do
    got=$(cd "$tables" && echo "R U R' U'" | "$example")
    [ "$got" = "U R U' R' (4q)" ] || fail "$example printed '$got'"
done

# The Python module from the installed tree alone, when it was built.
if [ -n "${QTM_PYTHON:-}" ]; then
    site=$(find "$P/lib" -type d -name site-packages | head -1)
    [ -n "$site" ] || fail "no site-packages under $P/lib"
    got=$(cd "$work/elsewhere" && PYTHONPATH=$site "$QTM_PYTHON" -c 'import qtm; print(qtm.__file__)') ||
        fail "import qtm from the installed tree"
    case $got in "$site"/*) ;; *) fail "qtm imported from $got, not from $site" ;; esac
fi

[ $status -eq 0 ] && echo "install: all checks passed"
exit $status
