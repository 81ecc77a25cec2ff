#!/usr/bin/env python3
"""Writes the expected results of the player's text conversions as Python's
codecs and urllib.parse give them, one case per line:
  utf <utf-8 hex> <utf-16 big-endian hex>      valid texts, astral characters included
  cp <code page> <bytes hex> <utf-16 big-endian hex>
                                               texts in a code page, both directions
  url <space as plus 0/1> <bytes hex> <escaped>
                                               percent escaping of arbitrary bytes
Deterministic: the same seed gives the same file."""
import random
import sys
import urllib.parse

# Code pages of the charset-name table and the Python codec that means the
# same code page.
CODE_PAGES = [
    (932, "cp932"),        # shift_jis
    (936, "gbk"),          # gb2312
    (950, "cp950"),        # big5
    (51949, "euc_kr"),     # euc-kr
    (949, "cp949"),        # ks_c_5601-1987
    (51932, "euc_jp"),     # euc-jp
    (54936, "gb18030"),
    (1252, "cp1252"),
    (1250, "cp1250"),
    (1251, "cp1251"),
    (10000, "mac_roman"),
    (20866, "koi8_r"),
    (28591, "iso8859_1"),
    (28592, "iso8859_2"),
    (28593, "iso8859_3"),
    (28594, "iso8859_4"),
    (28595, "iso8859_5"),
    (28596, "iso8859_6"),
    (28597, "iso8859_7"),
    (28598, "iso8859_8"),
    (28599, "iso8859_9"),
    (28603, "iso8859_13"),
    (28605, "iso8859_15"),
]

# Python's codec tables and the platform's converters disagree on a few
# vendor code points; samples avoid them (they are no fault of the player).
# Per codec: lead bytes of the rows left out, and characters left out.
VENDOR_DIFFERENCES = {
    # NEC-selected IBM extensions: the platform writes them at their IBM
    # duplicates in rows 0xFA-0xFC.
    "cp932": ({0xED, 0xEE}, set()),
    # The extension rows 0xC6-0xC8, which the platform's table leaves out,
    # and four box-drawing characters it writes at their duplicates.
    "cp950": ({0xC6, 0xC7, 0xC8}, {0x2550, 0x255E, 0x2561, 0x256A}),
    # The two characters of the 1998 revision the platform lacks.
    "euc_kr": (set(), {0x00AE, 0x20AC}),
    # Characters the platform maps to their other Unicode variants.
    "euc_jp": (set(), {0x00A2, 0x00A3, 0x00AC, 0x2016, 0x2212, 0x301C}),
}

def round_trip_chars(codec):
    """Characters whose encoding decodes back to them, from every one- and
    two-byte sequence the codec accepts."""
    chars = set()
    candidates = [bytes([b]) for b in range(0x20, 0x100)]
    if codec in ("cp932", "gbk", "cp950", "euc_kr", "cp949", "euc_jp", "gb18030"):
        candidates += [bytes([a, b]) for a in range(0x81, 0xFF) for b in range(0x40, 0xFF)]
    for seq in candidates:
        try:
            text = seq.decode(codec)
        except UnicodeDecodeError:
            continue
        if len(text) != 1 or text.encode(codec) != seq:
            continue
        c = ord(text)
        rows, chars_out = VENDOR_DIFFERENCES.get(codec, (set(), set()))
        if seq[0] in rows or c in chars_out:
            continue
        if c < 0x20 or 0x7F <= c < 0xA0 or 0xE000 <= c <= 0xF8FF or c == 0xFFFD:
            continue
        chars.add(text)
    return sorted(chars)

def random_text(rng):
    pools = [(0x20, 0x7E), (0xA0, 0xFF), (0x100, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFD), (0x10000, 0x10FFFF)]
    chars = []
    for _ in range(rng.choice([1, 2, 3, 5, 8, 16, 40])):
        lo, hi = rng.choice(pools)
        chars.append(chr(rng.randint(lo, hi)))
    return "".join(chars)

def main():
    out = sys.argv[1]
    rng = random.Random(20261217)
    lines = []
    edges = [0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF]
    for t in [chr(c) for c in edges] + [random_text(rng) for _ in range(500)]:
        lines.append(f"utf {t.encode('utf-8').hex()} {t.encode('utf-16-be').hex()}")
    for code_page, codec in CODE_PAGES:
        chars = round_trip_chars(codec)
        for _ in range(40):
            text = "".join(rng.choice(chars) for _ in range(rng.choice([1, 4, 12, 30])))
            lines.append(f"cp {code_page} {text.encode(codec).hex()} {text.encode('utf-16-be').hex()}")
    # urllib keeps "_.-~" in any case; the player escapes them, so they are
    # checked by hand in the tests instead.
    pool = [b for b in range(1, 256) if b not in b"_.-~"]
    for _ in range(300):
        data = bytes(rng.choice(pool) for _ in range(rng.choice([1, 3, 10, 25])))
        lines.append(f"url 1 {data.hex()} {urllib.parse.quote_plus(data, safe='')}")
        lines.append(f"url 0 {data.hex()} {urllib.parse.quote(data, safe='')}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")

if __name__ == "__main__":
    main()
