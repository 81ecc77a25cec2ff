#!/usr/bin/env python3
"""The game refuses a content file whose block reference names no block it
was built with.

check_block_digest.py TILESASTRAY QVFBUILD MANIFEST REF ASSETS: builds the
game's manifest twice with qvfbuild, once with the block reference REF as
it stands and once with one byte of its 20-byte digest changed, and plays
each headless for three frames with --fail-on-error: the first plays
without an error (status 0); in the second the player refuses the block
the reference names (VerifyError 1107, the run's first error, status 1),
so nothing of the game runs.
"""
import json
import os
import subprocess
import sys
import tempfile


def build(qvfbuild, manifest, ref_bytes, tmp, name):
    with open(os.path.join(tmp, "content", os.path.basename(REF)), "wb") as f:
        f.write(ref_bytes)
    path = os.path.join(tmp, "content", "game.json")
    with open(path, "w") as f:
        json.dump(manifest, f)
    qvf = os.path.join(tmp, name + ".qvf")
    subprocess.run([qvfbuild, path, "-o", qvf], check=True)
    return qvf


def main():
    global REF
    game, qvfbuild, manifest_path, REF, assets = sys.argv[1:6]
    with open(manifest_path) as f:
        manifest = json.load(f)
    with open(REF, "rb") as f:
        ref = f.read()
    if len(ref) != 24:
        print("the block reference %s is %d bytes, not 24" % (REF, len(ref)))
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        os.symlink(os.path.abspath(assets), os.path.join(tmp, "assets"))
        os.mkdir(os.path.join(tmp, "content"))
        changed = bytearray(ref)
        changed[4 + 7] ^= 0x5A  # inside the digest
        for name, data, status in (("good", ref, 0), ("changed", bytes(changed), 1)):
            qvf = build(qvfbuild, manifest, data, tmp, name)
            done = subprocess.run([game, "--headless", "--frames", "3", "--fail-on-error", qvf],
                                  capture_output=True, text=True, timeout=120)
            first = done.stderr.strip().splitlines()[0] if done.stderr.strip() else ""
            ok = done.returncode == status and (first == "" if status == 0 else first == "VerifyError: Error #1107")
            if not ok:
                failures += 1
                print("FAIL: the %s reference: status %d (want %d)\n%s" % (name, done.returncode, status, done.stderr))
            elif status:
                print("refused: " + first)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
