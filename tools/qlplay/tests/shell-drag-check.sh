#!/usr/bin/env bash
# The device shell's window under Xvfb takes its mouse as one finger: an
# xdotool click on the box and a press on it dragged off it trace, through
# the stage view's touch path and its mouse of the first finger, what the
# same touch lines of an events file trace in a headless shell run.
# Usage: shell-drag-check.sh PROBE
set -euo pipefail
probe=$1
script_args=("$@")
. "$(dirname "$0")/window-test-setup.sh" xvfb-run Xvfb xdotool

"$probe" --write "$work/probe.qvf" --size 320x240 || fail "cannot write the content file"
cat >"$work/input.events" <<EOF2
20 touchbegin 1 120 65
21 touchend 1 120 65
40 touchbegin 2 180 65
41 touchmove 2 90 40
42 touchmove 2 10 10
43 touchend 2 10 10
EOF2
"$probe" --headless --shell --size 320x240 --frames 60 --events "$work/input.events" "$work/probe.qvf" \
  >"$work/scripted.txt" 2>"$work/err.txt" || fail "the headless shell run failed"

"$probe" --shell --size 320x240 --frames 5 "$work/probe.qvf" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Nimbra$' | head -1) || true
[ -n "$wid" ] || fail "no window appeared"
sleep 0.5
xdotool mousemove --window "$wid" 120 65 click 1
sleep 0.3
xdotool mousemove --window "$wid" 180 65 mousedown 1 mousemove --window "$wid" 90 40 \
  mousemove --window "$wid" 10 10 mouseup 1
sleep 0.5
"$close_window" "$wid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "closing the shell's window ended the run with status $status"
grep -qx "click on box at 120,65" "$work/scripted.txt" || fail "the scripted touches gave no click on the box"
if ! diff -u "$work/scripted.txt" "$work/out.txt"; then
  fail "the window's mouse traced other events than the scripted touch drag"
fi
echo "the shell window's mouse, one finger, traces what the scripted touch drag traces:"
sed 's/^/  /' "$work/out.txt"
