#!/usr/bin/env bash
# The game in a window of half its size, against the game played headless
# with the same seed and the same clicks from an events file:
# - opened at that size (--size 512x384: the stage is laid out for it),
#   xdotool's clicks that end the help and press START leave the window
#   showing the headless run's last frame (compare -metric AE 0);
# - opened whole and then resized to 512x384 by the window system (the
#   picture is stretched over the window), clicks where the window shows the
#   help and START shuffle the board as the same clicks do headless at the
#   whole size: every cell of the window shows the colour of that cell in
#   the headless frame.
# Usage: window-half-check.sh TILESASTRAY [GAME OPTION]...
set -euo pipefail
script_args=("$@")
. "$(dirname "$0")/game-window.sh" "$@"

# Clicks in the window at the two points given ("X Y" each), past frame 45
# and 10 frames later at 30 frames a second.
click_all() {
  pause 1.5
  xdotool mousemove --window "$wid" $1 click 1
  pause 0.4
  xdotool mousemove --window "$wid" $2 click 1
}
# Events at frames 45 and 55 clicking the two points given.
events() {
  local frame points=("$@")
  local frames=(45 55)
  for i in 0 1; do
    frame=${frames[$i]}
    printf '%s mousedown %s\n%s mouseup %s\n' "$frame" "${points[$i]}" "$frame" "${points[$i]}"
  done
}
frames=$((200 * time_scale))

# ---- Opened at half size. The stage is 512 x 384: START at (436, 140).
half=("250 350" "436 140")
events "${half[@]}" >"$work/half.events"
"$game" "${mode_args[@]}" --headless --seed "$seed" --size 512x384 --frames "$frames" --png "$work/half" \
  --events "$work/half.events" 2>/dev/null || fail "the headless run at 512x384 failed"
still=$(printf '%s/half/frame-%04d.png' "$work" 40)
final=$(printf '%s/half/frame-%04d.png' "$work" "$frames")
[ "$(ae "$still" "$final")" != 0 ] || fail "headless at 512x384: START changed nothing"
open_window --size 512x384 --frames "$frames"
click_all "${half[@]}"
await_shot "$final" "$work/shot.png"
close_window
[ "$last" = 0 ] || fail "a window of 512x384 after the clicks differs from the headless run: AE $last"
echo "a window opened at 512x384 takes the clicks as the headless run does (AE 0)"

# ---- Opened whole, resized to half. The headless run clicks the whole
# stage's points, the window the same points halved.
whole=("500 700" "872 178")
halved=("250 350" "436 89")
events "${whole[@]}" >"$work/whole.events"
"$game" "${mode_args[@]}" --headless --seed "$seed" --frames "$frames" --png "$work/whole" \
  --events "$work/whole.events" 2>/dev/null || fail "the headless run failed"
still=$(printf '%s/whole/frame-%04d.png' "$work" 40)
final=$(printf '%s/whole/frame-%04d.png' "$work" "$frames")
open_window --frames "$frames"
xdotool windowsize "$wid" 512 384
pause 0.5
click_all "${halved[@]}"
# A point inside each cell of the 4 x 4 board (cells of 120 from (52, 144))
# away from its number, in both pictures.
cells() {
  local picture=$1 scale=$2 out=()
  for ((r = 0; r < 4; r++)); do
    for ((c = 0; c < 4; c++)); do
      out+=("$(pixel "$picture" $(((52 + c * 120 + 100) / scale)) $(((144 + r * 120 + 100) / scale)))")
    done
  done
  echo "${out[*]}"
}
want=$(cells "$final" 1)
[ "$want" != "$(cells "$still" 1)" ] || fail "headless: START changed no cell of the board"
got=
for _ in $(seq "$(tries 100)"); do
  import -window "$wid" "$work/resized.png"
  got=$(cells "$work/resized.png" 2)
  [ "$got" = "$want" ] && break
  sleep 0.2
done
close_window
[ "$got" = "$want" ] || fail "the resized window's board after the clicks: $got; headless: $want"
echo "a window resized to 512x384 takes the clicks where it shows the stage"
echo "window check passed"
