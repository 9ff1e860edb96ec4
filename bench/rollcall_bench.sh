#!/usr/bin/env bash
# rollcall against cat: converts the 1996 FidoNet nodelist of the shared test data and a
# made-up nodelist of 300,000 lines, each into a file, and times it against cat copying
# the same list into a file. Runs alternate between the two programs; the ratio is that of
# the medians. Then rollcall's peak memory for both lists, which must not grow with the
# list.
#
#   bench/rollcall_bench.sh [BUILD_DIR]    (ROLLCALL_BENCH_RUNS runs each, default 11)
set -euo pipefail
build=${1:-build-bench}
rollcall="$build/rollcall"
runs=${ROLLCALL_BENCH_RUNS:-11}
here=$(cd "$(dirname "$0")" && pwd)
testdata=${PELLMOR_TESTDATA:-$here/../../shared/testdata}
real_list="$testdata/nodelists/fidonet-1996-362.nodelist.362"

[ -x "$rollcall" ] || { echo "rollcall is not built in $build"; exit 1; }
((runs >= 5)) || { echo "ROLLCALL_BENCH_RUNS must be 5 or more"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A nodelist of made-up systems, $1 lines in all: zones of 10 nets, nets of 100 nodes.
make_list() {
  awk -v lines="$1" 'BEGIN {
    printf ";A Made-up nodelist of %d lines\r\n", lines
    n = 1
    for (i = 0; n < lines; i++) {
      if (i % 1000 == 0 && n < lines) { printf "Zone,%d,Zone_%d,Somewhere,Zone_Keeper_%d,1-555-000-0000,9600,CM\r\n", i / 1000 + 1, i / 1000 + 1, i; n++ }
      if (i % 100 == 0 && n < lines) { printf "Host,%d,Net_%d,Somewhere,Net_Keeper_%d,1-555-000-0001,9600,CM,XA\r\n", 100 + i / 100, i / 100, i; n++ }
      if (n < lines) { printf ",%d,Bulletin_Board_%d,Some_Town_ST,Sysop_Number_%d,1-555-%03d-%04d,33600,CM,XA,V34,V32B,V42B\r\n", i % 100 + 1, i, i, i % 1000, i; n++ }
    }
    printf "\032"
  }' > "$2"
}

# Wall time of one command, in microseconds.
time_us() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@"
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat_into_file() { cat "$1" > "$work/cat.out"; }
rollcall_into_file() { "$rollcall" "$1" "$work/mail.lst" > /dev/null; }

# Peak resident memory of one run, in KiB.
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
  else
    echo "n/a (install the time package)"
  fi
}

measure() {
  local label=$1 list=$2 cat_times=() roll_times=() i
  # One run of each first, so both outputs exist and the list is in the page cache: every
  # timed run replaces a file, as a weekly run does.
  cat_into_file "$list"
  rollcall_into_file "$list"
  for ((i = 0; i < runs; i++)); do
    cat_times+=("$(time_us cat_into_file "$list")")
    roll_times+=("$(time_us rollcall_into_file "$list")")
  done
  awk -v l="$label" -v n="$(tr -cd '\n' < "$list" | wc -c)" -v b="$(wc -c < "$list")" \
    -v c="$(median "${cat_times[@]}")" -v r="$(median "${roll_times[@]}")" 'BEGIN {
    printf "%-38s %7d lines %9d bytes  cat %7.2f ms  rollcall %7.2f ms  rollcall/cat %.2f\n", l, n, b, c / 1000, r / 1000, r / c
  }'
}

echo "rollcall against cat, both writing a file in $(dirname "$work") ($(nproc) cores);" \
  "medians of $runs interleaved runs each"
if [ -f "$real_list" ]; then
  measure "FidoNet nodelist of 1996 (day 362)" "$real_list"
else
  echo "the 1996 nodelist is not at $real_list (set PELLMOR_TESTDATA to the shared testdata): skipped"
fi
make_list 300000 "$work/made-up-300000.nodelist"
measure "made-up nodelist" "$work/made-up-300000.nodelist"

make_list 30000 "$work/made-up-30000.nodelist"
echo "rollcall peak memory: $(peak_kib "$rollcall" "$work/made-up-30000.nodelist" "$work/mail.lst") KiB" \
  "for 30,000 lines, $(peak_kib "$rollcall" "$work/made-up-300000.nodelist" "$work/mail.lst") KiB for 300,000 lines"
