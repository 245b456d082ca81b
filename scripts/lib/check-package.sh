#!/usr/bin/env bash
# Checks a built Debian package as a distribution would, then as a user would: lintian, the
# metainfo's validation, installing it with apt-get, the installed programs from /usr/bin (the
# command-line tool reading the installed simulator), and removing it again.
# A machine that has the package installed already keeps it: the install steps are left out there.
# Usage: scripts/lib/check-package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/../.."
name=$(dpkg-deb --field "$deb" Package)

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

echo "lintian $deb"
lintian --fail-on error,warning --info "$deb"
appstreamcli validate --no-net packaging/*.metainfo.xml

if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
  echo "note: $name is installed on this machine already; not installing over it"
  exit 0
fi

# shellcheck source=background.sh
source scripts/lib/background.sh
begin_background_work
trap '_end_background_work; as_root apt-get purge -y -q "$name" >/dev/null || true' EXIT

as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb"
for program in qv880 qv880-config qv880-station qv880-sim; do
  [[ -x /usr/bin/$program ]] || { echo "the package put no $program in /usr/bin" >&2; exit 1; }
done
/usr/bin/qv880 --version
/usr/bin/qv880-config --version
/usr/bin/qv880-station --version
# The station window starts, its libraries and plugins found: offscreen, it refuses a command line
# it cannot follow only once Qt is up.
if QT_QPA_PLATFORM=offscreen /usr/bin/qv880-station --language xx 2>/dev/null; [[ $? -ne 64 ]]; then
  echo "qv880-station did not start" >&2
  exit 1
fi
start_simulator /usr/bin/qv880-sim "$work/ttyQV880"
/usr/bin/qv880 read "$work/ttyQV880"
