#!/usr/bin/env bash
# Prints how long `qv880 write` takes to write and verify a module on an emulated 9600 8N1 line,
# against the time the bytes themselves need on the wire, and four modules at once against one.
# Usage: bench/cli-write-verify.sh [build dir] [runs]     (build first: cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-15}
tool=$build/tools/cli/qv880
sim=$build/tools/module-sim/qv880-sim
for exe in "$tool" "$sim"; do
  [[ -x $exe ]] || { echo "missing $exe: build first" >&2; exit 1; }
done

# shellcheck source=../scripts/lib/background.sh
source scripts/lib/background.sh
begin_background_work

# The tool's own time (ms, from opening the ports to the last result) and the process's wall time.
run_tool() {
  local start end out
  start=$(date +%s%N)
  out=$("$tool" write "$@" --json)
  end=$(date +%s%N)
  local ms
  ms=$(grep -o '"elapsed_ms":[0-9.]*' <<<"$out" | cut -d: -f2 | sort -g | tail -1)
  grep -q '"status":[^0]' <<<"$out" && { echo "a write failed: $out" >&2; exit 1; }
  echo "$ms $(((end - start) / 1000000))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Bytes on the line at 9600 8N1: 10 bits each.
byte_ms=$(awk 'BEGIN { print 10 * 1000 / 9600 }')
floor() { awk -v n="$1" -v b="$byte_ms" 'BEGIN { printf "%.1f", n * b }'; }

measure() {  # label, then the tool's port and parameter arguments
  local label=$1
  shift
  local own=() wall=()
  for ((i = 0; i < runs; i++)); do
    read -r ms w < <(run_tool "$@" --id $((100 + i)))
    own+=("$ms")
    wall+=("$w")
  done
  own_median=$(printf '%s\n' "${own[@]}" | median)
  wall_median=$(printf '%s\n' "${wall[@]}" | median)
  printf '  %-44s tool %6.1f ms   process %6.1f ms\n' "$label" "$own_median" "$wall_median"
}

for m in a b c d; do start_simulator "$sim" "$work/$m" --line-timing; done
full=(--band 433M --freq 434.0 --target 0 --rf-rate 10kbps --power 20dBm --uart-rate 9.6kbps --uart-format 8N1)

echo "qv880 write and verify, module simulator with --line-timing (9600 8N1), median of $runs runs"
echo
echo "One module"
measure "read current, write, read back" "$work/a"
one_partial=$own_median
measure "all eight given: write, read back" "$work/a" "${full[@]}"
one_full=$own_median

# The simulator emulates the line both ways: a frame counts as received only once it could have
# crossed the line, and each reply byte leaves when it would have.
partial_floor=$(floor 43)  # read request 1 + response 13, write frame 13 + OK 2, read request 1 + response 13
full_floor=$(floor 29)     # write frame 13 + OK 2, read request 1 + response 13
echo
echo "  wire-time floor at 9600 8N1 (10 bits a byte), and the tool's time against it:"
awk -v t="$one_partial" -v f="$partial_floor" 'BEGIN { printf "    read current, write, read back (43 bytes): %5.1f ms   ratio %.2f\n", f, t / f }'
awk -v t="$one_full" -v f="$full_floor" 'BEGIN { printf "    all eight given (29 bytes):                %5.1f ms   ratio %.2f\n", f, t / f }'
echo
echo "Four modules at once against one"
measure "one module" "$work/a" "${full[@]}"
single=$own_median
single_wall=$wall_median
measure "four modules, one event loop" --port "$work/a" --port "$work/b" --port "$work/c" --port "$work/d" "${full[@]}"
awk -v f="$own_median" -v s="$single" -v fw="$wall_median" -v sw="$single_wall" \
  'BEGIN { printf "  four against one: %.2f (tool), %.2f (process); one after another would be 4.00\n", f / s, fw / sw }'
