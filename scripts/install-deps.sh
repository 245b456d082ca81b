#!/usr/bin/env bash
# Installs what the utility needs on Debian 12, only where it is missing.
# Usage: scripts/install-deps.sh                    building and testing
#        scripts/install-deps.sh --run              building and running it on a desktop
#        scripts/install-deps.sh --virtual-display  building and running it under Xvfb
#        scripts/install-deps.sh --package          building the Debian package and checking it
#        scripts/install-deps.sh --fuzz             building and running the fuzz targets (Clang, libFuzzer)
#        scripts/install-deps.sh --windows          building the core for Windows and testing it under wine
set -euo pipefail

# Building, and running on a desktop. libqt6svg6 draws the icons and qt6-qpa-plugins connects to the
# desktop; the linker sees neither. libxkbcommon-dev spares the configure step a "Could NOT find XKB".
# qt6-tools-dev and qt6-l10n-tools bring lupdate and lrelease for the window's translations,
# qt6-translations-l10n Qt's own (the standard buttons). The station window draws its chart with
# qt6-charts-dev, whose CMake files ask for libqt6opengl6-dev without depending on it, and plays its
# sounds with qt6-multimedia-dev; the stations keep their IDs and records through Qt's SQLite and
# PostgreSQL drivers, which nothing links.
build=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev libxkbcommon-dev
       libqt6svg6 qt6-qpa-plugins fonts-wqy-microhei qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
       qt6-charts-dev libqt6opengl6-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6sql6-psql)
# The station's tests use its SQLite and PostgreSQL drivers and a PostgreSQL server of their own;
# strace shows that a port's driver is asked for low latency.
testing=(googletest libgtest-dev locales bash-completion libqt6sql6-sqlite libqt6sql6-psql postgresql strace)
virtual_display=(xvfb xauth x11-utils)
packaging=(dpkg-dev file lintian appstream)
# The fuzz targets build only the core, with Clang and its libFuzzer and sanitizer runtimes.
fuzzing=(cmake make clang libclang-rt-14-dev)
# MinGW-w64 and wine for the core's Windows build and tests; GoogleTest's sources are built for Windows, and
# the Qt headers serve the Windows syntax check.
windows=(googletest g++-mingw-w64-x86-64-posix wine wine64)

mode=${1:-}
case "$mode" in
  "") packages=("${build[@]}" "${testing[@]}") ;;
  --run) packages=("${build[@]}") ;;
  --virtual-display) packages=("${build[@]}" "${virtual_display[@]}") ;;
  --package) packages=("${build[@]}" "${packaging[@]}") ;;
  --fuzz) packages=("${fuzzing[@]}") ;;
  --windows) packages=("${build[@]}" "${windows[@]}") ;;
  *) echo "usage: $0 [--run | --virtual-display | --package | --fuzz | --windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale lets the tests show that numbers are read the same under any locale.
# Nothing but the tests needs it, so nothing else asks for it.
[[ -z "$mode" ]] || exit 0
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not make de_DE.UTF-8; the locale test will be skipped"
fi
