#!/usr/bin/env bash
# rollcall against cat: converts the 1996 FidoNet nodelist of the shared test data and a
# made-up nodelist of 300,000 lines, each into a file, and times it against cat copying
# the same list into a file. Runs alternate between the two programs; the ratio is that of
# the medians. Then rollcall's peak memory for both lists, which must not grow with the
# list. Last, the weekly difference: applying it to last week's list and converting the
# result, against converting the finished list of the week (goal: 1.5 times at most), for
# the real week of the shared test data and a made-up week of 300,000 lines.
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

# The week after the list $1: every 1000th node line changed and the first line new. Writes
# the new list to $2 and the difference that makes it to $3. The new first line announces
# the list's check number, as published lists do, so that applying checks it: rollcall
# itself tells the number, warning about the 0 put there first.
make_week() {
  awk -v new="$2" -v diff="$3" '
    BEGIN { RS = "\r\n"; ORS = "\r\n" }
    function copy_pending() { if (pending > 0) print "C" pending > diff; pending = 0 }
    NR == 1 {
      print $0 > diff; print "D1" > diff; print "A1" > diff
      print ";A Made-up nodelist, the week after -- Day number 107 : 0" > diff
      print ";A Made-up nodelist, the week after -- Day number 107 : 0" > new
      next
    }
    $0 == "\032" { next }
    NR % 1000 == 0 && substr($0, 1, 1) == "," {
      copy_pending(); print "D1" > diff; print "A1" > diff
      print $0 "_Moved" > diff; print $0 "_Moved" > new
      next
    }
    { pending++; print $0 > new }
    END { copy_pending(); printf "\032" > new }
  ' "$1"
  local crc
  crc=$("$rollcall" "$2" "$work/crc.lst" 2>&1 >/dev/null |
    sed -n 's/.* on its first line, \([0-9]*\) computed.*/\1/p')
  [ -n "$crc" ] || { echo "rollcall told no check number for the made-up week"; exit 1; }
  sed -i "s/Day number 107 : 0\r\$/Day number 107 : $crc\r/" "$2" "$3"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rollcall_applying() { "$rollcall" --apply="$2" "$1" "$work/applied.lst" > /dev/null; }

# Applying the difference $3 to $2 and converting, against converting the finished list $4.
measure_week() {
  local label=$1 old=$2 diff=$3 finished=$4 done_times=() applied_times=() i
  rollcall_into_file "$finished"
  rollcall_applying "$old" "$diff"
  cmp -s "$work/mail.lst" "$work/applied.lst" || { echo "$label: the difference gives another list"; exit 1; }
  for ((i = 0; i < runs; i++)); do
    done_times+=("$(time_us rollcall_into_file "$finished")")
    applied_times+=("$(time_us rollcall_applying "$old" "$diff")")
  done
  awk -v l="$label" -v n="$(tr -cd '\n' < "$finished" | wc -c)" -v b="$(wc -c < "$diff")" \
    -v f="$(median "${done_times[@]}")" -v a="$(median "${applied_times[@]}")" 'BEGIN {
    printf "%-30s %7d lines, difference %8d bytes  finished %7.2f ms  applied %7.2f ms  applied/finished %.2f\n", l, n, b, f / 1000, a / 1000, a / f
  }'
}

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

echo "rollcall applying a week's difference and converting, against converting the finished" \
  "list (goal: 1.5 at most); medians of $runs interleaved runs each"
week="$testdata/nodediff"
if [ -f "$week/tqwnet.093" ]; then
  measure_week "tqwnet, day 093 to day 135" "$week/tqwnet.093" "$week/tqwnet.d35" "$week/tqwnet.135"
else
  echo "the real week is not at $week (set PELLMOR_TESTDATA to the shared testdata): skipped"
fi
make_week "$work/made-up-300000.nodelist" "$work/week-after.nodelist" "$work/week.diff"
measure_week "made-up week" "$work/made-up-300000.nodelist" "$work/week.diff" \
  "$work/week-after.nodelist"
