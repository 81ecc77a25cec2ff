#!/bin/sh
# Runs bench_player_events and Node's EventTarget on the same work, and
# prints nanoseconds per event and the player's time over Node's.
# Usage: run-with-peer.sh BENCH_EXECUTABLE [ROUNDS]
# With ROUNDS (default 1) the two alternate that many times and the means
# are compared, so that both see the same load.
set -e
bench="$1"
rounds="${2:-1}"
here=$(dirname "$0")
ours=""
peer=""
i=0
while [ "$i" -lt "$rounds" ]; do
    # Column 7 of the CSV is items_per_second: one item is one event.
    ours="$ours
$("$bench" --benchmark_format=csv 2>/dev/null | grep '^"BM_' |
        awk -F, '{ gsub(/"|BM_/, "", $1); printf "%s %.1f\n", $1, 1e9 / $7 }')"
    if command -v node >/dev/null 2>&1; then
        peer="$peer
$(node "$here/events-peer.js")"
    fi
    i=$((i + 1))
done
mean() { awk 'NF == 2 { s[$1] += $2; n[$1]++ } END { for (k in s) printf "%s %.1f\n", k, s[k] / n[k] }' | sort; }
ours=$(echo "$ours" | mean)
echo "$ours" | awk '{ printf "player %-24s %10.1f ns\n", $1, $2 }'
if [ -z "$peer" ]; then
    echo "peer: no Node.js; no EventTarget figures"
    exit 0
fi
peer=$(echo "$peer" | mean)
echo "$peer" | awk '{ printf "node   %-24s %10.1f ns\n", $1, $2 }'
echo "$ours" | while read -r name ns; do
    theirs=$(echo "$peer" | awk -v n="$name" '$1 == n { print $2 }')
    [ -n "$theirs" ] && awk -v a="$ns" -v b="$theirs" -v n="$name" 'BEGIN { printf "ratio  %-24s %10.3f (player / node)\n", n, a / b }'
done
