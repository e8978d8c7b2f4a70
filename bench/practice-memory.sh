#!/usr/bin/env bash
# The resident size of the program standing in the practice world on the
# CPU renderer, on a private Xvfb.
#
#     bench/practice-memory.sh BUILD [SECONDS] [OTHER_PROGRAM]
#
# Starts BUILD's practice server and BUILD/bin/quillmere --renderer cpu in
# a 1012 x 730 window with fresh settings, logs in as a player does (the
# log-in dialog from the login menu, account 4711 and "practice", the first
# character, the first hint closed with Escape), lets it stand for SECONDS
# (120 unless told), then prints its resident size, peak resident size,
# threads and mapped shared objects. With OTHER_PROGRAM (another build's
# quillmere) the same follows for that one, each with a server of its own.
# The load average is printed beside each figure.
set -euo pipefail
build=$(realpath "${1:?usage: bench/practice-memory.sh BUILD [SECONDS] [OTHER_PROGRAM]}")
seconds=${2:-120}
programs=("$build/bin/quillmere")
[ -n "${3:-}" ] && programs+=("$(realpath "$3")")

for display in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
done
scratch=$(mktemp -d)
server=
client=
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
stop_all() {
  [ -n "$client" ] && kill "$client" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop_all EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
x() { timeout 20 "$@"; }

for index in "${!programs[@]}"; do
  state="$scratch/state-$index"
  mkdir -p "$state"
  "$build/bin/practice-server" --state "$state" --files "$build/content" >"$state/server.txt" 2>&1 &
  server=$!
  for _ in $(seq 400); do [ -s "$state/port" ] && break; sleep 0.05; done
  env -u KORVA_STATS SDL_VIDEODRIVER=x11 HOME="$state" "${programs[$index]}" --renderer cpu \
      --server "127.0.0.1:$(cat "$state/port")" --ca "$state/ca.pem" --files "$build/content" \
      --cfg "$state/config.kdl" >"$state/client.txt" 2>&1 &
  client=$!
  window=$(x xdotool search --sync --onlyvisible --class quillmere | head -1)
  x xdotool windowsize "$window" 1012 730
  sleep 3
  # The first login menu button, "Enter Game", opens the log-in dialog.
  x xdotool mousemove --window "$window" 118 485 click 1
  sleep 2
  x xdotool type --window "$window" 4711
  x xdotool key --window "$window" Tab
  x xdotool type --window "$window" practice
  x xdotool key --window "$window" Return
  sleep 4
  x xdotool key --window "$window" Return
  sleep 4
  x xdotool key --window "$window" Escape
  if ! grep -q "character Aldric" "$state/received.log"; then
    echo "program $index did not come into the world:" >&2
    tail -5 "$state/received.log" "$state/client.txt" >&2
    exit 1
  fi
  echo "program $index: ${programs[$index]}, in the world; standing for $seconds s"
  sleep "$seconds"
  echo "  resident $(awk '/^VmRSS/ { print $2, $3 }' /proc/$client/status), peak $(awk '/^VmHWM/ { print $2, $3 }' /proc/$client/status)," \
       "threads $(awk '/^Threads/ { print $2 }' /proc/$client/status)," \
       "shared objects $(awk '$6 ~ /[.]so/ && !seen[$6]++' /proc/$client/maps | wc -l)," \
       "load $(cut -d' ' -f1-3 /proc/loadavg)"
  kill "$client"; wait "$client" 2>/dev/null || true; client=
  kill "$server"; wait "$server" 2>/dev/null || true; server=
done
