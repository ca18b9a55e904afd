#!/bin/bash
# Runs the cases of a test program named by `--gtest_filter` patterns, each
# in a process of its own, all at the same time; fails when any fails. For
# runs that mostly wait on the wall clock (a real minute to come), which
# would otherwise hold a test slot each for minutes doing nothing.
#   run_cases_together.sh <program> <filter>...
set -u
program=$1
shift
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
i=0
for filter in "$@"; do
    "$program" --gtest_filter="$filter" >"$logs/$i" 2>&1 &
    pids+=($!)
    i=$((i + 1))
done
status=0
i=0
for pid in "${pids[@]}"; do
    if ! wait "$pid"; then
        status=1
        echo "=== FAILED: ${*:$((i + 1)):1}"
    fi
    i=$((i + 1))
done
i=0
for filter in "$@"; do
    echo "=== $filter"
    cat "$logs/$i"
    i=$((i + 1))
done
exit $status
