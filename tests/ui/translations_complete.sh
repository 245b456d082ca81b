#!/usr/bin/env bash
# Every marked text of the window is in each catalogue and translated: lupdate run into a copy of a
# catalogue must change nothing (no text missing, none left over), and the catalogue holds no
# unfinished or empty translation.
# Usage: translations_complete.sh LUPDATE SOURCE_DIR TS_FILE... -- LUPDATE_OPTION... -- SOURCE...
set -uo pipefail
lupdate=$1 source_dir=$2
shift 2
catalogues=()
while [[ $1 != -- ]]; do catalogues+=("$1"); shift; done
shift
options=()
while [[ $1 != -- ]]; do options+=("$1"); shift; done
shift
sources=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

for catalogue in "${catalogues[@]}"; do
  name=$(basename "$catalogue")
  cp "$catalogue" "$work/$name"
  (cd "$source_dir" && "$lupdate" -silent "${options[@]}" "${sources[@]}" -ts "$work/$name") || {
    echo "$name: lupdate failed" >&2
    failed=1
    continue
  }
  if ! diff -u "$catalogue" "$work/$name" >&2; then
    echo "$name: the marked texts in the sources differ from the catalogue's (above: what lupdate would change);" \
      "build the target qv880_ui_lupdate and translate what it adds" >&2
    failed=1
  fi
  # An unfinished translation, or one that is empty.
  if grep -nE 'type="unfinished"|<translation>\s*</translation>|<translation/>' "$catalogue" >&2; then
    echo "$name: texts left untranslated (lines above)" >&2
    failed=1
  fi
done
exit $failed
