#!/usr/bin/env bash
# The main job on bundled samples: rollcall turns a sample nodelist and pointlist into
# an address list, pelm writes one announcement per line of it into a fresh netmail
# directory, and msgdump shows what was written.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work="$build/demo"
rm -rf "$work"
mkdir -p "$work/netmail"
cp "$here/pelm.cfg" "$here/announcement.txt" "$work/"
cd "$work"

echo "== rollcall: nodelist and pointlist to an address list"
"$build/rollcall" "$here/sample.nodelist" nodes.lst
"$build/rollcall" "$here/sample.pointlist" points.lst
cat nodes.lst points.lst > mail.lst
echo
echo "== the address list"
tr -d '\r' < mail.lst
echo
echo "== pelm: one netmail message per list line"
"$build/pelm" announcement.txt mail.lst -KS Sample_network_news
echo
echo "== what pelm wrote into $work/netmail"
ls netmail
echo
if [ -x "$build/msgdump" ]; then
  "$build/msgdump" netmail
fi
