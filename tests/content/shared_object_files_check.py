"""Checks the shared-object files the player writes, byte for byte.

shared_object_files_check.py QLPLAY CASES WORK plays shared_object_files.ql
with an empty sandbox of WORK's and reads the two ".sol" files it flushed:
"newer" in the newer encoding (the encoding word 3, the name and value of
the one stored property in that encoding with its string table, the
function property left out, the trailing state byte 0) and "older" in the
older one (tcso.py's writer, word 0). The expected bytes come from the
short writers here, not from the player.
"""
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "player", "storage", "tests"))
import tcso  # noqa: E402


class Newer:
    """The newer encoding for the few kinds the case stores."""

    def __init__(self):
        self.strings = []

    @staticmethod
    def u29(n):
        if n < 0x80:
            return bytes([n])
        if n < 0x4000:
            return bytes([0x80 | n >> 7, n & 0x7F])
        raise ValueError(n)

    def string(self, text):
        if text == "":
            return b"\x01"
        if text in self.strings:
            return self.u29(self.strings.index(text) << 1)
        self.strings.append(text)
        data = text.encode("utf-8")
        return self.u29(len(data) << 1 | 1) + data

    def value(self, v):
        if isinstance(v, bool):
            return b"\x03" if v else b"\x02"
        if isinstance(v, int):
            return b"\x04" + self.u29(v)
        if isinstance(v, str):
            return b"\x06" + self.string(v)
        if isinstance(v, list):
            out = b"\x09" + self.u29(len(v) << 1 | 1) + b"\x01"
            return out + b"".join(self.value(item) for item in v)
        if isinstance(v, dict):
            out = b"\x0a\x0b\x01"
            for key, item in v.items():
                out += self.string(key) + self.value(item)
            return out + b"\x01"
        raise TypeError(v)


def expected_newer():
    body = b"TCSO" + struct.pack(">HI", 4, 0) + tcso.utf8("newer") + struct.pack(">I", 3)
    w = Newer()
    body += w.string("list") + w.value([1, "two", {"k": "two"}]) + b"\x00"
    return tcso.tag(2, body)


def expected_older(order):
    body = b"TCSO" + struct.pack(">HI", 4, 0) + tcso.utf8("older") + struct.pack(">I", 0)
    body += tcso.utf8("o") + tcso.value({"object": order}) + b"\x00"
    return tcso.tag(2, body)


def main():
    qlplay, cases, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, NIMBRA_USER_ROOT=os.path.join(work, "sandbox"))
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "1",
                           os.path.join(cases, "shared_object_files.ql")],
                          capture_output=True, text=True, env=env, cwd=cases)
    failures = []
    with open(os.path.join(cases, "shared_object_files.out")) as f:
        if done.returncode != 0 or done.stdout != f.read():
            failures.append("the play: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
    found = {}
    for root, _, files in os.walk(os.path.join(work, "sandbox")):
        for name in files:
            if name.endswith(".sol"):
                with open(os.path.join(root, name), "rb") as f:
                    found[name[:-4]] = f.read()
    if found.get("newer") != expected_newer():
        failures.append("newer.sol: %r\n  expected %r" % (found.get("newer"), expected_newer()))
    # The older object's two members in either order of its table.
    orders = ([["k", True], ["n", 1.5]], [["n", 1.5], ["k", True]])
    if found.get("older") not in [expected_older(order) for order in orders]:
        failures.append("older.sol: %r\n  expected %r" % (found.get("older"), expected_older(orders[0])))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
