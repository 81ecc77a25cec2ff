#!/usr/bin/env python3
"""Prints every document of the corpus under every setting with the VM's
XML printer (the printer_oracle program) and with the reference E4X engine,
and reports each result that differs. Usage:
  compare_with_rhino.py PRINTER_ORACLE CORPUS.json"""
import json
import os
import re
import subprocess
import sys
import tempfile

SETTING_NAMES = ["ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace",
                 "prettyPrinting", "prettyIndent"]


def js_string(s):
    return json.dumps(s)


def rhino_program(corpus):
    lines = [
        "function esc(s) {",
        "  var out = '';",
        "  for (var i = 0; i < s.length; i++) {",
        "    var c = s.charCodeAt(i);",
        "    if (c >= 0x20 && c < 0x7f && c != 0x5c) out += s.charAt(i);",
        "    else out += '\\\\u' + ('0000' + c.toString(16)).slice(-4);",
        "  }",
        "  return out;",
        "}",
        "function run(text) {",
        "  try { print('OK ' + esc(new XML(text).toXMLString())); }",
        "  catch (e) { print('ERROR'); }",
        "}",
    ]
    for settings in corpus["settings"]:
        for name in SETTING_NAMES:
            value = settings[name]
            lines.append("XML.%s = %s;" % (name, json.dumps(value)))
        for doc in corpus["documents"]:
            lines.append("run(%s);" % js_string(doc))
    return "\n".join(lines) + "\n"


def our_input(corpus):
    lines = []
    for settings in corpus["settings"]:
        flags = "".join("1" if settings[n] else "0" for n in SETTING_NAMES[:4])
        for doc in corpus["documents"]:
            lines.append("%s %d %s" % (flags, settings["prettyIndent"], doc.replace("\\", "\\\\").replace("\n", "\\n")))
    return "\n".join(lines) + "\n"


START_TAG = re.compile(r'<([^\s/>!?]+)((?:\s+[^\s=/>]+="[^"]*")*)(\s*/?)>')
ATTRIBUTE = re.compile(r'([^\s=]+)="([^"]*)"')


def normalized(result):
    """The start tags' attributes and declarations in one order, '&gt;' in
    their values read as '>'."""
    def sort_tag(m):
        pairs = sorted((n, v.replace("&gt;", ">")) for n, v in ATTRIBUTE.findall(m.group(2)))
        return "<%s%s%s>" % (m.group(1), "".join(' %s="%s"' % p for p in pairs), m.group(3))
    return START_TAG.sub(sort_tag, result)


def main():
    oracle, corpus_path = sys.argv[1], sys.argv[2]
    with open(corpus_path, encoding="utf-8") as f:
        corpus = json.load(f)
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as js:
        js.write(rhino_program(corpus))
        js_path = js.name
    try:
        theirs = subprocess.run(["rhino", "-version", "200", js_path], capture_output=True, text=True,
                                timeout=240).stdout.splitlines()
    finally:
        os.unlink(js_path)
    ours = subprocess.run([oracle], input=our_input(corpus), capture_output=True, text=True,
                          timeout=120).stdout.splitlines()
    ours = [line[3:] for line in ours if line.startswith("@@ ")]
    cases = [(s, d) for s in corpus["settings"] for d in corpus["documents"]]
    if len(theirs) != len(cases) or len(ours) != len(cases):
        print("expected %d results, the reference gave %d and ours %d" % (len(cases), len(theirs), len(ours)))
        return 1
    known = corpus.get("knownDifferences", {})
    failures = 0
    for (settings, doc), a, b in zip(cases, ours, theirs):
        if doc in known:
            continue
        # Both refusing the text counts as agreement; the error numbers are ours.
        if a.startswith("ERROR") and b == "ERROR":
            continue
        if normalized(a) != normalized(b):
            failures += 1
            print("differs under %s for %r:\n  ours:   %s\n  theirs: %s" % (json.dumps(settings), doc, a, b))
    print("%d cases, %d differ" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
