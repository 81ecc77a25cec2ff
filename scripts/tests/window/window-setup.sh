# The common start of the window tests that compare a window with a headless
# run, sourced by each with its tools after setting script_args=("$@"):
#   . window-setup.sh TOOL...
# Ends through scripts/tests/peer/peer.sh when a tool is missing (a failure
# under CI=true, a skip with status 77 elsewhere), runs the script again under
# xvfb-run (screen WINDOW_SCREEN, 640x480x24 by default), and gives it $work
# (removed at the end), $pid (a program killed at the end when still set),
# $close_window, close_window_and_wait WID, pause and tries (time-scale.sh), fail MESSAGE, which shows the first lines of $work/err.txt
# (FAIL_LINES, 20 by default), await_window NAME and drag_over_box WID.
. "$(dirname "${BASH_SOURCE[0]}")/../peer/peer.sh"
. "$(dirname "${BASH_SOURCE[0]}")/time-scale.sh"
require_peer xauth "$@"
if [ -z "${NIMBRA_IN_XVFB:-}" ]; then
  export NIMBRA_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 ${WINDOW_SCREEN:-640x480x24}" "$0" "${script_args[@]}"
fi
close_window=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/close-window.py
# The build's Python runs it, not the first python3 on the PATH.
python=${NIMBRA_PYTHON3:-/usr/bin/python3}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  sed "s/^/  stderr: /" "$work/err.txt" 2>/dev/null | head -"${FAIL_LINES:-20}"
  exit 1
}
# Waits (up to 20 s, stretched) for the visible window titled NAME of the program just
# started; sets wid. A search ends with an X error when a window it lists
# is destroyed before it reads it (a program's passing windows, such as a
# GL driver's probe): it is taken again then.
await_window() {
  wid=
  local until=$((SECONDS + $(tries 20)))
  while [ -z "$wid" ] && [ "$SECONDS" -lt "$until" ]; do
    wid=$(timeout "$(tries 5)" xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [ -n "$wid" ] || sleep 0.1
  done
  [ -n "$wid" ] || fail "no window appeared"
}
# Closes the window WID of the program $pid as a window manager would; the
# run must end with status 0.
close_window_and_wait() {
  "$python" "$close_window" "$1"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "closing the window ended the run with status $status"
}
# In the probe's window WID: a click on its box at (120, 65), then a press
# at (180, 65) dragged off the box to (10, 10) and released there.
drag_over_box() {
  pause 0.5
  xdotool mousemove --window "$1" 120 65 click 1
  pause 0.3
  xdotool mousemove --window "$1" 180 65 mousedown 1 mousemove --window "$1" 90 40 \
    mousemove --window "$1" 10 10 mouseup 1
}
