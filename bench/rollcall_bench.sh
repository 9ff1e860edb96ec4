#!/usr/bin/env bash
# rollcall against cat: converts a nodelist of 30,000 node lines (made up here) and the
# largest real nodelist of the shared test data, and times each against cat copying the
# same file to /dev/null. Prints the ratio of the best times and rollcall's peak memory,
# also for a list ten times as long, to show that memory does not grow with the list.
set -euo pipefail
build=${1:-build-bench}
rollcall="$build/rollcall"
runs=${ROLLCALL_BENCH_RUNS:-30}
here=$(cd "$(dirname "$0")" && pwd)
testdata="$here/../../shared/testdata/nodelists"

[ -x "$rollcall" ] || { echo "rollcall is not built in $build"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A nodelist of made-up systems: zones of 10 nets, nets of 100 node lines.
make_list() {
  awk -v nodes="$1" 'BEGIN {
    printf ";A Made-up nodelist of %d node lines\r\n", nodes
    for (i = 0; i < nodes; i++) {
      if (i % 1000 == 0) printf "Zone,%d,Zone_%d,Somewhere,Zone_Keeper_%d,1-555-000-0000,9600,CM\r\n", i / 1000 + 1, i / 1000 + 1, i
      if (i % 100 == 0) printf "Host,%d,Net_%d,Somewhere,Net_Keeper_%d,1-555-000-0001,9600,CM,XA\r\n", 100 + i / 100, i / 100, i
      printf ",%d,Bulletin_Board_%d,Some_Town_ST,Sysop_Number_%d,1-555-%03d-%04d,33600,CM,XA,V34,V32B,V42B\r\n", i % 100 + 1, i, i, i % 1000, i
    }
    printf "\032"
  }' > "$2"
}

# Best wall time of $runs runs, in microseconds.
best_of() {
  local best=999999999 start end took
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    "$@" > /dev/null
    end=${EPOCHREALTIME/./}
    took=$((end - start))
    ((took < best)) && best=$took
  done
  echo "$best"
}

# Peak resident memory of one run, in KiB.
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
  elif command -v python3 > /dev/null; then
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  else
    echo "n/a (install the time package)"
  fi
}

cat_to_null() { cat "$1"; }

measure() {
  local label=$1 list=$2 lines cat_us roll_us
  lines=$(tr -cd '\n' < "$list" | wc -c)
  cat_us=$(best_of cat_to_null "$list")
  roll_us=$(best_of "$rollcall" "$list" "$work/out.lst")
  awk -v l="$label" -v n="$lines" -v b="$(wc -c < "$list")" -v c="$cat_us" -v r="$roll_us" 'BEGIN {
    printf "%-40s %6d lines %8d bytes  cat %7.2f ms  rollcall %7.2f ms  ratio %.2f\n", l, n, b, c / 1000, r / 1000, r / c
  }'
  echo "  rollcall peak memory: $(peak_kib "$rollcall" "$list" "$work/out.lst") KiB"
}

make_list 30000 "$work/synthetic-30000.nodelist"
make_list 300000 "$work/synthetic-300000.nodelist"
echo "best of $runs runs each; cat writes to /dev/null, rollcall to a file"
measure "made-up nodelist, 30,000 node lines" "$work/synthetic-30000.nodelist"
if [ -d "$testdata" ]; then
  largest=$(ls -S "$testdata"/* | head -1)
  measure "$(basename "$largest")" "$largest"
fi
measure "made-up nodelist, 300,000 node lines" "$work/synthetic-300000.nodelist"
