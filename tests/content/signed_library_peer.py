"""The peer of the signed-library case: a sandbox whose temporary folder
holds the player's library cache with two files named by the SHA-256 of
their bytes, one of them since changed on disk, and a loopback HTTP peer
(http_peer.py) for the loads the cache does not serve. Prints the peer's
port and NIMBRA_USER_ROOT=the sandbox; removes the sandbox when its
standard input closes."""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = tempfile.mkdtemp(prefix="nimbra-signed-library-")
cache = os.path.join(root, "tmp", ".corvane", "Vantel_Player", "AssetCache", "TESTCASE")
os.makedirs(cache)
for text, stored in ((b"a signed library", b"a signed library"), (b"the genuine library", b"tampered")):
    name = hashlib.sha256(text).hexdigest().upper()[:40]
    with open(os.path.join(cache, name + ".qvz"), "wb") as f:
        f.write(stored)
peer = subprocess.Popen([sys.executable, os.path.join(here, "../../player/net/url/tests/http_peer.py"),
                         "--root", here], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def finish(*_):
    peer.terminate()
    peer.wait()
    shutil.rmtree(root, ignore_errors=True)
    os._exit(0)


# The case closes the input and stops the peer at once.
signal.signal(signal.SIGTERM, finish)
port = peer.stdout.readline().strip()
print(port + " NIMBRA_USER_ROOT=" + root, flush=True)
sys.stdin.read()
finish()
