#!/bin/sh
# Start-up's reads of a large settings file: the write-side set and the port mapping from one read
# and parse, against one read of the file per key.
# Usage: bench/settings-load.sh [MEGABYTES, default 100] [build directory, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-100}
build=${2:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" >/dev/null
fi
cmake --build "$build" --target qv880-settings-load-bench -j2 >/dev/null
work=$(mktemp -d /tmp/qv880-settings-load.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 143' INT TERM
"$build/bench/settings-load/qv880-settings-load-bench" "$work/IDCode.ini" "$megabytes" 3
