#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: when every package is already there it does nothing at all,
# so `make run` and `make test` can call it every time.
set -euo pipefail

packages=(
  # Build.
  cmake ninja-build g++ pkg-config lld
  # Libraries.
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri
  libasio-dev libssl-dev libcurl4-openssl-dev
  libzstd-dev libpng-dev zlib1g-dev libfmt-dev
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  openssl zstd b3sum python3 desktop-file-utils
  xvfb xauth xdotool x11-apps x11-utils imagemagick xclip
  # The window tests on Wayland: a headless compositor and its screen copy.
  sway grim
  # Full screen under a window manager on Xvfb.
  openbox
)
# `install-deps.sh fuzz` adds what the libFuzzer build needs.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

# One query for them all: a query per package took about a second.
declare -A installed=()
while read -r package status; do
  if [ "$status" = ii ]; then installed[$package]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends --no-upgrade "${missing[@]}"
