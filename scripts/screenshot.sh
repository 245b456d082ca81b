#!/usr/bin/env bash
# Takes a picture of the real window under a virtual X display, with the module simulator on
# COM1, and saves it as docs/screenshot.png (or the file given).
# Usage: scripts/screenshot.sh [FILE.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshot.png}")

scripts/install-deps.sh --gui >/dev/null
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target qv880-config qv880-sim qv880-screen-grab

work=$(mktemp -d)
pids=()
cleanup() {
  # Last started, first stopped: the window before the simulator and the display.
  for ((k = ${#pids[@]} - 1; k >= 0; k--)); do kill "${pids[k]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  for ((i = 0; i < $2; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}

# A virtual display on a free number, away from the low numbers desktops and other tools use.
display=$((200 + RANDOM % 600))
for ((tries = 0; ; tries++)); do
  if [[ ! -e /tmp/.X$display-lock && ! -e /tmp/.X11-unix/X$display ]]; then
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for ((i = 0; i < 50; i++)); do
      kill -0 $xvfb 2>/dev/null || break
      xwininfo -display ":$display" -root >/dev/null 2>&1 && break 2
      sleep 0.1
    done
    kill $xvfb 2>/dev/null || true
  fi
  ((tries < 20)) || { echo "could not start Xvfb:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  display=$((display + 1))
done
pids+=($xvfb)
export DISPLAY=":$display"

build/tools/module-sim/qv880-sim --link "$work/ttyQV880" >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_for "grep -q ready '$work/sim.out'" 50

# A parameter set as an operator would leave it, with COM1 on the simulator.
printf '[RFWrite]\nFrq=434.0\nRFID=12345\nTragID=0\nRFRate=2\nPower=7\nRFFreqSelect=1\nRFUartRate=3\nRFCOMMode=0\n[Ports]\nCOM1=%s\n' \
  "$work/ttyQV880" >"$work/IDCode.ini"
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
