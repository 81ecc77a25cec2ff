#!/usr/bin/env python3
"""Runs the byte toolkit check over a small tree: clean as it stands, then
with each kind planted in a product file, and checks that it is reported
with its line; a registered find passes, and a stale register entry fails."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
from checkfixture import planted_failures, register_failures, run as run_check, write  # noqa: E402

CHECK = sys.argv[1]


def run(root, register=None):
    return run_check(CHECK, root, register)


CLEAN = """#include "bytes/ByteOrder.h"
// A comment naming p[0] << 8 | p[1] or strcasecmp(a, b) is not code.
uint32_t lengthOf(const uint8_t* p) {
    const char* text = "tolower(c) and x[0] << 8 | x[1] in a literal";
    std::string out = "<![CDATA[" + std::string(text) + "]]>"; // writing markup is no scan
    return bytes::loadBe16(p) + uint32_t(text[0]);
}
// A reader that only passes on to the toolkit is a thin use of it.
uint32_t be32(const uint8_t* p) {
    return bytes::loadBe32(p);
}
class Holder {
    bytes::Ring<int> items_;
};
class EventRing {
    bytes::Ring<int> events_;
};
class Reader {
public:
    uint8_t u8() { return in_.u8(); }
private:
    bytes::ByteCursor in_;
    size_t length_ = 0;
    size_t pos_ = 0;
};
"""

# (planted lines, the kind and name reported); each goes in after line 5.
CASES = [
    ("    uint32_t v = uint32_t(p[0]) << 8 | p[1];", "reader shift p"),
    ("    for (int i = 0; i < 4; ++i) v = v << 8 | p[i];", "reader shift loop"),
    ("    uint32_t s = __builtin_bswap32(v);", "reader byte swap"),
    ("    if (strcasecmp(name, \"host\") == 0) return 1;", "case strcasecmp"),
    ("    c = char(std::tolower(static_cast<unsigned char>(c)));", "case tolower"),
    ("    if (c >= 'A' && c <= 'Z') c = char(c + 32);", "case by hand"),
    ("    head_ = (head_ + 1) % capacity_;", "ring wrap"),
    ("    if (html.compare(at, 4, \"<!--\") == 0) return 1;", "xml markup <!--"),
    ("    const size_t end = text.find(\"]]>\", at);", "xml markup ]]>"),
    ("    if (startsWithNoCase(\"<!DOCTYPE\", p)) return 2;", "xml markup <!DOCTYPE"),
    # Comment openers inside literals before the scan hide nothing.
    ("    if (url == \"http://h\" && html.compare(at, 4, \"<!--\") == 0) return 1;", "xml markup <!--"),
    ("    if (type == \"text/*\" && text.find(\"]]>\", at) != 0) return 1;", "xml markup ]]>"),
]

# Whole definitions, each appended to the file: the line (counted within
# the definition) reported, and the kind and name.
DEFINITIONS = [
    ("uint16_t le16(const uint8_t* p) {\n    return uint16_t(p[0] | p[1] << 8);\n}\n", 1, "reader le16"),
    ("void putU32(std::vector<uint8_t>& out, uint32_t v) {\n"
     "    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));\n}\n", 1, "reader putU32"),
    ("class Cursor {\npublic:\n    uint32_t u32() {\n        uint32_t v = 0;\n"
     "        std::memcpy(&v, at_, 4);\n        return v;\n    }\n};\n", 3, "cursor Cursor::u32"),
    ("class ByteRing {\n    uint8_t data_[16];\n    int head_ = 0;\n};\n", 1, "ring ByteRing"),
    ("struct FieldReader {\n    const uint8_t* data;\n    size_t length;\n    size_t position = 0;\n"
     "    uint8_t next() {\n        if (position >= length) return 0;\n        return data[position++];\n    }\n};\n",
     1, "cursor FieldReader bounds"),
    ("struct WindowReader {\n    uint8_t window[64];\n    int64_t limit = 0;\n    int64_t pos = 0;\n"
     "    uint8_t next() {\n        if (pos >= limit) return 0;\n        return window[pos++];\n    }\n};\n",
     1, "cursor WindowReader bounds"),
    # Naming the toolkit's cursor, or holding one beside bounds of its own,
    # does not make a reader a thin use of it.
    ("struct ViewReader {\n    uint8_t window[64];\n    int64_t limit = 0;\n    int64_t pos = 0;\n"
     "    uint8_t next() {\n        if (pos >= limit) return 0;\n        bytes::ByteCursor in(window, 64);\n"
     "        in.seek(size_t(pos++));\n        return in.u8();\n    }\n};\n",
     1, "cursor ViewReader bounds"),
    ("struct HeldReader {\n    bytes::ByteCursor in;\n    const uint8_t* data;\n    size_t length;\n"
     "    size_t position = 0;\n    uint8_t next() {\n        if (position >= length) return 0;\n"
     "        return data[position++];\n    }\n};\n",
     1, "cursor HeldReader bounds"),
    # Bytes held by a buffer object, reached through the class's accessors.
    ("class SharedReader {\npublic:\n    const uint8_t* data() const { return buffer_->bytes; }\n"
     "    int32_t size() const { return buffer_->count; }\n    uint8_t next() {\n"
     "        if (position_ >= size()) return 0;\n        return data()[position_++];\n    }\n\nprivate:\n"
     "    Buffer* buffer_ = nullptr;\n    int32_t position_ = 0;\n};\n",
     1, "cursor SharedReader bounds"),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        product = "player/media/Codec.cpp"
        write(root, product, CLEAN)
        # The toolkit itself and test code are not read.
        write(root, "bytes/ByteOrder.h", "inline uint16_t loadBe16(const uint8_t* p) { return p[0] << 8 | p[1]; }\n")
        write(root, "xmlscan/XmlScan.h", "if (prefix(t, cur, \"<!--\", false)) return 1;\n")
        write(root, "player/media/tests/CodecTest.cpp", "uint32_t v = uint32_t(p[0]) << 8 | p[1];\n")
        code, out = run(root)
        if code != 0:
            failures.append("the clean tree failed: " + out)
        lines = CLEAN.split("\n")
        failures += planted_failures(CHECK, root, product, CLEAN, CASES)
        before = CLEAN.count("\n")
        for text, line, what in DEFINITIONS:
            write(root, product, CLEAN + text)
            code, out = run(root)
            want = "%s:%d: %s" % (product, before + line, what)
            if code != 1 or want not in out:
                failures.append("%r was not reported as %r: %s" % (text.split("\n")[0], want, out))
        # A cursor whose bounds test is in a method defined in the header's
        # source file is found too.
        write(root, "player/media/Stream.h", "struct Stream {\n    const uint8_t* data;\n    int32_t pos = 0;\n"
              "    int32_t length = 0;\n    uint8_t next();\n};\n")
        write(root, "player/media/Stream.cpp", "uint8_t Stream::next() {\n    if (pos >= length) return 0;\n"
              "    return data[pos++];\n}\n")
        write(root, product, CLEAN)
        code, out = run(root)
        if code != 1 or "player/media/Stream.h:1: cursor Stream bounds" not in out:
            failures.append("a cursor bounded in its source file was not reported: " + out)
        os.remove(os.path.join(root, "player/media/Stream.h"))
        os.remove(os.path.join(root, "player/media/Stream.cpp"))
        # A registered find passes; a register entry not found fails.
        found = "\n".join(lines[:5] + [CASES[0][0]] + lines[5:])
        failures += register_failures(CHECK, root, product, found, CLEAN, "reader\tshift p")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
