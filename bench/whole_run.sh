# Shared by the whole-run benchmarks of pelm (sourced, not run): the sysop's template and
# address list, and the medians of what bench/measure recorded.

# Writes the announcement into $1, aged so that pelm keeps it in memory: a template whose
# modification or change time is within the last second is read again for every message.
# The change time cannot be set back, so this waits for it to age.
write_template() {
  cat > "$1" <<'MAIL'
Hello @Name,

This is the monthly announcement of our network. The new nodelist is out,
and the hub schedule changes on the first of the month. Please check that
your mailer polls the right hub, and that your echomail links are still up.

Questions go to the coordinator by netmail.

Thank you and have a good month.
MAIL
  touch -d '1 minute ago' "$1"
  sleep 2
}

# Writes a list of $1 recipients into $2: line i is Sysop_Number_i at 2:(5000 + i % 50)/i,
# every line a node of its own, all in zone 2.
write_list() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "Sysop_Number_%d 2:%d/%d\r\n", i, 5000 + i % 50, i }' > "$2"
}

# The median of the numbers on standard input, one a line.
middle() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The median of column $1 (or of the sum of columns $1 and $2) of a times file $3.
median() { awk -v a="$1" -v b="${2:-0}" '{ print $a + (b ? $b : 0) }' "$3" | middle; }
# The median of the rounds' ratios of the times files $2 (the program) and $3 (its floor):
# each round's two runs ran side by side, so a machine whose speed drifts over the
# benchmark disturbs a ratio less than the medians. $1 is "wall" or "cpu".
paired_ratio() {
  paste "$2" "$3" | awk -v what="$1" '{ print what == "wall" ? $1 / $5 : ($2 + $3) / ($6 + $7) }' | middle
}
# Runs the caller's pelm and floor for $n once each under strace, after the caller's fresh,
# and prints the system calls of each per one of the $n, under the title $1.
compare_system_calls() {
  if ! command -v strace > /dev/null; then
    echo "$1: strace is missing (apt-get install strace)"
    return
  fi
  fresh
  pelm strace -f -c -o "$work/pelm.strace"
  floor strace -f -c -o "$work/floor.strace"
  calls() { awk '$NF == "total" { print $4 }' "$1"; }
  awk -v title="$1" -v n="$n" -v p="$(calls "$work/pelm.strace")" -v f="$(calls "$work/floor.strace")" 'BEGIN {
    printf "%s (N=%d, start-up included): pelm %.1f, floor %.1f\n", title, n, p / n, f / n }'
}
