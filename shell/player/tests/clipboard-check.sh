#!/usr/bin/env bash
# The general clipboard under Xvfb: what the player puts on it is what
# xclip reads from the desktop's clipboard, and what xclip puts there the
# player reads.
# Usage: clipboard-check.sh PROGRAM
set -euo pipefail
program=$1
SESSION_SCREEN=640x480x24
. "$(dirname "$0")/../../../scripts/tests/window/session.sh"
require_peer xclip
start_session "$@"

start_program "$program" --window --size 320x240

await "ready window"
got=$(timeout "$(tries 10)" xclip -selection clipboard -o)
[ "$got" = "from the player" ] || { echo "xclip read '$got'"; exit 1; }

printf 'from xclip' | timeout "$(tries 10)" xclip -selection clipboard -i 2>/dev/null
await "read from xclip"
printf 'done' | timeout "$(tries 10)" xclip -selection clipboard -i 2>/dev/null
await "read done"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || { echo "the program ended with status $status:"; cat "$work/err.txt"; exit 1; }
echo "clipboard check passed"
