#!/usr/bin/env bash
# Whole-run benchmark of pelm: N messages into an empty netmail directory, against
# store_floor doing only what storing N such messages needs (create a uniquely named file,
# one write, close, a rename that replaces nothing). For N = 1,000, 10,000 and 30,000 it
# prints the median of PELM_BENCH_RUNS (at least 5) runs of each, interleaved, with a
# fresh directory for every run, and the ratio pelm/floor; then pelm's peak memory and the
# system calls per message of both.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${PELM_BENCH_RUNS:-5}
((runs >= 5)) || runs=5
sizes=${PELM_BENCH_SIZES:-1000 10000 30000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing: apt-get install time"; exit 1; }
[ -x "$build/pelm" ] && [ -x "$build/bench/store_floor" ] || { echo "pelm or store_floor is not built in $build"; exit 1; }

cat > "$work/mail.txt" <<'MAIL'
Hello @Name,

This is the monthly announcement of our network. The new nodelist is out,
and the hub schedule changes on the first of the month. Please check that
your mailer polls the right hub, and that your echomail links are still up.

Questions go to the coordinator by netmail.

Thank you and have a good month.
MAIL
# A sysop's template was written before the run, not within the last second (a template
# changed that recently is read again for every message).
touch -d '1 minute ago' "$work/mail.txt"
printf 'NETMAILPATH %s\r\nKILLSENT no\r\nFROMNAME Bench_Sender\r\nFROMADDRESS 2:5020/1.1\r\nORIGIN "Bench station"\r\n' \
  "$work/netmail" > "$work/pelm.cfg"

fresh_netmail() { rm -rf "$work/netmail" "$work/floor"; mkdir "$work/netmail" "$work/floor"; }
run_pelm() { (cd "$work" && "$build/pelm" mail.txt "list-$1.txt" -KS Monthly_news > "$work/pelm.out"); }
run_floor() { "$build/bench/store_floor" "$work/floor" "$1" "$work/sample.msg"; }

# Wall time of one command in microseconds.
time_us() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@"
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for n in $sizes; do
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "Sysop_Number_%d 2:%d/%d\r\n", i, 5000 + i % 50, i }' > "$work/list-$n.txt"
done
first=$(echo $sizes | awk '{ print $1 }')
fresh_netmail
run_pelm "$first"
cp "$work/netmail/1.msg" "$work/sample.msg"

echo "pelm against the floor: median of $runs interleaved runs each, fresh directory per run, $(nproc) cores"
for n in $sizes; do
  : > "$work/pelm-$n.times"
  : > "$work/floor-$n.times"
done
for ((round = 0; round < runs; round++)); do
  for n in $sizes; do
    # Every other round the floor goes first, so neither always meets a warmer cache.
    for which in $( ((round % 2)) && echo "floor pelm" || echo "pelm floor"); do
      fresh_netmail
      time_us "run_$which" "$n" >> "$work/$which-$n.times"
      if [ "$which" = pelm ]; then
        count=$(find "$work/netmail" -name '*.msg' | wc -l)
        [ "$count" -eq "$n" ] || { echo "pelm wrote $count messages, not $n"; exit 1; }
      fi
    done
  done
done
for n in $sizes; do
  pelm_us=$(median < "$work/pelm-$n.times")
  floor_us=$(median < "$work/floor-$n.times")
  awk -v n="$n" -v p="$pelm_us" -v f="$floor_us" 'BEGIN {
    printf "pelm N=%d: pelm %.3f s, floor %.3f s, pelm/floor %.2f\n", n, p / 1e6, f / 1e6, p / f }'
done

for n in $sizes; do
  fresh_netmail
  (cd "$work" && /usr/bin/time -f '%M' -o "$work/peak" "$build/pelm" mail.txt "list-$n.txt" -KS Monthly_news > "$work/pelm.out")
  fresh_netmail
  /usr/bin/time -f '%M' -o "$work/floor-peak" "$build/bench/store_floor" "$work/floor" "$n" "$work/sample.msg"
  awk -v n="$n" -v m="$(tail -1 "$work/peak")" -v f="$(tail -1 "$work/floor-peak")" 'BEGIN {
    printf "pelm N=%d: peak memory %.1f MB (floor %.1f MB)\n", n, m / 1024, f / 1024 }'
done

if command -v strace >/dev/null; then
  n=$first
  fresh_netmail
  (cd "$work" && strace -f -c -o "$work/pelm.strace" "$build/pelm" mail.txt "list-$n.txt" -KS Monthly_news > "$work/pelm.out")
  strace -f -c -o "$work/floor.strace" "$build/bench/store_floor" "$work/floor" "$n" "$work/sample.msg"
  calls() { awk '$NF == "total" { print $4 }' "$1"; }
  awk -v n="$n" -v p="$(calls "$work/pelm.strace")" -v f="$(calls "$work/floor.strace")" 'BEGIN {
    printf "system calls per message (N=%d, start-up included): pelm %.1f, floor %.1f\n", n, p / n, f / n }'
else
  echo "system calls per message: strace is missing (apt-get install strace)"
fi
