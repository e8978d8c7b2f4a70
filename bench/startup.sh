#!/usr/bin/env bash
# Start-up to the first picture on the CPU renderer, on a private Xvfb.
#
#     bench/startup.sh BUILD [RUNS] [OTHER_PROGRAM | OTHER_BUILD]
#
# Each run starts BUILD/bin/quillmere with --renderer cpu, fresh settings
# and a server that is not there (it stays on the login screen), and ends
# it at its first picture through BUILD/bin/first_picture_probe.so, which
# prints the milliseconds from the start, the resident size, the shared
# objects mapped, the threads and whether any GL library was among them.
# Two times are kept: from the start of the run's command (through env,
# timeout and, for STARTUP_USER, runuser, which take 10 to 25 ms here), and
# from the program's own exec (BUILD/bin/exec_stamp becomes the program and
# notes when), the start a player's launcher sees.
# With OTHER_PROGRAM (another build's quillmere, to compare against) the
# two take turns run by run, so that both see the same machine; the
# medians of each come at the end, with the load average before and after.
# OTHER_BUILD, another build folder, runs its program on its own content.
# A run that shows no picture within 20 seconds is counted as missing.
#
# libX11 keeps no compose cache for root, so a root run parses the locale's
# compose table at every start, as a player's first start does. With
# STARTUP_USER=NAME (run as root) the programs run as that user instead,
# as a player's later starts do: the warm-up run leaves the cache behind.
# With STARTUP_SESSION_BUS=1 the runs share a session bus of their own, as
# on a desktop; without one, libdbus tries to start a bus at every start.
set -euo pipefail
build=${1:?usage: bench/startup.sh BUILD [RUNS] [OTHER_PROGRAM | OTHER_BUILD]}
runs=${2:-11}
other=${3:-}
probe=$(realpath "$build/bin/first_picture_probe.so")
stamp=$(realpath "$build/bin/exec_stamp")
programs=("$(realpath "$build/bin/quillmere")")
contents=("$(realpath "$build/content")")
if [ -d "$other" ]; then
  programs+=("$(realpath "$other/bin/quillmere")")
  contents+=("$(realpath "$other/content")")
elif [ -n "$other" ]; then
  programs+=("$(realpath "$other")")
  contents+=("${contents[0]}")
fi

for display in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
done
scratch=$(mktemp -d)
as_user=()
if [ -n "${STARTUP_USER:-}" ]; then
  chown "$STARTUP_USER" "$scratch"
  as_user=(runuser -u "$STARTUP_USER" --)
fi
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
bus_pid=
trap 'kill $xvfb_pid $bus_pid 2>/dev/null || true; rm -rf "$scratch"' EXIT
bus=(-u DBUS_SESSION_BUS_ADDRESS)
if [ -n "${STARTUP_SESSION_BUS:-}" ]; then
  { read -r bus_address; read -r bus_pid; } < <("${as_user[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1)
  bus=(DBUS_SESSION_BUS_ADDRESS="$bus_address")
fi
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# One warm-up run of each, not counted: the files are in the page cache after it.
for round in $(seq 0 "$runs"); do
  for index in "${!programs[@]}"; do
    rm -f "$scratch/config.kdl" "$scratch/probe"
    # The probe writes to a file of the run's own: another user cannot
    # open this script's pipe by name.
    "${as_user[@]}" env -u KORVA_STATS -u XCOMPOSECACHE -u XDG_CACHE_HOME "${bus[@]}" DISPLAY=":$display" SDL_VIDEODRIVER=x11 \
        HOME="$scratch" QM_PROBE_OUT="$scratch/probe" QM_PROBE_START_NS="$(date +%s%N)" LD_PRELOAD="$probe" \
        timeout 20 "$stamp" "${programs[$index]}" --renderer cpu --server 127.0.0.1:1 --files "${contents[$index]}" \
        --cfg "$scratch/config.kdl" >/dev/null 2>&1 || true
    line=$(grep -s '^first-picture' "$scratch/probe" || echo "missing")
    [ "$round" -eq 0 ] && continue
    echo "program $index run $round: $line"
    echo "$index $line" >>"$scratch/lines"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

for index in "${!programs[@]}"; do
  echo "program $index: ${programs[$index]}"
  # The medians of the time, the resident size (KiB), libraries and threads.
  for field in 3 13 5 7 9; do
    awk -v index_="$index" -v field="$field" '$1 == index_ && $2 == "first-picture" { print $field }' "$scratch/lines" | sort -g \
      | awk '{ value[NR] = $1 } END { if (NR == 0) print "none"; else print (NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2) }' \
      | { read -r median; case $field in
          3) echo "  first picture: median $median ms from the run's command" ;;
          13) echo "  first picture: median $median ms from the program's exec" ;;
          5) echo "  resident at the first picture: median $median KiB" ;;
          7) echo "  shared objects mapped: median $median" ;;
          9) echo "  threads: median $median" ;;
        esac; }
  done
  echo "  runs with a GL library mapped: $(awk -v index_="$index" '$1 == index_ && $11 == "yes"' "$scratch/lines" | wc -l) of $runs"
done
