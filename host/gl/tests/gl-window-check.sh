#!/usr/bin/env bash
# The GL window path under Xvfb: a frame drawn with GL on an SDL2 window
# equals, in the window's screenshot, the picture the same frame reads back
# to headless.
# Usage: gl-window-check.sh PROGRAM
set -euo pipefail
program=$1
. "$(dirname "$0")/../../../scripts/tests/window/session.sh"
start_session "$@"

# SDL turns SIGTERM into a quit event the program does not wait for; without
# its handlers the signal ends the program.
start_program env SDL_NO_SIGNAL_HANDLERS=1 "$program" --png "$work/headless.png"
await "ready window"
wid=$(xdotool search --sync --name '^Nimbra GL$' | head -1)
pause 0.3 # a few presents after mapping
import -window "$wid" "$work/shot.png"
pngcheck -q "$work/headless.png"
ae=$(compare -metric AE "$work/shot.png" "$work/headless.png" null: 2>&1 || true)
[ "$ae" = "0" ] || { echo "screenshot differs from the headless picture: AE $ae"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "GL window check passed"
