#!/usr/bin/env bash
# Runs every test of a build folder. Tests that need a display get a private
# Xvfb server with Mesa's software GL, started here and stopped on exit.
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}

export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:${LSAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1

if command -v Xvfb >/dev/null 2>&1; then
  # Pick a free display number so parallel runs never share a server.
  for display in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
  done
  # -noreset: a server that resets when its last client leaves drops the
  # connections that come meanwhile, such as a test program's first.
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=":$display"
  # The first window tests start at once: on a busy machine they would
  # otherwise connect before the server listens, and fail to start.
  for _ in $(seq 200); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    kill -0 $xvfb_pid 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs"
