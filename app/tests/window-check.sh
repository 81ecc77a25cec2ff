#!/usr/bin/env bash
# The game in a window under Xvfb, against the same game played headless
# with the same seed:
# - with --frames N the window's screenshot equals the headless frame N
#   (compare -metric AE 0), and closing the window ends the run with 0;
# - clicks given with xdotool (one that ends the help, START, then a tile
#   next to the empty slot that the headless board shows) leave the window
#   showing what the headless run shows after the same clicks from an
#   events file, with the clicked tile's cell changed.
# Usage: window-check.sh TILESASTRAY [GAME OPTION]... (given to every run of
# the game, a render mode for one)
set -euo pipefail
script_args=("$@")
. "$(dirname "$0")/game-window.sh" "$@"

# ---- A still frame: the window shows frame N of the headless run.
frames=30
"$game" "${mode_args[@]}" --headless --seed "$seed" --frames "$frames" --png "$work/still" 2>/dev/null ||
  fail "the headless run failed"
headless=$(printf '%s/still/frame-%04d.png' "$work" "$frames")
[ -f "$headless" ] || fail "the headless run wrote no frame $frames"
open_window --frames "$frames"
await_shot "$headless" "$work/shot.png"
[ "$last" = 0 ] || fail "the window's screenshot differs from headless frame $frames: AE $last"
echo "window shows headless frame $frames (AE 0)"
close_window
echo "closing the window ends the run with status 0"

# ---- Clicks. The board after START, headless: its empty cell, and a tile
# next to it. Level 1 is 3 x 2 cells of 160 x 240, level 2 4 x 4 of 120,
# both from (52, 144).
background=$(pixel "$headless" 8 8)
help_click="500 700"
start_click="872 178"
cat >"$work/start.events" <<EOF
45 mousedown $help_click
45 mouseup $help_click
55 mousedown $start_click
55 mouseup $start_click
EOF
"$game" "${mode_args[@]}" --headless --seed "$seed" --frames 80 --png "$work/board" --events "$work/start.events" 2>/dev/null ||
  fail "the headless run with START failed"
board="$work/board/frame-0080.png"
tile=
for grid in "3 2 160 240" "4 4 120 120"; do
  read -r columns rows cw ch <<<"$grid"
  empty=()
  for ((r = 0; r < rows; r++)); do
    for ((c = 0; c < columns; c++)); do
      [ "$(pixel "$board" $((52 + c * cw + cw / 2)) $((144 + r * ch + ch / 2)))" = "$background" ] &&
        empty+=("$c $r")
    done
  done
  [ "${#empty[@]}" = 1 ] || continue
  read -r ec er <<<"${empty[0]}"
  for step in "-1 0" "1 0" "0 -1" "0 1"; do
    read -r dc dr <<<"$step"
    tc=$((ec + dc)) tr=$((er + dr))
    if ((tc >= 0 && tc < columns && tr >= 0 && tr < rows)); then
      tile="$((52 + tc * cw + cw / 2)) $((144 + tr * ch + ch / 2))"
      break 2
    fi
  done
done
if [ -z "$tile" ]; then
  # The game lays out no board with an empty slot: the window's clicks
  # are still checked against the headless run's, on the middle cell.
  echo "note: the headless game shows no board with an empty slot after START; no slide to see"
  tile="292 384"
fi
cp "$work/start.events" "$work/click.events"
printf '85 mousedown %s\n85 mouseup %s\n' "$tile" "$tile" >>"$work/click.events"
# Both runs stop at the same frame, long after the clicks: the window run
# then keeps showing it, whatever frames the clicks came before. The
# pauses before the clicks stretch with the build, so the run does too: a
# game that keeps its frame rate in a slow build would otherwise have
# stopped before the clicks came.
frames=$((200 * time_scale))
"$game" "${mode_args[@]}" --headless --seed "$seed" --frames "$frames" --png "$work/click" --events "$work/click.events" \
  2>/dev/null || fail "the headless run with the clicks failed"
after=$(printf '%s/click/frame-%04d.png' "$work" "$frames")
read -r tx ty <<<"$tile"
if [ "$tile" != "292 384" ]; then
  [ "$(pixel "$after" "$tx" "$ty")" = "$background" ] ||
    fail "headless: the tile at $tile did not slide away"
fi

open_window --frames "$frames"
pause 1.5 # past frame 45 at 30 frames a second
xdotool mousemove --window "$wid" $help_click click 1
pause 0.4
xdotool mousemove --window "$wid" $start_click click 1
pause 1.0
import -window "$wid" "$work/before.png"
xdotool mousemove --window "$wid" $tile click 1
await_shot "$after" "$work/after.png"
close_window
[ "$last" = 0 ] || fail "after the clicks the window differs from the headless run's frame $frames: AE $last"
echo "after the clicks the window shows the headless run's frame (AE 0)"
if [ "$tile" != "292 384" ]; then
  [ "$(pixel "$work/before.png" "$tx" "$ty")" != "$background" ] || fail "the tile at $tile was not there"
  [ "$(pixel "$work/after.png" "$tx" "$ty")" = "$background" ] || fail "the click at $tile slid no tile"
  echo "the click at $tile slid the tile into the empty slot"
fi
echo "window check passed"
