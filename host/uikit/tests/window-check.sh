#!/usr/bin/env bash
# The window path under Xvfb: the window's screenshot equals the frame the
# program wrote headless; a mouse press, move and release arrive as one
# touch at those points; closing the window gives will-terminate once.
# Usage: window-check.sh PROGRAM
set -euo pipefail
program=$1
. "$(dirname "$0")/../../../scripts/tests/window/session.sh"
start_session "$@"

start_program "$program" --window --size 320x240 --png "$work/headless.png"

await "ready window"
wid=$(xdotool search --sync --name '^Nimbra$' | head -1)
pause 0.3 # a few presents after mapping
import -window "$wid" "$work/shot.png"
pngcheck -q "$work/headless.png"
ae=$(compare -metric AE "$work/shot.png" "$work/headless.png" null: 2>&1 || true)
[ "$ae" = "0" ] || { echo "screenshot differs from the headless frame: AE $ae"; exit 1; }

xdotool mousemove --window "$wid" 20 30 mousedown 1
xdotool mousemove --window "$wid" 40 50
xdotool mousemove --window "$wid" 60 70 mouseup 1
await "ended 60,70"
touches=$(grep -E '^(began|moved|ended)' "$work/out.txt")
first=$(echo "$touches" | head -1)
last=$(echo "$touches" | tail -1)
[ "$first" = "began 20,30" ] || { echo "first: $first"; exit 1; }
[ "$last" = "ended 60,70" ] || { echo "last: $last"; exit 1; }
grep -qx "moved 40,50" <<<"$touches" || { echo "no move at 40,50: $touches"; exit 1; }
[ "$(echo "$touches" | grep -c began)" = 1 ] || { echo "more than one touch: $touches"; exit 1; }

# Close the window as a window manager would: WM_DELETE_WINDOW.
"$(dirname "$0")/../../../scripts/tests/window/close-window.py" "$wid"
wait "$pid" || { echo "exit status $?"; cat "$work/err.txt"; exit 1; }
[ "$(grep -c '^will-terminate$' "$work/out.txt")" = 1 ] || { echo "will-terminate not once:"; cat "$work/out.txt"; exit 1; }
echo "window check passed"
