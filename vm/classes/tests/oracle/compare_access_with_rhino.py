#!/usr/bin/env python3
"""Applies each row of a table of E4X property operations with the VM's XML
objects (the access_oracle program) and with the reference E4X engine, and
reports each result that differs. Rows whose operation starts with "~" are
where our rules depart from the reference on purpose (an assignment to an
invalid name does nothing instead of raising): they are run and listed, not
compared. Usage:
  compare_access_with_rhino.py ACCESS_ORACLE CASES.tsv"""
import json
import os
import subprocess
import sys
import tempfile

JS_PRELUDE = """
XML.prettyPrinting = false;
function items(l) {
  if (l === undefined) return 'undefined';
  var out = [];
  for (var i = 0; i < l.length(); i++) out.push(l[i].toXMLString());
  return out.join('|');
}
function run(op, name, value, source) {
  try {
    var x = new XML(source);
    var r;
    if (op == 'get') { var v = x[name]; r = (v === x) ? 'SELF' : items(v); }
    else if (op == 'set') { x[name] = value; r = x.toXMLString(); }
    else if (op == 'delete') { delete x[name]; r = x.toXMLString(); }
    else if (op == 'has') { r = String(name in x); }
    else if (op == 'desc') {
      r = items(name.charAt(0) == '@' ? x..@[name.slice(1)] : x.descendants(name));
    }
    print(r);
  } catch (e) { print('ERROR'); }
}
"""


def read_cases(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                cases.append(line.split("\t", 3))
    return cases


def main(prelude=JS_PRELUDE):
    oracle, cases_path = sys.argv[1], sys.argv[2]
    cases = read_cases(cases_path)
    program = prelude + "".join(
        "run(%s);\n" % ", ".join(json.dumps(c.lstrip("~")) for c in case) for case in cases)
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as js:
        js.write(program)
        js_path = js.name
    try:
        theirs = subprocess.run(["rhino", "-version", "180", js_path], capture_output=True, text=True,
                                timeout=120).stdout.splitlines()
    finally:
        os.unlink(js_path)
    ours = subprocess.run([oracle], input="".join("\t".join(c).lstrip("~") + "\n" for c in cases), capture_output=True,
                          text=True, timeout=120).stdout.splitlines()
    ours = [line[3:] for line in ours if line.startswith("@@ ")]
    if len(theirs) != len(cases) or len(ours) != len(cases):
        print("expected %d results, the reference gave %d and ours %d" % (len(cases), len(theirs), len(ours)))
        return 1
    failures = 0
    for case, a, b in zip(cases, ours, theirs):
        if case[0].startswith("~"):
            print("departure for %s: ours %s, theirs %s" % ("\t".join(case), a, b))
            continue
        if a != b:
            failures += 1
            print("differs for %s:\n  ours:   %s\n  theirs: %s" % ("\t".join(case), a, b))
    print("%d cases, %d differ" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
