#!/usr/bin/env bash
# Installs what building and testing the utility needs on Debian 12, only where it is missing.
# Usage: scripts/install-deps.sh          what building and testing needs
#        scripts/install-deps.sh --gui    what building and running it on a desktop or under Xvfb needs
set -euo pipefail

packages=(cmake g++ make pkg-config googletest libgtest-dev locales
          qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins fonts-wqy-microhei
          libqt6sql6-sqlite libqt6sql6-psql postgresql)
if [[ "${1:-}" == "--gui" ]]; then
  packages+=(xvfb xauth x11-utils)
fi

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
# Running the utility does not need it, so a run never asks for it.
[[ "${1:-}" == "--gui" ]] && exit 0
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not make de_DE.UTF-8; the locale test will be skipped"
fi
