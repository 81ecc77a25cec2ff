#include "tools/qvfbuild/Manifest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "bytes/ByteOrder.h"
#include "player/foundation/Sha256.h"
#include "tools/qvfbuild/AssetCodecs.h"
#include "tools/qvfbuild/FontTags.h"

namespace qvfbuild {

using nlohmann::json;
namespace fs = std::filesystem;

std::vector<uint8_t> readFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw BuildError("cannot read " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

struct Context {
    QvfBuilder& b;
    fs::path base;
    std::string where;
    // The fonts written so far, which static texts map their strings to.
    std::shared_ptr<FontTags> fonts = std::make_shared<FontTags>();

    [[noreturn]] void fail(const std::string& msg) const { throw BuildError(where + ": " + msg); }
    std::vector<uint8_t> file(const json& j) const {
        if (!j.is_string()) fail("a file name must be a string");
        return readFileBytes(base / j.get<std::string>());
    }
};

// The member of an object that the manifest must give: a missing one is the
// manifest's fault, named (an object's const lookup of a missing key is not
// an error the JSON library reports).
const json& member(const Context& c, const json& t, const char* name) {
    auto it = t.find(name);
    if (it == t.end()) c.fail(std::string("missing \"") + name + "\"");
    return *it;
}

int64_t integer(const Context& c, const json& j, const char* name, int64_t lo, int64_t hi) {
    if (!j.is_number_integer()) c.fail(std::string("\"") + name + "\" must be an integer");
    int64_t v = j.get<int64_t>();
    if (v < lo || v > hi) c.fail(std::string("\"") + name + "\" out of range: " + std::to_string(v));
    return v;
}

int64_t field(const Context& c, const json& t, const char* name, int64_t lo, int64_t hi, int64_t dflt) {
    auto it = t.find(name);
    return it == t.end() ? dflt : integer(c, *it, name, lo, hi);
}

int64_t required(const Context& c, const json& t, const char* name, int64_t lo, int64_t hi) {
    auto it = t.find(name);
    if (it == t.end()) c.fail(std::string("missing \"") + name + "\"");
    return integer(c, *it, name, lo, hi);
}

bool flag(const json& t, const char* name) {
    auto it = t.find(name);
    return it != t.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const Context& c, const json& t, const char* name) {
    auto it = t.find(name);
    if (it == t.end() || !it->is_string()) c.fail(std::string("\"") + name + "\" must be a string");
    return it->get<std::string>();
}

std::vector<uint8_t> hexBytes(const Context& c, const std::string& h) {
    std::vector<uint8_t> out;
    int nib = -1;
    for (char ch : h) {
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else if (ch == ' ')
            continue;
        else
            c.fail("bad hex digit '" + std::string(1, ch) + "'");
        if (nib < 0)
            nib = v;
        else
            out.push_back(uint8_t(nib << 4 | v)), nib = -1;
    }
    if (nib >= 0) c.fail("odd number of hex digits");
    return out;
}

// Bytes given as "hex", "file" or "bytes" (an array).
// The clip-actions list of a placement from its records: the zero field,
// the union of the records' events ("clipEventsAll" overrides it), then per
// record its events, its size ("size" overrides the counted one), the key
// code of a key-press record and the action bytes; events of 0 end it.
// The event fields are 16-bit below version 6, else 32-bit.
void clipActions(const Context& c, const json& t, TagWriter& w) {
    constexpr uint32_t kKeyPress = 0x20000;
    const bool wide = c.b.version() >= 6;
    const int64_t most = wide ? 0xFFFFFFFFLL : 0xFFFF;
    auto events = [&](uint32_t v) { wide ? w.u32(v) : w.u16(v); };
    uint32_t all = 0;
    for (const json& r : member(c, t, "clipActions")) {
        if (!r.is_object()) c.fail("a clip-action record is an object");
        all |= uint32_t(required(c, r, "events", 1, most));
    }
    w.u16(0);
    events(uint32_t(field(c, t, "clipEventsAll", 0, most, all)));
    for (const json& r : member(c, t, "clipActions")) {
        const uint32_t flags = uint32_t(required(c, r, "events", 1, most));
        std::vector<uint8_t> code =
            r.contains("actions") ? hexBytes(c, text(c, r, "actions")) : std::vector<uint8_t>{};
        const bool keyed = (flags & kKeyPress) != 0;
        if (!keyed && r.contains("keyCode")) c.fail("\"keyCode\" needs the key-press event (0x20000)");
        events(flags);
        w.u32(uint32_t(field(c, r, "size", 0, 0xFFFFFFFFLL, int64_t(code.size()) + (keyed ? 1 : 0))));
        if (keyed) w.u8(uint32_t(field(c, r, "keyCode", 0, 255, 0)));
        w.bytes(code);
    }
    events(0);
}

// The size a Spark picture header gives (0 x 0 when it does not parse): a
// 17-bit start code, version, picture number, then a size code of 8- or
// 16-bit sides or a fixed size.
std::pair<uint32_t, uint32_t> sparkPictureSize(const std::vector<uint8_t>& frame) {
    size_t at = 0;
    auto bits = [&](int n, uint32_t& v) {
        v = 0;
        for (int i = 0; i < n; ++i, ++at) {
            if (at / 8 >= frame.size()) return false;
            v = (v << 1) | ((frame[at / 8] >> (7 - at % 8)) & 1u);
        }
        return true;
    };
    uint32_t v = 0, code = 0, w = 0, h = 0;
    if (!bits(17, v) || v != 1 || !bits(5, v) || !bits(8, v) || !bits(3, code)) return {0, 0};
    static const uint16_t sizes[7][2] = {{0, 0},    {0, 0},     {352, 288}, {176, 144},
                                         {128, 96}, {320, 240}, {160, 120}};
    if (code <= 1) {
        if (!bits(code == 0 ? 8 : 16, w) || !bits(code == 0 ? 8 : 16, h)) return {0, 0};
        return {w, h};
    }
    if (code > 6) return {0, 0};
    return {sizes[code][0], sizes[code][1]};
}

// A video stream from a tag-stream file (the layout ffmpeg's muxer writes,
// with its own signature or the stream signature "QVD"): tag 60 with the
// frame count, the size and the codec of its video tags, then one tag 61 a
// frame. Spark pictures give the size unless "width" and "height" do; a VP6
// frame's adjustment byte stays in the stream's header, not the frame.
void videoStreamFromFile(const Context& c, const json& t, uint32_t id) {
    const std::vector<uint8_t> f = c.file(member(c, t, "file"));
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | f[at + size_t(i)];
        return v;
    };
    if (f.size() < 9 ||
        !((f[0] == 0x46 && f[1] == 0x4C && f[2] == 0x56) || (f[0] == 'Q' && f[1] == 'V' && f[2] == 'D')))
        c.fail("\"file\" is not a tag-stream file");
    size_t at = be(5, 4);
    if (at < 9 || at > f.size()) c.fail("\"file\": bad header size");
    at += 4; // the first previous-tag size
    std::vector<std::vector<uint8_t>> frames;
    int32_t codec = -1;
    while (at + 11 <= f.size()) {
        const uint32_t kind = f[at] & 0x1F, size = be(at + 1, 3);
        if (at + 11 + size > f.size()) c.fail("\"file\": a tag runs past the end");
        const uint8_t* body = f.data() + at + 11;
        if (kind == 9 && size >= 1) {
            const int32_t tagCodec = body[0] & 0x0F;
            if (codec == -1) codec = tagCodec;
            if (tagCodec != codec) c.fail("\"file\": video tags of two codecs");
            const size_t skip = (codec == 4 || codec == 5) ? 2 : 1;
            if (size > skip) frames.emplace_back(body + skip, body + size);
        }
        at += 11 + size + 4;
    }
    if (frames.empty()) c.fail("\"file\" holds no video frames");
    if (frames.size() > 0xFFFF) c.fail("\"file\": more than 65,535 frames");
    uint32_t width = uint32_t(field(c, t, "width", 0, 0xFFFF, 0)),
             height = uint32_t(field(c, t, "height", 0, 0xFFFF, 0));
    if (codec == 2 && !t.contains("width") && !t.contains("height")) {
        const auto size = sparkPictureSize(frames[0]);
        if (size.first > 0xFFFF || size.second > 0xFFFF) c.fail("\"file\": picture too large");
        width = size.first;
        height = size.second;
    }
    TagWriter stream;
    stream.u16(id);
    stream.u16(uint32_t(frames.size()));
    stream.u16(width);
    stream.u16(height);
    stream.u8(uint32_t(field(c, t, "flags", 0, 255, 0)));
    stream.u8(uint32_t(codec));
    c.b.addTag(60, stream, {});
    for (size_t i = 0; i < frames.size(); ++i) {
        TagWriter frame;
        frame.u16(id);
        frame.u16(uint32_t(i));
        frame.bytes(frames[i]);
        c.b.addTag(61, frame, {});
    }
}

std::vector<uint8_t> blob(const Context& c, const json& t) {
    if (auto it = t.find("hex"); it != t.end()) return hexBytes(c, it->get<std::string>());
    if (auto it = t.find("file"); it != t.end()) return c.file(*it);
    if (auto it = t.find("bytes"); it != t.end()) {
        std::vector<uint8_t> out;
        for (auto& v : *it) out.push_back(uint8_t(integer(c, v, "bytes", 0, 255)));
        return out;
    }
    return {};
}

// JPEG bytes with the player's stream deblocking marker after the start of
// image: an APP14 segment of "NMDBK", two zero bytes and a big-endian 8.8
// strength.
std::vector<uint8_t> withDeblockingMarker(const Context& c, std::vector<uint8_t> jpeg, uint32_t strength) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        c.fail("\"streamDeblocking\" needs JPEG bytes that begin with a start-of-image marker");
    const uint8_t marker[13] = {
        0xFF, 0xEE, 0x00, 0x0B, 'N', 'M', 'D', 'B', 'K', 0, 0, uint8_t(strength >> 8), uint8_t(strength)};
    jpeg.insert(jpeg.begin() + 2, marker, marker + sizeof marker);
    return jpeg;
}

// "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)]; as ARGB.
uint32_t color(const Context& c, const json& j) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') c.fail("colour must be #RRGGBB or #RRGGBBAA");
        std::vector<uint8_t> v = hexBytes(c, s.substr(1));
        uint8_t a = v.size() == 4 ? v[3] : 255;
        return uint32_t(a) << 24 | bytes::loadBe24(v.data());
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        uint32_t ch[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < j.size(); ++i) ch[i] = uint32_t(integer(c, j[i], "colour", 0, 255));
        return ch[3] << 24 | ch[0] << 16 | ch[1] << 8 | ch[2];
    }
    c.fail("colour must be a string or an array of 3 or 4 channels");
}

Rect rect(const Context& c, const json& j) {
    if (!j.is_array() || j.size() != 4) c.fail("a rectangle is [xmin, xmax, ymin, ymax] in twips");
    const int64_t lim = (int64_t(1) << 30) - 1;
    return Rect{int32_t(integer(c, j[0], "xmin", -lim, lim)), int32_t(integer(c, j[1], "xmax", -lim, lim)),
                int32_t(integer(c, j[2], "ymin", -lim, lim)), int32_t(integer(c, j[3], "ymax", -lim, lim))};
}

int32_t fixed16(const Context& c, const json& j, const char* name) {
    if (!j.is_number()) c.fail(std::string("\"") + name + "\" must be a number");
    double v = std::round(j.get<double>() * 65536.0);
    if (v < -1073741824.0 || v > 1073741823.0) c.fail(std::string("\"") + name + "\" out of range");
    return int32_t(v);
}

// {"a", "b", "c", "d" as numbers, "tx", "ty" in twips}.
Matrix matrix(const Context& c, const json& j) {
    Matrix m;
    if (!j.is_object()) c.fail("a matrix is an object");
    if (j.contains("a")) m.a = fixed16(c, member(c, j, "a"), "a");
    if (j.contains("b")) m.b = fixed16(c, member(c, j, "b"), "b");
    if (j.contains("c")) m.c = fixed16(c, member(c, j, "c"), "c");
    if (j.contains("d")) m.d = fixed16(c, member(c, j, "d"), "d");
    m.tx = int32_t(field(c, j, "tx", -(1 << 30), (1 << 30) - 1, 0));
    m.ty = int32_t(field(c, j, "ty", -(1 << 30), (1 << 30) - 1, 0));
    return m;
}

ColorXform colorXform(const Context& c, const json& j) {
    ColorXform x;
    const int lim = 16383;
    x.rMul = int32_t(field(c, j, "rMul", -lim - 1, lim, 256));
    x.gMul = int32_t(field(c, j, "gMul", -lim - 1, lim, 256));
    x.bMul = int32_t(field(c, j, "bMul", -lim - 1, lim, 256));
    x.aMul = int32_t(field(c, j, "aMul", -lim - 1, lim, 256));
    x.rAdd = int32_t(field(c, j, "rAdd", -lim - 1, lim, 0));
    x.gAdd = int32_t(field(c, j, "gAdd", -lim - 1, lim, 0));
    x.bAdd = int32_t(field(c, j, "bAdd", -lim - 1, lim, 0));
    x.aAdd = int32_t(field(c, j, "aAdd", -lim - 1, lim, 0));
    return x;
}

void putColor(TagWriter& w, uint32_t argb, bool alpha) {
    alpha ? w.rgba(argb) : w.rgb(argb);
}

void putCount(TagWriter& w, size_t n, bool extended) {
    if (n >= 255 && extended) {
        w.u8(0xFF);
        w.u16(uint32_t(n));
    } else {
        w.u8(uint32_t(n));
    }
}

void fillStyle(const Context& c, TagWriter& w, const json& f, bool alpha) {
    if (auto it = f.find("solid"); it != f.end()) {
        w.u8(0x00);
        putColor(w, color(c, *it), alpha);
        return;
    }
    static const std::pair<const char*, int> gradients[] = {
        {"linear", 0x10}, {"radial", 0x12}, {"focal", 0x13}};
    for (auto [name, type] : gradients) {
        auto it = f.find(name);
        if (it == f.end()) continue;
        const json& g = *it;
        w.u8(uint32_t(type));
        w.matrix(g.contains("matrix") ? matrix(c, member(c, g, "matrix")) : Matrix{});
        const json& stops = g.contains("stops") ? member(c, g, "stops") : json::array();
        if (stops.size() > 15) c.fail("a gradient holds at most 15 stops");
        uint32_t spread = uint32_t(field(c, g, "spread", 0, 3, 0));
        uint32_t interp = uint32_t(field(c, g, "interpolation", 0, 3, 0));
        w.u8(spread << 6 | interp << 4 | uint32_t(stops.size()));
        for (auto& s : stops) {
            if (!s.is_array() || s.size() != 2) c.fail("a gradient stop is [ratio, colour]");
            w.u8(uint32_t(integer(c, s[0], "ratio", 0, 255)));
            putColor(w, color(c, s[1]), alpha);
        }
        if (type == 0x13) {
            double fp = g.contains("focalPoint") ? member(c, g, "focalPoint").get<double>() : 0.0;
            w.u16(uint32_t(int16_t(std::lround(fp * 256.0))));
        }
        return;
    }
    if (auto it = f.find("bitmap"); it != f.end()) {
        uint32_t type =
            0x40 | (flag(f, "clipped") ? 1 : 0) | (f.contains("smooth") && !flag(f, "smooth") ? 2 : 0);
        w.u8(type);
        w.u16(uint32_t(integer(c, *it, "bitmap", 0, 0xFFFF)));
        w.matrix(f.contains("matrix") ? matrix(c, member(c, f, "matrix")) : Matrix{});
        return;
    }
    if (auto it = f.find("rawType"); it != f.end()) {
        w.u8(uint32_t(integer(c, *it, "rawType", 0, 255)));
        return;
    }
    c.fail("a fill style is solid, linear, radial, focal or bitmap");
}

void lineStyle(const Context& c, TagWriter& w, const json& l, bool alpha, bool extended) {
    w.u16(uint32_t(required(c, l, "width", 0, 0xFFFF)));
    if (!extended) {
        putColor(w, color(c, l.contains("color") ? member(c, l, "color") : json("#000000")), alpha);
        return;
    }
    uint32_t join = uint32_t(field(c, l, "join", 0, 2, 0));
    uint32_t flags = uint32_t(field(c, l, "startCap", 0, 2, 0)) << 6 | join << 4 |
                     (l.contains("fill") ? 8 : 0) | (flag(l, "noHScale") ? 4 : 0) |
                     (flag(l, "noVScale") ? 2 : 0) | (flag(l, "pixelHinting") ? 1 : 0) |
                     (flag(l, "noClose") ? 0x400 : 0) | uint32_t(field(c, l, "endCap", 0, 2, 0)) << 8;
    w.u16(flags);
    if (join == 2) w.u16(uint32_t(field(c, l, "miterLimit", 0, 0xFFFF, 768)));
    if (l.contains("fill"))
        fillStyle(c, w, member(c, l, "fill"), true);
    else
        w.rgba(color(c, l.contains("color") ? member(c, l, "color") : json("#000000")));
}

struct StyleCounts {
    size_t fills = 0, lines = 0;
};

StyleCounts styles(const Context& c, TagWriter& w, const json& s, bool alpha, int form) {
    const json& fills = s.contains("fills") ? member(c, s, "fills") : json::array();
    const json& lines = s.contains("lines") ? member(c, s, "lines") : json::array();
    putCount(w, fills.size(), form >= 2);
    for (auto& f : fills) fillStyle(c, w, f, alpha);
    putCount(w, lines.size(), form >= 2);
    for (auto& l : lines) lineStyle(c, w, l, alpha, form == 4);
    StyleCounts n{fills.size(), lines.size()};
    w.ubits(4, uint32_t(unsignedBits(n.fills)));
    w.ubits(4, uint32_t(unsignedBits(n.lines)));
    return n;
}

int edgeBits(std::initializer_list<int64_t> vs) {
    int n = 2;
    for (int64_t v : vs) n = std::max(n, signedBits(v));
    return n;
}

// Edge and style-change records up to the end of the shape, with index
// widths for n; newStyles needs the style form (0: not allowed).
void edgeRecords(const Context& c, TagWriter& w, const json& recs, StyleCounts n, bool alpha, int form) {
    for (auto& r : recs) {
        if (r.contains("line")) {
            const json& d = member(c, r, "line");
            if (!d.is_array() || d.size() != 2) c.fail("\"line\" is [dx, dy]");
            int64_t dx = integer(c, d[0], "dx", -65536, 65535), dy = integer(c, d[1], "dy", -65536, 65535);
            int bits = edgeBits({dx, dy});
            w.ubits(2, 3); // edge, straight
            w.ubits(4, uint32_t(bits - 2));
            if (dx != 0 && dy != 0) {
                w.ubits(1, 1);
                w.sbits(bits, int32_t(dx));
                w.sbits(bits, int32_t(dy));
            } else {
                w.ubits(1, 0);
                w.ubits(1, dx == 0 ? 1 : 0);
                w.sbits(bits, int32_t(dx == 0 ? dy : dx));
            }
        } else if (r.contains("curve")) {
            const json& d = member(c, r, "curve");
            if (!d.is_array() || d.size() != 4) c.fail("\"curve\" is [cdx, cdy, adx, ady]");
            int64_t v[4];
            for (int i = 0; i < 4; ++i) v[i] = integer(c, d[i], "curve", -65536, 65535);
            int bits = edgeBits({v[0], v[1], v[2], v[3]});
            w.ubits(2, 2); // edge, curved
            w.ubits(4, uint32_t(bits - 2));
            for (int i = 0; i < 4; ++i) w.sbits(bits, int32_t(v[i]));
        } else {
            // A style change: "move" [x, y], "fill0", "fill1", "line", "newStyles".
            const json* ns = r.contains("newStyles") ? &member(c, r, "newStyles") : nullptr;
            bool mv = r.contains("move");
            uint32_t flags = (ns ? 0x10 : 0) | (r.contains("lineStyle") ? 0x08 : 0) |
                             (r.contains("fill1") ? 0x04 : 0) | (r.contains("fill0") ? 0x02 : 0) |
                             (mv ? 0x01 : 0);
            if (!flags) c.fail("a shape record is line, curve, or a style change with at least one field");
            w.ubits(1, 0);
            w.ubits(5, flags);
            if (mv) {
                const json& d = member(c, r, "move");
                if (!d.is_array() || d.size() != 2) c.fail("\"move\" is [x, y]");
                int64_t x = integer(c, d[0], "x", -(1 << 29), (1 << 29) - 1);
                int64_t y = integer(c, d[1], "y", -(1 << 29), (1 << 29) - 1);
                int bits = std::max(signedBits(x), signedBits(y));
                w.ubits(5, uint32_t(bits));
                w.sbits(bits, int32_t(x));
                w.sbits(bits, int32_t(y));
            }
            int fb = unsignedBits(n.fills), lb = unsignedBits(n.lines);
            auto index = [&](const char* name, int bits) {
                int64_t v = required(c, r, name, 0, (int64_t(1) << bits) - 1);
                w.ubits(bits, uint32_t(v));
            };
            if (flags & 0x02) index("fill0", fb);
            if (flags & 0x04) index("fill1", fb);
            if (flags & 0x08) index("lineStyle", lb);
            if (ns) {
                if (form == 0) c.fail("morph-shape records take no \"newStyles\"");
                w.flushBits();
                n = styles(c, w, *ns, alpha, form);
            }
        }
    }
    w.ubits(6, 0); // end of shape
    w.flushBits();
}

// The style arrays and the records of a shape body; the path language is
// described in docs/qvfbuild.md.
void shapeRecords(const Context& c, TagWriter& w, const json& t, bool alpha, int form) {
    StyleCounts n = styles(c, w, t, alpha, form);
    edgeRecords(c, w, t.contains("records") ? member(c, t, "records") : json::array(), n, alpha, form);
}

// A value given once or as [start, end].
std::pair<const json*, const json*> startEnd(const Context& c, const json& v, const char* name) {
    if (!v.is_array() || v.size() != 2) c.fail(std::string("\"") + name + "\" is [start, end]");
    return {&v[0], &v[1]};
}

void morphFillStyle(const Context& c, TagWriter& w, const json& f) {
    if (auto it = f.find("solid"); it != f.end()) {
        auto [a, b] = startEnd(c, *it, "solid");
        w.u8(0x00);
        w.rgba(color(c, *a));
        w.rgba(color(c, *b));
        return;
    }
    static const std::pair<const char*, int> gradients[] = {
        {"linear", 0x10}, {"radial", 0x12}, {"focal", 0x13}};
    for (auto [name, type] : gradients) {
        auto it = f.find(name);
        if (it == f.end()) continue;
        const json& g = *it;
        w.u8(uint32_t(type));
        w.matrix(g.contains("matrix") ? matrix(c, member(c, g, "matrix")) : Matrix{});
        w.matrix(g.contains("endMatrix") ? matrix(c, member(c, g, "endMatrix"))
                 : g.contains("matrix")  ? matrix(c, member(c, g, "matrix"))
                                         : Matrix{});
        const json& stops = g.contains("stops") ? member(c, g, "stops") : json::array();
        if (stops.size() > 15) c.fail("a gradient holds at most 15 stops");
        uint32_t spread = uint32_t(field(c, g, "spread", 0, 3, 0));
        uint32_t interp = uint32_t(field(c, g, "interpolation", 0, 3, 0));
        w.u8(spread << 6 | interp << 4 | uint32_t(stops.size()));
        for (auto& s : stops) {
            if (!s.is_array() || s.size() != 4)
                c.fail("a morph gradient stop is [ratio, colour, endRatio, endColour]");
            w.u8(uint32_t(integer(c, s[0], "ratio", 0, 255)));
            w.rgba(color(c, s[1]));
            w.u8(uint32_t(integer(c, s[2], "endRatio", 0, 255)));
            w.rgba(color(c, s[3]));
        }
        if (type == 0x13) {
            for (const char* key : {"focalPoint", "endFocalPoint"}) {
                double fp = g.contains(key) ? g[key].get<double>() : 0.0;
                w.u16(uint32_t(int16_t(std::lround(fp * 256.0))));
            }
        }
        return;
    }
    if (auto it = f.find("bitmap"); it != f.end()) {
        uint32_t type =
            0x40 | (flag(f, "clipped") ? 1 : 0) | (f.contains("smooth") && !flag(f, "smooth") ? 2 : 0);
        w.u8(type);
        w.u16(uint32_t(integer(c, *it, "bitmap", 0, 0xFFFF)));
        w.matrix(f.contains("matrix") ? matrix(c, member(c, f, "matrix")) : Matrix{});
        w.matrix(f.contains("endMatrix") ? matrix(c, member(c, f, "endMatrix"))
                 : f.contains("matrix")  ? matrix(c, member(c, f, "matrix"))
                                         : Matrix{});
        return;
    }
    c.fail("a morph fill style is solid, linear, radial, focal or bitmap");
}

void morphLineStyle(const Context& c, TagWriter& w, const json& l, bool extended) {
    const int64_t width = required(c, l, "width", 0, 0xFFFF);
    w.u16(uint32_t(width));
    w.u16(uint32_t(field(c, l, "endWidth", 0, 0xFFFF, width)));
    const json black("#000000");
    const json& start = l.contains("color") ? member(c, l, "color") : black;
    const json& end = l.contains("endColor") ? member(c, l, "endColor") : start;
    if (extended) {
        uint32_t join = uint32_t(field(c, l, "join", 0, 2, 0));
        uint32_t flags = uint32_t(field(c, l, "startCap", 0, 2, 0)) << 6 | join << 4 |
                         (l.contains("fill") ? 8 : 0) | (flag(l, "noHScale") ? 4 : 0) |
                         (flag(l, "noVScale") ? 2 : 0) | (flag(l, "pixelHinting") ? 1 : 0) |
                         (flag(l, "noClose") ? 0x400 : 0) | uint32_t(field(c, l, "endCap", 0, 2, 0)) << 8;
        w.u16(flags);
        if (join == 2) w.u16(uint32_t(field(c, l, "miterLimit", 0, 0xFFFF, 768)));
        if (l.contains("fill")) {
            morphFillStyle(c, w, member(c, l, "fill"));
            return;
        }
    }
    w.rgba(color(c, start));
    w.rgba(color(c, end));
}

// A morph-shape body after its header: the end-edges offset, the styles
// with start and end values, the start records and the end records.
void morphRecords(const Context& c, TagWriter& w, const json& t, bool extended) {
    TagWriter styles;
    const json& fills = t.contains("fills") ? member(c, t, "fills") : json::array();
    const json& lines = t.contains("lines") ? member(c, t, "lines") : json::array();
    putCount(styles, fills.size(), true);
    for (auto& f : fills) morphFillStyle(c, styles, f);
    putCount(styles, lines.size(), true);
    for (auto& l : lines) morphLineStyle(c, styles, l, extended);
    StyleCounts n{fills.size(), lines.size()};
    styles.ubits(4, uint32_t(unsignedBits(n.fills)));
    styles.ubits(4, uint32_t(unsignedBits(n.lines)));
    edgeRecords(c, styles, t.contains("records") ? member(c, t, "records") : json::array(), n, true, 0);
    TagWriter endEdges;
    endEdges.ubits(4, 0);
    endEdges.ubits(4, 0);
    edgeRecords(c, endEdges, t.contains("endRecords") ? member(c, t, "endRecords") : json::array(),
                StyleCounts{}, true, 0);
    w.u32(uint32_t(styles.size()));
    w.bytes(styles.data());
    w.bytes(endEdges.data());
}

// An edit-text definition: id, bounds and the flag word (named flags; the
// fields given set their own bits), then those fields in the tag's order.
void editText(const Context& c, const json& t, TagWriter& w) {
    static const std::pair<const char*, uint32_t> kNamedFlags[] = {
        {"readOnly", 0x8},      {"password", 0x10},  {"multiline", 0x20},  {"wordWrap", 0x40},
        {"useOutlines", 0x100}, {"html", 0x200},     {"wasStatic", 0x400}, {"border", 0x800},
        {"noSelect", 0x1000},   {"autoSize", 0x4000}};
    w.u16(uint32_t(required(c, t, "id", 0, 0xFFFF)));
    w.rect(t.contains("bounds") ? rect(c, member(c, t, "bounds")) : Rect{});
    uint32_t f = 0;
    for (const auto& [name, bit] : kNamedFlags)
        if (flag(t, name)) f |= bit;
    const bool byId = t.contains("fontId"), byClass = t.contains("fontClass");
    if (byId && byClass) c.fail("an edit text names its font by \"fontId\" or by \"fontClass\", not both");
    if ((byId || byClass) != t.contains("fontHeight"))
        c.fail("\"fontHeight\" goes with \"fontId\" or \"fontClass\"");
    const json layout = t.contains("layout") ? member(c, t, "layout") : json();
    if (!layout.is_null() && !layout.is_object()) c.fail("\"layout\" is an object");
    f |= (byId ? 0x1 : 0) | (t.contains("maxLength") ? 0x2 : 0) | (t.contains("color") ? 0x4 : 0) |
         (t.contains("initialText") ? 0x80 : 0) | (layout.is_object() ? 0x2000 : 0) | (byClass ? 0x8000 : 0);
    w.u16(f);
    if (byId) {
        w.u16(uint32_t(required(c, t, "fontId", 0, 0xFFFF)));
        w.u16(uint32_t(required(c, t, "fontHeight", 0, 0xFFFF)));
    } else if (byClass) {
        w.string(text(c, t, "fontClass"));
        w.u16(uint32_t(required(c, t, "fontHeight", 0, 0xFFFF)));
    }
    if (t.contains("color")) w.rgba(color(c, member(c, t, "color")));
    if (t.contains("maxLength")) w.u16(uint32_t(required(c, t, "maxLength", 0, 0xFFFF)));
    if (layout.is_object()) {
        static const char* const kAligns[] = {"left", "right", "center", "justify"};
        uint32_t align = 0;
        if (layout.contains("align") && member(c, layout, "align").is_string()) {
            const std::string name = member(c, layout, "align").get<std::string>();
            align = 4;
            for (uint32_t i = 0; i < 4; ++i)
                if (name == kAligns[i]) align = i;
            if (align == 4) c.fail("\"align\" is left, right, center or justify");
        } else {
            align = uint32_t(field(c, layout, "align", 0, 255, 0));
        }
        w.u8(align);
        w.u16(uint32_t(field(c, layout, "leftMargin", 0, 0xFFFF, 0)));
        w.u16(uint32_t(field(c, layout, "rightMargin", 0, 0xFFFF, 0)));
        w.u16(uint32_t(uint16_t(field(c, layout, "indent", -32768, 32767, 0))));
        w.u16(uint32_t(uint16_t(field(c, layout, "leading", -32768, 32767, 0))));
    }
    w.string(t.contains("variable") ? text(c, t, "variable") : std::string());
    if (t.contains("initialText")) w.string(text(c, t, "initialText"));
}

TagOptions tagOptions(const Context& c, const json& t) {
    TagOptions o;
    o.longHeader = flag(t, "longHeader");
    if (t.contains("length"))
        o.declaredLength = uint32_t(integer(c, member(c, t, "length"), "length", 0, 0xFFFFFFFFLL));
    return o;
}

void addTags(Context& c, const json& tags);

void addTag(Context& c, const json& t) {
    if (!t.is_object() || !t.contains("type") || !member(c, t, "type").is_string())
        c.fail("each tag is an object with a \"type\"");
    std::string type = member(c, t, "type").get<std::string>();
    std::string outer = c.where;
    c.where += " (" + type + ")";
    TagOptions opt = tagOptions(c, t);
    TagWriter w;
    auto id = [&] { w.u16(uint32_t(required(c, t, "id", 0, 0xFFFF))); };
    QvfBuilder& b = c.b;

    const FontTags::Fail fontFail = [&c](const std::string& message) { c.fail(message); };
    if (type == "font") {
        c.fonts->font(b, t, c.base, fontFail);
    } else if (type == "fontInfo") {
        c.fonts->fontInfo(b, t, fontFail);
    } else if (type == "alignZones") {
        c.fonts->alignZones(b, t, fontFail);
    } else if (type == "text") {
        c.fonts->text(b, t, fontFail);
    } else if (type == "editText") {
        editText(c, t, w);
        b.addTag(37, w, opt);
    } else if (type == "textSettings") {
        c.fonts->textSettings(b, t, fontFail);
    } else if (type == "raw") {
        w.bytes(blob(c, t));
        b.addTag(uint16_t(required(c, t, "code", 0, 0x3FF)), w, opt);
    } else if (type == "end") {
        b.addTag(0, w, opt);
    } else if (type == "showFrame") {
        b.addTag(1, w, opt);
    } else if (type == "fileAttributes") {
        uint32_t f = uint32_t(field(c, t, "flags", 0, 0xFFFFFFFFLL, 0));
        if (flag(t, "ql3")) f |= 0x08;
        w.u32(f);
        b.addTag(69, w, opt);
    } else if (type == "background") {
        w.rgb(color(c, t.contains("color") ? member(c, t, "color") : json("#FFFFFF")));
        b.addTag(9, w, opt);
    } else if (type == "enableTelemetry") {
        // Two reserved bytes, then the SHA-256 of the password when one is
        // given (none: the player's telemetry takes any).
        w.u16(0);
        if (t.contains("password")) {
            const std::string password = text(c, t, "password");
            uint8_t digest[player::kSha256Length];
            player::sha256Digest(password.data(), password.size(), digest);
            for (uint8_t byte : digest) w.u8(byte);
        }
        b.addTag(93, w, opt);
    } else if (type == "scriptLimits") {
        w.u16(uint32_t(field(c, t, "recursion", 0, 0xFFFF, 1000)));
        w.u16(uint32_t(field(c, t, "timeout", 0, 0xFFFF, 15)));
        b.addTag(65, w, opt);
    } else if (type == "sceneData") {
        const json& scenes = t.contains("scenes") ? member(c, t, "scenes") : json::array();
        const json& labels = t.contains("labels") ? member(c, t, "labels") : json::array();
        w.encodedU32(uint32_t(scenes.size()));
        for (auto& s : scenes) {
            w.encodedU32(uint32_t(required(c, s, "frame", 0, 0xFFFFFFFFLL)));
            w.string(text(c, s, "name"));
        }
        w.encodedU32(uint32_t(labels.size()));
        for (auto& l : labels) {
            w.encodedU32(uint32_t(required(c, l, "frame", 0, 0xFFFFFFFFLL)));
            w.string(text(c, l, "name"));
        }
        b.addTag(86, w, opt);
    } else if (type == "frameLabel") {
        w.string(text(c, t, "name"));
        if (flag(t, "anchor")) w.u8(1);
        b.addTag(43, w, opt);
    } else if (type == "sprite") {
        uint16_t sid = uint16_t(required(c, t, "id", 0, 0xFFFF));
        std::optional<uint16_t> fc;
        if (t.contains("frameCount"))
            fc = uint16_t(integer(c, member(c, t, "frameCount"), "frameCount", 0, 0xFFFF));
        b.beginSprite(sid, fc, opt);
        c.where = outer + " sprite " + std::to_string(sid);
        addTags(c, t.contains("tags") ? member(c, t, "tags") : json::array());
        b.endSprite();
    } else if (type == "place") {
        int form = int(field(c, t, "form", 1, 4, 2));
        if (form == 1) {
            id();
            w.u16(uint32_t(required(c, t, "depth", 0, 0xFFFF)));
            w.matrix(t.contains("matrix") ? matrix(c, member(c, t, "matrix")) : Matrix{});
            if (t.contains("colorTransform"))
                w.colorXform(colorXform(c, member(c, t, "colorTransform")), false);
            b.addTag(4, w, opt);
        } else {
            uint32_t f = (flag(t, "move") ? 0x01 : 0) | (t.contains("id") ? 0x02 : 0) |
                         (t.contains("matrix") ? 0x04 : 0) | (t.contains("colorTransform") ? 0x08 : 0) |
                         (t.contains("ratio") ? 0x10 : 0) | (t.contains("name") ? 0x20 : 0) |
                         (t.contains("clipDepth") ? 0x40 : 0) | (t.contains("clipActions") ? 0x80 : 0);
            if (form >= 3)
                f |= (t.contains("filters") ? 0x100 : 0) | (t.contains("blend") ? 0x200 : 0) |
                     (t.contains("cacheAsBitmap") ? 0x400 : 0) | (t.contains("className") ? 0x800 : 0) |
                     (flag(t, "image") ? 0x1000 : 0) | (t.contains("visible") ? 0x2000 : 0) |
                     (t.contains("backgroundColor") ? 0x4000 : 0);
            else if (t.contains("filters") || t.contains("blend") || t.contains("cacheAsBitmap") ||
                     t.contains("className") || t.contains("visible") || t.contains("backgroundColor") ||
                     t.contains("image"))
                c.fail("filters, blend, cache as bitmap, class name, image, visible and background need form "
                       "3 or 4");
            if (form == 2)
                w.u8(f);
            else
                w.u16(f);
            w.u16(uint32_t(required(c, t, "depth", 0, 0xFFFF)));
            if (f & 0x800) w.string(text(c, t, "className"));
            if (f & 0x02) id();
            if (f & 0x04) w.matrix(matrix(c, member(c, t, "matrix")));
            if (f & 0x08) w.colorXform(colorXform(c, member(c, t, "colorTransform")), true);
            if (f & 0x10) w.u16(uint32_t(required(c, t, "ratio", 0, 0xFFFF)));
            if (f & 0x20) w.string(text(c, t, "name"));
            if (f & 0x40) w.u16(uint32_t(required(c, t, "clipDepth", 0, 0xFFFF)));
            if (f & 0x100) w.bytes(hexBytes(c, text(c, t, "filters")));
            if (f & 0x200) w.u8(uint32_t(required(c, t, "blend", 0, 255)));
            if (f & 0x400) w.u8(uint32_t(required(c, t, "cacheAsBitmap", 0, 255)));
            if (f & 0x2000) w.u8(uint32_t(required(c, t, "visible", 0, 255)));
            if (f & 0x4000) w.rgba(color(c, member(c, t, "backgroundColor")));
            if (f & 0x80) {
                if (member(c, t, "clipActions").is_array())
                    clipActions(c, t, w);
                else
                    w.bytes(hexBytes(c, text(c, t, "clipActions")));
            }
            if (t.contains("metadata")) {
                if (form != 4) c.fail("metadata needs form 4");
                w.bytes(hexBytes(c, text(c, t, "metadata")));
            }
            b.addTag(form == 2 ? 26 : form == 3 ? 70 : 94, w, opt);
        }
    } else if (type == "remove") {
        bool withId = t.contains("id");
        if (withId) id();
        w.u16(uint32_t(required(c, t, "depth", 0, 0xFFFF)));
        b.addTag(withId ? 5 : 28, w, opt);
    } else if (type == "doAction") {
        w.bytes(blob(c, t));
        b.addTag(12, w, opt);
    } else if (type == "initAction") {
        id();
        w.bytes(blob(c, t));
        b.addTag(59, w, opt);
    } else if (type == "freeCharacter") {
        id();
        b.addTag(3, w, opt);
    } else if (type == "videoStream" && t.contains("file")) {
        videoStreamFromFile(c, t, uint32_t(required(c, t, "id", 0, 0xFFFF)));
    } else if (type == "videoStream") {
        id();
        w.u16(uint32_t(field(c, t, "frames", 0, 0xFFFF, 0)));
        w.u16(uint32_t(field(c, t, "width", 0, 0xFFFF, 0)));
        w.u16(uint32_t(field(c, t, "height", 0, 0xFFFF, 0)));
        w.u8(uint32_t(field(c, t, "flags", 0, 255, 0)));
        w.u8(uint32_t(field(c, t, "codec", 0, 255, 2)));
        b.addTag(60, w, opt);
    } else if (type == "videoFrame") {
        id();
        w.u16(uint32_t(required(c, t, "frame", 0, 0xFFFF)));
        w.bytes(blob(c, t));
        b.addTag(61, w, opt);
    } else if (type == "tabIndex") {
        w.u16(uint32_t(required(c, t, "depth", 0, 0xFFFF)));
        w.u16(uint32_t(required(c, t, "index", 0, 0xFFFF)));
        b.addTag(66, w, opt);
    } else if (type == "shape") {
        int form = int(field(c, t, "form", 1, 4, 1));
        static const uint16_t codes[] = {0, 2, 22, 32, 83};
        id();
        if (!t.contains("bounds")) c.fail("missing \"bounds\"");
        w.rect(rect(c, member(c, t, "bounds")));
        if (form == 4) {
            w.rect(rect(c, t.contains("edgeBounds") ? member(c, t, "edgeBounds") : member(c, t, "bounds")));
            w.u8(uint32_t(field(c, t, "flags", 0, 255, 0)));
        }
        shapeRecords(c, w, t, form >= 3, form);
        b.addTag(codes[form], w, opt);
    } else if (type == "morphShape") {
        int form = int(field(c, t, "form", 1, 2, 1));
        id();
        if (!t.contains("bounds")) c.fail("missing \"bounds\"");
        const Rect start = rect(c, member(c, t, "bounds"));
        const Rect end = t.contains("endBounds") ? rect(c, member(c, t, "endBounds")) : start;
        w.rect(start);
        w.rect(end);
        if (form == 2) {
            w.rect(t.contains("edgeBounds") ? rect(c, member(c, t, "edgeBounds")) : start);
            w.rect(t.contains("endEdgeBounds") ? rect(c, member(c, t, "endEdgeBounds")) : end);
            w.u8(uint32_t(field(c, t, "flags", 0, 255, 0)));
        }
        morphRecords(c, w, t, form == 2);
        b.addTag(form == 2 ? 84 : 46, w, opt);
    } else if (type == "button") {
        // Form 1 (tag 7): records of states, id, depth and matrix, then the
        // actions; form 2 (tag 34): the menu flags and the actions' offset
        // first, records that also carry a colour transform and optionally
        // filters and a blend mode, then the condition actions.
        int form = int(field(c, t, "form", 1, 2, 2));
        id();
        if (form == 2) w.u8(flag(t, "trackAsMenu") ? 1 : 0);
        TagWriter records;
        const json& list = t.contains("records") ? member(c, t, "records") : json::array();
        if (!list.is_array()) c.fail("\"records\" must be an array");
        for (auto& r : list) {
            static const struct {
                const char* name;
                uint32_t bit;
            } kStates[] = {{"up", 0x01}, {"over", 0x02}, {"down", 0x04}, {"hitTest", 0x08}};
            uint32_t f = 0;
            const json& states = r.contains("states") ? member(c, r, "states") : json::array();
            for (auto& st : states) {
                bool known = false;
                for (auto& k : kStates)
                    if (st.is_string() && st.get<std::string>() == k.name) f |= k.bit, known = true;
                if (!known) c.fail("a state is one of \"up\", \"over\", \"down\", \"hitTest\"");
            }
            if (form == 2)
                f |= (r.contains("filters") ? 0x10 : 0) | (r.contains("blend") ? 0x20 : 0);
            else if (r.contains("filters") || r.contains("blend") || r.contains("colorTransform"))
                c.fail("filters, blend and colour transforms of button records need form 2");
            if (!f) c.fail("a button record needs a state");
            records.u8(f);
            records.u16(uint32_t(required(c, r, "id", 0, 0xFFFF)));
            records.u16(uint32_t(required(c, r, "depth", 0, 0xFFFF)));
            records.matrix(r.contains("matrix") ? matrix(c, member(c, r, "matrix")) : Matrix{});
            if (form == 2)
                records.colorXform(r.contains("colorTransform")
                                       ? colorXform(c, member(c, r, "colorTransform"))
                                       : ColorXform{},
                                   true);
            if (f & 0x10) records.bytes(hexBytes(c, text(c, r, "filters")));
            if (f & 0x20) records.u8(uint32_t(required(c, r, "blend", 0, 255)));
        }
        records.u8(0);
        const std::vector<uint8_t> actions =
            t.contains("actions") ? hexBytes(c, text(c, t, "actions")) : std::vector<uint8_t>{};
        const std::vector<uint8_t> body = records.data();
        // The offset counts from its own field: 0 when there are no actions.
        if (form == 2) w.u16(actions.empty() ? 0 : uint32_t(2 + body.size()));
        w.bytes(body);
        if (form == 1 || !actions.empty()) w.bytes(actions.empty() ? std::vector<uint8_t>{0} : actions);
        b.addTag(form == 2 ? 34 : 7, w, opt);
    } else if (type == "buttonColorTransform") {
        // One colour transform without alpha per record of a form-1 button.
        id();
        const json& list = t.contains("transforms") ? member(c, t, "transforms") : json::array();
        if (!list.is_array()) c.fail("\"transforms\" must be an array");
        for (auto& x : list) w.colorXform(colorXform(c, x), false);
        b.addTag(23, w, opt);
    } else if (type == "buttonSound") {
        // The four transition sounds of a button (over to up, up to over,
        // over to down, down to over): a sound id, 0 for none, each played
        // from its start.
        id();
        const json& list = t.contains("sounds") ? t["sounds"] : json::array();
        if (!list.is_array() || list.size() != 4) c.fail("\"sounds\" must be an array of four sound ids");
        for (auto& sound : list) {
            const uint32_t soundId = uint32_t(integer(c, sound, "sound", 0, 0xFFFF));
            w.u16(soundId);
            if (soundId) w.u8(0);
        }
        b.addTag(17, w, opt);
    } else if (type == "scale9Grid") {
        id();
        if (!t.contains("grid")) c.fail("missing \"grid\"");
        w.rect(rect(c, member(c, t, "grid")));
        b.addTag(78, w, opt);
    } else if (type == "binaryData") {
        id();
        w.u32(0);
        w.bytes(blob(c, t));
        b.addTag(87, w, opt);
        // A binary symbol: the data linked to a class by a symbol-class
        // tag of its own.
        if (t.contains("className")) {
            const std::string name = text(c, t, "className");
            if (name.empty()) c.fail("\"className\" is empty");
            TagWriter link;
            link.u16(1);
            link.u16(uint32_t(required(c, t, "id", 0, 0xFFFF)));
            link.string(name);
            b.addTag(76, link);
        }
    } else if (type == "bytecode") {
        int code = int(field(c, t, "code", 72, 82, 82));
        if (code != 72 && code != 82) c.fail("bytecode is code 72 or 82");
        if (code == 82) {
            w.u32(uint32_t(field(c, t, "flags", 0, 0xFFFFFFFFLL, 1)));
            w.string(t.contains("name") ? text(c, t, "name") : std::string());
        }
        if (t.contains("ref")) {
            std::vector<uint8_t> ref = c.file(member(c, t, "ref"));
            if (ref.size() != 24)
                c.fail("a block reference is 24 bytes, " + member(c, t, "ref").get<std::string>() + " has " +
                       std::to_string(ref.size()));
            w.bytes(ref);
        } else {
            w.bytes(blob(c, t));
        }
        b.addTag(uint16_t(code), w, opt);
    } else if (type == "symbolClass") {
        const json& syms = t.contains("symbols") ? member(c, t, "symbols") : json::array();
        w.u16(uint32_t(syms.size()));
        for (auto& s : syms) {
            w.u16(uint32_t(required(c, s, "id", 0, 0xFFFF)));
            w.string(text(c, s, "name"));
        }
        b.addTag(76, w, opt);
    } else if (type == "jpegTables") {
        w.bytes(blob(c, t));
        b.addTag(8, w, opt);
    } else if (type == "bitmap") {
        // Image bytes (JPEG, PNG or GIF) in 21 or 6; JPEG with an alpha
        // plane in 35 and 90; pixels from a PNG in 20 and 36.
        int code = int(required(c, t, "code", 6, 90));
        opt.longHeader = true;
        id();
        auto jpegBytes = [&] {
            std::vector<uint8_t> img = blob(c, t);
            if (t.contains("streamDeblocking"))
                img = withDeblockingMarker(c, std::move(img),
                                           uint32_t(field(c, t, "streamDeblocking", 0, 0xFFFF, 0)));
            return img;
        };
        if (code == 6 || code == 21) {
            w.bytes(jpegBytes());
        } else if (code == 35 || code == 90) {
            std::vector<uint8_t> img = jpegBytes();
            std::vector<uint8_t> alpha = t.contains("alphaFile")  ? c.file(member(c, t, "alphaFile"))
                                         : t.contains("alphaHex") ? hexBytes(c, text(c, t, "alphaHex"))
                                                                  : std::vector<uint8_t>{};
            w.u32(uint32_t(img.size()));
            if (code == 90) w.u16(uint32_t(field(c, t, "deblocking", 0, 0xFFFF, 0)));
            w.bytes(img);
            w.bytes(flag(t, "alphaRaw") || alpha.empty() ? alpha : QvfBuilder::zlibCompress(alpha));
        } else if (code == 20 || code == 36) {
            Image im;
            try {
                im = decodePng(c.file(member(c, t, "png")));
            } catch (const BuildError& e) {
                c.fail(e.what());
            }
            w.u8(5);
            w.u16(im.width);
            w.u16(im.height);
            w.bytes(QvfBuilder::zlibCompress(losslessPixels(im, code == 36)));
        } else {
            c.fail("a bitmap tag is code 6, 20, 21, 35, 36 or 90");
        }
        b.addTag(uint16_t(code), w, opt);
    } else if (type == "sound") {
        id();
        std::vector<uint8_t> in = c.file(member(c, t, "file"));
        SoundData s;
        const bool mp3 = (t.contains("format") && member(c, t, "format") == "mp3") ||
                         member(c, t, "file").get<std::string>().ends_with(".mp3");
        try {
            s = mp3 ? parseMp3(in) : parseWav(in, int(field(c, t, "codec", 0, 3, 3)));
        } catch (const BuildError& e) {
            c.fail(e.what());
        }
        // The file's ID3 tags around the frames, as a tagged file holds them.
        if (flag(t, "keepTags")) {
            if (!mp3) c.fail("\"keepTags\" needs an MP3 file");
            if (in.size() >= 10 && !std::memcmp(in.data(), "ID3", 3)) {
                size_t tagEnd = 10 + (size_t(in[6] & 0x7F) << 21 | size_t(in[7] & 0x7F) << 14 |
                                      size_t(in[8] & 0x7F) << 7 | (in[9] & 0x7F));
                if (in[5] & 0x10) tagEnd += 10;
                tagEnd = std::min(tagEnd, in.size());
                s.data.insert(s.data.begin(), in.begin(), in.begin() + long(tagEnd));
            }
            if (in.size() >= 128 && !std::memcmp(&in[in.size() - 128], "TAG", 3))
                s.data.insert(s.data.end(), in.end() - 128, in.end());
        }
        w.u8(s.format);
        w.u32(s.sampleCount);
        if ((s.format >> 4) == 2) {
            int64_t seek = 0;
            if (t.contains("seekSamples") && member(c, t, "seekSamples") == "encoder") {
                if (s.startSkip < 0)
                    c.fail("\"seekSamples\": \"encoder\" needs an MP3 with a LAME information frame");
                seek = s.startSkip;
            } else {
                seek = field(c, t, "seekSamples", -32768, 32767, 0);
            }
            w.u16(uint32_t(uint16_t(seek)));
        }
        w.bytes(s.data);
        b.addTag(14, w, opt);
    } else if (type == "startSound") {
        bool byClass = t.contains("className");
        if (byClass)
            w.string(text(c, t, "className"));
        else
            id();
        uint32_t f = uint32_t(field(c, t, "sync", 0, 3, 0)) << 4 | (t.contains("envelope") ? 8 : 0) |
                     (t.contains("loops") ? 4 : 0) | (t.contains("outPoint") ? 2 : 0) |
                     (t.contains("inPoint") ? 1 : 0);
        w.u8(f);
        if (f & 1) w.u32(uint32_t(required(c, t, "inPoint", 0, 0xFFFFFFFFLL)));
        if (f & 2) w.u32(uint32_t(required(c, t, "outPoint", 0, 0xFFFFFFFFLL)));
        if (f & 4) w.u16(uint32_t(required(c, t, "loops", 0, 0xFFFF)));
        if (f & 8) {
            const json& env = member(c, t, "envelope");
            if (env.size() > 255) c.fail("at most 255 envelope points");
            w.u8(uint32_t(env.size()));
            for (auto& p : env) {
                if (!p.is_array() || p.size() != 3) c.fail("an envelope point is [position, left, right]");
                w.u32(uint32_t(integer(c, p[0], "position", 0, 0xFFFFFFFFLL)));
                w.u16(uint32_t(integer(c, p[1], "left", 0, 0xFFFF)));
                w.u16(uint32_t(integer(c, p[2], "right", 0, 0xFFFF)));
            }
        }
        b.addTag(byClass ? 89 : 15, w, opt);
    } else if (type == "streamHead") {
        int code = int(field(c, t, "code", 18, 45, 45));
        if (code != 18 && code != 45) c.fail("a stream head is code 18 or 45");
        w.u8(uint32_t(required(c, t, "playbackFormat", 0, 255)));
        uint32_t fmt = uint32_t(required(c, t, "format", 0, 255));
        w.u8(fmt);
        w.u16(uint32_t(required(c, t, "samplesPerBlock", 0, 0xFFFF)));
        if ((fmt >> 4) == 2) w.u16(uint32_t(uint16_t(field(c, t, "seekSamples", -32768, 32767, 0))));
        b.addTag(uint16_t(code), w, opt);
    } else if (type == "streamBlock") {
        if (t.contains("sampleCount")) {
            w.u16(uint32_t(integer(c, member(c, t, "sampleCount"), "sampleCount", 0, 0xFFFF)));
            w.u16(uint32_t(uint16_t(field(c, t, "seekSamples", -32768, 32767, 0))));
        }
        w.bytes(blob(c, t));
        b.addTag(19, w, opt);
    } else {
        c.fail("unknown tag type");
    }
    c.where = outer;
}

void addTags(Context& c, const json& tags) {
    if (!tags.is_array()) c.fail("\"tags\" must be an array");
    std::string outer = c.where;
    for (size_t i = 0; i < tags.size(); ++i) {
        c.where = outer + " tag " + std::to_string(i);
        addTag(c, tags[i]);
    }
    c.where = outer;
}

} // namespace

void applyManifest(QvfBuilder& b, const json& m, const fs::path& baseDir) {
    Context c{b, baseDir, "manifest"};
    if (!m.is_object()) c.fail("the manifest is an object");
    if (m.contains("signature")) b.setSignature(text(c, m, "signature"));
    b.setVersion(uint8_t(field(c, m, "version", 0, 255, 10)));
    if (m.contains("frameSize")) b.setFrameRect(rect(c, member(c, m, "frameSize")));
    if (m.contains("frameRate")) {
        if (!member(c, m, "frameRate").is_number()) c.fail("\"frameRate\" must be a number");
        double r = member(c, m, "frameRate").get<double>();
        if (r < 0 || r >= 256) c.fail("\"frameRate\" must lie in [0, 256)");
        b.setFrameRate(uint16_t(std::lround(r * 256.0)));
    }
    if (m.contains("frameCount"))
        b.setFrameCount(uint16_t(integer(c, member(c, m, "frameCount"), "frameCount", 0, 0xFFFF)));
    if (m.contains("fileLength"))
        b.setDeclaredFileLength(
            uint32_t(integer(c, member(c, m, "fileLength"), "fileLength", 0, 0xFFFFFFFFLL)));
    if (m.contains("truncate"))
        b.setTruncate(size_t(integer(c, member(c, m, "truncate"), "truncate", 0, int64_t(1) << 40)));
    b.setNoEnd(flag(m, "noEnd"));
    addTags(c, m.contains("tags") ? member(c, m, "tags") : json::array());
}

std::vector<uint8_t> buildFromManifest(const std::string& textIn, const fs::path& baseDir) {
    json m;
    try {
        m = json::parse(textIn);
    } catch (const json::exception& e) {
        throw BuildError(std::string("manifest is not valid JSON: ") + e.what());
    }
    QvfBuilder b;
    try {
        applyManifest(b, m, baseDir);
    } catch (const json::exception& e) {
        throw BuildError(std::string("manifest: ") + e.what());
    }
    return b.build();
}

} // namespace qvfbuild
