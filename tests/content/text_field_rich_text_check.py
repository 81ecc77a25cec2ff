#!/usr/bin/env python3
"""Checks that xmllint reads every rich text a text field writes.

text_field_rich_text_check.py QLPLAY FIXTURES plays FIXTURES/text_field_rich_text.ql
for one frame; each of its trace lines "xml NAME: TEXT" and "copyRichText: TEXT"
carries one XML text that getXMLText or copyRichText wrote, and each must be
well-formed for xmllint (from libxml2-utils, which the set-up step installs).
A missing xmllint or a case that writes no such text fails the check.
"""
import os
import shutil
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        print("usage: text_field_rich_text_check.py QLPLAY FIXTURES", file=sys.stderr)
        return 2
    qlplay, fixtures = sys.argv[1], sys.argv[2]
    xmllint = shutil.which("xmllint")
    if not xmllint:
        print("xmllint is not installed (libxml2-utils)", file=sys.stderr)
        return 1
    played = subprocess.run([qlplay, "--unoptimized", "--frames", "1",
                             os.path.join(fixtures, "text_field_rich_text.ql")],
                            capture_output=True, text=True, check=False)
    if played.returncode != 0:
        print(played.stdout + played.stderr, file=sys.stderr)
        return 1
    texts = []
    for line in played.stdout.splitlines():
        name, sep, text = line.partition(": ")
        if sep and (name.startswith("xml ") or name == "copyRichText"):
            texts.append((name, text))
    if len(texts) < 3:
        print("expected the case's three XML texts, found %d" % len(texts), file=sys.stderr)
        return 1
    failed = 0
    for name, text in texts:
        read = subprocess.run([xmllint, "--noout", "-"], input=text, capture_output=True, text=True, check=False)
        print("%s: %s" % (name, "read" if read.returncode == 0 else "refused: " + read.stderr.strip()))
        failed += read.returncode != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
