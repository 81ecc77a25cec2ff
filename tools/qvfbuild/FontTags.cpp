#include "tools/qvfbuild/FontTags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/FontAnalysis.h"
#include "player/geometry/CurveSegment.h"
#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/TagWriter.h"

namespace qvfbuild {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kMove = 1, kLine = 2, kQuad = 3;
// The outlines are taken at 1024 pixels an em: 16.16 pixels are then
// 1/65536 of a unit of a 1024-unit em.
constexpr int32_t kOutlinePpem = 1024;

int64_t num(const json& t, const char* name, int64_t lo, int64_t hi, int64_t dflt,
            const FontTags::Fail& fail) {
    auto it = t.find(name);
    if (it == t.end()) return dflt;
    if (!it->is_number_integer()) fail(std::string("\"") + name + "\" must be an integer");
    const int64_t v = it->get<int64_t>();
    if (v < lo || v > hi) fail(std::string("\"") + name + "\" out of range: " + std::to_string(v));
    return v;
}

bool boolean(const json& t, const char* name, bool dflt) {
    auto it = t.find(name);
    return it != t.end() && it->is_boolean() ? it->get<bool>() : dflt;
}

std::string str(const json& t, const char* name, const std::string& dflt, const FontTags::Fail& fail) {
    auto it = t.find(name);
    if (it == t.end()) return dflt;
    if (!it->is_string()) fail(std::string("\"") + name + "\" must be a string");
    return it->get<std::string>();
}

// UTF-8 to code points; a bad sequence is a fault of the manifest.
std::u32string codePoints(const std::string& s, const FontTags::Fail& fail) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + size_t(n) > s.size()) fail("the text is not UTF-8");
        uint32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const uint8_t d = uint8_t(s[i + size_t(k)]);
            if ((d >> 6) != 2) fail("the text is not UTF-8");
            v = v << 6 | (d & 0x3F);
        }
        out.push_back(v);
        i += size_t(n);
    }
    return out;
}

// 0xAARRGGBB, 0xRRGGBB (opaque) or "#RRGGBB" / "#AARRGGBB".
uint32_t colorOf(const json& j, const FontTags::Fail& fail) {
    if (j.is_number_integer()) {
        const int64_t v = j.get<int64_t>();
        if (v < 0 || v > 0xFFFFFFFFLL) fail("a colour is 0 to 0xFFFFFFFF");
        return v > 0xFFFFFF ? uint32_t(v) : 0xFF000000u | uint32_t(v);
    }
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s.size() == 7 || s.size() == 9)
            if (s[0] == '#') {
                const uint32_t v = uint32_t(std::stoul(s.substr(1), nullptr, 16));
                return s.size() == 7 ? 0xFF000000u | v : v;
            }
    }
    fail("a colour is a number or \"#RRGGBB\"");
    return 0;
}

int32_t rounded(double v) {
    return int32_t(std::lround(v));
}

struct EngineFile {
    fonts::FontAllocator* allocator = fonts::heapFontAllocator();
    fonts::FontSource* source = nullptr;
    fonts::FontFace* face = nullptr;
    fonts::GlyphScaler* scaler = nullptr;
    ~EngineFile() {
        if (scaler) fonts::destroyGlyphScaler(scaler);
        if (face) fonts::destroyFontFace(face);
        if (source) fonts::destroyFontSource(source);
    }
};
} // namespace

std::vector<uint8_t> glyphShapeRecords(const std::vector<int32_t>& path) {
    TagWriter w;
    w.ubits(4, 1);
    w.ubits(4, 0);
    int32_t x = 0, y = 0, startX = 0, startY = 0;
    bool first = true, open = false;
    auto close = [&] {
        if (open && (x != startX || y != startY)) {
            const int32_t dx = startX - x, dy = startY - y;
            const int n = std::max(2, std::max(signedBits(dx), signedBits(dy)));
            w.ubits(1, 1), w.ubits(1, 1), w.ubits(4, uint32_t(n - 2)), w.ubits(1, 1);
            w.sbits(n, dx), w.sbits(n, dy);
            x = startX, y = startY;
        }
    };
    for (size_t i = 0; i < path.size();) {
        const int32_t kind = path[i];
        if (kind == kMove && i + 2 < path.size()) {
            close();
            const int32_t px = path[i + 1], py = path[i + 2];
            const int n = std::max(1, std::max(signedBits(px), signedBits(py)));
            w.ubits(1, 0);
            w.ubits(5, first ? 0x03 : 0x01);
            w.ubits(5, uint32_t(n));
            w.sbits(n, px), w.sbits(n, py);
            if (first) w.ubits(1, 1);
            first = false;
            open = true;
            x = startX = px, y = startY = py;
            i += 3;
        } else if (kind == kLine && i + 2 < path.size()) {
            const int32_t dx = path[i + 1] - x, dy = path[i + 2] - y;
            i += 3;
            if (!dx && !dy) continue;
            const int n = std::max(2, std::max(signedBits(dx), signedBits(dy)));
            w.ubits(1, 1), w.ubits(1, 1), w.ubits(4, uint32_t(n - 2)), w.ubits(1, 1);
            w.sbits(n, dx), w.sbits(n, dy);
            x += dx, y += dy;
        } else if (kind == kQuad && i + 4 < path.size()) {
            const int32_t cx = path[i + 1] - x, cy = path[i + 2] - y;
            const int32_t ax = path[i + 3] - path[i + 1], ay = path[i + 4] - path[i + 2];
            i += 5;
            const int n = std::max({2, signedBits(cx), signedBits(cy), signedBits(ax), signedBits(ay)});
            w.ubits(1, 1), w.ubits(1, 0), w.ubits(4, uint32_t(n - 2));
            w.sbits(n, cx), w.sbits(n, cy), w.sbits(n, ax), w.sbits(n, ay);
            x = path[i - 2], y = path[i - 1];
        } else {
            break;
        }
    }
    close();
    w.ubits(6, 0);
    return w.data();
}

FontTags::Font FontTags::readFontFile(const std::vector<uint8_t>& bytes, const std::u32string& chars,
                                      int32_t em, bool kerning, const Fail& fail, bool bold) {
    EngineFile f;
    int32_t err = 0;
    f.source =
        fonts::createMemoryFontSource(f.allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
    // The face learns the style asked for: a face that is not bold itself
    // is then emboldened by the scaler, and its advances widen with it.
    const fonts::FaceOptions options{nullptr, 0, bold ? 1 : 0, 0};
    f.face = f.source ? fonts::createFontFace(f.allocator, &err, f.source, 0, &options) : nullptr;
    if (!f.face) fail("\"file\" is not a font the engine opens");
    f.scaler = fonts::createGlyphScaler(f.allocator, &err, f.face, f.allocator, 1, 0);
    if (!f.scaler) fail("\"file\": no glyph scaler for the font");
    fonts::setOutlineType(f.scaler, &err, 1);
    const int32_t upem = fonts::faceUnitsPerEm(nullptr, f.face);
    if (upem <= 0) fail("\"file\": the font has no em size");
    const double toEm = double(em) / upem;
    Font font;
    font.em = em;
    int32_t ascender = 0, descender = 0, gap = 0;
    fonts::faceLineMetrics(f.face, &ascender, &descender, &gap);
    font.ascent = rounded(ascender * toEm);
    font.descent = rounded(-descender * toEm);
    const double outlineScale = double(em) / kOutlinePpem / 65536.0;
    const fonts::Fixed matrix[6] = {kOutlinePpem << 16, 0, 0, -(kOutlinePpem << 16), 0, 0};
    std::set<char32_t> unique(chars.begin(), chars.end());
    std::vector<uint32_t> glyphIds;
    for (char32_t c : unique) {
        if (c > 0xFFFF) fail("characters above U+FFFF have no 16-bit code");
        err = 0;
        const uint16_t id = fonts::faceGlyphForChar(&err, f.face, uint32_t(c));
        if (err || id == 0) fail("the font has no glyph for U+" + std::to_string(uint32_t(c)));
        Glyph g;
        g.code = uint16_t(c);
        g.advance =
            rounded((fonts::faceAdvanceWidth(&err, f.face, id) + fonts::faceBoldAdvanceExtra(f.face)) * toEm);
        fonts::GlyphOutline outline{};
        err = 0;
        fonts::getGlyphOutline(f.scaler, &err, id, matrix, &outline);
        if (err) fail("the engine gives no outline for U+" + std::to_string(uint32_t(c)));
        const uint32_t* words = outline.buffer;
        for (uint32_t i = 0; i < outline.wordCount;) {
            const uint32_t kind = words[i];
            const uint32_t points = kind == fonts::OutlineQuadTo ? 2 : kind == fonts::OutlineCubicTo ? 3 : 1;
            if (kind < fonts::OutlineMoveTo || kind > fonts::OutlineQuadTo ||
                i + 1 + 2 * points > outline.wordCount)
                fail("the engine gives a damaged outline");
            g.path.push_back(int32_t(kind));
            for (uint32_t k = 1; k <= 2 * points; ++k)
                g.path.push_back(rounded(int32_t(words[i + k]) * outlineScale));
            i += 1 + 2 * points;
        }
        if (outline.buffer) fonts::fontFree(f.allocator, outline.buffer);
        g.xMin = rounded(outline.xMin * outlineScale);
        g.xMax = rounded(outline.xMax * outlineScale);
        g.yMin = rounded(outline.yMin * outlineScale);
        g.yMax = rounded(outline.yMax * outlineScale);
        font.glyphs.push_back(std::move(g));
        glyphIds.push_back(id);
    }
    if (kerning && fonts::faceHasKern(f.face))
        for (size_t a = 0; a < glyphIds.size(); ++a)
            for (size_t b = 0; b < glyphIds.size(); ++b) {
                int32_t dx = 0, dy = 0;
                err = 0;
                fonts::faceKerning(&err, f.face, glyphIds[a], glyphIds[b], &dx, &dy);
                const int32_t k = rounded(dx * toEm);
                if (!err && k)
                    font.kerning[uint32_t(font.glyphs[a].code) << 16 | font.glyphs[b].code] = int16_t(k);
            }
    return font;
}

namespace {
// Glyphs given in the manifest: a code, an advance and a path of
// ["M", x, y], ["L", x, y] and ["Q", cx, cy, x, y] in em units.
FontTags::Glyph givenGlyph(const json& g, const FontTags::Fail& fail) {
    if (!g.is_object()) fail("a glyph is an object");
    FontTags::Glyph out;
    out.code = uint16_t(num(g, "code", 0, 0xFFFF, 0, fail));
    out.advance = int32_t(num(g, "advance", -32768, 32767, 0, fail));
    bool any = false;
    auto extend = [&](int32_t x, int32_t y) {
        if (!any) out.xMin = out.xMax = x, out.yMin = out.yMax = y;
        out.xMin = std::min(out.xMin, x), out.xMax = std::max(out.xMax, x);
        out.yMin = std::min(out.yMin, y), out.yMax = std::max(out.yMax, y);
        any = true;
    };
    if (g.contains("path")) {
        if (!g["path"].is_array()) fail("\"path\" is an array of commands");
        for (const json& c : g["path"]) {
            if (!c.is_array() || c.empty() || !c[0].is_string())
                fail("a path command is [\"M\"|\"L\"|\"Q\", ...]");
            const std::string op = c[0].get<std::string>();
            const size_t n = op == "Q" ? 4 : 2;
            if ((op != "M" && op != "L" && op != "Q") || c.size() != n + 1) fail("bad path command " + op);
            out.path.push_back(op == "M" ? kMove : op == "L" ? kLine : kQuad);
            for (size_t k = 1; k <= n; ++k) {
                if (!c[k].is_number_integer()) fail("path coordinates are integers");
                out.path.push_back(c[k].get<int32_t>());
            }
            for (size_t k = 1; k + 1 <= n; k += 2)
                extend(out.path[out.path.size() - n + k - 1], out.path[out.path.size() - n + k]);
        }
    }
    if (g.contains("bounds")) {
        const json& b = g["bounds"];
        if (!b.is_array() || b.size() != 4) fail("\"bounds\" is [xmin, xmax, ymin, ymax]");
        out.xMin = b[0].get<int32_t>(), out.xMax = b[1].get<int32_t>();
        out.yMin = b[2].get<int32_t>(), out.yMax = b[3].get<int32_t>();
    }
    return out;
}

void putTable(TagWriter& w, const std::vector<uint32_t>& offsets, bool wide) {
    for (uint32_t o : offsets) wide ? w.u32(o) : w.u16(o);
}
} // namespace

void FontTags::font(QvfBuilder& b, const json& t, const fs::path& base, const Fail& fail) {
    if (!t.contains("id")) fail("missing \"id\"");
    const uint16_t id = uint16_t(num(t, "id", 0, 0xFFFF, 0, fail));
    const int form = int(num(t, "form", 1, 4, 3, fail));
    const bool bold = boolean(t, "bold", false), italic = boolean(t, "italic", false);
    const std::string name = str(t, "name", "", fail);
    std::vector<uint8_t> fileBytes;
    if (t.contains("file")) {
        if (!t["file"].is_string()) fail("\"file\" must be a string");
        fileBytes = readFileBytes(base / t["file"].get<std::string>());
        if (fileBytes.empty()) fail("\"file\" is empty");
    }
    TagWriter w;
    w.u16(id);
    if (form == 4) {
        // The font in the engine's own format: the file's bytes as they are.
        uint32_t flags = (bold ? 1u : 0u) | (italic ? 2u : 0u) | (fileBytes.empty() ? 0u : 4u);
        flags = uint32_t(num(t, "flags", 0, 255, flags, fail));
        w.u8(flags);
        w.string(name);
        w.bytes(fileBytes);
        b.addTag(91, w);
        return;
    }
    const int32_t em = form == 3 ? 20480 : 1024;
    Font font;
    if (!fileBytes.empty()) {
        font = readFontFile(fileBytes, codePoints(str(t, "chars", "", fail), fail), 1024,
                            boolean(t, "kerning", true), fail, bold);
        if (em != 1024) {
            // The finer grid: the same outlines twenty times larger.
            const int32_t k = em / 1024;
            font.em = em;
            font.ascent *= k, font.descent *= k;
            for (Glyph& g : font.glyphs) {
                g.advance *= k, g.xMin *= k, g.xMax *= k, g.yMin *= k, g.yMax *= k;
                for (size_t i = 0; i < g.path.size();) {
                    const size_t n = g.path[i] == kQuad ? 4 : 2;
                    for (size_t j = 1; j <= n; ++j) g.path[i + j] *= k;
                    i += n + 1;
                }
            }
            for (auto& [pair, v] : font.kerning) v = int16_t(std::clamp(v * k, -32768, 32767));
        }
    } else {
        font.em = em;
        if (t.contains("glyphs")) {
            if (!t["glyphs"].is_array()) fail("\"glyphs\" is an array");
            for (const json& g : t["glyphs"]) font.glyphs.push_back(givenGlyph(g, fail));
        }
        font.ascent = int32_t(num(t, "ascent", 0, 65535, em * 3 / 4, fail));
        font.descent = int32_t(num(t, "descent", 0, 65535, em / 4, fail));
        if (t.contains("pairs")) {
            if (!t["pairs"].is_array()) fail("\"pairs\" is an array");
            for (const json& p : t["pairs"]) {
                if (!p.is_array() || p.size() != 3 || !p[0].is_number_integer() ||
                    !p[1].is_number_integer() || !p[2].is_number_integer())
                    fail("a kerning pair is [first code, second code, adjustment]");
                const int64_t first = p[0].get<int64_t>(), second = p[1].get<int64_t>(),
                              v = p[2].get<int64_t>();
                if (first < 0 || first > 0xFFFF || second < 0 || second > 0xFFFF || v < -32768 || v > 32767)
                    fail("a kerning pair's codes are 0 to 65,535 and its adjustment 16-bit");
                font.kerning[uint32_t(first) << 16 | uint32_t(second)] = int16_t(v);
            }
        }
    }
    font.form = form;
    if (font.glyphs.size() > 0xFFFF) fail("more than 65,535 glyphs");
    // Shapes and their offsets from the offset table.
    std::vector<std::vector<uint8_t>> shapes;
    size_t shapeBytes = 0;
    for (const Glyph& g : font.glyphs) {
        shapes.push_back(glyphShapeRecords(g.path));
        shapeBytes += shapes.back().size();
    }
    const size_t n = font.glyphs.size();
    const bool wideOffsets = boolean(t, "wideOffsets", (n + 1) * 2 + shapeBytes > 0xFFFF);
    std::vector<uint32_t> offsets;
    uint32_t at = uint32_t((n + (form == 1 ? 0 : 1)) * (wideOffsets ? 4 : 2));
    for (const auto& s : shapes) offsets.push_back(at), at += uint32_t(s.size());
    if (form == 1) {
        // The offset table and shapes only; codes come with the font information.
        putTable(w, offsets, false);
        for (const auto& s : shapes) w.bytes(s);
        b.addTag(10, w);
        fonts_[id] = std::move(font);
        return;
    }
    font.wideCodes = boolean(t, "wideCodes", true);
    const bool layout = boolean(t, "layout", true);
    uint32_t flags = (layout ? 0x80u : 0) | (boolean(t, "encoding", false) ? 0x40u : 0) |
                     (wideOffsets ? 0x08u : 0) | (font.wideCodes ? 0x04u : 0) | (italic ? 0x02u : 0) |
                     (bold ? 0x01u : 0);
    flags = uint32_t(num(t, "flags", 0, 255, flags, fail));
    w.u8(flags);
    w.u8(uint32_t(num(t, "language", 0, 255, 1, fail)));
    if (name.size() > 255) fail("a font name is at most 255 bytes");
    w.u8(uint32_t(name.size()));
    w.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    w.u16(uint32_t(num(t, "glyphCount", 0, 0xFFFF, int64_t(n), fail)));
    offsets.push_back(at);
    putTable(w, offsets, wideOffsets);
    for (const auto& s : shapes) w.bytes(s);
    for (const Glyph& g : font.glyphs) font.wideCodes ? w.u16(g.code) : w.u8(g.code & 0xFF);
    if (layout) {
        w.u16(uint32_t(std::clamp(font.ascent, 0, 65535)));
        w.u16(uint32_t(std::clamp(font.descent, 0, 65535)));
        w.u16(uint32_t(num(t, "leading", -32768, 32767, 0, fail)) & 0xFFFF);
        for (const Glyph& g : font.glyphs) w.u16(uint32_t(std::clamp(g.advance, -32768, 32767)) & 0xFFFF);
        for (const Glyph& g : font.glyphs) w.rect(Rect{g.xMin, g.xMax, g.yMin, g.yMax});
        w.u16(uint32_t(font.kerning.size()));
        for (const auto& [pair, v] : font.kerning) {
            if (font.wideCodes) {
                w.u16(pair >> 16), w.u16(pair & 0xFFFF);
            } else {
                w.u8((pair >> 16) & 0xFF), w.u8(pair & 0xFF);
            }
            w.u16(uint32_t(v) & 0xFFFF);
        }
    }
    b.addTag(uint16_t(form == 3 ? 75 : 48), w);
    fonts_[id] = std::move(font);
}

void FontTags::fontInfo(QvfBuilder& b, const json& t, const Fail& fail) {
    if (!t.contains("id")) fail("missing \"id\"");
    const uint16_t id = uint16_t(num(t, "id", 0, 0xFFFF, 0, fail));
    const int code = int(num(t, "code", 13, 62, 13, fail));
    if (code != 13 && code != 62) fail("\"code\" is 13 or 62");
    const std::string name = str(t, "name", "", fail);
    if (name.size() > 255) fail("a font name is at most 255 bytes");
    auto it = fonts_.find(id);
    const bool wide = boolean(t, "wideCodes", it != fonts_.end());
    uint32_t flags = (boolean(t, "small", false) ? 0x20u : 0) | (boolean(t, "italic", false) ? 0x04u : 0) |
                     (boolean(t, "bold", false) ? 0x02u : 0) | (wide ? 0x01u : 0);
    flags = uint32_t(num(t, "flags", 0, 255, flags, fail));
    TagWriter w;
    w.u16(id);
    w.u8(uint32_t(name.size()));
    w.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    w.u8(flags);
    if (code == 62) w.u8(uint32_t(num(t, "language", 0, 255, 1, fail)));
    if (it != fonts_.end() && boolean(t, "codes", it->second.form == 1)) {
        for (const Glyph& g : it->second.glyphs) (flags & 1) ? w.u16(g.code) : w.u8(g.code & 0xFF);
        it->second.wideCodes = flags & 1;
    }
    b.addTag(uint16_t(code), w);
}

namespace {

// A glyph's outline as the player builds it from the font tag's shape: in
// units of a 1024 em (the finer grid's coordinates divided by twenty), y
// up, boxed by the tight bounds of its edges; a move to the point the last
// move went to is dropped, and so is a glyph of fewer than two records.
struct PlayerOutline {
    std::vector<cinnabar::CinnabarPathRecord> records;
    cinnabar::CinnabarOutline outline{};
    bool valid = false;
};

PlayerOutline playerOutlineOf(const FontTags::Glyph& g, int32_t em) {
    PlayerOutline out;
    const float v = em == 20480 ? 20.0f : 1.0f;
    player::SRECT box;
    box.setEmpty();
    auto edge = [&](const player::CurveSegment& segment) {
        player::SRECT bounds;
        segment.bounds(bounds);
        player::SRECT::unionOf(box, box, bounds);
    };
    player::SPOINT at{0, 0}, start{0, 0}, lastMove{0, 0};
    bool open = false, afterMove = false;
    auto line = [&](player::SPOINT to) {
        player::CurveSegment segment;
        segment.setLine(at, to);
        edge(segment);
        out.records.push_back({cinnabar::kPathLine, to.x / v, -to.y / v, 0, 0});
        afterMove = false;
        at = to;
    };
    // The shape closes an open contour with a line back to its start.
    auto close = [&] {
        if (open && (at.x != start.x || at.y != start.y)) line(start);
    };
    const std::vector<int32_t>& path = g.path;
    for (size_t i = 0; i < path.size();) {
        const int32_t kind = path[i];
        if (kind == kMove && i + 2 < path.size()) {
            close();
            const player::SPOINT p{path[i + 1], path[i + 2]};
            i += 3;
            open = true;
            at = start = p;
            if (afterMove && p.x == lastMove.x && p.y == lastMove.y) {
                afterMove = false;
                continue;
            }
            out.records.push_back({cinnabar::kPathMove, p.x / v, -p.y / v, 0, 0});
            afterMove = true;
            lastMove = p;
        } else if (kind == kLine && i + 2 < path.size()) {
            const player::SPOINT p{path[i + 1], path[i + 2]};
            i += 3;
            if (p.x != at.x || p.y != at.y) line(p);
        } else if (kind == kQuad && i + 4 < path.size()) {
            const player::SPOINT c{path[i + 1], path[i + 2]}, p{path[i + 3], path[i + 4]};
            i += 5;
            player::CurveSegment segment;
            segment.set(at, c, p);
            edge(segment);
            out.records.push_back({cinnabar::kPathQuad, p.x / v, -p.y / v, c.x / v, -c.y / v});
            afterMove = false;
            at = p;
        } else {
            break;
        }
    }
    close();
    if (out.records.size() < 2) return out;
    cinnabar::CinnabarOutline& o = out.outline;
    o.type = cinnabar::kFilledOutline;
    if (!box.isEmpty()) {
        o.xMin = box.xmin / v, o.yMin = -box.ymax / v, o.xMax = box.xmax / v, o.yMax = -box.ymin / v;
    }
    o.emSize = 1024.0f;
    o.charCode = g.code;
    o.recordCount = int32_t(out.records.size());
    o.records = out.records.data();
    out.valid = true;
    return out;
}

// The player's font analysis over a font's outlines, by character.
struct AnalysedFont {
    std::map<int32_t, PlayerOutline> outlines;
    static cinnabar::CinnabarOutline* outline(void*, void* font, int32_t code) {
        auto& outlines = static_cast<AnalysedFont*>(font)->outlines;
        auto it = outlines.find(code);
        return it != outlines.end() && it->second.valid ? &it->second.outline : nullptr;
    }
};

} // namespace

void FontTags::alignZones(QvfBuilder& b, const json& t, const Fail& fail) {
    if (!t.contains("id")) fail("missing \"id\"");
    const uint16_t id = uint16_t(num(t, "id", 0, 0xFFFF, 0, fail));
    TagWriter w;
    w.u16(id);
    w.u8(uint32_t(num(t, "hint", 0, 3, 1, fail)) << 6);
    auto it = fonts_.find(id);
    if (t.contains("zones")) {
        // Given: per glyph {"values": [pairs of 16-bit values], "mask": m}.
        if (!t["zones"].is_array()) fail("\"zones\" is an array");
        for (const json& z : t["zones"]) {
            const json values = z.contains("values") ? z["values"] : json::array();
            if (!values.is_array() || values.size() % 2) fail("zone values come in pairs");
            w.u8(uint32_t(num(z, "count", 0, 255, int64_t(values.size() / 2), fail)));
            for (const json& v : values) {
                if (!v.is_number_integer()) fail("zone values are 16-bit integers");
                w.u16(uint32_t(v.get<int64_t>()) & 0xFFFF);
            }
            w.u8(uint32_t(num(z, "mask", 0, 255, 3, fail)));
        }
    } else {
        // Measured by the player's own font analysis from the outlines the
        // player makes of the written glyphs, and written as it reads them:
        // two zones of compact values, (first left edge, base line) and
        // (spacing to the second left edge, height above the base line),
        // then the mask of the valid ones.
        if (it == fonts_.end()) fail("zones are given or measured from a font written before");
        AnalysedFont font;
        for (const Glyph& g : it->second.glyphs)
            font.outlines.emplace(g.code, playerOutlineOf(g, it->second.em));
        for (auto& [code, outline] : font.outlines) outline.outline.records = outline.records.data();
        cinnabar::CinnabarCore* core = cinnabar::cinnabarCreate(nullptr);
        cinnabar::CinnabarFontAnalysis* analysis =
            core ? cinnabar::cinnabarAnalyzeFont(core, &font, &AnalysedFont::outline, nullptr) : nullptr;
        for (const Glyph& g : it->second.glyphs) {
            cinnabar::CinnabarOutline* outline = AnalysedFont::outline(nullptr, &font, g.code);
            uint16_t values[4] = {0, 0, 0, 0};
            uint32_t mask = 0;
            if (outline && analysis) {
                cinnabar::CinnabarOutline measured = *outline;
                cinnabar::cinnabarAnalyzeGlyph(core, analysis, &measured);
                if (measured.zoneFlags) {
                    std::memcpy(values, measured.zoneValues, sizeof values);
                    mask = measured.zoneFlags;
                }
            }
            w.u8(2);
            for (uint16_t value : values) w.u16(value);
            w.u8(mask);
        }
        cinnabar::cinnabarFreeAnalysis(core, analysis);
        cinnabar::cinnabarDestroy(core);
    }
    b.addTag(73, w);
}

void FontTags::text(QvfBuilder& b, const json& t, const Fail& fail) {
    if (!t.contains("id")) fail("missing \"id\"");
    const uint16_t id = uint16_t(num(t, "id", 0, 0xFFFF, 0, fail));
    const int code = int(num(t, "code", 11, 33, 11, fail));
    if (code != 11 && code != 33) fail("\"code\" is 11 or 33");
    if (!t.contains("records") || !t["records"].is_array()) fail("\"records\" is an array");
    struct Run {
        uint8_t flags = 0;
        uint16_t font = 0;
        uint32_t color = 0;
        int32_t x = 0, y = 0, height = 0;
        std::vector<std::pair<uint32_t, int32_t>> glyphs;
    };
    std::vector<Run> runs;
    Rect box{0, 0, 0, 0};
    bool any = false;
    const Font* current = nullptr;
    int32_t height = 0, penX = 0, penY = 0;
    for (const json& r : t["records"]) {
        if (!r.is_object()) fail("a text record is an object");
        Run run;
        if (r.contains("font")) {
            run.flags |= 0x8;
            run.font = uint16_t(num(r, "font", 0, 0xFFFF, 0, fail));
            run.height = int32_t(num(r, "height", 0, 0xFFFF, 240, fail));
            height = run.height;
            auto it = fonts_.find(run.font);
            current = it == fonts_.end() ? nullptr : &it->second;
        }
        if (r.contains("color")) run.flags |= 0x4, run.color = colorOf(r["color"], fail);
        if (r.contains("x"))
            run.flags |= 0x1, run.x = int32_t(num(r, "x", -32768, 32767, 0, fail)), penX = run.x;
        if (r.contains("y"))
            run.flags |= 0x2, run.y = int32_t(num(r, "y", -32768, 32767, 0, fail)), penY = run.y;
        if (r.contains("glyphs")) {
            for (const json& g : r["glyphs"]) {
                if (!g.is_array() || g.size() != 2 || !g[0].is_number_integer() || !g[1].is_number_integer())
                    fail("a glyph entry is [index, advance]");
                run.glyphs.emplace_back(g[0].get<uint32_t>(), g[1].get<int32_t>());
            }
        } else if (r.contains("text")) {
            if (!current) fail("a text string needs a font written before it");
            const std::u32string chars = codePoints(str(r, "text", "", fail), fail);
            const double scale = double(height) / current->em;
            for (size_t i = 0; i < chars.size(); ++i) {
                auto found = std::find_if(current->glyphs.begin(), current->glyphs.end(),
                                          [&](const Glyph& g) { return g.code == chars[i]; });
                if (found == current->glyphs.end()) fail("the font has no glyph for a character of the text");
                int32_t units = found->advance;
                if (i + 1 < chars.size()) {
                    auto k = current->kerning.find(uint32_t(chars[i]) << 16 | uint32_t(chars[i + 1]));
                    if (k != current->kerning.end()) units += k->second;
                }
                run.glyphs.emplace_back(uint32_t(found - current->glyphs.begin()), rounded(units * scale));
            }
        }
        if (run.glyphs.size() > 255) fail("a text record holds at most 255 glyphs");
        int32_t width = 0;
        for (const auto& g : run.glyphs) width += g.second;
        const int32_t ascent = current ? rounded(double(current->ascent) * height / current->em) : height;
        const int32_t descent = current ? rounded(double(current->descent) * height / current->em) : 0;
        const Rect r2{penX, penX + width, penY - ascent, penY + descent};
        if (!any) box = r2;
        box.xmin = std::min(box.xmin, r2.xmin), box.xmax = std::max(box.xmax, r2.xmax);
        box.ymin = std::min(box.ymin, r2.ymin), box.ymax = std::max(box.ymax, r2.ymax);
        any = true;
        penX += width;
        runs.push_back(std::move(run));
    }
    int glyphBits = 0, advanceBits = 0;
    for (const Run& r : runs)
        for (const auto& g : r.glyphs) {
            glyphBits = std::max(glyphBits, unsignedBits(g.first));
            advanceBits = std::max(advanceBits, signedBits(g.second));
        }
    glyphBits = int(num(t, "glyphBits", 0, 255, glyphBits, fail));
    advanceBits = int(num(t, "advanceBits", 0, 255, advanceBits, fail));
    TagWriter w;
    w.u16(id);
    if (t.contains("bounds")) {
        const json& j = t["bounds"];
        if (!j.is_array() || j.size() != 4) fail("\"bounds\" is [xmin, xmax, ymin, ymax]");
        box = Rect{j[0].get<int32_t>(), j[1].get<int32_t>(), j[2].get<int32_t>(), j[3].get<int32_t>()};
    }
    w.rect(box);
    Matrix m;
    if (t.contains("matrix")) {
        const json& j = t["matrix"];
        auto fx = [&](const char* k, double d) {
            return j.contains(k) ? rounded(j[k].get<double>() * 65536) : rounded(d * 65536);
        };
        m.a = fx("a", 1), m.b = fx("b", 0), m.c = fx("c", 0), m.d = fx("d", 1);
        m.tx = j.value("tx", 0), m.ty = j.value("ty", 0);
    }
    w.matrix(m);
    w.u8(uint32_t(glyphBits));
    w.u8(uint32_t(advanceBits));
    for (const Run& r : runs) {
        w.u8(0x80u | r.flags);
        if (r.flags & 0x8) w.u16(r.font);
        if (r.flags & 0x4) code == 33 ? w.rgba(r.color) : w.rgb(r.color);
        if (r.flags & 0x1) w.u16(uint32_t(r.x) & 0xFFFF);
        if (r.flags & 0x2) w.u16(uint32_t(r.y) & 0xFFFF);
        if (r.flags & 0x8) w.u16(uint32_t(r.height));
        w.u8(uint32_t(r.glyphs.size()));
        for (const auto& g : r.glyphs) {
            w.ubits(glyphBits, g.first);
            w.sbits(advanceBits, g.second);
        }
        w.flushBits();
    }
    w.u8(0);
    b.addTag(uint16_t(code), w);
}

void FontTags::textSettings(QvfBuilder& b, const json& t, const Fail& fail) {
    if (!t.contains("id")) fail("missing \"id\"");
    const uint16_t id = uint16_t(num(t, "id", 0, 0xFFFF, 0, fail));
    const std::string aa = str(t, "antiAlias", "advanced", fail);
    const std::string fit = str(t, "gridFit", "pixel", fail);
    if (aa != "normal" && aa != "advanced") fail("\"antiAlias\" is \"normal\" or \"advanced\"");
    if (fit != "none" && fit != "pixel" && fit != "subpixel")
        fail("\"gridFit\" is \"none\", \"pixel\" or \"subpixel\"");
    const uint32_t flags = (aa == "advanced" ? 1u : 0u) << 6 | (fit == "none"    ? 0u
                                                                : fit == "pixel" ? 1u
                                                                                 : 2u)
                                                                   << 3;
    TagWriter w;
    w.u16(id);
    w.u8(flags);
    auto real = [&](const char* k) {
        const float v = t.contains(k) && t[k].is_number() ? t[k].get<float>() : 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        w.u32(bits);
    };
    real("thickness");
    real("sharpness");
    w.u8(0);
    b.addTag(74, w);
}

} // namespace qvfbuild
