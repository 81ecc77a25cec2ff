#!/usr/bin/env bash
# Content in a window under Xvfb against the same content played headless,
# through the player qlplay emits for SOURCE (the probe) and through qlplay
# itself: a click on the box and a press on it released elsewhere, given
# with xdotool, trace what the same lines of an events file trace, and
# leave the window showing the headless run's last frame (compare -metric
# AE 0, the box moved), the one window mapped in the run (none shows and
# vanishes first); closing the window ends the run with status 0; the
# device shell's window (--shell) shows the headless frame too, and its
# mouse, as one finger, traces what the same scripted touch drag traces;
# qlplay plays SOURCE in a window the same clicks reach, and with
# --headless plays to its last frame without one.
# Usage: window-check.sh QLPLAY SOURCE.ql
set -euo pipefail
qlplay=$1
source_file=$2
script_args=("$@")
. "$(dirname "$0")/../../../scripts/tests/window/window-setup.sh" xvfb-run Xvfb xdotool import compare
# The player qlplay emits for the probe (built without optimisation: it
# plays the same, and builds in a fraction of the time).
qlplay_options=(--cache "$work/cache" --unoptimized)
"$qlplay" "${qlplay_options[@]}" --emit "$work/emitted" "$source_file" >/dev/null 2>"$work/err.txt" ||
  fail "qlplay --emit failed"
probe=$work/emitted/$(basename "$source_file" .ql)
# Waits (up to 20 s, stretched) for window WID to show PICTURE exactly; ae is left with
# the last count of differing pixels.
shows() {
  ae=
  for _ in $(seq "$(tries 100)"); do
    import -window "$1" "$work/shot.png"
    ae=$(compare -metric AE "$work/shot.png" "$2" null: 2>&1 || true)
    [ "$ae" = 0 ] && return 0
    sleep 0.2
  done
  return 1
}
# Closes window WID of the run pid and expects status 0; what is closed is
# named by $1.
closes_with_zero() {
  "$python" "$close_window" "$2"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "closing $1 ended the run with status $status"
  echo "closing $1 ends the run with status 0"
}

"$probe" --write "$work/probe.qvf" --size 320x240 || fail "cannot write the content file"
frames=90
cat >"$work/input.events" <<EOF2
20 mousedown 120 65
20 mouseup 120 65
40 mousedown 180 65
41 mousemove 10 10
41 mouseup 10 10
EOF2
"$probe" --headless --frames "$frames" --png "$work/png" --events "$work/input.events" "$work/probe.qvf" \
  >"$work/headless.txt" 2>"$work/err.txt" || fail "the headless run failed"
headless=$(printf '%s/png/frame-%04d.png' "$work" "$frames")

# The top-level windows mapped from the start of the run on.
"$python" "$(dirname "$close_window")/map-watch.py" >"$work/maps.txt" 2>"$work/err.txt" &
watcher=$!
for _ in $(seq "$(tries 100)"); do [ -s "$work/maps.txt" ] && break; sleep 0.1; done
[ -s "$work/maps.txt" ] || fail "the window watcher did not start"
"$probe" --frames "$frames" "$work/probe.qvf" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
await_window probe
drag_over_box "$wid"
shows "$wid" "$headless" || fail "the window's last frame differs from headless frame $frames: AE $ae"
echo "the window shows headless frame $frames after the same input (AE 0)"
# Shown once it can be drawn, the window is the one window ever mapped: none
# appears first and vanishes (a window made again for its renderer).
kill "$watcher"
wait "$watcher" 2>/dev/null || true
mapped=$(sed -n 's/^map //p' "$work/maps.txt" | tr '\n' ' ')
[ "$mapped" = "$wid " ] || fail "windows mapped during the run: $mapped(the window: $wid)"
echo "the window is the one window mapped"

closes_with_zero "the window" "$wid"
if ! diff -u "$work/headless.txt" "$work/out.txt"; then
  fail "the window's mouse traced other events than the events file"
fi
grep -qx "click on box at 120,65" "$work/out.txt" || fail "no click on the box"
echo "the window's mouse traces what the events file traces:"
sed 's/^/  /' "$work/out.txt"
# The window's keys reach the player as the key lines of an events file do.
cat >"$work/keys.events" <<EOF2
20 keydown 65 97
20 keyup 65 97
21 keydown 37
21 keyup 37
EOF2
"$probe" --headless --frames 30 --events "$work/keys.events" "$work/probe.qvf" >"$work/headless-keys.txt" \
  2>"$work/err.txt" || fail "the headless run with keys failed"
grep -qx "keyDown 65 char 97" "$work/headless-keys.txt" || fail "the key lines gave no keyDown"
"$probe" --frames 30 "$work/probe.qvf" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
await_window probe
sleep 0.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers a Left
sleep 0.5
closes_with_zero "the window after the keys" "$wid"
if ! diff -u "$work/headless-keys.txt" "$work/out.txt"; then
  fail "the window's keys traced other events than the events file's key lines"
fi
echo "the window's keys trace what the events file's key lines trace"
# The device shell (--shell) in the stand-in application's window: it shows
# the headless player's frame, pixel for pixel, and closing it ends the run
# with status 0.
"$probe" --shell --size 320x240 --frames "$frames" "$work/probe.qvf" >/dev/null 2>"$work/err.txt" &
pid=$!
await_window Nimbra
headless_last=$(printf '%s/png-plain/frame-%04d.png' "$work" "$frames")
"$probe" --headless --frames "$frames" --png "$work/png-plain" "$work/probe.qvf" >/dev/null 2>>"$work/err.txt" ||
  fail "the headless run without input failed"
shows "$wid" "$headless_last" || fail "the shell's window differs from headless frame $frames: AE $ae"
echo "the shell's window shows headless frame $frames (AE 0)"
closes_with_zero "the shell's window" "$wid"
# The shell's window takes its mouse as one finger: the same click and drag
# trace, through the stage view's touch path, what the same touch lines of
# an events file trace in a headless shell run.
cat >"$work/touch.events" <<EOF2
20 touchbegin 1 120 65
21 touchend 1 120 65
40 touchbegin 2 180 65
41 touchmove 2 90 40
42 touchmove 2 10 10
43 touchend 2 10 10
EOF2
"$probe" --headless --shell --size 320x240 --frames 60 --events "$work/touch.events" "$work/probe.qvf" \
  >"$work/scripted.txt" 2>"$work/err.txt" || fail "the headless shell run failed"
grep -qx "click on box at 120,65" "$work/scripted.txt" || fail "the scripted touches gave no click on the box"
"$probe" --shell --size 320x240 --frames 5 "$work/probe.qvf" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
await_window Nimbra
drag_over_box "$wid"
pause 0.5
closes_with_zero "the shell's window after the drag" "$wid"
if ! diff -u "$work/scripted.txt" "$work/out.txt"; then
  fail "the shell window's mouse traced other events than the scripted touch drag"
fi
echo "the shell window's mouse, one finger, traces what the scripted touch drag traces"
# A window whose display goes away: the run ends instead of waiting on the
# lost connection for ever.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 2>/dev/null &
xvfb=$!
exec 3>&-
for _ in $(seq "$(tries 100)"); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "a second virtual display did not start"
display=":$(head -1 "$work/display")"
DISPLAY=$display "$probe" --frames 5 "$work/probe.qvf" >/dev/null 2>"$work/err.txt" &
pid=$!
DISPLAY=$display timeout "$(tries 20)" xdotool search --sync --onlyvisible --name '^probe$' >/dev/null ||
  { kill "$xvfb"; fail "no window appeared on the second display"; }
kill "$xvfb"
for _ in $(seq "$(tries 100)"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the run went on for $(tries 10) s after its display went away"
wait "$pid" || true
pid=
echo "a run whose display goes away ends"
# qlplay itself: the sources play in a window titled after them, which the
# same clicks reach as in the emitted player's (the player is the cached
# one the emit built).
"$qlplay" "${qlplay_options[@]}" --size 320x240 --frames "$frames" "$source_file" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
await_window "$(basename "$source_file" .ql)"
drag_over_box "$wid"
shows "$wid" "$headless" || fail "qlplay's window differs from headless frame $frames: AE $ae"
closes_with_zero "qlplay's window" "$wid"
if ! diff -u "$work/headless.txt" "$work/out.txt"; then
  fail "qlplay's window traced other events than the events file"
fi
echo "qlplay plays its sources in a window that the clicks reach (AE 0, the same traces)"
# With --headless, the display named, it plays its frames and ends.
timeout "$(tries 60)" "$qlplay" "${qlplay_options[@]}" --headless --size 320x240 --frames 3 --events "$work/input.events" \
  "$source_file" >"$work/out.txt" 2>"$work/err.txt" || fail "qlplay --headless did not end by itself"
echo "qlplay --headless plays without a window where a display is named"
echo "window check passed"
