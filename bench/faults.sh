#!/usr/bin/env bash
# Runs the station's fault suite under a long, seeded random schedule: three stations on one SQLite
# file, then on one PostgreSQL database, with more modules than the test's, every flush 50 ms
# slower, the database's faults one after another (a held allocator lock; a paused backend, a paused
# or stopped server; full disks when run as root) and kills at random moments. It prints the
# schedule, the checker's verdict and its counts, and what the run did when a promise broke; it
# asserts no time. Exit status 1 when a promise broke.
# Usage: bench/faults.sh [build dir] [seed] [seconds per database] [modules]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seed=${2:-$RANDOM}
seconds=${3:-180}
modules=${4:-12}
cmake --build "$build" --target fault_test >/dev/null
exe=$build/tests/faults/fault_test
[[ -x $exe ]] || { echo "missing $exe: configure $build with BUILD_TESTING on Linux" >&2; exit 1; }
echo "seed $seed: bench/faults.sh $build $seed $seconds $modules runs this schedule again"
exec "$exe" --long --seed "$seed" --seconds "$seconds" --modules "$modules"
