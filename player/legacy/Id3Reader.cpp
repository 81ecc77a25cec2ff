#include "player/legacy/Id3Reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace player {

namespace {

// A frame may announce at most this much inflated text; larger ones end
// the iteration rather than allocate what the file asks for.
constexpr uint32_t kMaxInflatedFrame = 16u << 20;

void appendCodePoint(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c <= 0x1FFFFF) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c <= 0x3FFFFFF) {
        out += char(0xF8 | (c >> 24));
        out += char(0x80 | ((c >> 18) & 0x3F));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xFC | ((c >> 30) & 0x1));
        out += char(0x80 | ((c >> 24) & 0x3F));
        out += char(0x80 | ((c >> 18) & 0x3F));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

int32_t Id3Reader::parseHeader(const uint8_t* data, int32_t length) {
    const int32_t given = std::max(length, 0);
    tag_ = bytes::ByteCursor();
    end_ = -1;
    version_ = 4;
    unsynchronised_ = false;
    pendingHigh_ = 0;
    lastByte_ = 0;
    if (!data || given < 10 || std::memcmp(data, "ID3", 3) != 0) return -1;
    const uint8_t major = data[3];
    const uint8_t flags = data[5];
    if (major < 2 || major > 4) return -1;
    if (flags & ~(0x80 | 0x40 | 0x10)) return -1;
    version_ = major;
    const int32_t size =
        ((data[6] & 0x7F) << 21) | ((data[7] & 0x7F) << 14) | ((data[8] & 0x7F) << 7) | (data[9] & 0x7F);
    const int32_t end = 10 + size;
    if (given < end) return 0;
    end_ = end;
    tag_ = bytes::ByteCursor(data, size_t(end));
    tag_.seek(10);
    unsynchronised_ = (flags & 0x80) != 0;
    if (flags & 0x40) {
        if (version_ == 4) {
            const uint32_t extended = readSyncsafe(4);
            if (extended > 4)
                readBytes(int32_t(std::min<uint32_t>(extended - 4, uint32_t(end_))), nullptr, false);
        } else if (version_ == 3) {
            const uint32_t extended = readInt(4, false);
            readBytes(int32_t(std::min<uint32_t>(extended, uint32_t(end_))), nullptr, false);
        }
    }
    return end_;
}

int32_t Id3Reader::readByte(bool unsynchronised, bool* kept) {
    *kept = false;
    if (tag_.atEnd()) return -1;
    const uint8_t b = tag_.u8();
    if (unsynchronised && lastByte_ == 0xFF && b == 0x00) {
        lastByte_ = b;
        return 0;
    }
    lastByte_ = unsynchronised ? b : 0;
    *kept = true;
    return b;
}

int32_t Id3Reader::readBytes(int32_t n, std::string* out, bool unsynchronised) {
    int32_t stored = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool kept;
        const int32_t b = readByte(unsynchronised, &kept);
        if (b < 0) break;
        if (!kept) {
            // A version 3 tag was unsynchronised as a whole after its
            // frames were sized: a removed byte takes no part of a size.
            if (unsynchronised && version_ == 3) --i;
            continue;
        }
        if (out) *out += char(b);
        ++stored;
    }
    return stored;
}

uint32_t Id3Reader::readInt(int32_t n, bool unsynchronised) {
    uint32_t value = 0;
    for (int32_t i = 0; i < n;) {
        bool kept;
        const int32_t b = readByte(unsynchronised, &kept);
        if (b < 0) break;
        if (!kept && version_ == 3) continue;
        ++i;
        if (kept) value = (value << 8) | uint32_t(b);
    }
    return value;
}

uint32_t Id3Reader::readSyncsafe(int32_t n) {
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool kept;
        const int32_t b = readByte(false, &kept);
        if (b < 0) break;
        value = (value << 7) | uint32_t(b & 0x7F);
    }
    return value;
}

bool Id3Reader::nextTextFrame(std::string& frameId, std::string& value) {
    if (end_ < 0 || version_ == 2) return false;
    for (;;) {
        if (tag_.atEnd()) return false;
        const uint32_t id = readInt(4, false);
        if (id == 0) return false;
        const uint32_t size = version_ == 4 ? readSyncsafe(4) : readInt(4, unsynchronised_);
        if (size > tag_.remaining()) return false;
        const uint32_t status = readInt(1, false);
        const uint32_t format = readInt(1, false);
        const uint32_t d = (status << 8) | format;
        int64_t remaining = size;
        bool usable = true;
        bool unsync = unsynchronised_;
        bool compressed = false;
        uint32_t inflatedSize = 0;
        if (version_ == 4) {
            if (format & 0x40) {
                readBytes(1, nullptr, false);
                --remaining;
            }
            if (format & 0x04) {
                readBytes(1, nullptr, false);
                --remaining;
                usable = false;
            } else if (d & ~0x704Fu) {
                usable = false;
            }
            if (format & 0x02) unsync = true;
            if (format & 0x01) {
                inflatedSize = readSyncsafe(4);
                remaining -= 4;
            }
            compressed = (format & 0x08) != 0;
        } else {
            if (format & 0x80) {
                inflatedSize = readInt(4, false);
                remaining -= 4;
                compressed = true;
            }
            if (format & 0x40) {
                readBytes(1, nullptr, false);
                --remaining;
                usable = false;
            } else if (d & ~0xE0E0u) {
                usable = false;
            }
            if (format & 0x20) {
                readBytes(1, nullptr, false);
                --remaining;
            }
        }
        char idText[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
        const bool userDefined = std::memcmp(idText + 1, "XXX", 3) == 0;
        const bool isComment = std::memcmp(idText, "COMM", 4) == 0;
        const bool isText = idText[0] == 'T' || idText[0] == 'W' || isComment;
        if (!usable || !isText || remaining <= 0) {
            if (remaining > 0) readBytes(int32_t(remaining), nullptr, false);
            continue;
        }
        std::string raw;
        readBytes(int32_t(remaining), &raw, unsync);
        if (compressed) {
            if (inflatedSize == 0 || inflatedSize > kMaxInflatedFrame) return false;
            std::string inflated(inflatedSize, '\0');
            uLongf got = inflatedSize;
            if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &got,
                           reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size())) != Z_OK ||
                got != inflatedSize)
                return false;
            raw.swap(inflated);
        }
        if (raw.empty()) continue;
        const int32_t encoding = uint8_t(raw[0]);
        if (encoding > 3) continue;
        size_t from = 1;
        if (isComment) from = std::min<size_t>(raw.size(), from + 3);
        frameId.assign(idText, 4);
        value.clear();
        pendingHigh_ = 0;
        from = decodeText(value, raw, from, raw.size(), encoding);
        if (userDefined || isComment) {
            value.clear();
            pendingHigh_ = 0;
            decodeText(value, raw, from, raw.size(), idText[0] == 'W' && userDefined ? 0 : encoding);
        }
        return true;
    }
}

void Id3Reader::appendUnit(std::string& out, uint32_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh_ = uint16_t(unit);
        return;
    }
    if (pendingHigh_) {
        const uint32_t high = pendingHigh_;
        pendingHigh_ = 0;
        if (unit < 0xDC00 || unit > 0xDFFF) return;
        appendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit & 0x3FF));
        return;
    }
    appendCodePoint(out, unit);
}

size_t Id3Reader::decodeText(std::string& out, const std::string& text, size_t from, size_t to,
                             int32_t encoding) {
    size_t p = from;
    auto byte = [&](size_t i) { return uint8_t(text[i]); };
    if (encoding == 0 || encoding == 3) {
        while (p < to) {
            const uint8_t b = byte(p++);
            if (b == 0) break;
            if (encoding == 0)
                appendCodePoint(out, b);
            else
                out += char(b);
        }
        return p;
    }
    bool littleEndian = false;
    if (encoding == 1 && p + 1 < to) {
        const uint32_t mark = (uint32_t(byte(p)) << 8) | byte(p + 1);
        // A little-endian mark reads 0xFFFE; the big-endian one is 0xFEFF
        // (0xFFFF is skipped as a mark too).
        if (mark == 0xFFFE || mark == 0xFEFF || mark == 0xFFFF) {
            littleEndian = mark == 0xFFFE;
            p += 2;
        }
    }
    while (p + 1 < to) {
        const uint32_t unit =
            littleEndian ? (uint32_t(byte(p + 1)) << 8) | byte(p) : (uint32_t(byte(p)) << 8) | byte(p + 1);
        p += 2;
        if (unit == 0) break;
        appendUnit(out, unit);
    }
    return p;
}

void Id3Reader::trimTrailingSpace(std::string& text) {
    while (!text.empty()) {
        const char c = text.back();
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
        text.pop_back();
    }
}

} // namespace player
