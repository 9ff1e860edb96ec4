#!/usr/bin/env bash
# Whole-run benchmark of pelm: N messages into an empty netmail directory, against
# store_floor doing only what storing N such messages needs (create a uniquely named file,
# one write, close, a rename that replaces nothing). For N = 1,000, 10,000 and 30,000 it
# runs both PELM_BENCH_RUNS times (11 by default, at least 5), interleaved, each in a
# fresh directory, and prints the medians: wall time and the ratio pelm/floor, CPU time
# (user and system) and its ratio, which a busy machine disturbs less, and the peak
# memory. Then the system calls per message of both, when strace is there.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${PELM_BENCH_RUNS:-11}
((runs >= 5)) || runs=5
sizes=${PELM_BENCH_SIZES:-1000 10000 30000}
measure="$build/bench/measure"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/whole_run.sh"

for program in "$build/pelm" "$build/bench/store_floor" "$measure"; do
  [ -x "$program" ] || { echo "$program is not built"; exit 1; }
done

write_template "$work/mail.txt"
printf 'NETMAILPATH %s\r\nKILLSENT no\r\nFROMNAME Bench_Sender\r\nFROMADDRESS 2:5020/1.1\r\nORIGIN "Bench station"\r\n' \
  "$work/netmail" > "$work/pelm.cfg"
for n in $sizes; do
  write_list "$n" "$work/list-$n.txt"
done

fresh() { rm -rf "$work/netmail" "$work/floor"; mkdir "$work/netmail" "$work/floor"; }
# Progress lines go to a file, as when pelm runs from cron or a script.
pelm() { (cd "$work" && "$@" "$build/pelm" mail.txt "list-$n.txt" -KS Monthly_news > "$work/pelm.out"); }
floor() { "$@" "$build/bench/store_floor" "$work/floor" "$n" "$work/sample.msg"; }

first=${sizes%% *}
n=$first
fresh
pelm
cp "$work/netmail/1.msg" "$work/sample.msg"

for ((round = 0; round < runs; round++)); do
  for n in $sizes; do
    # Every other round the floor goes first, so that neither always meets a warmer cache.
    for which in $( ((round % 2)) && echo "floor pelm" || echo "pelm floor"); do
      fresh
      "$which" "$measure" "$work/$which-$n.times"
      if [ "$which" = pelm ]; then
        count=$(find "$work/netmail" -name '*.msg' | wc -l)
        [ "$count" -eq "$n" ] || { echo "pelm wrote $count messages, not $n"; exit 1; }
      fi
    done
  done
done

ratio() { paired_ratio "$1" "$work/pelm-$n.times" "$work/floor-$n.times"; }

echo "pelm against the floor: $runs interleaved rounds, fresh directory per run, $(nproc) cores;"
echo "times are medians, pelm/floor the median of the rounds' ratios"
for n in $sizes; do
  awk -v n="$n" -v pw="$(median 1 0 "$work/pelm-$n.times")" -v fw="$(median 1 0 "$work/floor-$n.times")" \
    -v pc="$(median 2 3 "$work/pelm-$n.times")" -v fc="$(median 2 3 "$work/floor-$n.times")" \
    -v rw="$(ratio wall)" -v rc="$(ratio cpu)" 'BEGIN {
    printf "pelm N=%d: pelm %.3f s, floor %.3f s, pelm/floor %.2f; CPU time %.3f s against %.3f s, %.2f\n",
           n, pw / 1e6, fw / 1e6, rw, pc / 1e6, fc / 1e6, rc }'
done
for n in $sizes; do
  awk -v n="$n" -v p="$(median 4 0 "$work/pelm-$n.times")" -v f="$(median 4 0 "$work/floor-$n.times")" 'BEGIN {
    printf "pelm N=%d: peak memory %.1f MB (floor %.1f MB)\n", n, p / 1024, f / 1024 }'
done

n=$first
compare_system_calls "system calls per message"
