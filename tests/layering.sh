#!/bin/bash
# Fails when a module under src/ includes a module above it: the modules, bottom up, are
# listed once here, in the order the README's layout draws them.
set -u
cd "$(dirname "$0")/../src"
order=(parallel cubiecube symmetry coordcube flipslice pruning search qtm console)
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
exit $status
