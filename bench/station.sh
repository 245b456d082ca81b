#!/usr/bin/env bash
# Prints how fast `qv880 station` configures modules plugged in at the same moment, on emulated
# 9600 8N1 lines: for each module the time from its link appearing to its record committed, against
# the time its bytes need on the wire; the time from the first link to the last record; modules per
# second; each beside its target. Then the same with every flush to disk made slower (an SD card, a
# busy disk) by a preload library, and what a waiting station costs in CPU.
# Usage: bench/station.sh [build dir]     (builds what it runs in that build dir, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tools/cli/qv880
sim=$build/tools/module-sim/qv880-sim
slow_fsync=$build/bench/slow-fsync/libqv880-slow-fsync.so
cmake --build "$build" --target qv880 qv880-sim qv880-slow-fsync >/dev/null
for exe in "$tool" "$sim" "$slow_fsync"; do
  [[ -e $exe ]] || { echo "missing $exe: configure $build with BUILD_TESTING on Linux, without QV880_SANITIZE" >&2; exit 1; }
done

# shellcheck source=../scripts/lib/background.sh
source scripts/lib/background.sh
begin_background_work

profile=(--band 433M --freq 433.5 --target 7 --power 11dBm)

# Waits (at most `2`) seconds until file `1` holds a line matching `3`, `4` times.
wait_for() {
  local file=$1 limit=$2 pattern=$3 count=${4:-1} i
  for ((i = 0; i < limit * 20; i++)); do
    (($(grep -c -- "$pattern" "$file" 2>/dev/null || true) >= count)) && return 0
    sleep 0.05
  done
  echo "timed out waiting for \"$pattern\" in $file:" >&2
  cat "$file" >&2
  return 1
}

# station_start DIR [MS]: a station watching DIR/mod* with its own database, every flush MS slower;
# sets `station`.
station_start() {
  local dir=$1 slower=${2:-0}
  mkdir -p "$dir"
  local preload=()
  # The database's folder, and the station's journal in it, are the slow disk; the ports' lock files
  # stay on /run/lock.
  ((slower == 0)) || preload=(env LD_PRELOAD="$(realpath "$slow_fsync")" QV880_SLOW_FSYNC_MS="$slower"
    QV880_SLOW_FSYNC_UNDER="$(realpath "$dir")")
  XDG_STATE_HOME="$dir/state" "${preload[@]}" "$tool" station --watch "$dir/mod*" --id-range 1-60000 --db "sqlite:$dir/station.db" \
    --station bench "${profile[@]}" >"$dir/out" 2>"$dir/err" &
  station=$!
  pids+=($station)
  wait_for "$dir/err" 10 "waiting for modules"
}

station_stop() {
  kill -TERM "$station"
  wait "$station" || true
}

# Seconds of CPU, user and system, process `1` has taken so far.
cpu_of() { awk -v t="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / t }' "/proc/$1/stat"; }

# Seconds with nine decimals since the epoch: when the link at `1` was made (renamed into place).
link_time() { stat -c '%.9Z' "$1"; }

# Percentile `1` (0 to 100) of the numbers on standard input, by nearest rank.
percentile() { sort -g | awk -v p="$1" '{ v[NR] = $1 } END { r = int((p / 100) * NR + 0.999999); if (r < 1) r = 1; print v[r] }'; }

# Bytes on the line at 9600 8N1, 10 bits each: read request 1 + response 13, write frame 13 + OK 2,
# read request 1 + response 13.
floor_ms=$(awk 'BEGIN { printf "%.1f", 43 * 10 * 1000 / 9600 }')

# plugged_at_once N SLOWER_MS median|all TARGET: N modules plugged at once, every flush SLOWER_MS
# slower; the target is on the median (times the floor) or on all done (ms from the first link to the
# last record).
plugged_at_once() {
  local n=$1 slower=$2 kind=$3 target=$4 dir="$work/at-once-$1-$2" k
  station_start "$dir" "$slower"
  local first_pid=${#pids[@]} station_cpu
  station_cpu=$(cpu_of "$station")
  for ((k = 1; k <= n; k++)); do
    "$sim" --link "$dir/mod$k" --line-timing >/dev/null 2>&1 &
    pids+=($!)
  done
  wait_for "$dir/out" 60 '^\(PASS\|FAIL\|SKIP\) ' "$n"
  # CPU over the round, per module: the station's, and the simulators' that share its cores.
  local sims_cpu=0
  station_cpu=$(awk -v a="$(cpu_of "$station")" -v b="$station_cpu" 'BEGIN { print a - b }')
  for ((k = first_pid; k < ${#pids[@]}; k++)); do
    sims_cpu=$(awk -v s="$sims_cpu" -v c="$(cpu_of "${pids[k]}")" 'BEGIN { print s + c }')
  done
  station_stop
  local failed
  failed=$(grep -c '^FAIL\|^SKIP' "$dir/out" || true)
  ((failed == 0)) || { echo "modules did not pass:" >&2; grep -v '^PASS' "$dir/out" >&2; exit 1; }

  # Appearance of each link against its record made durable in the station's journal (recorded_at,
  # UTC, milliseconds); the shared database has it later, off the module's path.
  "$tool" records --json --db "sqlite:$dir/station.db" |
    sed -n 's/.*"port":"\([^"]*\)".*"recorded_at":"\([^"]*\)".*/\2 \1/p' >"$dir/records"
  [[ $(wc -l <"$dir/records") -eq $n ]] || { echo "expected $n records" >&2; exit 1; }
  : >"$dir/ms"
  local first_link="" last_commit=0 finished port committed appeared
  while read -r finished port; do
    committed=$(date -d "$finished" +%s.%N)
    appeared=$(link_time "$port")
    awk -v c="$committed" -v a="$appeared" 'BEGIN { printf "%.3f\n", (c - a) * 1000 }' >>"$dir/ms"
    [[ -z $first_link ]] || [[ $(awk -v a="$appeared" -v f="$first_link" 'BEGIN { print (a < f) }') == 1 ]] &&
      first_link=$appeared
    [[ $(awk -v c="$committed" -v l="$last_commit" 'BEGIN { print (c > l) }') == 1 ]] && last_commit=$committed
  done <"$dir/records"

  local median p99 rate all ratio figure verdict
  median=$(percentile 50 <"$dir/ms")
  p99=$(percentile 99 <"$dir/ms")
  rate=$(awk -v n="$n" -v f="$first_link" -v l="$last_commit" 'BEGIN { printf "%.0f", n / (l - f) }')
  all=$(awk -v f="$first_link" -v l="$last_commit" 'BEGIN { printf "%.0f", (l - f) * 1000 }')
  ratio=$(awk -v m="$median" -v f="$floor_ms" 'BEGIN { printf "%.2f", m / f }')
  if [[ $kind == median ]]; then
    figure="median $ratio x floor, target <= $target x"
    verdict=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) ? "met" : "missed" }')
  else
    figure="all done in $all ms, target <= $target ms"
    verdict=$(awk -v a="$all" -v t="$target" 'BEGIN { print (a <= t) ? "met" : "missed" }')
  fi
  printf '  %2d at once, flushes +%2d ms   link to record: median %6.1f ms   p99 %6.1f ms   all %5d ms   %4s modules/s   %s: %s\n' \
    "$n" "$slower" "$median" "$p99" "$all" "$rate" "$figure" "$verdict"
  awk -v s="$station_cpu" -v m="$sims_cpu" -v n="$n" \
    'BEGIN { printf "      CPU per module: station %.1f ms, its simulators %.1f ms\n", s / n * 1000, m / n * 1000 }'

  # The simulators of this round end here, so the next round starts alone.
  for ((k = first_pid; k < ${#pids[@]}; k++)); do kill "${pids[k]}" 2>/dev/null || true; done
}

idle_cpu() {
  local dir="$work/idle" before after ticks
  station_start "$dir"
  ticks=$(getconf CLK_TCK)
  cpu() { awk '{ print $14 + $15 }' "/proc/$station/stat"; }
  before=$(cpu)
  sleep 10
  after=$(cpu)
  station_stop
  awk -v b="$before" -v a="$after" -v t="$ticks" \
    'BEGIN { printf "  a station waiting 10 s for modules: %.2f s CPU (%.2f %%; one clock tick is %.2f s)\n", (a - b) / t, (a - b) / t / 10 * 100, 1 / t }'
}

echo "qv880 station, module simulators with --line-timing (9600 8N1), SQLite database"
echo "  floor: the wire time of read, write, acknowledgement and read-back, 43 bytes = $floor_ms ms"
# Qt flushes a port's lock file to disk as it opens the port: on a disk, not in memory, every open
# waits for that flush, one after the other.
lock_fs=$(stat -f -c %T /run/lock/ 2>/dev/null || echo unknown)
echo "  ports' lock files: /run/lock on $lock_fs$([[ $lock_fs == tmpfs ]] || echo ", not in memory: every port open waits for a flush to disk")"
echo
plugged_at_once 16 0 median 1.3
plugged_at_once 64 0 median 2
plugged_at_once 32 50 all 1000
plugged_at_once 64 10 all 600
echo
idle_cpu
