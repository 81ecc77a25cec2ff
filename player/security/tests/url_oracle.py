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
Deterministic."""
import ipaddress
import random
import socket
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


def main():
    rng = random.Random(213)
    with open(sys.argv[1], "w") as out:
        for generate in (join_lines, addr_lines):
            for line in generate(rng):
                out.write(line + "\n")


main()
