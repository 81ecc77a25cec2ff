#!/usr/bin/env python3
"""Applies each row of a table of XMLList operations (writes by index and by
name through a list read from an element, deletes, equality, the string value
and list methods) with the VM's lists (the list_oracle program) and with the
reference E4X engine, and reports each result that differs. Rows whose
operation starts with "~" depart from the reference on purpose (where the
reference leaves out steps of the E4X list assignment that we keep: an
insertion right after the previous item, attribute items written through
their element, an empty list or a String replacing an item in the tree); they
are run and listed, not compared. A value starting with "<>" is read as an XMLList,
one starting with "<" as XML, anything else is a String. Usage:
  compare_lists_with_rhino.py LIST_ORACLE CASES.tsv"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_access_with_rhino  # noqa: E402

LIST_PRELUDE = """
XML.prettyPrinting = false;
XML.ignoreComments = false;
function items(l) {
  if (l === undefined) return 'undefined';
  var out = [];
  for (var i = 0; i < l.length(); i++) out.push(l[i].toXMLString());
  return out.join('|');
}
function val(v) {
  if (v.indexOf('<>') == 0) return new XMLList(v);
  if (v.charAt(0) == '<') return new XML(v);
  return v;
}
function run(op, name, arg, source) {
  try {
    var x = new XML(source);
    var l = x[name];
    var r;
    var k = arg.indexOf('=');
    if (op == 'iset' || op == 'nset') {
      l[arg.slice(0, k)] = val(arg.slice(k + 1));
      r = x.toXMLString() + ' #' + l.length();
    } else if (op == 'idel') { delete l[arg]; r = x.toXMLString() + ' #' + l.length(); }
    else if (op == 'eq') { r = String(l == val(arg)); }
    else if (op == 'str') { r = l.toString(); }
    else if (op == 'call') {
      var v = l[arg]();
      r = (typeof v == 'xml') ? items(v) : String(v);
    }
    print(r);
  } catch (e) { print('ERROR'); }
}
"""

if __name__ == "__main__":
    sys.exit(compare_access_with_rhino.main(LIST_PRELUDE))
