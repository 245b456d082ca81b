#!/usr/bin/env bash
# The configuration window against the floor, a bare Qt dialog built from the same tree with the
# same compiler: cold start to the window shown (with the port open on the module simulator),
# peak memory, and CPU used over ten idle seconds with the port open. Runs on a virtual X display.
# Usage: bench/ui-startup.sh [RUNS]   (default 7; the start time is the median)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-7}
jobs=$(nproc 2>/dev/null || echo 2)

[[ -f build/CMakeCache.txt ]] || cmake -S . -B build
cmake --build build -j "$jobs" --target qv880-config qv880-sim >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/CMakeCache.txt)
cmake -S bench/ui-floor -B build/bench-ui-floor -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" >/dev/null
cmake --build build/bench-ui-floor -j "$jobs" >/dev/null
app="$root/build/ui/qv880-config"
floor="$root/build/bench-ui-floor/qv880-ui-floor"
floor_text="$root/build/bench-ui-floor/qv880-ui-floor-text"

# shellcheck source=../scripts/lib/background.sh
source "$root/scripts/lib/background.sh"
begin_background_work

start_virtual_display

start_simulator "$root/build/tools/module-sim/qv880-sim" "$work/ttyQV880"
printf '[Ports]\nCOM1=%s\n' "$work/ttyQV880" >"$work/IDCode.ini"

now_ns() { date +%s%N; }

# Starts $1, waits (at most ten seconds) until its window titled $2 is viewable; prints
# "milliseconds pid". Xvfb now and then refuses a connection; a program that could not connect
# is started again.
start_shown() {
  local t0 pid attempt
  for ((attempt = 1; attempt <= 3; attempt++)); do
    t0=$(now_ns)
    (cd "$work" && exec "$1") >"$work/last.log" 2>&1 &
    pid=$!
    while ! xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; do
      kill -0 "$pid" 2>/dev/null || break
      (($(now_ns) - t0 < 10000000000)) || break
      sleep 0.005
    done
    if kill -0 "$pid" 2>/dev/null && xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; then
      echo "$(( ($(now_ns) - t0) / 1000000 )) $pid"
      return 0
    fi
    stop "$pid"
    grep -q "could not connect to display" "$work/last.log" || break
  done
  echo "$1 did not show its window:" >&2
  cat "$work/last.log" >&2
  exit 1
}

# Ends a program and waits until it is gone, so the next run finds the port free.
stop() {
  kill "$1" 2>/dev/null || true
  for ((i = 0; i < 500; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.01
  done
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure_start() {  # program title -> "median_ms peak_kib"
  local times=() peak=0 out ms pid
  for ((r = 0; r < runs; r++)); do
    out=$(start_shown "$1" "$2") || exit 1
    ms=${out% *}
    pid=${out#* }
    times+=("$ms")
    sleep 0.5
    peak=$(peak_kib "$pid")
    stop "$pid"
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $peak"
}

measure_idle() {  # program title -> CPU milliseconds over ten idle seconds
  local out pid before after hz
  hz=$(getconf CLK_TCK)
  out=$(start_shown "$1" "$2")
  pid=${out#* }
  sleep 1
  before=$(cpu_ticks "$pid")
  sleep 10
  after=$(cpu_ticks "$pid")
  stop "$pid"
  echo $(( (after - before) * 1000 / hz ))
}

read -r floor_ms floor_kib < <(measure_start "$floor" "QV880 floor")
read -r text_ms text_kib < <(measure_start "$floor_text" "QV880 floor")
read -r app_ms app_kib < <(measure_start "$app" "Quorvane")
floor_idle=$(measure_idle "$floor" "QV880 floor")
app_idle=$(measure_idle "$app" "Quorvane")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf 'window benchmark, %d runs each, virtual X display\n' "$runs"
row() { printf '%-34s %8s %8s %8s %8s %8s\n' "$@"; }
row "" "floor" "+text" "utility" "/floor" "/+text"
row "start to window shown, median ms" "$floor_ms" "$text_ms" "$app_ms" "$(ratio "$app_ms" "$floor_ms")" \
  "$(ratio "$app_ms" "$text_ms")"
row "peak memory (VmHWM), KiB" "$floor_kib" "$text_kib" "$app_kib" "$(ratio "$app_kib" "$floor_kib")" \
  "$(ratio "$app_kib" "$text_kib")"
row "CPU over 10 idle s, ms" "$floor_idle" "" "$app_idle" "" ""
echo "floor: a bare QDialog; +text: the same with one label of Chinese text, so it loads the fonts too."
echo "The utility's port is open on the module simulator. Targets: time <= 1.3, memory <= 1.2, idle CPU ~0."
