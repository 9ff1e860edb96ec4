#!/usr/bin/env bash
# Whole-run benchmark of pelm's packet modes, each against packet_floor writing the very
# bytes that pelm wrote with the least work that delivering them takes:
# - PACKETS: N messages into one packet in an empty inbound, against one write and a rename
#   of that packet (N = 1,000, 10,000 and 30,000), with the peak memory of both;
# - OUTBOUND without ROUTEVIA: one message to each of N distinct nodes of one zone, each in
#   its own packet in an empty outbound, against creating the node's busy flag, writing its
#   packet into a temporary file, renaming that and removing the flag (N = 1,000, 10,000).
# Both run PACKET_BENCH_RUNS times (11 by default, at least 5), interleaved, the floor first
# every other round, each run in fresh directories; the ratios are the medians of the
# rounds' ratios pelm/floor. Then the peer's figure: CrashMail II routing the same N
# messages, stored as *.msg by pelm beforehand, directly to their nodes in its outbound
# (PACKET_BENCH_PEER_RUNS times, 3 by default; each run bounded by PACKET_BENCH_PEER_TIMEOUT
# seconds, 300 by default), against pelm's OUTBOUND time for the same N.
# The directories are made below TMPDIR (/tmp by default), which chooses the file system.
# Where that is not a tmpfs and /dev/shm is one, OUTBOUND is measured there too: on a disk
# file system creating a file may cost more than all the rest (ext4 without a journal
# passes over every inode freed in the last minutes, within a run the busy flags removed),
# which tmpfs leaves out.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${PACKET_BENCH_RUNS:-11}
((runs >= 5)) || runs=5
sizes=${PACKET_BENCH_SIZES:-1000 10000 30000}
nodes=${PACKET_BENCH_NODES:-1000 10000}
peer_runs=${PACKET_BENCH_PEER_RUNS:-3}
((peer_runs >= 1)) || peer_runs=1
peer_timeout=${PACKET_BENCH_PEER_TIMEOUT:-300}
measure="$build/bench/measure"
work=$(mktemp -d)
shm=""
fs_type() { df --output=fstype "$1" | tail -n 1; }
if [ "$(fs_type "$work")" != tmpfs ] && [ "$(fs_type /dev/shm 2> /dev/null)" = tmpfs ]; then
  shm=$(mktemp -d -p /dev/shm)
fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
source "$here/whole_run.sh"

for program in "$build/pelm" "$build/msgdump" "$build/bench/packet_floor" "$measure"; do
  [ -x "$program" ] || { echo "$program is not built"; exit 1; }
done

write_template "$work/mail.txt"
# Every line is a node of its own, all of them in zone 2, so the outbound's packets lie in
# one directory.
for n in $(echo $sizes $nodes | tr ' ' '\n' | sort -nu); do write_list "$n" "$work/list-$n.txt"; done
settings() {
  printf '%s %s\r\nKILLSENT no\r\nFROMNAME Bench_Sender\r\nFROMADDRESS 2:5020/1\r\nORIGIN "Bench station"\r\n' "$1" "$2"
}
settings PACKETS "$work/inbound" > "$work/packets.cfg"
settings OUTBOUND "$work/outbound" > "$work/outbound.cfg"
modes="packets outbound"
if [ -n "$shm" ]; then
  settings OUTBOUND "$shm/outbound" > "$work/outbound_tmpfs.cfg"
  modes+=" outbound_tmpfs"
fi

# The directory that the current mode writes in.
place() { [ "$mode" = outbound_tmpfs ] && echo "$shm" || echo "$work"; }
# On a disk the directories of a run before are moved aside, not removed, until the script
# ends: on ext4 without a journal every file created passes over the inodes freed in the
# last minutes, so removing 10,000 packets before each run made the next run's time vary
# fourfold, whichever program it was. tmpfs has no such search, and its files take memory.
spent=0
fresh() {
  local at d
  at=$(place)
  if [ "$mode" = outbound_tmpfs ]; then
    rm -rf "$at/inbound" "$at/outbound" "$at/floor"
    mkdir "$at/inbound" "$at/outbound" "$at/floor"
    return
  fi
  spent=$((spent + 1))
  mkdir -p "$at/spent/$spent"
  for d in inbound outbound floor; do
    if [ -d "$at/$d" ]; then mv "$at/$d" "$at/spent/$spent/"; fi
  done
  mkdir "$at/inbound" "$at/outbound" "$at/floor"
}
# Progress lines go to a file, as when pelm runs from cron or a script.
pelm() { (cd "$work" && "$@" "$build/pelm" --config="$mode.cfg" mail.txt "list-$n.txt" -KS Monthly_news > "$work/pelm.out"); }
floor() {
  if [ "$mode" = packets ]; then
    "$@" "$build/bench/packet_floor" inbound "$work/floor" "$work/packet-$n"
  else
    "$@" "$build/bench/packet_floor" outbound "$(place)/floor" "$work/manifest-$n" "$work/packets-$n"
  fi
}
packets_made() { find "$(place)/$1" -type f -name "$2" | wc -l; }
# The packet of a PACKETS run: exactly one file in the inbound, a *.pkt; its name goes to
# standard output.
the_packet() {
  [ "$(packets_made inbound '*')" -eq 1 ] && [ "$(packets_made inbound '*.pkt')" -eq 1 ] ||
    { echo "PACKETS N=$n: pelm left $(packets_made inbound '*') files" >&2; exit 1; }
  find "$work/inbound" -type f
}
# After the first run: as long as that run's packet (only the date in its header differs).
check_packets() {
  [ "$(stat -c %s "$(the_packet)")" -eq "$(stat -c %s "$work/packet-$n")" ] ||
    { echo "PACKETS N=$n: the packet differs in size from the first run's"; exit 1; }
}
# The packets of an OUTBOUND run: one ?ut file per node and nothing else.
check_outbound() {
  local count
  count=$(packets_made outbound '*.?ut')
  [ "$count" -eq "$n" ] && [ "$(packets_made outbound '*')" -eq "$n" ] ||
    { echo "OUTBOUND N=$n: pelm made $count packets, not $n"; exit 1; }
}

# A first run of each: the bytes the floor is to write, and the messages counted once.
mode=packets
for n in $sizes; do
  fresh
  pelm
  packet=$(the_packet)
  cp "$packet" "$work/packet-$n"
  count=$("$build/msgdump" "$packet" | grep -c '^Message [0-9]*$' || true)
  [ "$count" -eq "$n" ] || { echo "PACKETS N=$n: the packet holds $count messages, not $n"; exit 1; }
done
mode=outbound
for n in $nodes; do
  fresh
  pelm
  check_outbound
  (cd "$work/outbound" && find . -type f -printf '%s %f\n' | sort -k 2) > "$work/manifest-$n"
  (cd "$work/outbound" && awk '{ print $2 }' "$work/manifest-$n" | xargs cat) > "$work/packets-$n"
done

for ((round = 0; round < runs; round++)); do
  for mode in $modes; do
    [ "$mode" = packets ] && counts=$sizes || counts=$nodes
    for n in $counts; do
      # Every other round the floor goes first, so that neither always meets a warmer cache.
      for which in $( ((round % 2)) && echo "floor pelm" || echo "pelm floor"); do
        fresh
        "$which" "$measure" "$work/$mode-$which-$n.times"
        if [ "$which" = pelm ]; then
          [ "$mode" = packets ] && check_packets || check_outbound
        fi
      done
    done
  done
done

ratio() { paired_ratio "$1" "$work/$mode-pelm-$n.times" "$work/$mode-floor-$n.times"; }
times_line() {
  awk -v what="$1" -v pw="$(median 1 0 "$work/$mode-pelm-$n.times")" \
    -v fw="$(median 1 0 "$work/$mode-floor-$n.times")" \
    -v pc="$(median 2 3 "$work/$mode-pelm-$n.times")" -v fc="$(median 2 3 "$work/$mode-floor-$n.times")" \
    -v rw="$(ratio wall)" -v rc="$(ratio cpu)" 'BEGIN {
    printf "%s: pelm %.3f s, floor %.3f s, pelm/floor %.2f; CPU time %.3f s against %.3f s, %.2f\n",
           what, pw / 1e6, fw / 1e6, rw, pc / 1e6, fc / 1e6, rc }'
}

echo "pelm's packet modes against the floor: $runs interleaved rounds, fresh directories per run"
echo "($(fs_type "$work")), $(nproc) cores; times are medians, pelm/floor the median of the rounds' ratios"
mode=packets
for n in $sizes; do times_line "PACKETS N=$n, one packet"; done
for n in $sizes; do
  awk -v n="$n" -v p="$(median 4 0 "$work/$mode-pelm-$n.times")" -v f="$(median 4 0 "$work/$mode-floor-$n.times")" 'BEGIN {
    printf "PACKETS N=%d: peak memory %.1f MB (floor %.1f MB, which holds the packet)\n", n, p / 1024, f / 1024 }'
done
mode=outbound
for n in $nodes; do times_line "OUTBOUND direct N=$n nodes"; done
if [ -n "$shm" ]; then
  mode=outbound_tmpfs
  for n in $nodes; do times_line "OUTBOUND direct N=$n nodes, in tmpfs"; done
  mode=outbound
fi
n=${nodes%% *}
compare_system_calls "OUTBOUND system calls per node"

# The peer: CrashMail II scans its *.msg netmail area and packs every message into a packet
# for its recipient's node in its outbound (the settings of the export test: every address
# routed to itself, packets left unpacked).
if ! command -v crashmail > /dev/null; then
  echo "CrashMail II: crashmail is missing, the peer's figure is skipped (apt-get install crashmail)"
  exit 0
fi
peer="$work/peer"
prefs=$(sed "s|@WORK@|$peer|g" "$here/../generator/testdata/crashmail_export.prefs.in")
settings NETMAILPATH "$work/netmail" > "$work/netmail.cfg"
echo "CrashMail II routing the same messages from a *.msg netmail area (written by pelm"
echo "beforehand, not timed) directly to their nodes, median of $peer_runs runs:"
for n in $nodes; do
  # crashmail keeps 1.msg of a netmail area for itself and never sends it: a first line
  # makes that message, so that the N messages to route are 2.msg to N+1.msg.
  { printf 'Highwater_Mark 2:5020/1\r\n'; cat "$work/list-$n.txt"; } > "$work/list-peer-$n.txt"
  rm -rf "$work/netmail" && mkdir "$work/netmail"
  (cd "$work" && "$build/pelm" --config=netmail.cfg mail.txt "list-peer-$n.txt" -KS Monthly_news > "$work/pelm.out")
  rm -f "$work/peer-$n.times"
  outcome=""
  for ((round = 0; round < peer_runs; round++)); do
    rm -rf "$peer" && mkdir "$peer" "$peer/inbound" "$peer/outbound" "$peer/temp" "$peer/bad"
    cp -r "$work/netmail" "$peer/netmail"
    echo "$prefs" > "$peer/crashmail.prefs"
    status=0
    (cd "$peer" && "$measure" "$work/peer-$n.times" timeout "$peer_timeout" \
      crashmail SETTINGS "$peer/crashmail.prefs" SCAN > "$peer/output.log" 2>&1) || status=$?
    count=$(find "$peer/outbound" -type f -name '*.?ut' | wc -l)
    if [ "$status" -eq 124 ]; then
      outcome="stopped after ${peer_timeout} s, $count of $n packets made"
      break
    elif [ "$status" -ne 0 ] || [ "$count" -ne "$n" ]; then
      outcome="ended with status $status, $count of $n packets made (log: $(tail -n 1 "$peer/crashmail.log" 2> /dev/null))"
      break
    fi
  done
  mode=outbound
  if [ -n "$outcome" ]; then
    echo "CrashMail II N=$n nodes: $outcome; pelm OUTBOUND $(median 1 0 "$work/outbound-pelm-$n.times" | awk '{ printf "%.3f", $1 / 1e6 }') s"
  else
    awk -v n="$n" -v c="$(median 1 0 "$work/peer-$n.times")" -v cc="$(median 2 3 "$work/peer-$n.times")" \
      -v p="$(median 1 0 "$work/outbound-pelm-$n.times")" 'BEGIN {
      printf "CrashMail II N=%d nodes: %.3f s (CPU time %.3f s); pelm OUTBOUND %.3f s: crashmail/pelm %.1f\n",
             n, c / 1e6, cc / 1e6, p / 1e6, c / p }'
  fi
done
