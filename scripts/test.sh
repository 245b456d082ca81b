#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (warnings as errors under CI), then the
# protocol and settings code again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

cmake -S . -B build -DQV880_WERROR=$werror
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DQV880_WITH_QT=OFF -DQV880_SANITIZE=ON -DQV880_WERROR=$werror -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
