#!/bin/sh
# Runs test cases that only file permissions decide, as the unprivileged user "nobody", when the
# suite runs as root: root passes every permission check, so the normal run has to skip them. As any
# other user the normal run covers them, and this one reports itself skipped (exit 77), as it does
# when setpriv (util-linux) is missing.
#
# The build tree may lie under a home directory that nobody may enter, so the test program, and the
# simulator with --sim, are copied into a fresh directory that "nobody" can read; the test finds its
# copy of the simulator through QV880_SIM.
#
# Usage: run-unprivileged.sh [--sim SIMULATOR] TEST-PROGRAM [ARGUMENTS...]
set -eu

skip() {
    echo "skipped: $*"
    exit 77
}

sim=
if [ "${1:-}" = --sim ]; then
    sim=$2
    shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [--sim SIMULATOR] TEST-PROGRAM [ARGUMENTS...]" >&2; exit 2; }
program=$1
shift

[ "$(id -u)" -eq 0 ] || skip "not running as root; the normal run covers these cases"
command -v setpriv >/dev/null 2>&1 || skip "setpriv (util-linux) is not installed"

# Under /tmp, whatever TMPDIR says: that may be private too. The test's own temporary files go to a
# directory of the user's own inside it.
dir=$(mktemp -d /tmp/qv880-unprivileged.XXXXXX)
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM
chmod 755 "$dir"
mkdir "$dir/tmp"
chown 65534:65534 "$dir/tmp"
TMPDIR=$dir/tmp
TEST_TMPDIR=$dir/tmp
export TMPDIR TEST_TMPDIR
cp "$program" "$dir/"
if [ -n "$sim" ]; then
    cp "$sim" "$dir/"
    QV880_SIM=$dir/$(basename "$sim")
    export QV880_SIM
fi
cd "$dir"
# No exec: the trap must still remove the directory.
status=0
env -u XDG_RUNTIME_DIR HOME="$dir" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "./$(basename "$program")" "$@" || status=$?
exit $status
