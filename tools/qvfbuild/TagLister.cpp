#include "tools/qvfbuild/TagLister.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "bytes/AsciiCase.h"
#include "bytes/ByteOrder.h"
#include "player/geometry/TagReader.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace qvfbuild {

using player::TagReader;

namespace {

std::vector<uint8_t> inflateZlib(const uint8_t* p, size_t n, size_t expected, bool& complete) {
    std::vector<uint8_t> out(expected);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw BuildError("zlib init failed");
    z.next_in = const_cast<uint8_t*>(p);
    z.avail_in = uInt(n);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int r = inflate(&z, Z_FINISH);
    size_t got = out.size() - z.avail_out;
    inflateEnd(&z);
    if (r != Z_STREAM_END && r != Z_BUF_ERROR && r != Z_OK) throw BuildError("zlib body is corrupt");
    complete = r == Z_STREAM_END;
    out.resize(got);
    return out;
}

std::vector<uint8_t> inflateLzma(const uint8_t* p, size_t n, size_t expected, bool& complete) {
    if (n < 9) throw BuildError("LZMA preamble is cut short");
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, p + 4, 5) != LZMA_OK)
        throw BuildError("bad LZMA properties");
    // The dictionary is allocated whole when the decoder is made; one larger
    // than the output can never be used.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > expected)
        options->dict_size = uint32_t(std::max<size_t>(expected, LZMA_DICT_SIZE_MIN));
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret r = lzma_raw_decoder(&s, filters);
    free(filters[0].options);
    if (r != LZMA_OK) throw BuildError("LZMA decoder failed");
    std::vector<uint8_t> out(expected);
    s.next_in = p + 9;
    s.avail_in = n - 9;
    s.next_out = out.data();
    s.avail_out = out.size();
    r = lzma_code(&s, LZMA_FINISH);
    size_t got = out.size() - s.avail_out;
    lzma_end(&s);
    if (r != LZMA_STREAM_END && r != LZMA_OK && r != LZMA_BUF_ERROR) throw BuildError("LZMA body is corrupt");
    complete = r == LZMA_STREAM_END || (r == LZMA_OK && got == expected);
    out.resize(got);
    return out;
}

std::string hexOf(const uint8_t* p, size_t n, size_t max = 32) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n && i < max; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    if (n > max) s += "...";
    return s;
}

struct Lister {
    TagReader& r;
    std::ostringstream out;
    // The file's length when its header declares exactly that, else -1.
    int32_t wholeLength = -1;
    // The file's attributes say it runs QL3 script.
    bool ql3 = false;

    void rect(const char* name) {
        player::SRECT s;
        r.readRect(s);
        out << ' ' << name << "=[" << s.xmin << ',' << s.xmax << ',' << s.ymin << ',' << s.ymax << ']';
    }
    void matrix() {
        player::MATRIX m;
        r.readMatrix(m);
        out << " matrix=(a=" << m._fixed.a << " b=" << m._fixed.b << " c=" << m._fixed.c
            << " d=" << m._fixed.d << " tx=" << m.tx << " ty=" << m.ty << ')';
    }
    void cxform(bool alpha) {
        player::ColorTransform c;
        r.readColorTransform(c, alpha);
        out << " cxform=(mul=" << c.rMul << ',' << c.gMul << ',' << c.bMul;
        if (alpha) out << ',' << c.aMul;
        out << " add=" << c.rAdd << ',' << c.gAdd << ',' << c.bAdd;
        if (alpha) out << ',' << c.aAdd;
        out << ')';
    }
    void str(const char* name) {
        auto s = r.readStringCopy();
        out << ' ' << name << (*name ? "=\"" : "\"") << (s ? *s : std::string("<unterminated>")) << '"';
    }
    void color(bool alpha) {
        player::SRGB c = r.readRGBA(alpha);
        char buf[16];
        std::snprintf(buf, sizeof buf, alpha ? "#%02X%02X%02X%02X" : "#%02X%02X%02X", c.red(), c.green(),
                      c.blue(), c.alpha());
        out << buf;
    }
    void rest(const char* name) {
        int32_t n = r.bytesLeftInTag();
        if (n <= 0) return;
        const uint8_t* p = r.current();
        out << ' ' << name << '=' << n << ':' << (p ? hexOf(p, size_t(n)) : std::string());
    }

    void fillStyle(bool alpha) {
        uint8_t type = r.readU8();
        if (type == 0) {
            out << " solid ";
            color(alpha);
        } else if (type & 0x10) {
            out << (type == 0x10 ? " linear" : type == 0x12 ? " radial" : " focal");
            matrix();
            uint8_t b = r.readU8();
            out << " spread=" << (b >> 6) << " interpolation=" << ((b >> 4) & 3) << " stops=";
            for (int i = 0; i < (b & 15); ++i) {
                out << (i ? "," : "") << int(r.readU8()) << ':';
                color(alpha);
            }
            if (type == 0x13) out << " focalPoint=" << r.readS16();
        } else if (type & 0x40) {
            out << " bitmap" << int(type & 3) << " id=" << r.readU16();
            matrix();
        } else {
            out << " type=" << int(type) << "?";
            r.setOverflow();
        }
    }

    uint32_t count() {
        uint32_t n = r.readU8();
        return n == 0xFF ? r.readU16() : n;
    }

    void styles(bool alpha, bool extended, int& fillBits, int& lineBits) {
        uint32_t nf = count();
        out << "\n    fills=" << nf;
        for (uint32_t i = 0; i < nf && !r.overflow(); ++i) {
            out << "\n     " << i + 1 << ':';
            fillStyle(alpha);
        }
        uint32_t nl = count();
        out << "\n    lines=" << nl;
        for (uint32_t i = 0; i < nl && !r.overflow(); ++i) {
            out << "\n     " << i + 1 << ": width=" << r.readU16();
            if (!extended) {
                out << ' ';
                color(alpha);
                continue;
            }
            uint16_t f = r.readU16();
            out << " flags=0x" << std::hex << f << std::dec;
            if (((f >> 4) & 3) == 2) out << " miter=" << r.readU16();
            if (f & 8)
                fillStyle(true);
            else {
                out << ' ';
                color(true);
            }
        }
        r.resetBits();
        fillBits = int(r.readBits(4));
        lineBits = int(r.readBits(4));
        out << "\n    fillBits=" << fillBits << " lineBits=" << lineBits;
    }

    void shape(int code) {
        out << " id=" << r.readU16();
        rect("bounds");
        if (code == 83) {
            rect("edgeBounds");
            out << " flags=" << int(r.readU8());
        }
        bool alpha = code == 32 || code == 83;
        int fb = 0, lb = 0;
        styles(alpha, code == 83, fb, lb);
        for (int guard = 0; guard < 1000000 && !r.overflow(); ++guard) {
            if (r.readBits(1)) {
                bool straight = r.readBits(1);
                int n = int(r.readBits(4)) + 2;
                out << "\n    ";
                if (straight) {
                    if (r.readBits(1)) {
                        int32_t dx = r.readSBits(n);
                        out << "line " << dx << ' ' << r.readSBits(n);
                    } else if (r.readBits(1)) {
                        out << "line 0 " << r.readSBits(n);
                    } else {
                        out << "line " << r.readSBits(n) << " 0";
                    }
                } else {
                    out << "curve";
                    for (int i = 0; i < 4; ++i) out << ' ' << r.readSBits(n);
                }
                out << " (bits " << n << ')';
                continue;
            }
            uint32_t f = r.readBits(5);
            if (!f) {
                out << "\n    end";
                r.syncBits();
                return;
            }
            out << "\n    style";
            if (f & 1) {
                int n = int(r.readBits(5));
                int32_t x = r.readSBits(n);
                out << " move " << x << ' ' << r.readSBits(n) << " (bits " << n << ')';
            }
            if (f & 2) out << " fill0=" << r.readBits(fb);
            if (f & 4) out << " fill1=" << r.readBits(fb);
            if (f & 8) out << " line=" << r.readBits(lb);
            if (f & 16) {
                out << " newStyles";
                r.syncBits();
                styles(alpha, code == 83, fb, lb);
            }
        }
    }

    void place(int code) {
        uint32_t f = code == 26 ? r.readU8() : r.readU16();
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", f);
        out << " flags=" << buf << " depth=" << r.readU16();
        if (code != 26 && (f & 0x800)) str("class");
        if (f & 0x02) out << " id=" << r.readU16();
        if (f & 0x04) matrix();
        if (f & 0x08) cxform(true);
        if (f & 0x10) out << " ratio=" << r.readU16();
        if (f & 0x20) str("name");
        if (f & 0x40) out << " clipDepth=" << r.readU16();
        if (code == 26) {
            if (f & 0x80) rest("clipActions");
            return;
        }
        if (f & 0x100) {
            // Filter records belong to the display list; listed as bytes
            // when nothing else follows.
            if (!(f & 0x6680))
                rest("filters");
            else
                out << " filters=<unparsed>";
            return;
        }
        if (f & 0x200) out << " blend=" << int(r.readU8());
        if (f & 0x400) out << " cacheAsBitmap=" << int(r.readU8());
        if (f & 0x2000) out << " visible=" << int(r.readU8());
        if (f & 0x4000) {
            out << " background=";
            color(true);
        }
        rest(f & 0x80 ? "clipActions" : "metadata");
    }

    void button(int code) {
        out << " id=" << r.readU16();
        if (code == 34) {
            out << " trackAsMenu=" << (r.readU8() & 1);
            out << " actionOffset=" << r.readU16();
        }
        for (int guard = 0; guard < 65536 && !r.overflow() && r.bytesLeftInTag() > 0; ++guard) {
            const uint32_t f = r.readU8();
            if (!f) {
                out << "\n    end";
                if (r.bytesLeftInTag() > 0) rest("actions");
                return;
            }
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%x", f);
            out << "\n    record flags=" << buf << " id=" << r.readU16() << " depth=" << r.readU16();
            matrix();
            if (code == 34) cxform(true);
            if (f & 0x10) {
                // Filter records belong to the display list.
                out << " filters=<unparsed>";
                return;
            }
            if (f & 0x20) out << " blend=" << int(r.readU8());
        }
    }

    // A name of a length byte and that many bytes.
    void shortName() {
        const uint8_t n = r.readU8();
        std::string s;
        for (int i = 0; i < n && r.bytesLeftInTag() > 0; ++i) s.push_back(char(r.readU8()));
        while (!s.empty() && s.back() == '\0') s.pop_back();
        out << " name=\"" << s << '"';
    }
    void hexByte(const char* name, uint32_t v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02x", v);
        out << ' ' << name << '=' << buf;
    }
    // An edit-text definition: each field its flags say the tag holds; the
    // font class only in a file that runs QL3 script.
    void editText() {
        out << " id=" << r.readU16();
        rect("bounds");
        const uint16_t f = r.readU16();
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04x", f);
        out << " flags=" << buf;
        if (f & 0x1) {
            out << " fontId=" << r.readU16();
            out << " fontHeight=" << r.readU16();
        } else if ((f & 0x8000) && ql3) {
            str("fontClass");
            out << " fontHeight=" << r.readU16();
        }
        if (f & 0x4) {
            out << " color=";
            color(true);
        }
        if (f & 0x2) out << " maxLength=" << r.readU16();
        if (f & 0x2000) {
            out << " layout=(align=" << int(r.readU8());
            out << " left=" << r.readU16() << " right=" << r.readU16();
            out << " indent=" << int16_t(r.readU16()) << " leading=" << int16_t(r.readU16()) << ')';
        }
        str("variable");
        if (f & 0x80) str("initialText");
    }
    // The records of a static text: runs and glyphs.
    void textRecords(bool alpha) {
        rect("bounds");
        matrix();
        const int glyphBits = r.readU8(), advanceBits = r.readU8();
        out << " bits=" << glyphBits << ',' << advanceBits;
        int runs = 0, glyphs = 0;
        for (;;) {
            r.syncBits();
            r.resetBits();
            if (r.bytesLeftInTag() <= 0) break;
            const uint8_t f = r.readU8();
            if (f == 0) break;
            out << " [";
            if (f & 0x8) out << "font=" << r.readU16() << ' ';
            if (f & 0x4) out << "color=", color(alpha), out << ' ';
            if (f & 0x1) out << "x=" << r.readS16() << ' ';
            if (f & 0x2) out << "y=" << r.readS16() << ' ';
            if (f & 0x8) out << "height=" << r.readU16() << ' ';
            const int n = r.readU8();
            out << "glyphs=" << n << ']';
            for (int i = 0; i < n; ++i) r.readBits(glyphBits), r.readSBits(advanceBits);
            ++runs;
            glyphs += n;
            if (r.overflow()) break;
        }
        out << " runs=" << runs << " total=" << glyphs;
    }

    void tag(int code, int32_t length) {
        switch (code) {
        case 10: {
            out << " id=" << r.readU16();
            const uint16_t first = r.bytesLeftInTag() >= 2 ? r.readU16() : 0;
            out << " glyphs=" << first / 2;
            break;
        }
        case 48:
        case 75: {
            out << " id=" << r.readU16();
            hexByte("flags", r.readU8());
            out << " language=" << int(r.readU8());
            shortName();
            out << " glyphs=" << r.readU16();
            break;
        }
        case 91:
            out << " id=" << r.readU16();
            hexByte("flags", r.readU8());
            str("name");
            out << " data=" << r.bytesLeftInTag();
            break;
        case 13:
        case 62:
            out << " id=" << r.readU16();
            shortName();
            hexByte("flags", r.readU8());
            if (code == 62) out << " language=" << int(r.readU8());
            rest("codes");
            break;
        case 73:
            out << " id=" << r.readU16() << " hint=" << (r.readU8() >> 6);
            out << " zones=" << r.bytesLeftInTag() << " bytes";
            break;
        case 11:
        case 33:
            out << " id=" << r.readU16();
            textRecords(code == 33);
            break;
        case 74: {
            out << " id=" << r.readU16();
            const uint8_t f = r.readU8();
            out << " antiAlias=" << ((f >> 6) & 3) << " gridFit=" << ((f >> 3) & 7);
            auto real = [&] {
                const uint32_t bits = r.readU32();
                float v;
                std::memcpy(&v, &bits, 4);
                return v;
            };
            const float thickness = real();
            const float sharpness = real();
            out << " thickness=" << thickness << " sharpness=" << sharpness;
            break;
        }
        case 37:
            editText();
            break;
        case 69: {
            uint32_t f = r.readU32();
            ql3 = (f & 8) != 0;
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%x", f);
            out << " flags=" << buf << ((f & 8) ? " ql3" : "");
            break;
        }
        case 9:
            out << " color=";
            color(false);
            break;
        case 65:
            out << " recursion=" << r.readU16() << " timeout=" << r.readU16();
            break;
        case 86: {
            uint32_t n = r.readEncodedU32();
            out << " scenes=" << n;
            for (uint32_t i = 0; i < n && !r.overflow() && r.bytesLeftInTag() > 0; ++i) {
                out << " [" << r.readEncodedU32();
                str("");
                out << ']';
            }
            n = r.readEncodedU32();
            out << " labels=" << n;
            for (uint32_t i = 0; i < n && !r.overflow() && r.bytesLeftInTag() > 0; ++i) {
                out << " [" << r.readEncodedU32();
                str("");
                out << ']';
            }
            break;
        }
        case 43:
            str("name");
            if (r.bytesLeftInTag() > 0) out << " anchor=" << int(r.readU8());
            break;
        case 4:
            out << " id=" << r.readU16() << " depth=" << r.readU16();
            matrix();
            if (r.bytesLeftInTag() > 0) cxform(false);
            break;
        case 26:
        case 70:
        case 94:
            place(code);
            break;
        case 7:
        case 34:
            button(code);
            break;
        case 23:
            out << " id=" << r.readU16();
            while (!r.overflow() && r.bytesLeftInTag() > 0) cxform(false);
            break;
        case 5:
            out << " id=" << r.readU16() << " depth=" << r.readU16();
            break;
        case 28:
            out << " depth=" << r.readU16();
            break;
        case 66:
            out << " depth=" << r.readU16() << " index=" << r.readU16();
            break;
        case 2:
        case 22:
        case 32:
        case 83:
            shape(code);
            break;
        case 87:
            out << " id=" << r.readU16() << " reserved=" << r.readU32();
            rest("data");
            break;
        case 82:
            out << " flags=" << r.readU32();
            str("name");
            [[fallthrough]];
        case 72:
            rest("block");
            break;
        case 76: {
            uint32_t n = r.readU16();
            out << " count=" << n;
            for (uint32_t i = 0; i < n && !r.overflow() && r.bytesLeftInTag() > 0; ++i) {
                out << " [" << r.readU16();
                str("");
                out << ']';
            }
            break;
        }
        case 6:
        case 21:
            out << " id=" << r.readU16() << " image=" << r.bytesLeftInTag();
            break;
        case 8:
            out << " tables=" << length;
            break;
        case 35:
        case 90: {
            out << " id=" << r.readU16();
            uint32_t n = r.readU32();
            out << " image=" << n;
            if (code == 90) out << " deblocking=" << r.readU16();
            // The player's bitmap decoder ends the image at the tag's end
            // when the offset says more (the wrapped images do).
            if (int64_t(n) > r.bytesLeftInTag() || r.pastTagEnd()) {
                n = uint32_t(r.bytesLeftInTag());
                out << " (to the tag's end: " << n << ")";
            }
            r.skipBytes(int32_t(n));
            out << " alpha=" << r.bytesLeftInTag();
            break;
        }
        case 20:
        case 36:
            out << " id=" << r.readU16() << " format=" << int(r.readU8()) << " width=" << r.readU16()
                << " height=" << r.readU16() << " zlib=" << r.bytesLeftInTag();
            break;
        case 14: {
            out << " id=" << r.readU16();
            uint8_t fmt = r.readU8();
            out << " format=" << int(fmt) << " samples=" << r.readU32();
            if ((fmt >> 4) == 2) out << " seek=" << r.readS16();
            out << " data=" << r.bytesLeftInTag();
            break;
        }
        case 15:
        case 89: {
            if (code == 15)
                out << " id=" << r.readU16();
            else
                str("class");
            player::SoundPlayInfo si;
            r.readSoundInfo(&si);
            out << " sync=" << int(si.syncFlags) << " in=" << si.inPoint << " out=" << si.outPoint
                << " loops=" << si.loopCount << " envelope=" << int(si.envelopeCount);
            break;
        }
        case 18:
        case 45: {
            out << " playback=" << int(r.readU8());
            uint8_t fmt = r.readU8();
            out << " format=" << int(fmt) << " samplesPerBlock=" << r.readU16();
            if ((fmt >> 4) == 2) out << " seek=" << r.readS16();
            break;
        }
        case 19:
            out << " data=" << length;
            break;
        default:
            rest("body");
        }
    }

    // Lists tags until the end tag or the limit; false on a fault.
    bool tags(int32_t limit, int indent) {
        for (;;) {
            int32_t len = 0;
            int32_t at = r.position();
            int code = r.readTagHeader(limit, &len);
            if (code == TagReader::kNeedMoreData) {
                // A file that ends with its last tag at its declared length
                // is whole without an end tag (the player's wrapped images
                // and sounds are written so).
                if (indent == 0 && at == limit && at == wholeLength) {
                    out << "end of data (no end tag)\n";
                    return true;
                }
                out << std::string(size_t(indent), ' ') << "error: tag at offset " << at
                    << " is incomplete\n";
                return false;
            }
            if (code == TagReader::kMalformed) {
                out << std::string(size_t(indent), ' ') << "error: tag at offset " << at << " is malformed\n";
                return false;
            }
            int32_t end = r.tagEnd();
            out << std::string(size_t(indent), ' ') << "code=" << code << " offset=" << at
                << " length=" << len;
            if (code == 39) {
                out << " id=" << r.readU16() << " frames=" << r.readU16() << '\n';
                bool ok = tags(end, indent + 2);
                r.setPosition(end);
                r.setTagEnd(limit);
                if (!ok) return false;
            } else {
                tag(code, len);
                bool bad = r.overflow() || r.position() > end;
                if (bad) out << " error: fields run past the tag";
                out << '\n';
                if (bad) return false;
                r.setPosition(end);
            }
            r.setTagEnd(limit);
            if (code == 0) return true;
        }
    }
};

} // namespace

std::vector<uint8_t> decompressQvf(const std::vector<uint8_t>& file, bool* completeOut) {
    bool complete = true;
    if (completeOut) *completeOut = true;
    auto up = [&](size_t i) { return char(bytes::asciiUpper(file[i])); };
    if (file.size() < 8 || up(1) != 'Q' || up(2) != 'V' || (up(0) != 'U' && up(0) != 'C' && up(0) != 'Z'))
        throw BuildError("not a content file (no UQV, CQV or ZQV signature)");
    uint32_t declared = bytes::loadLe32(&file[4]);
    char kind = char(bytes::asciiUpper(file[0]));
    if (kind == 'U') return file;
    if (declared < 8 || declared > (1u << 30)) throw BuildError("declared file length out of range");
    // No more room than the body can inflate to (zlib's ratio is at most
    // 1032:1; LZMA's stays well below 8 times that), so that a false
    // declared length does not make a huge buffer.
    size_t in = file.size() - 8;
    size_t room = std::min<size_t>(declared - 8, (kind == 'C' ? 1032 : 8256) * in + 4096);
    std::vector<uint8_t> body = kind == 'C' ? inflateZlib(file.data() + 8, in, room, complete)
                                            : inflateLzma(file.data() + 8, in, room, complete);
    if (completeOut) *completeOut = complete && body.size() == declared - 8;
    std::vector<uint8_t> out(file.begin(), file.begin() + 8);
    out[0] = std::islower(file[0]) ? 'u' : 'U';
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string listQvf(const std::vector<uint8_t>& file) {
    bool complete = true;
    std::vector<uint8_t> u = decompressQvf(file, &complete);
    TagReader r;
    r.attach(u.data(), 0, int32_t(u.size()));
    Lister l{r, {}};
    l.wholeLength = bytes::loadLe32(&u[4]) == u.size() ? int32_t(u.size()) : -1;
    l.out << "signature=" << char(file[0]) << char(file[1]) << char(file[2]) << " version=" << int(u[3])
          << " fileLength=" << bytes::loadLe32(&u[4]) << " bytes=" << u.size() << '\n';
    if (!complete) l.out << "error: the compressed body ends early\n";
    r.setPosition(8);
    l.rect("frame");
    uint16_t rate = r.readU16();
    l.out << " rate=" << rate / 256.0 << " frames=" << r.readU16() << '\n';
    if (r.overflow()) {
        l.out << "error: header is cut short\n";
        return l.out.str();
    }
    l.tags(int32_t(u.size()), 0);
    return l.out.str();
}

} // namespace qvfbuild
