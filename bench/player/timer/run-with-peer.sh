#!/bin/sh
# Runs bench_player_timer and Node.js's setInterval beside it and prints the
# time of one listened timer firing of each and their ratio.
# Usage: run-with-peer.sh BENCH_EXECUTABLE
#
# Both sides are CPU time: the peer measures its process's CPU time, and on
# a shared machine the pass's wall time also counts the time the process
# waited for a core, which has nothing to do with the pass.
set -e
bench="$1"
here=$(dirname "$0")
ours=$("$bench" --benchmark_filter=Listened --benchmark_format=csv 2>/dev/null | grep '^"BM_')
# cpu_time (us) over the firings of a pass.
per=$(echo "$ours" | awk -F, '{ print $4 * 1000 / $NF }')
echo "$ours" | awk -F, '{ printf "player pass %10.1f us CPU (%.1f us wall), %6.0f firings\n", $4, $3, $NF }'
if ! command -v node >/dev/null 2>&1; then
    echo "peer: no Node.js"
    exit 0
fi
theirs=$(node "$here/timer-peer.js" | awk '{ print $2 }')
awk -v a="$per" -v b="$theirs" 'BEGIN { printf "per firing: player %.1f ns, node %.1f ns, ratio %.2f (player / node)\n", a, b, a / b }'
