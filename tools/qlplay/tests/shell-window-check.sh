#!/usr/bin/env bash
# The device shell in the stand-in application's window under Xvfb: the
# window shows, pixel for pixel (compare -metric AE 0), the frame the
# headless player writes for the same content file and frame, and closing
# the window ends the run with status 0.
# Usage: shell-window-check.sh PROBE
set -euo pipefail
probe=$1
for tool in xvfb-run Xvfb xdotool import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/install-deps installs the window tests' tools)"
    exit 77
  fi
done
if [ -z "${NIMBRA_IN_XVFB:-}" ]; then
  export NIMBRA_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi
close_window=$(cd "$(dirname "$0")/../../.." && pwd)/scripts/tests/window/close-window.py
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  sed "s/^/  stderr: /" "$work/err.txt" 2>/dev/null | head -20
  exit 1
}

"$probe" --write "$work/probe.qvf" --size 320x240 || fail "cannot write the content file"
frames=30
"$probe" --headless --frames "$frames" --png "$work/png" "$work/probe.qvf" >/dev/null 2>"$work/err.txt" ||
  fail "the headless run failed"
headless=$(printf '%s/png/frame-%04d.png' "$work" "$frames")

"$probe" --shell --size 320x240 --frames "$frames" "$work/probe.qvf" >/dev/null 2>"$work/err.txt" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Nimbra$' | head -1) || true
[ -n "$wid" ] || fail "no window appeared"
ae=
for _ in $(seq 100); do
  import -window "$wid" "$work/shot.png"
  ae=$(compare -metric AE "$work/shot.png" "$headless" null: 2>&1 || true)
  [ "$ae" = 0 ] && break
  sleep 0.2
done
[ "$ae" = 0 ] || fail "the shell's window differs from headless frame $frames: AE $ae"
echo "the shell's window shows headless frame $frames (AE 0)"
"$close_window" "$wid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "closing the shell's window ended the run with status $status"
echo "closing the shell's window ends the run with status 0"
