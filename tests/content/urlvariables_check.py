"""The decoded pairs and the encoded text of urlvariables.out, against
Python's urllib.parse for the cases where the two agree (the content case
itself checks that a run traces that file). urllib keeps "-_.~" unescaped
and reads broken escapes literally, so those cases are left to the file."""
import sys
import urllib.parse

AGREED = ["a=1&b=2&a=3", "a=1&a=2&a=3", "x=1=2", "=5", "q=a+b%2Bc", "k=%E4%BD%A0"]


def shown(source):
    values = {}
    for name, value in urllib.parse.parse_qsl(source, keep_blank_values=True, strict_parsing=True):
        values.setdefault(name, []).append(value)
    parts = []
    for name in sorted(values):
        v = values[name]
        parts.append("'%s'=%s" % (name, "[" + "|".join(v) + "]" if len(v) > 1 else "'" + v[0] + "'"))
    return " ".join(parts)


def main():
    lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
    expected = ["decode '%s': %s" % (s, shown(s)) for s in AGREED]
    encoded = urllib.parse.urlencode([("a", "x y"), ("b", "1"), ("b", "2")], quote_via=urllib.parse.quote, safe="")
    expected.append("toString: " + "&".join(sorted(encoded.split("&"))))
    missing = [line for line in expected if line not in lines]
    for line in missing:
        print("not in the case's output as urllib.parse gives it: " + line)
    if missing:
        return 1
    print("%d lines agree with urllib.parse" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
