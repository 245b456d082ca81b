#!/usr/bin/env bash
# Builds the Qt-free core (protocol/ and settings/) and its unit tests for 64-bit Windows with
# MinGW-w64 and runs the tests under wine. GoogleTest is built for Windows from Debian's sources.
# Needs what `scripts/install-deps.sh --windows` installs. Warnings are errors under CI.
# Usage: scripts/test-windows-core.sh [BUILD_DIR]        (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${1:-build-windows}")
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
gtest_sources=/usr/src/googletest
jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh --windows" >&2; exit 1; }
done
[[ -f $gtest_sources/CMakeLists.txt ]] ||
  { echo "$gtest_sources is missing: run scripts/install-deps.sh --windows" >&2; exit 1; }

# A wine prefix of our own, thrown away afterwards, whoever runs this (root included). Its server
# and services keep running for the whole script, so that a test program starts in about a second
# instead of several. Making the prefix takes a while, so it is made while the code builds.
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# wineboot reports a failure when the 32-bit half of wine is missing, which 64-bit programs do not
# need; the prefix's system folder says whether it was made.
(timeout 300 wineboot --init; wineserver -p) </dev/null >"$scratch/wineboot.log" 2>&1 &
boot=$!

# GoogleTest for Windows, built once per build directory.
gtest_prefix=$build/googletest
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S "$gtest_sources" -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest_prefix" "${launcher[@]}" >/dev/null
  cmake --build "$build/googletest-build" -j "$jobs"
  cmake --install "$build/googletest-build" >/dev/null
fi

cmake -S . -B "$build/core" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQV880_WITH_QT=OFF -DQV880_WERROR=$werror \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" "${launcher[@]}"
cmake --build "$build/core" -j "$jobs"

wait $boot || true
if [[ ! -d $WINEPREFIX/drive_c/windows/system32 ]]; then
  echo "could not make a wine prefix:" >&2
  cat "$scratch/wineboot.log" >&2
  exit 1
fi
ctest --test-dir "$build/core" --output-on-failure -j "$jobs"

# Each program ran as one test: say how many cases passed inside them, and which skipped themselves
# here and why.
log=$build/core/Testing/Temporary/LastTest.log
awk '/^\[  PASSED  \] [0-9]+ tests?\.$/ { passed += $4 }
     /: Skipped$/ { getline reason; next }
     /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { skipped = skipped "\n  " $4 ": " reason }
     END { print "Cases passed under wine: " passed; print "Skipped on Windows:" (skipped == "" ? " none" : skipped) }' "$log"
