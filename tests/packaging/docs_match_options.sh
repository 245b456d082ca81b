#!/usr/bin/env bash
# The manual pages and the bash completion against the programs' own --help, which is made from
# their option tables: every option is documented and completed, and every list option completes
# to exactly the values the help lists. The station window's manual page against its --help too, when
# it is given.
# Usage: docs_match_options.sh QV880 QV880_SIM SOURCE_DIR [QV880_STATION]
set -uo pipefail
qv880=$1 sim=$2 source_dir=$3 station=${4:-}
man_dir=$source_dir/packaging/man
completion=$source_dir/packaging/completion/qv880
failed=0

fail() {
  echo "$*" >&2
  failed=1
}

long_options() { "$1" --help | grep -oE -- '(^|[ ,[])--[a-z][a-z-]*' | sed 's/^[ ,[]*//' | sort -u; }

for program in "$qv880" "$sim" ${station:+"$station"}; do
  page=$man_dir/$(basename "$program").1
  for option in $(long_options "$program"); do
    grep -qF -- "${option//-/\\-}" "$page" || fail "$option is not in $(basename "$page")"
  done
done

for option in $(long_options "$qv880"); do
  grep -qE -- "(^|[ \"(|])$option([ \")|]|\$)" "$completion" || fail "the completion does not offer $option"
done

# Words the completion offers for the last of the given words.
completions() {
  bash -c 'source /usr/share/bash-completion/bash_completion && source "$0" &&
    COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) && COMP_LINE="$*" && COMP_POINT=${#COMP_LINE} &&
    _qv880 && printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" | sort
}

# The help describes a list option as "--name VALUE  what it is: value, value, ...", the values
# running on over the lines below it.
help_values() {
  "$qv880" --help | awk -v option="$1" '
    $1 == option { listing = 1; sub(/^[^:]*: */, ""); print; next }
    listing && /^                    +[^ -]/ { print; next }
    { listing = 0 }' | tr -d '\n' | tr -d ' ' | tr ',' '\n' | grep -v '^$' | sort
}

for option in --band --rf-rate --power --uart-rate --uart-format; do
  listed=$(help_values "$option")
  [[ -n $listed ]] || fail "the help lists no values for $option"
  offered=$(completions qv880 write COM1 "$option" "")
  [[ $listed == "$offered" ]] || fail "$option: the help lists [$(echo $listed)], the completion offers [$(echo $offered)]"
done
[[ $(completions qv880 "") == $'--help\n--version\nhelp\nports\nread\nrecords\nscan\nstation\nwrite' ]] ||
  fail "the commands are not completed"
# A comma list keeps the words already chosen.
[[ $(completions qv880 records --result pass,d) == $'pass,differs' ]] ||
  fail "--result pass,d does not complete to pass,differs"

# A port completes to serial devices where a module can be, never to the consoles among /dev/tty*.
consoles=$(completions qv880 read /dev/tty | grep -E '^/dev/tty([0-9]*|S[0-9]+)$')
[[ -z $consoles ]] || fail "a port completes to consoles: $(echo $consoles)"

exit $failed
