#!/usr/bin/env python3
"""Holds the numbers and amounts of globalization_number_formatter.out to ICU's
own decimal format (PyICU's DecimalFormat) under the same attributes.

globalization_number_check.py OUT reads the lines
"number|int|currency LOCALE ATTRIBUTES [symbol|code] VALUE => TEXT" that the
content case traced (its own test checks that the player traces exactly that
file). For each it opens ICU's decimal or currency format of LOCALE and sets
what the formatter sets: the attributes named in ATTRIBUTES
("name=value;..."), the locale's own values for the rest, the layouts
expanded into prefixes and suffixes, the currency text as the ISO code or the
symbol, the grouping sizes of the grouping pattern and no rounding increment
for amounts. The value formatted that way must be TEXT.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402

# The layouts by kind and index: 1 negative amounts, 2 positive amounts,
# 3 negative numbers ("$" the currency text, "#" the number, "-" the minus).
LAYOUTS = {
    1: ["($#)", "-$#", "$-#", "$#-", "(#$)", "-#$", "#-$", "#$-", "-# $", "-$ #", "# $-", "$ #-", "$ -#", "#- $",
        "($ #)", "(# $)"],
    2: ["$#", "#$", "$ #", "# $"],
    3: ["(#)", "-#", "- #", "#-", "# -"],
}


def parse_attributes(text):
    if text == "defaults":
        return {}
    out = {}
    rest = text
    # "pattern=3;2;*" holds ";" itself: it is always the last attribute.
    if "pattern=" in rest:
        rest, pattern = rest.split("pattern=")
        out["pattern"] = pattern
        rest = rest.rstrip(";")
    for item in filter(None, rest.split(";")):
        k, v = item.split("=", 1)
        out[k] = v
    return out


def formatter(icu, locale, currency, attrs, mode_code):
    loc = icu.Locale(locale.replace("-", "_"))
    make = icu.NumberFormat.createCurrencyInstance if currency else icu.NumberFormat.createInstance
    fresh = make(loc)
    f = make(loc)
    S = icu.DecimalFormatSymbols
    fresh_symbols = fresh.getDecimalFormatSymbols()

    def set_symbol(which, value):
        symbols = f.getDecimalFormatSymbols()
        symbols.setSymbol(which, value)
        f.setDecimalFormatSymbols(symbols)

    minus = attrs.get("minus", fresh_symbols.getSymbol(S.kMinusSignSymbol))
    code = fresh.getCurrency() or "XXX"
    symbol = fresh_symbols.getSymbol(S.kCurrencySymbol)
    currency_text = code if mode_code else symbol

    def layout(kind, index, positive):
        template = LAYOUTS[kind][index]
        prefix, suffix = template.split("#")
        expand = lambda t: t.replace("$", "\0").replace("-", minus).replace("\0", currency_text)
        if positive:
            f.setPositivePrefix(expand(prefix))
            f.setPositiveSuffix(expand(suffix))
        else:
            f.setNegativePrefix(expand(prefix))
            f.setNegativeSuffix(expand(suffix))

    if currency:
        if "negativeCurrency" in attrs:
            layout(1, int(attrs["negativeCurrency"]), False)
        if "positiveCurrency" in attrs:
            layout(2, int(attrs["positiveCurrency"]), True)
        set_symbol(S.kCurrencySymbol, currency_text)
    else:
        if "negative" in attrs:
            layout(3, int(attrs["negative"]), False)
        if "decimal" in attrs:
            set_symbol(S.kDecimalSeparatorSymbol, attrs["decimal"])
        if "group" in attrs:
            set_symbol(S.kGroupingSeparatorSymbol, attrs["group"])
    f.setGroupingUsed(attrs.get("grouping", "1" if fresh.isGroupingUsed() else "0") == "1")
    if "minus" in attrs:
        set_symbol(S.kMinusSignSymbol, attrs["minus"])
    digits = int(attrs.get("digits", fresh.getMaximumFractionDigits()))
    leading = attrs.get("leading", "1" if fresh.getMinimumIntegerDigits() != 0 else "0") == "1"
    trailing = attrs.get("trailing", "1" if fresh.getMaximumFractionDigits() == fresh.getMinimumFractionDigits()
                         else "0") == "1"
    f.setMaximumFractionDigits(digits)
    f.setMinimumIntegerDigits(1 if leading else 0)
    f.setMinimumFractionDigits(digits if trailing else 0)
    pattern = attrs.get("pattern")
    if pattern is None:
        g = max(fresh.getGroupingSize(), 0)
        s = max(fresh.getSecondaryGroupingSize(), 0)
        pattern = "%d;*" % g if s in (0, g) else "%d;%d;*" % (g, s)
    f.setGroupingSize(int(pattern[0]))
    if len(pattern) >= 3:
        f.setSecondaryGroupingSize(int(pattern[0]) if pattern[2] == "*" else int(pattern[2]))
    else:
        f.setSecondaryGroupingSize(1024)
    if currency:
        f.setRoundingIncrement(0.0)
    return f


def main(argv):
    icu = nimbra_peer.require_module("icu")
    checked = failures = 0
    with open(argv[1], encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            head, _, got = line.partition(" => ")
            words = head.split(" ")
            if words[0] not in ("number", "int", "currency"):
                continue
            kind, locale, attrs = words[0], words[1], parse_attributes(words[2])
            mode_code = kind == "currency" and words[3] == "code"
            value = float(words[-1])
            fmt = formatter(icu, locale, kind == "currency", attrs, mode_code)
            want = fmt.format(int(value)) if kind == "int" else fmt.format(value)
            checked += 1
            if want != got:
                failures += 1
                print("FAIL %s\n  player: %r\n  ICU:    %r" % (head, got, want))
    if checked == 0:
        print("FAIL: no number lines in " + argv[1])
        return 1
    print("%d values checked, %d differ" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
