#!/usr/bin/env python3
"""Runs the content version check over a small tree: clean as it stands,
then with each kind of comparison planted in a product file, and checks that
it is reported with its line; a registered file passes, and a stale register
entry fails."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
from checkfixture import planted_failures, register_failures, run as run_check, write  # noqa: E402

CHECK = sys.argv[1]

CLEAN = """#include "player/foundation/ContentVersions.h"
// A comment saying version >= 8 is not code.
bool floatMatrices(const Player& p, int32_t version) {
    const char* text = "version < 7 in a literal";
    if (version == 0) return false;
    return p.contentVersion() >= contentversion::kFloatMatrices && text[0];
}
"""

# (planted line, the comparison reported); each goes in after line 5.
CASES = [
    ("    if (version >= 8) return true;", "version >= 8"),
    ("    if (contentVersion_ <= 10) return true;", "contentVersion_ <= 10"),
    ("    if (player->rootContentVersion() > 7) return true;", "player->rootContentVersion() > 7"),
    ("    if (context->version != 9) return true;", "context->version != 9"),
    ("    if (12 < executingVersion()) return true;", "12 < executingVersion()"),
    ("    return f.fontVersion == 6;", "f.fontVersion == 6"),
]

# Not a content version or not a comparison against a number: not reported.
QUIET = [
    "    if (majorVersion != 1) return true;",
    "    if (version < kLimit) return true;",
    "    const int shifted = version << 2;",
    "    if (version != 0) return true;",
]


def run(root, register=None):
    return run_check(CHECK, root, register)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        product = "player/core/Matrices.cpp"
        write(root, product, CLEAN)
        # The header itself and test code are not read.
        write(root, "player/foundation/ContentVersions.h", "static_assert(version >= 8);\n")
        write(root, "player/core/tests/MatricesTest.cpp", "bool old = version < 8;\n")
        code, out = run(root)
        if code != 0:
            failures.append("the clean tree failed: " + out)
        lines = CLEAN.split("\n")
        failures += planted_failures(CHECK, root, product, CLEAN, CASES)
        for planted in QUIET:
            write(root, product, "\n".join(lines[:5] + [planted] + lines[5:]))
            code, out = run(root)
            if code != 0:
                failures.append("%r was reported: %s" % (planted, out))
        # A registered file passes; a register entry not found fails.
        found = "\n".join(lines[:5] + [CASES[0][0]] + lines[5:])
        failures += register_failures(CHECK, root, product, found, CLEAN, "version")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
