#!/usr/bin/env bash
# Builds the parser's fuzz target with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for a bounded time, starting from the seed corpus and the regression inputs.
#
#   fuzz/run.sh 60                       # one minute, build in ./build-fuzz
#   fuzz/run.sh 600 /tmp/fuzz            # ten minutes, build elsewhere
#
# New inputs go to BUILD/corpus, never into fuzz/corpus. An input that makes the target fail is
# saved as BUILD/crashes/crash-*; copy it into fuzz/regressions/ so the test run replays it.
# Exit status 0 when the run ends without a failure.
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
mkdir -p "$build/corpus" "$build/crashes"

# The target and every library and console source (not the process entry, nor the server with
# its HTTP library and built-in page), so that a new module is fuzzed without a change here.
sources=(fuzz/parse_fuzz.cpp)
for s in "$root"/src/*/*.cpp; do
    case $s in
    "$root"/src/main/* | "$root"/src/server/*) ;;
    *) sources+=("${s#"$root"/}") ;;
    esac
done
objects=()
for s in "${sources[@]}"; do
    o=$build/$(basename "$s" .cpp).o
    objects+=("$o")
    clang++-14 -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined \
        -fno-sanitize-recover=undefined -I "$root/src" -c "$root/$s" -o "$o" &
done
wait
clang++-14 -fsanitize=fuzzer,address,undefined "${objects[@]}" -pthread -o "$build/parse_fuzz"

# Inputs up to 1024 bytes: enough for several lines, and lines longer than the 255 characters
# of one read.
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
"$build/parse_fuzz" -max_total_time="$seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
    -dict="$root/fuzz/parse.dict" -artifact_prefix="$build/crashes/" \
    "$build/corpus" "$root/fuzz/corpus" $(ls -d "$root/fuzz/regressions" 2>/dev/null)
