#!/usr/bin/env bash
# make test: runs every test through CTest and ends by listing the tests that were
# skipped, each with the reason it gave, so that a missing tool or missing test data is
# seen rather than mistaken for a pass. The status is CTest's: a failed test fails it.
#
#   run_ctest.sh BUILD_DIR JOBS
set -uo pipefail

build=$1
jobs=$2
cd "$build" || exit 1

mkdir -p Testing
ctest --output-on-failure -j "$jobs" 2>&1 | tee Testing/ctest-output.log
status=${PIPESTATUS[0]}

# CTest names the skipped tests at the end of its output ("  12 - Name (Skipped)"); the
# full output of each test is in its log. A test says why it skips on a line of its own:
# GoogleTest after "file:line: Skipped", the scripts after "SKIP: ".
mapfile -t skipped < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' \
  Testing/ctest-output.log)
if [ ${#skipped[@]} -gt 0 ]; then
  echo
  echo "Skipped tests (${#skipped[@]}), with their reasons:"
  for name in "${skipped[@]}"; do
    reason=$(awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name); next }
      !inside { next }
      /^Output:$/ { getline; output = 1; next }
      !output { next }
      /^<end of output>$/ { exit }
      /^SKIP: / { sub(/^SKIP: /, ""); found = $0; exit }
      /: Skipped$/ { reason_follows = 1; next }
      reason_follows && NF { found = $0; exit }
      NF { last = $0 }
      END { print (found != "" ? found : last) }
    ' Testing/Temporary/LastTest.log)
    echo "  $name: ${reason:-no reason given}"
  done
fi
exit "$status"
