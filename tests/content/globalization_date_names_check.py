#!/usr/bin/env python3
"""Holds the month and weekday names of globalization_date_formatter.out to
ICU's own date symbols (PyICU's DateFormatSymbols) for the same locales.

globalization_date_names_check.py OUT reads each line
"names LOCALE months|weekdays STYLE CONTEXT: NAME|NAME|..." that the content
case traced (its own test checks that the player traces exactly that file)
and the lines "first weekday LOCALE N". Months: "full" are the wide names of
the context, both abbreviations the abbreviated format names. Weekdays, in
either context: "full" the wide format names, "longAbbreviation" the
abbreviated format names, "shortAbbreviation" the narrow stand-alone names.
The first weekday is ICU's calendar's, from 0 for Sunday.

Further files (globalization_date_pattern.out) give lines
"formatted PATTERN => TEXT": TEXT must be ICU's own formatting
(SimpleDateFormat, en-US, UTC) of PATTERN for the moment the case formats,
2024-07-14 09:05:03.987 UTC.
"""
import calendar
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402


def expected(icu, locale, which, style, context):
    d = icu.DateFormatSymbols(icu.Locale(locale.replace("-", "_")))
    S = icu.DateFormatSymbols
    if which == "months":
        if style == "full":
            return d.getMonths(S.STANDALONE if context == "standalone" else S.FORMAT, S.WIDE)
        return d.getMonths(S.FORMAT, S.ABBREVIATED)
    width = {"full": (S.FORMAT, S.WIDE), "longAbbreviation": (S.FORMAT, S.ABBREVIATED),
             "shortAbbreviation": (S.STANDALONE, S.NARROW)}[style]
    return d.getWeekdays(*width)[1:]


# The moment globalization_date_pattern formats, in seconds.
MOMENT = calendar.timegm((2024, 7, 14, 9, 5, 3)) + 0.987


def formatted(icu, pattern):
    f = icu.SimpleDateFormat(pattern, icu.Locale("en_US"))
    f.setTimeZone(icu.TimeZone.createTimeZone("UTC"))
    return f.format(MOMENT)


def main(argv):
    icu = nimbra_peer.require_module("icu")
    checked = failures = 0
    lines = []
    for name in argv[1:]:
        with open(name, encoding="utf-8") as f:
            lines += [line.rstrip("\n") for line in f]
    for line in lines:
        if line.startswith("formatted "):
            pattern, text = line[len("formatted "):].split(" => ", 1)
            want = [formatted(icu, pattern)]
            got = [text]
        elif line.startswith("names "):
            head, names = line.split(": ", 1)
            _, locale, which, style, context = head.split(" ")
            want = list(expected(icu, locale, which, style, context))
            got = names.split("|")
        elif line.startswith("first weekday "):
            _, _, locale, day = line.split(" ")
            want = [str(icu.Calendar.createInstance(icu.Locale(locale.replace("-", "_"))).getFirstDayOfWeek() - 1)]
            got = [day]
        else:
            continue
        checked += 1
        if want != got:
            failures += 1
            print("FAIL %s\n  player: %s\n  ICU:    %s" % (line.split(":")[0], "|".join(got), "|".join(want)))
    if checked == 0 or (len(argv) > 2 and not any(line.startswith("formatted ") for line in lines)):
        print("FAIL: no name or pattern lines in " + " ".join(argv[1:]))
        return 1
    print("%d lists checked, %d differ" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
