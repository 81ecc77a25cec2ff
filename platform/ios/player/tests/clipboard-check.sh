#!/usr/bin/env bash
# The general clipboard under Xvfb: what the player puts on it is what
# xclip reads from the desktop's clipboard, and what xclip puts there the
# player reads.
# Usage: clipboard-check.sh PROGRAM
set -euo pipefail
program=$1
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 77; }
if [ -z "${NIMBRA_IN_XVFB:-}" ]; then
  export NIMBRA_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$program" --window --size 320x240 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

await() {
  for _ in $(seq 100); do
    grep -qx "$1" "$work/out.txt" && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$1'; output:"; cat "$work/out.txt" "$work/err.txt"; exit 1
}

await "ready window"
got=$(timeout 10 xclip -selection clipboard -o)
[ "$got" = "from the player" ] || { echo "xclip read '$got'"; exit 1; }

printf 'from xclip' | timeout 10 xclip -selection clipboard -i 2>/dev/null
await "read from xclip"
printf 'done' | timeout 10 xclip -selection clipboard -i 2>/dev/null
await "read done"
wait "$pid"
echo "clipboard check passed"
