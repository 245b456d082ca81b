#!/usr/bin/env bash
# Installs what is missing, builds what is missing and starts the utility.
#
# With no module attached (no USB serial adapter, /dev/ttyUSB* or /dev/ttyACM*), or with --demo,
# it starts the module simulator on a pseudo-terminal and runs the utility in ./demo, whose
# IDCode.ini maps COM1 to the simulator; the simulator stops when the window closes.
# With an adapter present, or with --real, it runs the utility in the current directory, which
# keeps its own IDCode.ini.
# With --station it starts the production station's window instead; --station --demo runs a
# demonstration shift in it: waves of simulated modules, no hardware needed.
# Usage: scripts/run.sh [--demo | --real | --station [--demo]]
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD

mode=auto
usage="usage: $0 [--demo | --real | --station [--demo]]"
case "${1:-}" in
  "") ;;
  --demo) mode=demo ;;
  --real) mode=real ;;
  --station)
    mode=station
    case "${2:-}" in
      "") ;;
      --demo) mode=station-demo ;;
      *) echo "$usage" >&2; exit 2 ;;
    esac
    ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [[ $mode == auto ]]; then
  if compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null; then mode=real; else mode=demo; fi
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No desktop to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it from a desktop session, or see scripts/screenshot.sh for a virtual display." >&2
  exit 1
fi

scripts/install-deps.sh --run
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build -DBUILD_TESTING=OFF
jobs=$(nproc 2>/dev/null || echo 2)

if [[ $mode == station || $mode == station-demo ]]; then
  # The window, the simulator its demonstration plugs in, and qv880 for the records afterwards.
  cmake --build build -j "$jobs" --target qv880-station qv880-sim qv880
  export PATH="$root/build/tools/module-sim:$root/build/tools/cli:$PATH"
  cd "$here"
  if [[ $mode == station-demo ]]; then exec "$root/build/tools/station-window/qv880-station" --demo; fi
  exec "$root/build/tools/station-window/qv880-station"
fi

cmake --build build -j "$jobs" --target qv880-config qv880-sim

app="$root/build/ui/qv880-config"
if [[ $mode == real ]]; then
  cd "$here"
  exec "$app"
fi

demo="$root/demo"
link="$demo/ttyQV880"
mkdir -p "$demo"
# shellcheck source=lib/background.sh
source "$root/scripts/lib/background.sh"
begin_background_work
start_simulator "$root/build/tools/module-sim/qv880-sim" "$link"

# COM1 of section "Ports" names this simulator; a new demo folder gets a parameter set the
# simulator accepts, and a set that earlier demo runs stored is kept.
ini="$demo/IDCode.ini"
scripts/lib/demo-settings.sh "$ini" "$link"

echo "Demo: COM1 is the module simulator at $link; settings are kept in $ini"
cd "$demo"
"$app"
