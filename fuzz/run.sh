#!/usr/bin/env bash
# Runs every fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer for
# FUZZ_SECONDS each (60 by default), or only the targets named after the build directory.
# $1 is the build directory configured with -DPELLMOR_FUZZ=ON. Any finding stops the run
# with a non-zero status; the input that caused it is left in $build/fuzz/artifacts/ as
# crash-*, leak-*, oom-* or timeout-*. Ends with each target's executions per second.
set -euo pipefail
build=${1:-build-fuzz}
shift || true
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
shared=${PELLMOR_TESTDATA:-$here/../../shared/testdata}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(address_fuzz config_fuzz convert_fuzz generate_fuzz msg_read_fuzz)

generated="$build/fuzz/generated"
artifacts="$build/fuzz/artifacts"
mkdir -p "$generated/msg_read_fuzz" "$artifacts"

# A stored message of 8 KB, whose lines run through several windows of the reader.
{ printf 'A'; head -c 35 /dev/zero; printf 'B'; head -c 35 /dev/zero; head -c 72 /dev/zero
  printf '07 Mar 24  14:05:09'; head -c 27 /dev/zero
  for i in $(seq 1 280); do printf 'line %04d of a long message\r' "$i"; done
  printf '\001TOPT 4\r\000'
} > "$generated/msg_read_fuzz/long.msg"

# Per target: the longest input, and the real files that seed it when they are there.
max_len() {
  case $1 in
    address_fuzz) echo 300 ;;
    config_fuzz | generate_fuzz) echo 4096 ;;
    # Long texts are slow to read at every width and show nothing short ones do not: the
    # reader's positions beyond 64 KB are tested by its unit tests.
    msg_read_fuzz) echo 8192 ;;
    *) echo 65536 ;;
  esac
}
shared_seeds() {
  case $1 in
    msg_read_fuzz) echo "$shared/msg" ;;
    convert_fuzz) echo "$shared/nodelists $shared/pointlists" ;;
  esac
}

summary=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  dirs=("$corpus" "$here/seeds/$target")
  [ -d "$generated/$target" ] && dirs+=("$generated/$target")
  for extra in $(shared_seeds "$target"); do
    [ -d "$extra" ] && dirs+=("$extra")
  done
  echo "== $target: $seconds s"
  log="$build/fuzz/$target.log"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "${dirs[@]}" >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" || true
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$target: ${rate:-?} executions per second (${runs:-?} inputs)")
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "$target found a fault (status $status); the input is in $artifacts, the log in $log"
    exit "$status"
  fi
done
printf '%s\n' "${summary[@]}"
