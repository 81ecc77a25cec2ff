#!/usr/bin/env python3
"""Holds the sorted word lists of globalization_collation_order.out to ICU's
own collation (PyICU) of the same words under the same options.

globalization_collation_check.py OUT reads each line
"order LOCALE MODE NUMERIC: WORDS => SORTED" that the content case traced
(the case's own test checks that the player traces exactly that file) and
sorts WORDS stably with ICU's collator for LOCALE: "sorting" with the
locale's default strength, "matching" ignoring case, diacritics and width
(primary strength), NUMERIC 1 with numeric collation on. Every line must
come out as SORTED; a file without such lines fails.
"""
import functools
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402


def collator(icu, locale, mode, numeric):
    c = icu.Collator.createInstance(icu.Locale(locale.replace("-", "_")))
    if mode == "matching":
        c.setStrength(icu.Collator.PRIMARY)
    elif mode != "sorting":
        raise ValueError("unknown mode " + mode)
    if numeric:
        c.setAttribute(icu.UCollAttribute.NUMERIC_COLLATION, icu.UCollAttributeValue.ON)
    return c


def main(argv):
    icu = nimbra_peer.require_module("icu")
    checked = 0
    failures = 0
    with open(argv[1], encoding="utf-8") as f:
        for line in f:
            if not line.startswith("order "):
                continue
            head, lists = line.rstrip("\n").split(": ", 1)
            _, locale, mode, numeric = head.split(" ")
            words, got = (part.split(" ") for part in lists.split(" => "))
            c = collator(icu, locale, mode, numeric == "1")
            want = sorted(words, key=functools.cmp_to_key(c.compare))
            checked += 1
            if want != got:
                failures += 1
                print("FAIL %s %s numeric %s:\n  player: %s\n  ICU:    %s" % (locale, mode, numeric, " ".join(got),
                                                                          " ".join(want)))
    if checked == 0:
        print("FAIL: no order lines in " + argv[1])
        return 1
    print("%d word lists checked, %d differ" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
