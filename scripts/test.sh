#!/usr/bin/env bash
# Builds everything and runs every test, stage by stage: each stage announces itself, and one
# summary line at the end says how each went and how long it took. Warnings are errors under CI.
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

summary=()
failed=0

# stage NAME COMMAND...: runs COMMAND as one announced stage; a failing stage fails the run, and
# the stages after it still run, so one run shows everything that is wrong.
stage() {
  local name=$1
  shift
  local started=$SECONDS
  echo
  echo "==> stage: $name"
  if "$@"; then
    summary+=("$name ok $((SECONDS - started))s")
  else
    summary+=("$name FAILED $((SECONDS - started))s")
    failed=1
  fi
}

dependencies() {
  scripts/install-deps.sh
}

main_build() {
  # Tests on, whatever an earlier scripts/run.sh left in the cache.
  cmake -S . -B build -DQV880_WERROR=$werror -DBUILD_TESTING=ON &&
    cmake --build build -j "$jobs" &&
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"
}

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: the core, the serial
# layer and the tool on pseudo-terminals, the window offscreen, the station against SQLite and
# PostgreSQL. Any report fails the test that made it.
sanitized() {
  cmake -S . -B build-sanitize -DQV880_WITH_QT=ON -DQV880_SANITIZE=ON -DQV880_WERROR=$werror \
    -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Debug &&
    cmake --build build-sanitize -j "$jobs" &&
    QT_QPA_PLATFORM=offscreen ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
}

# Every fuzz target for about 20 seconds from its seeds, in a build of its own made with Clang.
fuzzing() {
  scripts/install-deps.sh --fuzz && scripts/fuzz.sh 20
}

# The Debian package from a Release build: lintian, the metainfo, and the installed programs.
debian_package() {
  local deb
  deb=$(scripts/package.sh | tail -1) && scripts/lib/check-package.sh "$deb"
}

# The core built for Windows with MinGW-w64, its unit tests run under wine.
windows_core() {
  scripts/install-deps.sh --windows && scripts/test-windows-core.sh
}

# The Qt parts compiled for Windows, syntax only, so that their Windows-only code keeps compiling.
windows_qt_syntax() {
  scripts/install-deps.sh --windows && scripts/check-windows-qt-syntax.sh
}

total_started=$SECONDS
stage dependencies dependencies
stage build-and-test main_build
stage sanitized sanitized
stage fuzz fuzzing
stage windows-core windows_core
stage windows-qt-syntax windows_qt_syntax
stage debian-package debian_package

echo
echo "test summary: $(IFS=';'; echo "${summary[*]}" | sed 's/;/, /g'); total $((SECONDS - total_started))s; $([[ $failed == 0 ]] && echo PASSED || echo FAILED)"
exit $failed
