#!/usr/bin/env bash
# The game's sound in a window under Xvfb, heard through SDL's file-writing
# audio driver (SDL_AUDIODRIVER=disk): a run with scripted clicks (the one
# that ends the help, START, the tiles of the first level), a deactivation
# and an activation, then a click on the music button given with xdotool,
# leaves a raw file of what the device played and the run's --wav of what
# it was given. check_window_sound.py compares them (every second with
# sound alike, offsets within 100 ms), measures how soon after the click
# the music is gone from the device's file (within 100 ms) and that the
# deactivation silences it until the activation. With SDL_AUDIODRIVER=none
# the game plays every frame in its window, says once that there is no
# sound output and ends with status 0 when the window is closed.
# Usage: window-sound-check.sh TILESASTRAY [GAME OPTION]... (--shell for the
# device shell)
set -euo pipefail
game=$1
mode_args=("${@:2}")
script_args=("$@")
WINDOW_SCREEN=1024x768x24
. "$(dirname "$0")/../../scripts/tests/window/window-setup.sh" xvfb-run Xvfb xdotool sox python3:numpy
seed=11
here=$(cd "$(dirname "$0")" && pwd)
assets=$here/../assets

# The device shell's window is the stand-in application's.
title=tilesAstray
for arg in "${mode_args[@]}"; do [ "$arg" = --shell ] && title=Nimbra; done

# Starts the game in a window with the arguments given; sets pid and wid.
open_window() {
  "$game" "${mode_args[@]}" --seed "$seed" "$@" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  await_window "$title"
}

# The help ends at frame 45, START at 55, a click on each cell of the
# first level's board every 18 frames from 85 (those next to the empty
# slot slide), the application resigns at 220 (the game stops every sound)
# and comes back at 262 (the music starts again).
{
  echo "45 mousedown 500 700"
  echo "45 mouseup 500 700"
  echo "55 mousedown 872 178"
  echo "55 mouseup 872 178"
  frame=85
  for row in 0 1; do
    for column in 0 1 2; do
      echo "$frame mousedown $((132 + column * 160)) $((264 + row * 240))"
      echo "$frame mouseup $((132 + column * 160)) $((264 + row * 240))"
      frame=$((frame + 18))
    done
  done
  echo "220 deactivate"
  echo "262 activate"
} >"$work/play.events"
frames=$((420 * time_scale))

export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE=$work/device.raw
open_window --events "$work/play.events" --frames "$frames" --wav "$work/given.wav"
# Once the music plays again after the activation, the music button.
"$python" "$here/check_window_sound.py" --wait-for-music-again "$work/device.raw" "$(tries 60)" ||
  fail "the device's file shows no deactivation and activation"
click_bytes=$(stat -c %s "$work/device.raw")
xdotool mousemove --window "$wid" 872 518 click 1
pause 2
close_window_and_wait "$wid"
grep -q "no sound output" "$work/err.txt" && fail "the window had no sound output"
"$python" "$here/check_window_sound.py" "$work/device.raw" "$work/given.wav" "$click_bytes" \
  "$assets/wyborS.mp3" || fail "the device's sound differs from the mix it was given"

# ---- No audio driver: every frame plays, one line says so, status 0.
export SDL_AUDIODRIVER=none
unset SDL_DISKAUDIOFILE
open_window --frames 60 --png "$work/frames"
for _ in $(seq "$(tries 200)"); do
  [ -f "$work/frames/frame-0060.png" ] && break
  [ "$title" = tilesAstray ] || { pause 3; break; }
  sleep 0.1
done
close_window_and_wait "$wid"
# The shell's window writes no frames; the runner's writes each it plays.
if [ "$title" = tilesAstray ]; then
  played=$(find "$work/frames" -name 'frame-*.png' | wc -l)
  [ "$played" = 60 ] || fail "without an audio driver $played of 60 frames were played"
fi
lines=$(grep -c "no sound output" "$work/err.txt" || true)
[ "$lines" = 1 ] || fail "without an audio driver $lines lines say there is no sound output, not 1"
echo "without an audio driver: every frame, one line: $(grep "no sound output" "$work/err.txt")"
echo "window sound check passed"
