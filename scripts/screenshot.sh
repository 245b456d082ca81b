#!/usr/bin/env bash
# Takes a picture of the real window under a virtual X display, with the module simulator on
# COM1, and saves it as docs/screenshot.png (or the file given).
# Usage: scripts/screenshot.sh [FILE.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshot.png}")

scripts/install-deps.sh --virtual-display >/dev/null
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target qv880-config qv880-sim qv880-screen-grab

# shellcheck source=lib/background.sh
source "$root/scripts/lib/background.sh"
begin_background_work

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  for ((i = 0; i < $2; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}

start_virtual_display

start_simulator build/tools/module-sim/qv880-sim "$work/ttyQV880"

# The demo's parameter set, with COM1 on the simulator.
scripts/lib/demo-settings.sh "$work/IDCode.ini" "$work/ttyQV880"
# Xvfb now and then refuses a connection: a window that did not come is started again.
for attempt in 1 2 3; do
  (cd "$work" && exec "$root/build/ui/qv880-config") >"$work/app.log" 2>&1 &
  app=$!
  wait_for "xwininfo -name Quorvane 2>/dev/null | grep -q IsViewable" 100 && break
  kill $app 2>/dev/null || true
  wait $app 2>/dev/null || true
  ((attempt < 3)) || { cat "$work/app.log" >&2; exit 1; }
done
pids+=($app)
sleep 1  # let the first frame be painted
window=$(xwininfo -name Quorvane | awk '/Window id:/ {print $4}')
mkdir -p "$(dirname "$out")"
build/ui/qv880-screen-grab "$window" "$out"
echo "saved $out"
