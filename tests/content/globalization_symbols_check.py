#!/usr/bin/env python3
"""Holds the separators and symbols of globalization_number_formatter.out to
Python babel's reading of the CLDR, where the two readings agree on the
numbering system.

globalization_symbols_check.py OUT reads the lines
"symbols LOCALE|ZERO|DECIMAL|GROUP|MINUS|ISO|SYMBOL" that the content case
traced (its own test checks that the player traces exactly that file). For
a locale whose zero digit is "0" (Latin digits, the numbering system whose
symbols babel gives) the decimal and grouping separators, the minus sign,
the territory's currency code and its symbol must be babel's. A locale of
other digits is only counted; at least five locales must be compared.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402


def main(argv):
    babel = nimbra_peer.require_module("babel.numbers")
    compared = other = failures = 0
    with open(argv[1], encoding="utf-8") as f:
        for line in f:
            if not line.startswith("symbols "):
                continue
            locale, zero, decimal, group, minus, code, symbol = line[len("symbols "):].rstrip("\n").split("|")
            if zero != "48":
                other += 1
                continue
            tag = locale.replace("-", "_")
            territory = tag.split("_")[1]
            want = [babel.get_decimal_symbol(tag), babel.get_group_symbol(tag), babel.get_minus_sign_symbol(tag),
                    babel.get_territory_currencies(territory)[0]]
            want.append(babel.get_currency_symbol(want[3], tag))
            got = [decimal, group, minus, code, symbol]
            compared += 1
            if got != want:
                failures += 1
                print("FAIL %s\n  player: %r\n  babel:  %r" % (locale, got, want))
    if compared < 5:
        print("FAIL: %d locales compared, at least 5 expected" % compared)
        return 1
    print("%d locales compared, %d of other digits, %d differ" % (compared, other, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
