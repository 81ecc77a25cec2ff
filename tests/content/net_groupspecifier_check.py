"""The password hashes in net_groupspecifier.out against Python's hashlib
(the content case itself checks that a run traces that file): each
"hash TEXT: DIGITS" line must be the SHA-256 of TEXT's UTF-8 bytes (the
salt's bytes before the password's where TEXT is "salt+password"), and the
options around them must hold those digits."""
import hashlib
import sys


def main():
    lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
    hashes = [line for line in lines if line.startswith("hash ")]
    bad = []
    for line in hashes:
        text, digits = line[len("hash "):].split(": ")
        expected = hashlib.sha256(text.replace("+", "").encode("utf-8")).hexdigest()
        if digits != expected:
            bad.append("%s: hashlib gives %s" % (line, expected))
    unsalted = hashlib.sha256(b"secret").hexdigest()
    salted = "616263" + hashlib.sha256(b"abcsecret").hexdigest()
    for prefix, option in (("publish: ", "2105" + unsalted), ("salted: ", "2405" + salted)):
        if not any(line.startswith(prefix) and option in line for line in lines):
            bad.append("no %sline holding %s" % (prefix, option))
    if len(hashes) != 3:
        bad.append("expected 3 hash lines, found %d" % len(hashes))
    for line in bad:
        print(line)
    checks = len(hashes) + 2
    print("%d passed, %d failed" % (max(checks - len(bad), 0), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
