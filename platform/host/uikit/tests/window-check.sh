#!/usr/bin/env bash
# The window path under Xvfb: the window's screenshot equals the frame the
# program wrote headless; a mouse press, move and release arrive as one
# touch at those points; closing the window gives will-terminate once.
# Usage: window-check.sh PROGRAM
set -euo pipefail
program=$1
if [ -z "${NIMBRA_IN_XVFB:-}" ]; then
  export NIMBRA_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$program" --window --size 320x240 --png "$work/headless.png" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

# Waits (up to 10 s) until the program's output holds a line.
await() {
  for _ in $(seq 100); do
    grep -qx "$1" "$work/out.txt" && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$1'; output:"; cat "$work/out.txt" "$work/err.txt"; exit 1
}

await "ready window"
wid=$(xdotool search --sync --name '^Nimbra$' | head -1)
sleep 0.3 # a few presents after mapping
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
echo "$touches" | grep -qx "moved 40,50" || { echo "no move at 40,50: $touches"; exit 1; }
[ "$(echo "$touches" | grep -c began)" = 1 ] || { echo "more than one touch: $touches"; exit 1; }

# Close the window as a window manager would: WM_DELETE_WINDOW.
python3 - "$wid" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
d = x.XOpenDisplay(None)
class Msg(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Ev(ctypes.Union):
    _fields_ = [("msg", Msg), ("pad", ctypes.c_long * 24)]
e = Ev()
w = int(sys.argv[1])
e.msg.type = 33  # ClientMessage
e.msg.window = w
e.msg.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.msg.format = 32
e.msg.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(d)
PY
wait "$pid" || { echo "exit status $?"; cat "$work/err.txt"; exit 1; }
[ "$(grep -c '^will-terminate$' "$work/out.txt")" = 1 ] || { echo "will-terminate not once:"; cat "$work/out.txt"; exit 1; }
echo "window check passed"
