#!/usr/bin/env bash
# Makes the game's pictures and sounds from Debian tools, into this folder:
#   picture.png          the 480 x 480 picture: 16 cells of distinct colours, numbered 1-16
#   t1_K.png, t2_K.png   the picture cut into the 6 tiles of level 1 (160 x 240, 3 x 2)
#                        and the 16 of level 2 (120 x 120, 4 x 4), in tile order, row by row
#   digit_N.png          the counter's digits 0-9 (40 x 60)
#   b_NAME_up.png, b_NAME_down.png   the seven buttons, up and pressed (200 x 56)
#   pattern.png          the 28 x 28 background pattern
#   muza.mp3 pomocS.mp3 sukcesS.mp3 wyborS.mp3 zamianaS.mp3   mono MP3s at 44,100 Hz
# ImageMagick (with the DejaVu fonts), sox, espeak-ng and lame, as scripts/install-deps
# installs them. Output is reproducible: PNGs carry no time stamps, sounds are made
# without dither and cut to fixed lengths, so a rerun gives files of the same sizes
# and durations.
set -euo pipefail
cd "$(dirname "$0")"
for tool in convert sox espeak-ng lame; do
  command -v "$tool" >/dev/null || { echo "make-assets: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[ -f "$FONT" ] || { echo "make-assets: $FONT is missing (fonts-dejavu-core)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# PNG without dates or other text chunks, 8 bits a channel.
png() { # output, then the convert arguments
  local out=$1
  shift
  convert "$@" -strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt -depth 8 "$out"
}

# The picture: cell k (1-16, row by row) has its own hue and its number.
colours=(C0392B E67E22 F1C40F 2ECC71 1ABC9C 3498DB 9B59B6 34495E
         E84393 00B894 FDCB6E 6C5CE7 D35400 27AE60 2980B9 8E44AD)
args=(-size 480x480 xc:white -font "$FONT" -pointsize 54 -gravity NorthWest)
for k in $(seq 0 15); do
  x=$(( (k % 4) * 120 )); y=$(( (k / 4) * 120 ))
  args+=(-fill "#${colours[$k]}" -draw "rectangle $x,$y $((x + 119)),$((y + 119))")
  args+=(-fill white -draw "text $((x + 30)),$((y + 28)) '$((k + 1))'")
done
png PNG24:picture.png "${args[@]}"

# Tiles: level 1 is 3 columns of 160 by 2 rows of 240, level 2 4 by 4 of 120.
for k in $(seq 1 6); do
  c=$(( (k - 1) % 3 )); r=$(( (k - 1) / 3 ))
  png PNG24:"t1_$k.png" picture.png -crop "160x240+$((c * 160))+$((r * 240))" +repage
done
for k in $(seq 1 16); do
  c=$(( (k - 1) % 4 )); r=$(( (k - 1) / 4 ))
  png PNG24:"t2_$k.png" picture.png -crop "120x120+$((c * 120))+$((r * 120))" +repage
done

# Digits of the move counter.
for n in $(seq 0 9); do
  png PNG24:"digit_$n.png" -size 40x60 xc:'#1E272E' -font "$FONT" -pointsize 44 -fill '#F5F6FA' \
    -gravity center -annotate +0+0 "$n"
done

# Buttons: a rounded face with its label, lighter when up, darker and shifted when pressed.
button() { # name label
  png PNG32:"b_$1_up.png" -size 200x56 xc:none -fill '#3C6382' -draw "roundrectangle 0,0 199,55 12,12" \
    -font "$FONT" -pointsize 22 -fill white -gravity center -annotate +0+0 "$2"
  png PNG32:"b_$1_down.png" -size 200x56 xc:none -fill '#0A3D62' -draw "roundrectangle 0,0 199,55 12,12" \
    -font "$FONT" -pointsize 22 -fill '#D1D8E0' -gravity center -annotate +2+2 "$2"
}
button muzyka "MUZYKA"
button pomoc "POMOC"
button wyjscie "WYJŚCIE"
button podglad "PODGLĄD"
button start "START"
button poziom1 "POZIOM 1"
button poziom2 "POZIOM 2"

# The background pattern: a 28 x 28 tile that repeats seamlessly.
png PNG24:pattern.png -size 28x28 xc:'#2F3640' -fill '#353B48' -draw "rectangle 0,0 13,13" \
  -draw "rectangle 14,14 27,27" -fill '#40739E' -draw "point 6,6" -draw "point 20,20"

# Sounds: made as 16-bit mono WAV at 44,100 Hz without dither, cut or padded to the
# designed length, then encoded by lame at 64 kbit/s constant rate.
SOX=(sox -D -R -V1)
wav() { "${SOX[@]}" -n -r 44100 -c 1 -b 16 "$@"; }
mp3() { # in.wav name
  lame --quiet -m m -b 64 --resample 44.1 --noreplaygain "$1" "$2.mp3"
}

# Music: an eight-bar loop of plucked notes over a soft pad, 8 seconds.
notes=(C4 E4 G4 E4 A3 C4 E4 C4 F3 A3 C4 A3 G3 B3 D4 G4)
parts=()
for i in "${!notes[@]}"; do
  wav "$tmp/n$i.wav" synth 0.5 pluck "${notes[$i]}" gain -8 fade 0 0.5 0.05
  parts+=("$tmp/n$i.wav")
done
"${SOX[@]}" "${parts[@]}" "$tmp/melody.wav"
wav "$tmp/pad.wav" synth 8 sine C3 sine G3 gain -20
"${SOX[@]}" -m "$tmp/melody.wav" "$tmp/pad.wav" "$tmp/muza.wav" trim 0 8
mp3 "$tmp/muza.wav" muza

# Help: the rules spoken, padded to 7 seconds.
espeak-ng -v en -s 150 -w "$tmp/help-raw.wav" \
  "Slide the tiles into the empty place until the picture is whole. Press start to play."
"${SOX[@]}" "$tmp/help-raw.wav" -r 44100 -c 1 -b 16 "$tmp/help.wav" rate 44100 pad 0 7 trim 0 7
mp3 "$tmp/help.wav" pomocS

# Success: a rising arpeggio, 1.5 seconds.
parts=()
for n in C5 E5 G5; do
  wav "$tmp/s$n.wav" synth 0.2 square "$n" gain -14 fade 0 0.2 0.03
  parts+=("$tmp/s$n.wav")
done
wav "$tmp/sC6.wav" synth 0.9 square C6 gain -14 fade 0 0.9 0.6
"${SOX[@]}" "${parts[@]}" "$tmp/sC6.wav" "$tmp/sukces.wav"
mp3 "$tmp/sukces.wav" sukcesS

# Button click: 0.1 seconds.
wav "$tmp/wybor.wav" synth 0.1 sine 1200 gain -6 fade 0 0.1 0.08
mp3 "$tmp/wybor.wav" wyborS

# Slide: filtered noise sweeping down over 0.4 seconds, the length of a tile's move.
wav "$tmp/zamiana.wav" synth 0.4 brownnoise synth 0.4 sine amod 18-4 gain -4 fade 0.02 0.4 0.15
mp3 "$tmp/zamiana.wav" zamianaS

ls -l ./*.png ./*.mp3 | awk '{ s += $5 } END { print "make-assets: " NR " files, " s " bytes" }'
