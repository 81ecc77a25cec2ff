#!/usr/bin/env python3
"""Runs the reference-count check over a small tree: clean as it stands, and
with each kind of hand count put in, and checks what it reports."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

CLEAN = """#include "player/net/p2p/RefObject.h"
// A comment naming releaseObject(x) is not a call.
void Holder::take(Thing* thing) {
    Ref<Thing> keep(thing);
    /* nor is RefObject::retain(thing) in a block
       comment */
    list_.append(thing, retainObject, releaseObject);
}
"""

RELEASE = """void FlowMetadataCodec::release(FlowMetadata* metadata) const {
    releaseObject(metadata);
}
"""

CASES = [
    ("releaseObject(flow);", "player/net/rtmfp/Flow.cpp:5"),
    ("rtmfp::RefObject::retain(flow);", "player/net/rtmfp/Flow.cpp:5"),
    ("retainObject(this);", "player/net/rtmfp/Flow.cpp:5"),
]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def run(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "player/net/rtmfp/Flow.cpp", CLEAN)
        write(root, "player/net/rtmfp/FlowMetadataCodec.cpp", RELEASE)
        write(root, "player/net/p2p/tests/BlobTest.cpp", "void f() { RefObject::release(x); }\n")
        write(root, "player/net/p2p/RefObject.cpp", "void g() { RefObject::release(x); }\n")
        code, out = run(root)
        if code != 0:
            failures.append("the clean tree failed: " + out)
        for call, where in CASES:
            write(root, "player/net/rtmfp/Flow.cpp", CLEAN.replace("    Ref<Thing> keep(thing);\n",
                                                                    "    Ref<Thing> keep(thing);\n    %s\n" % call))
            code, out = run(root)
            if code != 1 or where not in out:
                failures.append("%s was not reported at %s: %s" % (call, where, out))
        # Another folder's tests are read.
        write(root, "player/net/rtmfp/tests/FlowTest.cpp", "void f() { releaseObject(x); }\n")
        code, out = run(root)
        if code != 1 or "player/net/rtmfp/tests/FlowTest.cpp:1" not in out:
            failures.append("a count in the protocol's tests was not reported: " + out)
        os.remove(os.path.join(root, "player/net/rtmfp/tests/FlowTest.cpp"))
        # A release outside the named operation is a hand count.
        write(root, "player/net/rtmfp/Flow.cpp", CLEAN)
        write(root, "player/net/rtmfp/FlowMetadataCodec.cpp", RELEASE.replace("::release(", "::drop("))
        code, out = run(root)
        if code != 1 or "FlowMetadataCodec.cpp:2" not in out:
            failures.append("a release outside the interface's operation was not reported: " + out)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
