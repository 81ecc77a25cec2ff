"""What the fixture tests of the tree's source checks share: a small tree
written file by file, the check run over it, and the register's rules."""
import os
import subprocess
import sys


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def run(check, root, register=None):
    """The check's exit code and what it printed."""
    args = [sys.executable, check, root] + ([register] if register else [])
    done = subprocess.run(args, capture_output=True, text=True)
    return done.returncode, done.stdout


def register_failures(check, root, product, found, clean, entry):
    """A find registered by entry (its fields before the reason) passes; the
    same entry fails once the find is gone, and an entry without a reason is
    refused."""
    failures = []
    write(root, product, found)
    register = os.path.join(root, "register.txt")
    write(root, "register.txt", "# kept\n%s\t%s\ta test of the register\n" % (product, entry))
    code, out = run(check, root, register)
    if code != 0:
        failures.append("a registered find was reported: " + out)
    write(root, product, clean)
    code, out = run(check, root, register)
    if code != 1 or "no longer found" not in out:
        failures.append("a stale register entry passed: " + out)
    write(root, "register.txt", "%s\t%s\n" % (product, entry))
    code, out = run(check, root, register)
    if code == 0:
        failures.append("a register entry without a reason was taken")
    return failures


def planted_failures(check, root, product, clean, cases, after=5):
    """Each (line, what) planted in clean after line `after` is reported as
    "product:line: what" and fails the check."""
    failures = []
    lines = clean.split("\n")
    for planted, what in cases:
        write(root, product, "\n".join(lines[:after] + [planted] + lines[after:]))
        code, out = run(check, root)
        want = "%s:%d: %s" % (product, after + 1, what)
        if code != 1 or want not in out:
            failures.append("%r was not reported as %r: %s" % (planted, want, out))
    return failures
