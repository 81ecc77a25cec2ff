#!/usr/bin/env python3
"""Checks the likely-subtag table of the locale layer row by row against the
Unicode CLDR's likely subtags (Debian's unicode-cldr-core).

likely_subtags_check.py DEF reads LikelySubtags.def: 240 rows sorted by
language. A row marked CLDR must hold CLDR's script and region for its
language (a world region "001" stands as no region); a FIXED row is a value
the layer keeps where CLDR differs or has no row, and must not be CLDR's; a
LOCAL row is a language CLDR lacks, and must be absent from it.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402

CLDR = "/usr/share/unicode/cldr/common/supplemental/likelySubtags.xml"
ROW = re.compile(r'^LIKELY_SUBTAG\("([a-z]+)", "([A-Za-z]*)", "([A-Z0-9]*)", (CLDR|FIXED|LOCAL)\)$')


def main(argv):
    if not os.path.exists(CLDR):
        nimbra_peer.missing("unicode-cldr-core (" + CLDR + ")")
    cldr = {}
    for e in ET.parse(CLDR).iter("likelySubtag"):
        parts = e.get("to").split("_")
        if len(parts) == 3:
            cldr[e.get("from")] = (parts[1], "" if parts[2] == "001" else parts[2])
    rows = []
    with open(argv[1], encoding="utf-8") as f:
        for line in f:
            if line.startswith("LIKELY_SUBTAG("):
                m = ROW.match(line.strip())
                if not m:
                    print("FAIL: unreadable row: " + line.strip())
                    return 1
                rows.append(m.groups())
    failures = []
    languages = [r[0] for r in rows]
    if len(rows) != 240:
        failures.append("%d rows, not 240" % len(rows))
    if languages != sorted(languages):
        failures.append("rows not sorted by language")
    counts = {"CLDR": 0, "FIXED": 0, "LOCAL": 0}
    for language, script, region, source in rows:
        counts[source] += 1
        theirs = cldr.get(language)
        if source == "CLDR" and theirs != (script, region):
            failures.append("%s: %s %s, CLDR %s" % (language, script, region, theirs))
        elif source == "FIXED" and theirs == (script, region):
            failures.append("%s: marked FIXED but CLDR gives the same" % language)
        elif source == "LOCAL" and theirs is not None:
            failures.append("%s: marked LOCAL but CLDR has %s" % (language, theirs))
    for f in failures:
        print("FAIL " + f)
    print("%d rows: %d as CLDR gives them, %d kept, %d CLDR lacks" % (len(rows), counts["CLDR"], counts["FIXED"],
                                                                     counts["LOCAL"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
