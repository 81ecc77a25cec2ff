#!/usr/bin/env bash
# The shell and Python halves of the missing-peer rule: a missing peer fails
# under CI=true naming the peer, and is skipped (status 77) with the same
# message elsewhere; present peers let the command run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
oracle="$here/../../with-oracle"
python=${NIMBRA_PYTHON3:-/usr/bin/python3}
failures=0

# expect STATUS PATTERN COMMAND...: the command's status and a line of its output.
expect() {
  local want=$1 pattern=$2
  shift 2
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $* (CI=${CI-unset}): status $status, expected $want with '$pattern'; printed:"
    sed 's/^/  /' <<<"$out"
    failures=$((failures + 1))
  fi
}

for ci in true unset false; do
  if [ "$ci" = unset ]; then unset CI; else export CI=$ci; fi
  if [ "$ci" = true ]; then missing=1; else missing=77; fi
  expect "$missing" "peer missing: nimbra-no-such-program" "$oracle" nimbra-no-such-program true
  expect "$missing" "peer missing: nimbra-no-such-program" "$oracle" sh nimbra-no-such-program -- true
  expect "$missing" "peer missing: the Python module nimbra_no_such_module" \
    "$oracle" python3:nimbra_no_such_module -- true
  expect "$missing" "peer missing: the Node module nimbra-no-such-module" "$oracle" node:nimbra-no-such-module -- true
  expect 0 "ran" "$oracle" sh -- sh -c 'echo ran'
  expect 0 "ran" "$oracle" sh sh -c 'echo ran'
  expect "$missing" "peer missing: nimbra-no-such-program" \
    bash -c ". '$here/peer.sh'; require_peer sh nimbra-no-such-program; echo not reached"
  expect "$missing" "peer missing: the PIL of nowhere" \
    env PYTHONPATH="$here" "$python" -c 'import nimbra_peer; nimbra_peer.missing("the PIL of nowhere")'
  expect "$missing" "peer missing: the Python module nimbra_no_such_module" \
    env PYTHONPATH="$here" "$python" -c 'import nimbra_peer; nimbra_peer.require_module("nimbra_no_such_module")'
  expect "$missing" "peer missing: nimbra-no-such-program" \
    env PYTHONPATH="$here" "$python" -c 'import nimbra_peer; nimbra_peer.require_program("sh", "nimbra-no-such-program")'
  expect 0 "^/" env PYTHONPATH="$here" "$python" -c 'import nimbra_peer; print(nimbra_peer.require_program("sh"))'
done
# The closing line of make test (scripts/test-summary over ctest's JUnit
# report): every skipped test with its reason, or "skipped: none".
unset CI
report=$(mktemp)
trap 'rm -f "$report"' EXIT
cat >"$report" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="3" failures="0" disabled="0" skipped="2">
	<testcase name="A.Gtest" classname="A.Gtest" time="0.1" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[ RUN      ] A.Gtest
x.cpp:3: Skipped
peer missing: the Skia peer (make test's set-up installs it: scripts/install-deps, scripts/install-bench-peers)
[  SKIPPED ] A.Gtest (0 ms)
</system-out>
	</testcase>
	<testcase name="b.script" classname="b.script" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>skipped: peer missing: xclip (make test's set-up installs it: scripts/install-deps, scripts/install-bench-peers)
</system-out>
	</testcase>
	<testcase name="c" classname="c" time="0.1" status="run"><system-out></system-out></testcase>
</testsuite>
XML
summary="$here/../../test-summary"
expect 0 '^skipped: 2: A.Gtest (peer missing: the Skia peer); b.script (peer missing: xclip)$' "$python" "$summary" "$report"
sed -i 's/status="notrun"/status="run"/' "$report"
expect 0 '^skipped: none$' "$python" "$summary" "$report"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "peer helpers: ok"
