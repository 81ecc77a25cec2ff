#!/usr/bin/env python3
"""The property-list oracle: `write PATH` writes the shared fixture with
plistlib; `check PATH` reads PATH with plistlib and fails unless it equals
the fixture."""
import datetime
import plistlib
import sys


def fixture():
    return {
        "ascii": "plain",
        "unicode": "Grüße, 世界, emoji 😀, <&> \"quotes\" 'single'",
        "empty": "",
        "multiline": "line one\nline two\ttabbed",
        "integers": [0, 1, -1, 2**31, -(2**63), 2**63 - 1],
        "reals": [0.5, -1.25, 1e300, 3.141592653589793, 5e-324, 0.1],
        "booleans": [True, False],
        "data": bytes(range(256)),
        "empty data": b"",
        "date": datetime.datetime(2026, 12, 17, 16, 58, 7),
        "before 1970": datetime.datetime(1969, 7, 20, 20, 17, 40),
        "nested": {"level 1": {"level 2": [[], {}, [1, [2, [3, "deep"]]]]}},
        "keys": {"z": 1, "a": 2, "ünïcödé": 3, "": "empty key"},
    }


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "write":
        with open(path, "wb") as f:
            plistlib.dump(fixture(), f)
        return 0
    with open(path, "rb") as f:
        got = plistlib.load(f)
    if got != fixture():
        print("plistlib read something else:", got, file=sys.stderr)
        return 1
    return 0


sys.exit(main())
