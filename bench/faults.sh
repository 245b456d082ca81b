#!/usr/bin/env bash
# Runs the station's fault suite under a long, seeded random schedule: three stations on one SQLite
# file, then on one PostgreSQL database, with more modules than the test's, every flush 50 ms
# slower, the database's faults one after another (a held allocator lock; a paused backend, a paused
# or stopped server; full disks when run as root) and kills at random moments. It prints the
# schedule, the checker's verdict and its counts, and what the run did when a promise broke; it
# asserts no time. Exit status 1 when a promise broke.
#
# With --figures it runs no schedule and prints two figures instead, on the test's PostgreSQL
# server, with the ports' lock files wherever /run/lock is (it says whether that is a tmpfs):
# the server paused (every process stopped) for 60 s while 200 modules come, 20 every 6 s, across
# two stations (which first configure ten modules each, to hold a lease sized for that rate): how
# many passed and failed, none for the database being the target, and the longest time from the
# server's return to a record's forwarded_at, target 10 s; then the server stopped for 60 s with
# a record waiting: the station's CPU as % of a core, target 1 %, and the lines it said on
# standard error, target 3. Each figure is printed beside its target; nothing is asserted. It
# says so and skips when PostgreSQL is not installed.
# Usage: bench/faults.sh [build dir] [seed] [seconds per database] [modules]
#        bench/faults.sh --figures [build dir] [seconds away] [modules]
set -euo pipefail
cd "$(dirname "$0")/.."
figures=0
if [[ ${1:-} == --figures ]]; then
  figures=1
  shift
fi
build=${1:-build}
cmake --build "$build" --target fault_test >/dev/null
exe=$build/tests/faults/fault_test
[[ -x $exe ]] || { echo "missing $exe: configure $build with BUILD_TESTING on Linux" >&2; exit 1; }
if ((figures)); then
  exec "$exe" --figures --seconds "${2:-60}" --modules "${3:-200}"
fi
seed=${2:-$RANDOM}
seconds=${3:-180}
modules=${4:-12}
echo "seed $seed: bench/faults.sh $build $seed $seconds $modules runs this schedule again"
exec "$exe" --long --seed "$seed" --seconds "$seconds" --modules "$modules"
