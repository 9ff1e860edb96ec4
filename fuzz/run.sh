#!/usr/bin/env bash
# Runs the fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer, 60 seconds
# each by default (FUZZ_SECONDS). $1 is the build directory configured with
# -DPELLMOR_FUZZ=ON. Any finding stops the run with a non-zero status; the input that
# caused it is left in the current directory as crash-*, leak-* or timeout-*.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)

corpus="$build/fuzz/corpus/msg_read"
seeds="$build/fuzz/seeds/msg_read"
mkdir -p "$corpus" "$seeds"
# Seeds: a netmail as pelm writes it, one with CR LF lines, one without its terminating 0.
header() {  # from, to, subject, date text: the 190-byte header
  printf '%s' "$1"; head -c $((36 - ${#1})) /dev/zero
  printf '%s' "$2"; head -c $((36 - ${#2})) /dev/zero
  printf '%s' "$3"; head -c $((72 - ${#3})) /dev/zero
  printf '%s' "$4"; head -c $((20 - ${#4})) /dev/zero
  head -c 26 /dev/zero
}
{ header "Sender One" "Recipient Two" "Test" "07 Mar 24  14:05:09"
  printf '\001FMPT 5\r\001INTL 1:200/3 1:100/1\rHello\r \r--- FTN Pellmor 1.0 for DOS\r\000'
} > "$seeds/netmail.msg"
{ header "A" "B" "" "Mon  7 Mar 24 02:05"
  printf '\001INTL 2:5020/1 2:5020/2\r\n\001TOPT 7\r\nthe quick brown fox\r\n\000'
} > "$seeds/crlf.msg"
{ header "A" "B" "" "07-03-1994 22:01"
  printf 'FMPT 3\rno end\215\n'
} > "$seeds/open.msg"

# Over 64 KB, with its last control line beyond the reach of 16-bit positions.
{ header "A" "B" "" "07 Mar 24  14:05:09"
  for i in $(seq 1 2400); do printf 'line %04d of a long message\r' "$i"; done
  printf '\001TOPT 4\r\000'
} > "$seeds/long.msg"

dirs=("$corpus" "$seeds")
shared="$here/../../shared/testdata/msg"
[ -d "$shared" ] && dirs+=("$shared")

"$build/fuzz/msg_read_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 "${dirs[@]}"
