#!/usr/bin/env bash
# Prints how fast `qv880 station` configures modules plugged in, on emulated 9600 8N1 lines, against
# the least any station can do on the same simulators in the same run: bench/station-floor, which
# opens each port as its link appears and reads, writes and reads back every module on one epoll loop,
# with no journal, no database and no lock file. For one module at a time, 16 and 64 at once, and 32
# and 64 at once with every flush to disk made slower (an SD card, a busy disk) by a preload library:
# for each module the time from its link appearing to its record durable (the floor's: to its
# read-back verified), median and p99 of both, their ratio and the time the bytes need on the wire;
# the time from the first link to the last record; the CPU per module; each beside its target. Then
# what a waiting station costs in CPU. Fails only when a module did not pass; a missed target is a
# figure.
# Usage: bench/station.sh [build dir]     (builds what it runs in that build dir, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tools/cli/qv880
sim=$build/tools/module-sim/qv880-sim
slow_fsync=$build/bench/slow-fsync/libqv880-slow-fsync.so
floor=$build/bench/station-floor/qv880-station-floor
cmake --build "$build" --target qv880 qv880-sim qv880-slow-fsync qv880-station-floor >/dev/null
for exe in "$tool" "$sim" "$slow_fsync" "$floor"; do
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

# `1` / `2` with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# "met" when `1` <= `2`, "missed" otherwise.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "met" : "missed" }'; }

# Bytes on the line at 9600 8N1, 10 bits each: read request 1 + response 13, write frame 13 + OK 2,
# read request 1 + response 13.
wire_ms=$(awk 'BEGIN { printf "%.1f", 43 * 10 * 1000 / 9600 }')

# plug DIR N AT_ONCE OUT PATTERN: links DIR/mod1 to DIR/modN, each a simulator with line timing,
# AT_ONCE of them at the same moment, the next ones once OUT holds a line matching PATTERN for each
# module plugged so far. The simulators go on `pids`.
plug() {
  local dir=$1 n=$2 at_once=$3 out=$4 pattern=$5 k
  for ((k = 1; k <= n; k++)); do
    "$sim" --link "$dir/mod$k" --line-timing >/dev/null 2>&1 &
    pids+=($!)
    ((k % at_once == 0 || k == n)) && wait_for "$out" 60 "$pattern" "$k"
  done
  return 0
}

# Ends the background processes from `1` on `pids`: a round's simulators, so the next starts alone.
end_from() {
  local k
  for ((k = $1; k < ${#pids[@]}; k++)); do kill "${pids[k]}" 2>/dev/null || true; done
}

# station_round N AT_ONCE SLOWER_MS: N modules plugged AT_ONCE at a time into a station whose every
# flush is SLOWER_MS slower; sets `station_ms` (the file of each module's link to record, ms),
# `station_all` (ms from the first link to the last record), `station_cpu` and `sims_cpu` (ms per
# module).
station_round() {
  local n=$1 at_once=$2 slower=$3 dir="$work/station-$1-$2-$3" k
  station_start "$dir" "$slower"
  local first_pid=${#pids[@]} cpu_before
  cpu_before=$(cpu_of "$station")
  plug "$dir" "$n" "$at_once" "$dir/out" '^\(PASS\|FAIL\|SKIP\) '
  # CPU over the round, per module: the station's, and the simulators' that share its cores.
  local sims=0
  station_cpu=$(awk -v a="$(cpu_of "$station")" -v b="$cpu_before" -v n="$n" 'BEGIN { print (a - b) / n * 1000 }')
  for ((k = first_pid; k < ${#pids[@]}; k++)); do
    sims=$(awk -v s="$sims" -v c="$(cpu_of "${pids[k]}")" 'BEGIN { print s + c }')
  done
  sims_cpu=$(awk -v s="$sims" -v n="$n" 'BEGIN { print s / n * 1000 }')
  station_stop
  local failed
  failed=$(grep -c '^FAIL\|^SKIP' "$dir/out" || true)
  ((failed == 0)) || { echo "modules did not pass:" >&2; grep -v '^PASS' "$dir/out" >&2; exit 1; }

  # Appearance of each link against its record made durable in the station's journal (recorded_at,
  # UTC, milliseconds); the shared database has it later, off the module's path.
  "$tool" records --json --db "sqlite:$dir/station.db" |
    sed -n 's/.*"port":"\([^"]*\)".*"recorded_at":"\([^"]*\)".*/\2 \1/p' >"$dir/records"
  [[ $(wc -l <"$dir/records") -eq $n ]] || { echo "expected $n records" >&2; exit 1; }
  station_ms=$dir/ms
  : >"$station_ms"
  local first_link="" last_commit=0 finished port committed appeared
  while read -r finished port; do
    committed=$(date -d "$finished" +%s.%N)
    appeared=$(link_time "$port")
    awk -v c="$committed" -v a="$appeared" 'BEGIN { printf "%.3f\n", (c - a) * 1000 }' >>"$station_ms"
    [[ -z $first_link ]] || [[ $(awk -v a="$appeared" -v f="$first_link" 'BEGIN { print (a < f) }') == 1 ]] &&
      first_link=$appeared
    [[ $(awk -v c="$committed" -v l="$last_commit" 'BEGIN { print (c > l) }') == 1 ]] && last_commit=$committed
  done <"$dir/records"
  station_all=$(awk -v f="$first_link" -v l="$last_commit" 'BEGIN { printf "%.0f", (l - f) * 1000 }')
  end_from "$first_pid"
}

# floor_round N AT_ONCE: the same modules plugged the same way into the floor; sets `floor_ms` (the
# file of each module's link to verified read-back, ms) and `floor_cpu` (ms per module).
floor_round() {
  local n=$1 at_once=$2 dir="$work/floor-$1-$2" floor_pid first_pid
  mkdir -p "$dir"
  "$floor" --watch "$dir/mod*" --modules "$n" >"$dir/out" 2>"$dir/err" &
  floor_pid=$!
  pids+=($floor_pid)
  wait_for "$dir/err" 10 "waiting for modules"
  first_pid=${#pids[@]}
  plug "$dir" "$n" "$at_once" "$dir/out" '^\([0-9]\|FAIL \)'
  wait "$floor_pid" || { echo "the floor's modules did not pass:" >&2; grep '^FAIL' "$dir/out" >&2; exit 1; }
  floor_ms=$dir/ms
  awk '{ print $1 }' "$dir/out" >"$floor_ms"
  floor_cpu=$(sed -n 's/.*CPU \([0-9.]*\) ms$/\1/p' "$dir/err" | awk -v n="$n" '{ print $1 / n }')
  end_from "$first_pid"
}

# round N AT_ONCE SLOWER_MS MEDIAN_TARGET [PLAIN_ALL]: the station's round beside the floor's; the
# median against the floor's within MEDIAN_TARGET times ("" for none), and with PLAIN_ALL (ms, the same
# round on a plain disk) all done within 1.2 times that. Sets `station_all`.
round() {
  local n=$1 at_once=$2 slower=$3 median_target=$4 plain_all=${5:-} what
  station_round "$n" "$at_once" "$slower"
  floor_round "$n" "$at_once"
  local s_median s_p99 f_median f_p99 r
  s_median=$(percentile 50 <"$station_ms")
  s_p99=$(percentile 99 <"$station_ms")
  f_median=$(percentile 50 <"$floor_ms")
  f_p99=$(percentile 99 <"$floor_ms")
  if ((at_once == 1)); then
    what="$n modules one at a time"
  else
    what="$n at once"
  fi
  ((slower == 0)) || what+=", flushes +$slower ms"
  printf '  %s\n' "$what"
  printf '      station, link to record durable:  median %6.1f ms   p99 %6.1f ms' "$s_median" "$s_p99"
  ((at_once == 1)) || printf '   all %5d ms   %4.0f modules/s' "$station_all" \
    "$(awk -v n="$n" -v a="$station_all" 'BEGIN { print n / a * 1000 }')"
  printf '\n      floor, link to read-back verified: median %6.1f ms   p99 %6.1f ms\n' "$f_median" "$f_p99"
  r=$(ratio "$s_median" "$f_median")
  printf '      median %s x floor' "$r"
  [[ -z $median_target ]] || printf ', target <= %s x: %s' "$median_target" "$(verdict "$r" "$median_target")"
  printf '   (p99 %s x floor; median %s x the wire time)\n' "$(ratio "$s_p99" "$f_p99")" "$(ratio "$s_median" "$wire_ms")"
  if [[ -n $plain_all ]]; then
    r=$(ratio "$station_all" "$plain_all")
    printf '      all pass, all done in %d ms, %s x the %d ms on a plain disk, target <= 1.2 x: %s\n' \
      "$station_all" "$r" "$plain_all" "$(verdict "$r" 1.2)"
  fi
  printf '      CPU per module: station %.1f ms, target <= 1 ms: %s; floor %.1f ms; the station'"'"'s simulators %.1f ms\n' \
    "$station_cpu" "$(verdict "$station_cpu" 1)" "$floor_cpu" "$sims_cpu"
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

echo "qv880 station against its floor, on module simulators with --line-timing (9600 8N1), SQLite database"
echo "  floor: bench/station-floor on the same simulators, one epoll loop, no journal, database or lock file"
echo "  wire time of read, write, acknowledgement and read-back, 43 bytes: $wire_ms ms"
# Qt flushes a port's lock file to disk as it opens the port: on a disk, not in memory, every open
# waits for that flush, one after the other.
lock_fs=$(stat -f -c %T /run/lock/ 2>/dev/null || echo unknown)
echo "  ports' lock files: /run/lock on $lock_fs$([[ $lock_fs == tmpfs ]] || echo ", not in memory: every port open waits for a flush to disk")"
echo
round 5 1 0 1.05
round 16 16 0 1.1
round 64 64 0 1.25
plain_64=$station_all
round 32 32 0 ""
round 32 32 50 "" "$station_all"
round 64 64 10 "" "$plain_64"
echo
idle_cpu
