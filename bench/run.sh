#!/usr/bin/env bash
# Runs every benchmark program built in the given build directory, then every
# whole-program benchmark script beside this file.
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
for program in "$build"/bench/*_bench; do
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true
done
for script in "$here"/*_bench.sh; do
  echo "== $(basename "$script")"
  "$script" "$build"
done
