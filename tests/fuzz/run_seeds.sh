#!/usr/bin/env bash
# run_seeds.sh TARGET SEEDS RUNS: runs a fuzz target over its seed corpus and on until RUNS
# runs in all, with a fixed random seed; new inputs and any crash go to a temporary
# directory (named on failure), never into the seeds kept in git.
set -eu
target=$1 seeds=$2 runs=$3
work=$(mktemp -d)
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if "$target" -runs="$runs" -seed=1 -timeout=20 -artifact_prefix="$work/" "$work" "$seeds" >"$work/log" 2>&1; then
    grep -E '^(#[0-9]+ +(INITED|DONE)|Done)' "$work/log" || true
    rm -rf "$work"
else
    cat "$work/log"
    echo "run_seeds: $target failed; its log, inputs and crash are in $work" >&2
    exit 1
fi
