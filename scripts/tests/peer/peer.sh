# The one way a test script says that a peer it compares against (another
# implementation, a reference tool, a Python or Node module) is missing.
# Sourced by scripts/with-oracle and the window checks:
#   . scripts/tests/peer/peer.sh
#   require_peer xvfb-run python3:numpy node:@napi-rs/canvas ...
#   missing_peer "what is missing"
# Under CI (CI=true) the test fails naming the peer, since make test's set-up
# (scripts/install-deps, scripts/install-bench-peers) installs every one;
# elsewhere it is skipped: status 77, the SKIP_RETURN_CODE of its ctest test,
# with the same message, which the summary of `make test` lists.
#
# A peer is a program (on the PATH, or a path), python3:MODULE (importable by
# the Python the build chose, $NIMBRA_PYTHON3) or node:MODULE (loadable by
# node, with the build's peers on $NODE_PATH).

missing_peer() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL: peer missing: $1 (under CI=true a missing peer fails; make test's set-up installs it: scripts/install-deps, scripts/install-bench-peers)"
    exit 1
  fi
  echo "skipped: peer missing: $1 (make test's set-up installs it: scripts/install-deps, scripts/install-bench-peers)"
  exit 77
}

# Status 0 when PEER is there.
have_peer() {
  case "$1" in
    python3:*)
      "${NIMBRA_PYTHON3:-/usr/bin/python3}" -c "import ${1#python3:}" >/dev/null 2>&1 ;;
    node:*)
      command -v node >/dev/null 2>&1 && node -e "require('${1#node:}')" >/dev/null 2>&1 ;;
    *)
      command -v "$1" >/dev/null 2>&1 ;;
  esac
}

describe_peer() {
  case "$1" in
    python3:*) echo "the Python module ${1#python3:} of ${NIMBRA_PYTHON3:-/usr/bin/python3}" ;;
    node:*) echo "the Node module ${1#node:}" ;;
    *) echo "$1" ;;
  esac
}

require_peer() {
  local peer
  for peer in "$@"; do
    have_peer "$peer" || missing_peer "$(describe_peer "$peer")"
  done
}
