"""The one way a Python test says that a peer it compares against (another
implementation, a reference tool, a module such as numpy or PIL) is missing,
as scripts/tests/peer/peer.sh does for the shell scripts and
tests/support/peer/Peer.h for the C++ tests.

    import nimbra_peer                       # on sys.path: this folder
    np = nimbra_peer.require_module("numpy")
    nimbra_peer.require_program("pngcheck")
    nimbra_peer.missing("what is missing")

Under CI (CI=true) the test fails (status 1) naming the peer, since make
test's set-up installs every one; elsewhere it is skipped (status 77, the
SKIP_RETURN_CODE of its ctest test) with the same message.
"""
import importlib
import os
import shutil
import subprocess
import sys

SKIP = 77
HINT = "make test's set-up installs it: scripts/install-deps, scripts/install-bench-peers"


def under_ci():
    return os.environ.get("CI") == "true"


def missing(peer):
    """Ends the test: failed under CI, skipped elsewhere."""
    sys.stdout.flush()
    if under_ci():
        print("FAIL: peer missing: %s (under CI=true a missing peer fails; %s)" % (peer, HINT), flush=True)
        sys.exit(1)
    print("skipped: peer missing: %s (%s)" % (peer, HINT), flush=True)
    sys.exit(SKIP)


def require_module(name):
    """The module, or the end of the test when it cannot be imported."""
    try:
        return importlib.import_module(name)
    except ImportError:
        missing("the Python module %s of %s" % (name, sys.executable))


def require_program(*names):
    """The path of each program, or the end of the test at the first missing one."""
    found = []
    for name in names:
        path = shutil.which(name)
        if not path:
            missing(name)
        found.append(path)
    return found[0] if len(found) == 1 else found


def font_file(family, pattern=None):
    """The file of the installed font fc-match gives for the family (or for a
    fuller pattern of it), or the end of the test when there is none."""
    done = subprocess.run(["fc-match", "-f", "%{file}", pattern or family], capture_output=True, text=True)
    path = done.stdout.strip()
    if done.returncode != 0 or not os.path.isfile(path):
        missing("the font " + family)
    return path
