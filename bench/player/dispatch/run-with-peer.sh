#!/bin/sh
# Runs bench_player_dispatch and, when Node.js can load jsdom, the same
# dispatches on a DOM tree, and prints the player's time over the DOM's.
# Usage: run-with-peer.sh BENCH_EXECUTABLE
set -e
bench="$1"
here=$(dirname "$0")
ours=$("$bench" --benchmark_format=csv 2>/dev/null | grep '^"BM_')
echo "$ours" | awk -F, '{ gsub(/"|BM_/, "", $1); printf "player %-32s %10.1f ns\n", $1, $4 }'
if ! command -v node >/dev/null 2>&1 || ! node -e 'require("jsdom")' >/dev/null 2>&1; then
    echo "peer: jsdom is not available to Node.js; no DOM figures"
    exit 0
fi
peer=$(node "$here/dispatch-peer.js")
echo "$peer" | awk '{ printf "jsdom  %-32s %10.1f ns\n", $1, $2 }'
echo "$ours" | awk -F, '{ gsub(/"|BM_/, "", $1); print $1, $4 }' | while read -r name ns; do
    theirs=$(echo "$peer" | awk -v n="$name" '$1 == n { print $2 }')
    [ -n "$theirs" ] && awk -v a="$ns" -v b="$theirs" -v n="$name" 'BEGIN { printf "ratio  %-32s %10.3f (player / jsdom)\n", n, a / b }'
done
