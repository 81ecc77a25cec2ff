# The common start of the window tests, sourced by each with its tools:
#   . window-test-setup.sh TOOL...
# Skips (status 77) when a tool is missing, runs the script again under
# xvfb-run, and gives it $work (removed at the end), $pid (a player killed
# at the end when still set), $close_window and fail MESSAGE, which shows
# the first lines of $work/err.txt (FAIL_LINES, 20 by default).
for tool in "$@"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/install-deps installs the window tests' tools)"
    exit 77
  fi
done
if [ -z "${NIMBRA_IN_XVFB:-}" ]; then
  export NIMBRA_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "${script_args[@]}"
fi
close_window=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/scripts/tests/window/close-window.py
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  sed "s/^/  stderr: /" "$work/err.txt" 2>/dev/null | head -"${FAIL_LINES:-20}"
  exit 1
}
