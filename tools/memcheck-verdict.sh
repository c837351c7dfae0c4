#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the memcheck logs of a `make valgrind` run (one file per process) and
# fails unless every checked process ended with no errors and no definite
# leaks. A log without a summary means the process was killed before
# memcheck could finish; that counts as a failure too, since nothing was
# checked at its exit.
set -euo pipefail
dir=${1:?usage: memcheck-verdict.sh LOG_DIR}

shopt -s nullglob
logs=("$dir"/*.log)
if [ ${#logs[@]} -eq 0 ]; then
    echo "memcheck: no logs in $dir: the programs did not run under valgrind" >&2
    exit 1
fi

bad=0
unfinished=0
for log in "${logs[@]}"; do
    if ! grep -q 'ERROR SUMMARY:' "$log"; then
        unfinished=$((unfinished + 1))
        echo "== $log: no summary (process killed?)" >&2
        sed -n '1,12p' "$log" >&2
    elif ! grep -q 'ERROR SUMMARY: 0 errors' "$log" || grep -q 'definitely lost: [1-9]' "$log"; then
        bad=$((bad + 1))
        echo "== $log" >&2
        cat "$log" >&2
    fi
done

definite=$({ grep -h 'definitely lost:' "${logs[@]}" || true; } | awk '{gsub(",", "", $4); n += $4} END {print n + 0}')
echo "memcheck: ${#logs[@]} processes checked, $bad with errors or definite leaks," \
    "$unfinished unfinished, $definite bytes definitely lost in all"
[ $bad -eq 0 ] && [ $unfinished -eq 0 ]
