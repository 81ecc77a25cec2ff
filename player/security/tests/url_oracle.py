#!/usr/bin/env python3
"""Writes the outside answers for the URL and address tests, one case per
line, texts as hex ("-" for an empty text):
  join <base> <relative> <joined>   urllib.parse.urljoin, on relative texts
                                    without "./", inner ".." or a leading "?"
                                    (where the player's resolution differs)
  addr <text> <1/0> <formatted>     texts that ipaddress and socket.inet_pton
                                    agree on; the formatted form spelled out
                                    from the packed bytes (brackets for IPv6,
                                    "::" only for the forms the player uses)
  idna <label> <ascii>              lower-case NFC labels that idn2 and Python's
                                    "idna" codec convert alike (left out when
                                    idn2 is missing)
  puny <code points> <punycode>     RFC 3492's sample strings, as Python's
                                    "punycode" codec encodes them
Deterministic."""
import ipaddress
import random
import shutil
import socket
import subprocess
import sys
import urllib.parse


def h(text):
    data = text.encode("latin-1")
    return data.hex() if data else "-"


def join_lines(rng):
    bases = ["http://h/a/b/c.qvf?q", "http://h", "http://h/", "https://h:8443/a/", "http://h/a/b/",
             "ftp://u@h/x/y/z", "http://h/a/b/c"]
    names = ["a", "bb", "c.png", "d1", "e-f"]
    for _ in range(300):
        base = rng.choice(bases)
        form = rng.randrange(4)
        if form == 3:
            rel = "x:y" if rng.randrange(2) else "/" + "/".join(rng.choice(names) for _ in range(rng.randrange(1, 3)))
        else:
            rel = "../" * rng.randrange(4) + "/".join(rng.choice(names) for _ in range(rng.randrange(1, 4)))
            if rng.randrange(3) == 0:
                rel += "/"
            if rng.randrange(4) == 0:
                rel += "?k=v"
        yield "join %s %s %s" % (h(base), h(rel), h(urllib.parse.urljoin(base, rel)))


def player_form(packed):
    if len(packed) == 4:
        return ".".join(str(b) for b in packed)
    quad = ".".join(str(b) for b in packed[12:])
    if packed == bytes(16):
        inner = "::"
    elif packed == bytes(15) + b"\x01":
        inner = "::1"
    elif packed[:10] == bytes(10) and packed[10:12] == b"\xff\xff":
        inner = "::ffff:" + quad
    elif packed[:12] == bytes(12):
        inner = "::" + quad
    else:
        inner = ":".join("%x" % int.from_bytes(packed[i:i + 2], "big") for i in range(0, 16, 2))
    return "[" + inner + "]"


def oracle(text):
    family = socket.AF_INET6 if ":" in text else socket.AF_INET
    try:
        packed = socket.inet_pton(family, text)
    except OSError:
        packed = None
    try:
        ipaddress.ip_address(text)
        python_ok = True
    except ValueError:
        python_ok = False
    return python_ok == (packed is not None), packed


def addr_lines(rng):
    fixed = ["1.2.3.4", "255.255.255.255", "256.1.1.1", "1.2.3", "1.2.3.", "1.2.3.4x", "::", "::1",
             "::ffff:1.2.3.4", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "1::2::3", "1:2:3:4:5:6:7:8:9",
             "::12345", "1.2.3.4::", "fe80::1", "FE80::ABCD", "1:2:3:4:5:6:1.2.3.4", ":1:2", "1:2:", "::0102:0304",
             "g::1", "12345::", "1:::2", "2001:db8::", "0:0:0:0:0:0:0:0"]
    generated = []
    for _ in range(200):
        groups = ["%x" % rng.randrange(0, 0x10000) for _ in range(rng.randrange(1, 9))]
        if rng.randrange(2):
            at = rng.randrange(len(groups) + 1)
            groups = groups[:at] + [""] + groups[at:]
        text = ":".join(groups)
        if text.startswith(":") and not text.startswith("::"):
            text = ":" + text
        if text.endswith(":") and not text.endswith("::"):
            text += ":"
        generated.append(text)
    for text in fixed + generated:
        if ":" not in text and any(p.startswith("0") and len(p) > 1 for p in text.split(".")):
            continue  # leading zeros: the player reads them as decimal
        agree, packed = oracle(text)
        if not agree:
            continue
        ok, formatted = (0, "") if packed is None else (1, player_form(packed))
        yield "addr %s %d %s" % (h(text), ok, h(formatted))


def idna_lines(rng):
    if not shutil.which("idn2"):
        return
    letters = "abcdefghijklmnopqrstuvwxyz0123456789"
    others = "\u00fc\u00e9\u00f1\u00f6\u00e5\u00e7\u00f8\u0142\u0436\u4e2d\u00e0\u0161"
    labels = ["m\u00fcnchen", "b\u00fccher", "\u4e2d\u6587"]
    for _ in range(120):
        chars = [rng.choice(letters) for _ in range(rng.randrange(0, 10))]
        for _ in range(rng.randrange(1, 4)):
            chars.insert(rng.randrange(len(chars) + 1), rng.choice(others))
        labels.append("".join(chars))
    result = subprocess.run(["idn2", "--quiet"], input="\n".join(labels) + "\n", capture_output=True,
                            text=True, encoding="utf-8")
    answers = result.stdout.split("\n")
    for label, answer in zip(labels, answers):
        try:
            python = label.encode("idna").decode("ascii")
        except UnicodeError:
            continue
        if python == answer:
            yield "idna %s %s" % (label.encode("utf-8").hex(), h(python))


SAMPLES = [
    [0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644, 0x0645, 0x0648, 0x0634, 0x0639, 0x0631,
     0x0628, 0x064A, 0x061F],
    [0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587],
    [0x0033, 0x5E74, 0x0042, 0x7D44, 0x91D1, 0x516B, 0x5148, 0x751F],
    [0x5B89, 0x5BA4, 0x5948, 0x7F8E, 0x6075, 0x2D, 0x77, 0x69, 0x74, 0x68, 0x2D, 0x53, 0x55, 0x50, 0x45, 0x52, 0x2D,
     0x4D, 0x4F, 0x4E, 0x4B, 0x45, 0x59, 0x53],
]


def puny_lines(rng):
    for sample in SAMPLES:
        text = "".join(map(chr, sample))
        yield "puny %s %s" % (",".join("%x" % c for c in sample), text.encode("punycode").decode("ascii"))


def main():
    rng = random.Random(213)
    with open(sys.argv[1], "w") as out:
        for generate in (join_lines, addr_lines, idna_lines, puny_lines):
            for line in generate(rng):
                out.write(line + "\n")


main()
