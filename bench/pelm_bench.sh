#!/usr/bin/env bash
# Whole-run benchmark of pelm: N messages into an empty netmail directory, against
# store_floor doing only what storing N such messages needs. Prints the ratio
# pelm/floor for each N and pelm's peak memory.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/mail.txt" <<'MAIL'
Hello @Name,

This is the monthly announcement of our network. The new nodelist is out,
and the hub schedule changes on the first of the month. Please check that
your mailer polls the right hub, and that your echomail links are still up.

Questions go to the coordinator by netmail.

Thank you and have a good month.
MAIL

command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing: apt-get install time"; exit 1; }

peak_kb() {  # the largest resident set of the command, in kilobytes
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 || true
  cat "$work/peak"
}

for n in 1000 10000; do
  list="$work/list-$n.txt"
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "Sysop_Number_%d 2:%d/%d\r\n", i, 5000 + i % 50, i }' > "$list"
  best_pelm=99999999999; best_floor=99999999999
  for round in 1 2 3; do
    rm -rf "$work/run"; mkdir -p "$work/run/netmail"
    printf 'NETMAILPATH %s\r\nKILLSENT no\r\nFROMNAME Bench_Sender\r\nFROMADDRESS 2:5020/1.1\r\nORIGIN "Bench station"\r\n' "$work/run/netmail" > "$work/run/pelm.cfg"
    start=$(date +%s%N)
    (cd "$work/run" && "$build/pelm" "$work/mail.txt" "$list" -KS Monthly_news > "$work/pelm.out")
    end=$(date +%s%N)
    t=$(( (end - start) / 1000 ))
    [ "$t" -lt "$best_pelm" ] && best_pelm=$t
    count=$(ls "$work/run/netmail" | wc -l)
    [ "$count" -eq "$n" ] || { echo "pelm wrote $count messages, not $n"; exit 1; }
    sample="$work/run/netmail/1.msg"

    rm -rf "$work/floor"; mkdir -p "$work/floor"
    start=$(date +%s%N)
    "$build/bench/store_floor" "$work/floor" "$n" "$sample"
    end=$(date +%s%N)
    t=$(( (end - start) / 1000 ))
    [ "$t" -lt "$best_floor" ] && best_floor=$t
  done
  rm -rf "$work/run"; mkdir -p "$work/run/netmail"
  printf 'NETMAILPATH %s\r\nKILLSENT no\r\nFROMNAME Bench_Sender\r\nFROMADDRESS 2:5020/1.1\r\nORIGIN "Bench station"\r\n' "$work/run/netmail" > "$work/run/pelm.cfg"
  peak=$(cd "$work/run" && peak_kb "$build/pelm" "$work/mail.txt" "$list" -KS Monthly_news)
  awk -v n="$n" -v p="$best_pelm" -v f="$best_floor" -v m="$peak" 'BEGIN {
    printf "pelm N=%d: pelm %.3f s, floor %.3f s, pelm/floor %.2f, pelm peak memory %.1f MB\n",
           n, p / 1e6, f / 1e6, p / f, m / 1024 }'
done
