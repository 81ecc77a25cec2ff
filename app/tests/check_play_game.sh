#!/usr/bin/env bash
# `make run` without a display: the game plays headless, every frame is a
# PNG file in the folder named, and the summary's counts are those of the
# files there.
# Usage: check_play_game.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
summary=$(env -u DISPLAY -u WAYLAND_DISPLAY "$source_dir/scripts/play-game" "$build" "$out/frames") || {
  echo "FAIL: play-game ended with $?"; echo "$summary"; exit 1; }
echo "$summary"
files=$(find "$out/frames" -name 'frame-*.png' | wc -l)
[ "$files" -gt 0 ] || { echo "FAIL: no frames written"; exit 1; }
grep -q "headless (no display)" <<<"$summary" || { echo "FAIL: not played headless"; exit 1; }
grep -qx "  frames played:  $files of 150" <<<"$summary" || { echo "FAIL: frames played is not $files of 150"; exit 1; }
grep -q "^  files written:  $files PNG frames, " <<<"$summary" || { echo "FAIL: files written is not $files"; exit 1; }
# The sounds: the runner's count, and the WAV of the frames played (150
# frames at 30 a second: 5 s) where the summary says it is.
wav="$out/frames/sound.wav"
grep -q "^  sounds started: [1-9][0-9]*, mixed into $wav (5.0 s of 16-bit stereo at 44.1 kHz)$" <<<"$summary" ||
  { echo "FAIL: no count of the sounds started, or not the WAV's place"; exit 1; }
[ -s "$wav" ] || { echo "FAIL: $wav is missing"; exit 1; }
if grep -q "no sound output" <<<"$summary"; then echo "FAIL: the summary still says there is no sound"; exit 1; fi
grep -q "sounds started" "$out/frames/errors.txt" && { echo "FAIL: the count is taken for an error line"; exit 1; }
grep -q "^  tile clicks:    6, moves seen on the board: [0-6]$" <<<"$summary" || { echo "FAIL: no moves line"; exit 1; }
last=$(printf '%s/frames/frame-%04d.png' "$out" "$files")
. "$source_dir/scripts/tests/peer/peer.sh"
require_peer pngcheck
pngcheck -q "$last" || { echo "FAIL: $last is not a sound PNG"; exit 1; }
echo "play-game headless: $files frames written and counted"
