# Sourced by the window checks that run one program under a virtual display
# and follow what it prints. After `start_session "$@"` (which re-runs the
# calling script inside xvfb-run once) a check starts its program with
# `start_program PROGRAM ARGS...`: its standard output goes to
# "$work/out.txt", its errors to "$work/err.txt", its process id is $pid,
# and the program and the work folder go when the script ends.
# `await LINE` waits (up to 10 s, stretched: time-scale.sh) until the output
# holds that line.

. "$(dirname "${BASH_SOURCE[0]}")/../peer/peer.sh"
. "$(dirname "${BASH_SOURCE[0]}")/time-scale.sh"

start_session() {
  # The virtual display: without it the check fails under CI=true and is
  # skipped elsewhere (scripts/tests/peer/peer.sh).
  require_peer xvfb-run xauth Xvfb
  if [ -z "${NIMBRA_IN_XVFB:-}" ]; then
    export NIMBRA_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 ${SESSION_SCREEN:-800x600x24}" "$0" "$@"
  fi
  work=$(mktemp -d)
  pid=
  trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
}

start_program() {
  "$@" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
}

await() {
  for _ in $(seq "$(tries 100)"); do
    grep -qx "$1" "$work/out.txt" && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$1'; output:"
  cat "$work/out.txt" "$work/err.txt"
  exit 1
}
