#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang in a build directory of their own (build-fuzz)
# and runs each for the given time, starting from its committed seeds in fuzz/corpus/TARGET. What a
# run finds new is kept in build-fuzz/corpus/TARGET for the next run; an input that breaks a target
# is saved in build-fuzz/artifacts and the run fails.
# Usage: scripts/fuzz.sh [SECONDS per target, default 60] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[[ $# -gt 0 ]] && shift
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
seed=()
# Under CI each run starts from the same seed, so a red run can be replayed with the same inputs.
[[ "${CI:-}" == "true" ]] && werror=ON && seed=(-seed=1)

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQV880_FUZZ=ON -DQV880_WITH_QT=OFF -DBUILD_TESTING=OFF \
  -DQV880_WERROR=$werror -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

mkdir -p "$build/artifacts" "$build/logs"
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  log=$build/logs/$target.log
  if "$build/fuzz/$target" "${seed[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} runs, nothing found"
  else
    echo "$target: FAILED (log $log)"
    tail -40 "$log"
    failed=1
  fi
done
exit $failed
