#!/usr/bin/env bash
# Installs what the fuzz build needs, clang 14 with its libFuzzer and sanitizer runtimes, from
# Debian's packages when it is not there yet. Needs root (as on the CI machine).
set -euo pipefail
if command -v clang++-14 >/dev/null && ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    exit 0
fi
echo "installing clang-14 and libclang-rt-14-dev for the fuzz build"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq clang-14 libclang-rt-14-dev >/dev/null
