#!/usr/bin/env python3
"""Writes lib/display/Keyboard.ql from Keyboard.def, the one table of the
keyboard's constants.

The class stores the key names first, then the private-use characters of
the function keys (U+F700 plus the key's position among the names), then
CharCodeStrings (the names again, so that a character c names the key
CharCodeStrings[c - 0xF700]), then the key codes.

Run with --write to rewrite Keyboard.ql, or with no argument to check that
it holds what this script writes (exit status 1 when it does not).
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent
DEF_PATH = ROOT / "Keyboard.def"
QL_PATH = ROOT / "Keyboard.ql"


def read_table():
    codes, names = [], []
    for line in DEF_PATH.read_text().splitlines():
        m = re.match(r"KEYBOARD_CODE\((\w+), (\d+), (\d+)\)$", line)
        if m:
            codes.append((m.group(1), int(m.group(2)), int(m.group(3))))
            continue
        m = re.match(r'KEYBOARD_NAME\((\w+), "([^"]*)"\)$', line)
        if m:
            names.append((m.group(1), m.group(2)))
            continue
        if line.strip() and not line.startswith("//"):
            raise SystemExit(f"{DEF_PATH}: cannot read '{line}'")
    return codes, names


def source():
    codes, names = read_table()
    i1, i2, i3 = "    ", "        ", "            "
    out = ["// Written by lib/display/gen-keyboard.py from Keyboard.def; do not edit.\n",
           "package vantel.ui {\n",
           f"{i1}// The key codes of keyboard events, the names of the function keys and\n",
           f"{i1}// their private-use characters, and what the device says of its\n",
           f"{i1}// keyboard (KeyboardClass). No instance can be made.\n",
           f'{i1}[native(cls="KeyboardClass", methods="auto")]\n',
           f"{i1}public final class Keyboard {{\n"]
    for suffix, text in names:
        out.append(f'{i2}public static const KEYNAME_{suffix}: String = "{text}";\n')
    for position, (suffix, _) in enumerate(names):
        out.append(f'{i2}public static const STRING_{suffix}: String = "\\u{0xF700 + position:04X}";\n')
    out.append(f"{i2}public static const CharCodeStrings: Array = [\n")
    for position, (suffix, _) in enumerate(names):
        comma = "," if position + 1 < len(names) else ""
        out.append(f"{i3}KEYNAME_{suffix}{comma}\n")
    out.append(f"{i2}];\n")
    for name, value, api in codes:
        if api:
            out.append(f'{i2}[API("{api}")]\n')
        out.append(f"{i2}public static const {name}: uint = {value};\n")
    out.append("\n")
    out.append(f"{i2}public static native function get capsLock(): Boolean;\n")
    out.append(f"{i2}public static native function get numLock(): Boolean;\n")
    out.append(f'{i2}[API("667")]\n')
    out.append(f"{i2}public static native function get hasVirtualKeyboard(): Boolean;\n")
    out.append(f'{i2}[API("667")]\n')
    out.append(f"{i2}public static native function get physicalKeyboardType(): String;\n")
    out.append(f"{i2}public static native function isAccessible(): Boolean;\n")
    out.append(f"{i1}}}\n")
    out.append("}\n")
    return "".join(out)


def main():
    text = source()
    if sys.argv[1:] == ["--write"]:
        QL_PATH.write_text(text)
        return 0
    if QL_PATH.read_text() != text:
        print(f"{QL_PATH} differs from what {pathlib.Path(__file__).name} writes; run it with --write")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
