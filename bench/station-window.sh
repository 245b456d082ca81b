#!/usr/bin/env bash
# Prints what the station window costs beside the command-line station, each figure beside its
# target:
#   - 64 modules plugged in at once, configured through the window (offscreen) and through
#     `qv880 station` in the same run: the time from the first link appearing to the last record
#     durable in the station's journal; the window within 1.1 x the CLI.
#   - the window waiting for modules: CPU over 10 s (/proc/PID/stat utime + stime), target 0 ticks.
#   - the time from starting the window to its first window shown on a virtual X display, beside
#     the configuration window's measured the same way (no target: for reference).
# The command line's figures come first; a window without one of the options it is run with stops
# the script there with a line naming the option. Fails when a module does not pass.
# Usage: bench/station-window.sh [build dir]     (builds what it runs in that build dir, default build)
#        QV880_STATION_WINDOW=PATH picks another qv880-station.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tools/cli/qv880
sim=$build/tools/module-sim/qv880-sim
config=$build/ui/qv880-config
window=${QV880_STATION_WINDOW:-$build/tools/station-window/qv880-station}
targets=(qv880 qv880-sim qv880-config)
cmake --build "$build" --target help 2>/dev/null | grep -q ' qv880-station$' && targets+=(qv880-station)
cmake --build "$build" --target "${targets[@]}" >/dev/null
for exe in "$tool" "$sim" "$config"; do
  [[ -x $exe ]] || { echo "missing $exe: configure $build first" >&2; exit 1; }
done
# The start-up runs each program from a folder of its own.
tool=$(realpath "$tool")
sim=$(realpath "$sim")
config=$(realpath "$config")
[[ ! -e $window ]] || window=$(realpath "$window")

# shellcheck source=../scripts/lib/background.sh
source scripts/lib/background.sh
begin_background_work

modules=64
profile=(--band 433M --freq 433.5 --target 7 --power 11dBm)
ticks_per_s=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "met" : "missed" }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Waits (at most `2` seconds) for process `1` to end; false when it did not.
wait_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 20; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.05
  done
  return 1
}

# run_round NAME DIR COMMAND...: starts COMMAND (a station told to stop after $modules modules),
# plugs $modules simulators into DIR at once, waits for the station to end; sets `round_ms` (first
# link to last record durable).
run_round() {
  local name=$1 dir=$2 pid k first_sim
  shift 2
  XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen "$@" >"$dir/out" 2>"$dir/err" &
  pid=$!
  pids+=("$pid")
  sleep 2  # its start-up, before the modules come
  kill -0 "$pid" 2>/dev/null || { echo "$name ended before any module came:" >&2; cat "$dir/err" >&2; exit 1; }
  first_sim=${#pids[@]}
  for ((k = 1; k <= modules; k++)); do
    "$sim" --link "$dir/mod$k" --line-timing >/dev/null 2>&1 &
    pids+=($!)
  done
  wait_exit "$pid" 120 || { echo "$name did not end after $modules modules:" >&2; tail "$dir/err" >&2; exit 1; }

  "$tool" records --json --db "sqlite:$dir/station.db" |
    sed -n 's/.*"port":"\([^"]*\)".*"recorded_at":"\([^"]*\)".*"result":"\([^"]*\)".*/\2 \3 \1/p' >"$dir/records"
  [[ $(wc -l <"$dir/records") -eq $modules ]] || { echo "$name: expected $modules records" >&2; exit 1; }
  if grep -qv ' pass ' "$dir/records"; then echo "$name: modules did not pass:" >&2; grep -v ' pass ' "$dir/records" >&2; exit 1; fi
  local first_link="" last_record=0 at port appeared recorded
  while read -r at _ port; do
    recorded=$(date -d "$at" +%s.%N)
    appeared=$(stat -c '%.9Z' "$port")
    [[ -z $first_link ]] || [[ $(awk -v a="$appeared" -v f="$first_link" 'BEGIN { print (a < f) }') == 1 ]] &&
      first_link=$appeared
    [[ $(awk -v c="$recorded" -v l="$last_record" 'BEGIN { print (c > l) }') == 1 ]] && last_record=$recorded
  done <"$dir/records"
  round_ms=$(awk -v f="$first_link" -v l="$last_record" 'BEGIN { printf "%.0f", (l - f) * 1000 }')
  # Unplugged once their links' times are read.
  for ((k = first_sim; k < ${#pids[@]}; k++)); do kill "${pids[k]}" 2>/dev/null || true; done
}

station_args() {  # DIR NAME-OPTION -> the options both stations take (the tool names a station with
  local dir=$1 name=$2  # --station, the window with --name)
  echo --watch "$dir/mod*" --id-range 1-60000 --db "sqlite:$dir/station.db" "$name" bench --limit "$modules"
}

echo "The station window against qv880 station: $modules module simulators with --line-timing (9600 8N1) at once, SQLite"
mkdir -p "$work/cli"
# shellcheck disable=SC2046
run_round "qv880 station" "$work/cli" "$tool" station $(station_args "$work/cli" --station) "${profile[@]}"
cli_ms=$round_ms
printf '  qv880 station:  first link to last record %6d ms\n' "$cli_ms"

# The window, with the options it is to be run with.
[[ -x $window ]] || { echo "qv880-station is not built ($window): nothing more to measure" >&2; exit 1; }
help=$(QT_QPA_PLATFORM=offscreen "$window" --help 2>&1 || true)
for option in --db --id-range --watch --limit --start --quit-when-done; do
  grep -q -- "$option\b" <<<"$help" || { echo "qv880-station lacks the option $option: the benchmark cannot run it" >&2; exit 1; }
done
window_profile=()
grep -q -- '--band\b' <<<"$help" && window_profile=("${profile[@]}")

mkdir -p "$work/window"
# shellcheck disable=SC2046
run_round "qv880-station" "$work/window" "$window" $(station_args "$work/window" --name) "${window_profile[@]}" --start --quit-when-done
window_ms=$round_ms
r=$(ratio "$window_ms" "$cli_ms")
printf '  qv880-station:  first link to last record %6d ms   %s x the CLI, target <= 1.1 x: %s\n' \
  "$window_ms" "$r" "$(verdict "$r" 1.1)"
echo

# The window waiting: no module comes.
dir="$work/idle"
mkdir -p "$dir"
XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen "$window" --watch "$dir/mod*" --id-range 1-100 \
  --db "sqlite:$dir/station.db" --name idle "${window_profile[@]}" --start >"$dir/out" 2>"$dir/err" &
idle=$!
pids+=("$idle")
sleep 3  # past its start-up
kill -0 "$idle" 2>/dev/null || { echo "qv880-station ended while waiting:" >&2; cat "$dir/err" >&2; exit 1; }
before=$(cpu_ticks "$idle")
sleep 10
after=$(cpu_ticks "$idle")
kill "$idle" 2>/dev/null || true
wait_exit "$idle" 5 || kill -KILL "$idle" 2>/dev/null || true
idle_ticks=$((after - before))
printf '  the window waiting 10 s for modules: %d clock ticks of CPU (one tick %.2f s), target 0: %s\n' \
  "$idle_ticks" "$(awk -v t="$ticks_per_s" 'BEGIN { print 1 / t }')" "$(verdict "$idle_ticks" 0)"
echo

# Start-up: from the program started to its first top-level window viewable, found by the process ID
# the window carries (_NET_WM_PID), the same way for both programs; five runs each, the median.
if ! command -v Xvfb >/dev/null || ! command -v xprop >/dev/null; then
  echo "  start-up not measured: it needs Xvfb and xprop (scripts/install-deps.sh --virtual-display)"
  exit 0
fi
start_virtual_display
now_ns() { date +%s%N; }
shown_window_of() {  # pid -> true once a viewable top-level window of that process exists
  local id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
    [[ $(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{ print $3 }') == "$1" ]] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && return 0
  done
  return 1
}
start_ms() {  # dir program args... -> ms to the first window shown
  local dir=$1 t0 pid
  shift
  t0=$(now_ns)
  (cd "$dir" && XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config" exec "$@") >"$dir/start.log" 2>&1 &
  pid=$!
  until shown_window_of "$pid"; do
    kill -0 "$pid" 2>/dev/null && (($(now_ns) - t0 < 20000000000)) || { echo "$1 showed no window:" >&2; cat "$dir/start.log" >&2; exit 1; }
    sleep 0.005
  done
  echo $((($(now_ns) - t0) / 1000000))
  kill "$pid" 2>/dev/null || true
  wait_exit "$pid" 5 || kill -KILL "$pid" 2>/dev/null || true
}
mkdir -p "$work/config" "$work/start"
start_simulator "$sim" "$work/config/ttyQV880"
printf '[Ports]\nCOM1=%s\n' "$work/config/ttyQV880" >"$work/config/IDCode.ini"
config_times=()
window_times=()
for ((run = 0; run < 5; run++)); do
  config_times+=("$(start_ms "$work/config" "$config")")
  window_times+=("$(start_ms "$work/start" "$window" --watch "$work/start/mod*" --id-range 1-100 \
    --db "sqlite:$work/start/station.db" --name start "${window_profile[@]}")")
done
config_start=$(printf '%s\n' "${config_times[@]}" | median)
window_start=$(printf '%s\n' "${window_times[@]}" | median)
printf '  start to first window shown, median of 5: station window %d ms, configuration window %d ms (%s x; no target)\n' \
  "$window_start" "$config_start" "$(ratio "$window_start" "$config_start")"
echo "  (each polled every few ms through xwininfo/xprop, which adds a few ms to both alike)"
