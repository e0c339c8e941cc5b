#!/bin/bash
# Fails when a module under src/ includes a module above it (or the Python module one above the
# library), or a module of the batch driver
# (batch/driver) or of the page (web/public/js) imports one above it: the modules, bottom up,
# are listed once here, in the order the README's layout draws them.
set -u
cd "$(dirname "$0")/../src"
order=(parallel cubiecube symmetry coordcube flipslice halfturn tablefile pruning bigtable search goal qtm console server main)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
status=0
for dir in */; do
    m=${dir%/}
    if [ -z "${rank[$m]+x}" ]; then
        echo "module $m is not in the layering list"
        status=1
        continue
    fi
    for f in "$m"/*; do
        for inc in $(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$f" | sort -u); do
            if [ -z "${rank[$inc]+x}" ] || [ "${rank[$inc]}" -gt "${rank[$m]}" ]; then
                echo "$f includes $inc, which is not below $m"
                status=1
            fi
        done
    done
done

# The Python module is a binding over the library: it includes the library's modules only.
for f in ../python/*.cpp; do
    for inc in $(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$f" | sort -u); do
        if [ -z "${rank[$inc]+x}" ] || [ "${rank[$inc]}" -gt "${rank[qtm]}" ]; then
            echo "$f includes $inc, which is not below the Python module"
            status=1
        fi
    done
done

cd ../batch/driver
order=(lines solver worker plan store summary run cli)
declare -A prank
for i in "${!order[@]}"; do prank[${order[$i]}]=$i; done
for f in *.py; do
    m=${f%.py}
    [ "$m" = __init__ ] && continue
    if [ -z "${prank[$m]+x}" ]; then
        echo "batch module $m is not in the layering list"
        status=1
        continue
    fi
    for imp in $(sed -n 's/^ *from \. import \(.*\)/\1/p' "$f" | tr ',' '\n' | awk '{print $1}'); do
        if [ -z "${prank[$imp]+x}" ] || [ "${prank[$imp]}" -ge "${prank[$m]}" ]; then
            echo "batch/driver/$f imports $imp, which is not below $m"
            status=1
        fi
    done
done

cd ../../web/public/js
order=(cube net view3d api list main)
declare -A jrank
for i in "${!order[@]}"; do jrank[${order[$i]}]=$i; done
for f in *.js; do
    m=${f%.js}
    if [ -z "${jrank[$m]+x}" ]; then
        echo "page module $m is not in the layering list"
        status=1
        continue
    fi
    for imp in $(grep -o "from '\./[a-z0-9]*\.js'\|import('\./[a-z0-9]*\.js')" "$f" | sed "s|.*\./\([a-z0-9]*\)\.js.*|\1|" | sort -u); do
        if [ -z "${jrank[$imp]+x}" ] || [ "${jrank[$imp]}" -ge "${jrank[$m]}" ]; then
            echo "web/public/js/$f imports $imp, which is not below $m"
            status=1
        fi
    done
done
exit $status
