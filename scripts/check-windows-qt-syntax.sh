#!/usr/bin/env bash
# Compiles the Qt parts (serial/, job/, station/, production/, res/, ui/, tools/cli/) for Windows with MinGW-w64, syntax
# only, against the build machine's Qt 6 headers, so that the Windows-only blocks keep compiling.
# There is no Qt for Windows here to link against: the programs themselves are built with Qt's own
# kit on Windows. Warnings are errors, always.
# Usage: scripts/check-windows-qt-syntax.sh
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || { echo "$compiler is missing: run scripts/install-deps.sh --windows" >&2; exit 1; }
qt_headers=$(pkg-config --variable=includedir Qt6Core)
includes=(-I. -isystem "$qt_headers")
for module in QtCore QtGui QtWidgets QtSerialPort QtSql QtSvg; do
  [[ -d $qt_headers/$module ]] || { echo "Qt 6 headers missing: $qt_headers/$module" >&2; exit 1; }
  includes+=(-isystem "$qt_headers/$module")
done
jobs=$(nproc 2>/dev/null || echo 2)

# Headers CMake makes in the build tree, made here from their templates; their values do not matter.
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
sed 's/@PROJECT_VERSION@/0/' cmake/qv880_version.h.in >"$generated/qv880_version.h"
includes+=(-I "$generated")

# Sources are listed by folder, so a new file is checked without being named here; the files of
# other systems (name_posix.cpp and the like) are left out.
sources=()
for file in serial/*.cpp job/*.cpp station/*.cpp production/*.cpp res/*.cpp ui/*.cpp tools/cli/*.cpp; do
  [[ $file == *_posix.cpp || $file == *_linux.cpp || $file == *_iconv.cpp ]] || sources+=("$file")
done
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} "$compiler" -fsyntax-only -std=c++17 -Wall -Wextra -Werror "${includes[@]}" {}
echo "${#sources[@]} files compile for Windows"
