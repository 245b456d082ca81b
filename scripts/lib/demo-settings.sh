#!/usr/bin/env bash
# Prepares the demo's settings file: COM1 of section [Ports] names the module simulator's link,
# and section [RFWrite] gets the parameter set of demo-settings.ini unless it holds a set already
# (one an earlier demo stored, or one typed in by hand), so the first write goes through.
# Usage: scripts/lib/demo-settings.sh INI LINK
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 INI LINK" >&2; exit 2; }
ini=$1
link=$2
template="$(dirname "$0")/demo-settings.ini"

touch "$ini"
# Section and key names are case-insensitive; lines starting with ';' are comments.
has_set=0
awk '
  /^[ \t]*\[/ { inset = (tolower($0) ~ /^[ \t]*\[rfwrite\]/); next }
  inset && /=/ && !/^[ \t]*;/ { found = 1 }
  END { exit !found }' "$ini" && has_set=1

awk -v link="$link" -v needset=$((!has_set)) '
  function com1() { print "COM1=" link; com1done = 1 }
  function putset() { printf "%s", keys; setdone = 1 }
  # The template first: the key lines of its [RFWrite] section.
  FNR == NR {
    if (/^[ \t]*\[/) intemplate = (tolower($0) ~ /^[ \t]*\[rfwrite\]/)
    else if (intemplate && /=/ && !/^[ \t]*;/) keys = keys $0 "\n"
    next
  }
  /^[ \t]*\[/ {
    if (inports && !com1done) com1()
    inports = (tolower($0) ~ /^[ \t]*\[ports\]/)
    if (inports) seenports = 1
    print
    # An empty [RFWrite] section is the first one the settings are read from: fill it.
    if (needset && !setdone && tolower($0) ~ /^[ \t]*\[rfwrite\]/) putset()
    next
  }
  inports && tolower($0) ~ /^[ \t]*com1[ \t]*=/ { next }
  { print }
  END {
    if (!seenports) print "[Ports]"
    if (!com1done) com1()
    if (needset && !setdone) { print "[RFWrite]"; putset() }
  }' "$template" "$ini" >"$ini.new"
mv "$ini.new" "$ini"
