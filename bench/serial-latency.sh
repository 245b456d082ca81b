#!/bin/sh
# Timing of the serial path against the module simulator, 200 write-and-read cycles each run:
#  1. reaction: from the simulator sending the last byte of "OK" to it receiving the 0xC8 read
#     request (median and p99, from the simulator's log); target median under 0.3 ms. The settings
#     file is saved right after the request goes out, and its time is printed apart;
#  2. with a 9600 baud line emulated: the whole write, acknowledgement, read and response cycle
#     against the 30.2 ms that its 29 bytes need on the wire, with the simulator's own turnaround;
#     target: at most 1.02 x that floor plus the turnaround;
#  3. the reply limit's spread: when 20 reply timers started together for 1500 ms fire, beside
#     Qt's default coarse timers (which may fire 5 % either side).
# Usage: bench/serial-latency.sh [build directory, default build] [cycles, default 200]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cycles=${2:-200}
case $build in /*) ;; *) build=$root/$build ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" >/dev/null
fi
cmake --build "$build" --target qv880-serial-bench qv880-sim -j2 >/dev/null
bench=$build/bench/serial-bench/qv880-serial-bench

echo "== Reaction, no line timing; the reply limit's spread"
"$bench" --cycles "$cycles"
echo
echo "== Whole cycle, 9600 baud line emulated"
"$bench" --cycles "$cycles" --line-timing --timers 0
