# The common start of the game's window checks, sourced by each with
# script_args=("$@") set: TILESASTRAY [GAME OPTION]... gives game and
# mode_args (given to every run of the game), the setup of
# scripts/tests/window/window-setup.sh on a 1024x768 screen, the seed, and
# ae, pixel, open_window, await_shot and close_window.
game=$1
mode_args=("${@:2}")
WINDOW_SCREEN=1024x768x24
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/tests/window/window-setup.sh" xvfb-run Xvfb xdotool import compare convert
seed=11

# The absolute error between two pictures (0: alike).
ae() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# "R,G,B" of the pixel at X Y of a picture.
pixel() {
  convert "$1" -alpha off -format "%[fx:int(255*p{$2,$3}.r+.5)],%[fx:int(255*p{$2,$3}.g+.5)],%[fx:int(255*p{$2,$3}.b+.5)]" info:
}

# Starts the game in a window with the arguments given; sets pid and wid.
open_window() {
  "$game" "${mode_args[@]}" --seed "$seed" "$@" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  await_window tilesAstray
}

# Takes screenshots of the window into SHOT until one equals PICTURE (or
# the tries run out); last is the absolute error of the last one.
await_shot() {
  last=
  for _ in $(seq "$(tries 100)"); do
    import -window "$wid" "$2"
    last=$(ae "$2" "$1")
    [ "$last" = 0 ] && break
    sleep 0.2
  done
}

# Closes it as a window manager would; the run must end with status 0.
close_window() { close_window_and_wait "$wid"; }
