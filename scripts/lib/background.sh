# Shared by the scripts that run programs in the background: a virtual X display and the module
# simulator. Source it and call begin_background_work first.

# Makes the scratch directory `work` and the list `pids` of background processes, and stops them
# (last started first: a window before the simulator and the display) and removes `work` on exit.
begin_background_work() {
  work=$(mktemp -d)
  pids=()
  trap _end_background_work EXIT
}

_end_background_work() {
  local k
  for ((k = ${#pids[@]} - 1; k >= 0; k--)); do kill "${pids[k]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Starts Xvfb on a free display number, away from the low numbers desktops and other tools use,
# and exports DISPLAY once the display answers.
start_virtual_display() {
  local display=$((200 + RANDOM % 600)) tries i xvfb
  for ((tries = 0; ; tries++)); do
    if [[ ! -e /tmp/.X$display-lock && ! -e /tmp/.X11-unix/X$display ]]; then
      Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
      xvfb=$!
      for ((i = 0; i < 50; i++)); do
        kill -0 $xvfb 2>/dev/null || break
        if xwininfo -display ":$display" -root >/dev/null 2>&1; then
          pids+=($xvfb)
          export DISPLAY=":$display"
          return 0
        fi
        sleep 0.1
      done
      kill $xvfb 2>/dev/null || true
    fi
    ((tries < 20)) || { echo "could not start Xvfb:" >&2; cat "$work/xvfb.log" >&2; return 1; }
    display=$((display + 1))
  done
}

# start_simulator SIMULATOR LINK [OPTION...]: starts the module simulator with its pty linked at
# LINK and waits (at most five seconds) until it says it is ready.
start_simulator() {
  local sim=$1 link=$2 out="$work/sim-$RANDOM.out" i
  shift 2
  "$sim" --link "$link" "$@" >"$out" 2>"$out.err" &
  pids+=($!)
  for ((i = 0; i < 50; i++)); do
    grep -qs ready "$out" && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "the simulator at $link did not get ready:" >&2
  cat "$out.err" >&2
  return 1
}
