#!/bin/sh
# Runs bench_player_timer and Node.js's setInterval beside it and prints the
# time of one listened timer firing of each and their ratio.
# Usage: run-with-peer.sh BENCH_EXECUTABLE
set -e
bench="$1"
here=$(dirname "$0")
ours=$("$bench" --benchmark_filter=Listened --benchmark_format=csv 2>/dev/null | grep '^"BM_')
# real_time (us) over the firings of a pass.
per=$(echo "$ours" | awk -F, '{ print $3 * 1000 / $NF }')
echo "$ours" | awk -F, '{ printf "player pass %10.1f us, %6.0f firings\n", $3, $NF }'
if ! command -v node >/dev/null 2>&1; then
    echo "peer: no Node.js"
    exit 0
fi
theirs=$(node "$here/timer-peer.js" | awk '{ print $2 }')
awk -v a="$per" -v b="$theirs" 'BEGIN { printf "per firing: player %.1f ns, node %.1f ns, ratio %.2f (player / node)\n", a, b, a / b }'
