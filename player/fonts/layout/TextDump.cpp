// The XML dump of text lines, written from a line's glyph stream.
#include <cstdio>
#include <vector>

#include "escapes/XmlEscapes.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/LineStream.h"

namespace fonts {

std::string formatFixed11(int32_t value) {
    const int64_t v = value;
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    // 2^-11 is exactly 48828125e-11: the fraction has 11 digits exactly.
    const uint64_t fraction = (magnitude & 0x7FF) * 48828125ull;
    char out[40];
    std::snprintf(out, sizeof out, "%s%llu.%011llu", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude >> 11),
                  static_cast<unsigned long long>(fraction));
    return out;
}

std::string escapeXml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    escapes::appendXmlEscaped(out, escapes::XmlEscapeKind::kSpecial, s.data(), s.size());
    return out;
}

namespace {

std::string attrFixed(const char* name, int32_t v) {
    return std::string(" ") + name + "='" + formatFixed11(v) + "'";
}
std::string attrInt(const char* name, int64_t v) {
    return std::string(" ") + name + "='" + std::to_string(v) + "'";
}
std::string attrFlag(const char* name, bool v) {
    return std::string(" ") + name + "='" + (v ? "y" : "n") + "'";
}
std::string attrText(const char* name, const std::string& v) {
    return std::string(" ") + name + "='" + escapeXml(v) + "'";
}
std::string attrColour(const char* name, uint32_t argb) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%08X", argb);
    return std::string(" ") + name + "='" + hex + "'";
}
std::string attrRotation(int32_t quarterTurns) {
    static const char* const kDegrees[4] = {"0", "270", "180", "90"};
    return std::string(" rotation='") + kDegrees[quarterTurns & 3] + "'";
}

// UTF-16 to UTF-8 into at most `limit` bytes; false when it needs more
// (or the text does not decode).
bool utf16ToUtf8(const uint16_t* units, uint32_t length, size_t limit, std::string* out) {
    out->clear();
    for (uint32_t k = 0; k < length; ++k) {
        uint32_t c = units[k];
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < length && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        if (out->size() > limit) return false;
    }
    return true;
}

struct FirstName : FamilyNameSink {
    bool found = false;
    std::string name;
    bool bold = false, italic = false;
};

int32_t takeFirstName(FamilyNameSink* sink, const uint16_t* name, uint32_t length, int32_t bold,
                      int32_t italic) {
    auto* s = static_cast<FirstName*>(sink);
    s->found = true;
    if (!utf16ToUtf8(name, length, 99, &s->name)) s->name.clear();
    s->bold = bold != 0;
    s->italic = italic != 0;
    return 0;
}

std::string fontAttributes(const TextDumpWriter& w, FontFace* face) {
    std::string name;
    bool bold = false, italic = false, embedded = true;
    if (face && face->source && face->source->sourceId == 1) {
        embedded = false;
        FirstName sink;
        sink.deliver = takeFirstName;
        int32_t err = 0;
        faceEnumerateFamilyNames(&err, face, &sink);
        if (sink.found && err == 0) {
            name = sink.name;
            bold = sink.bold;
            italic = sink.italic;
        }
    } else if (face && w.hooks.embeddedFont) {
        const char* defined = nullptr;
        if (w.hooks.embeddedFont(w.hooks.self, face, &defined, &bold, &italic))
            name = defined ? defined : "Builtin-Notdef";
        else
            bold = italic = false;
    }
    return attrText("fontName", name) + attrFlag("isEmbedded", embedded) + attrFlag("isBold", bold) +
           attrFlag("isItalic", italic);
}

struct Cluster {
    int32_t left, center, right, d, h, b;
};

struct DumpPlayer {
    TextDumpWriter* w = nullptr;
    int32_t depth = 0;
    std::vector<Cluster> clusters;

    void map(int32_t x, int32_t y, int32_t* mx, int32_t* my) const {
        switch (w->rotation & 3) {
        case 1:
            *mx = w->originX - y, *my = w->originY + x;
            break;
        case 2:
            *mx = w->originX - x, *my = w->originY - y;
            break;
        case 3:
            *mx = w->originX + y, *my = w->originY - x;
            break;
        default:
            *mx = w->originX + x, *my = w->originY + y;
            break;
        }
    }
};

void dumpGlyph(void* self, void* font, uint32_t glyph, int32_t size, const uint32_t* format, int32_t x,
               int32_t y, int32_t rotation) {
    auto& p = *static_cast<DumpPlayer*>(self);
    int32_t mx = 0, my = 0;
    p.map(x, y, &mx, &my);
    p.w->appendIndented("<glyph" + fontAttributes(*p.w, static_cast<FontFace*>(font)) +
                        attrInt("gid", glyph) + attrFixed("pointSize", size) + attrFixed("x", mx) +
                        attrFixed("y", -my) + attrRotation(p.w->rotation + rotation) +
                        attrColour("color", format ? format[0] : 0) + "/>\n");
}

void dumpGraphic(void* self, uint32_t code, const uint32_t*, int32_t x, int32_t y, int32_t rotation) {
    auto& p = *static_cast<DumpPlayer*>(self);
    int32_t mx = 0, my = 0;
    p.map(x, y, &mx, &my);
    const int32_t child = p.w->hooks.childIndex ? p.w->hooks.childIndex(p.w->hooks.self, code) : -1;
    p.w->appendIndented("<graphic" + attrInt("child", child) + attrFixed("x", mx) + attrFixed("y", -my) +
                        attrRotation(p.w->rotation + rotation) + "/>\n");
}

void dumpRunBegin(void* self, const int32_t* run, int32_t x, int32_t y, int32_t rotation, int32_t, int32_t) {
    auto& p = *static_cast<DumpPlayer*>(self);
    TextDumpWriter& w = *p.w;
    int32_t mx = 0, my = 0;
    p.map(x, y, &mx, &my);
    w.appendIndented("<embeddedRun" + attrFixed("x", mx) + attrFixed("y", -my) + ">\n");
    ++w.indent;
    w.savedRotation = w.rotation;
    w.savedOriginX = w.originX;
    w.savedOriginY = w.originY;
    w.rotation = (w.rotation + rotation) & 3;
    w.originX = mx;
    w.originY = my;
    w.appendIndented("<line" + attrFixed("ascent", run[0]) + attrFixed("descent", -run[1]) +
                     attrRotation(w.rotation) + ">\n");
    ++w.indent;
    w.appendIndented("<elements>\n");
    ++w.indent;
    ++p.depth;
}

void dumpRunEnd(void* self) {
    auto& p = *static_cast<DumpPlayer*>(self);
    TextDumpWriter& w = *p.w;
    if (p.depth == 0) return;
    --p.depth;
    --w.indent;
    w.appendIndented("</elements>\n");
    --w.indent;
    w.appendIndented("</line>\n");
    w.rotation = w.savedRotation;
    w.originX = w.savedOriginX;
    w.originY = w.savedOriginY;
    --w.indent;
    w.appendIndented("</embeddedRun>\n");
}

void dumpCluster(void* self, int32_t left, int32_t center, int32_t right, int32_t, int32_t, int32_t d,
                 int32_t h, int32_t b) {
    auto& p = *static_cast<DumpPlayer*>(self);
    if (p.depth == 0) p.clusters.push_back({left, center, right, d, h, b});
}

} // namespace

void TextDumpWriter::init(int32_t indentLevel) {
    indent = indentLevel;
    text.clear();
}

void TextDumpWriter::appendIndented(const std::string& s) {
    text.append(static_cast<size_t>(indent > 0 ? indent * 2 : 0), ' ');
    text += s;
}

void TextDumpWriter::append(const std::string& s) {
    text += s;
}

void TextDumpWriter::dumpLine(const LineStream* line, int32_t ascent, int32_t descent, int32_t lineRotation) {
    rotation = lineRotation & 3;
    originX = originY = 0;
    const int32_t level = indent;
    appendIndented("<line" + attrFixed("ascent", ascent) + attrFixed("descent", descent) +
                   attrRotation(rotation) + ">\n");
    ++indent;
    appendIndented("<elements>\n");
    ++indent;
    DumpPlayer player;
    player.w = this;
    LineCallbacks callbacks;
    callbacks.self = &player;
    callbacks.glyph = dumpGlyph;
    callbacks.graphic = dumpGraphic;
    callbacks.runBegin = dumpRunBegin;
    callbacks.runEnd = dumpRunEnd;
    callbacks.cluster = dumpCluster;
    playLineStream(line, callbacks);
    while (player.depth > 0) dumpRunEnd(&player); // a stream cut short still closes its runs
    rotation = lineRotation & 3;
    originX = originY = 0;
    --indent;
    appendIndented("</elements>\n");
    appendIndented("<clusters>\n");
    ++indent;
    for (const Cluster& c : player.clusters)
        appendIndented("<cluster" + attrFixed("xLeft", c.left) + attrFixed("xCenter", c.center) +
                       attrFixed("xRight", c.right) + attrFlag("cursorOnLeft", c.b & 1) +
                       attrFlag("cursorOnRight", c.b & 2) + attrFlag("wordBoundaryOnLeft", c.d != 0) +
                       attrFlag("wordBoundaryOnRight", c.h != 0) + "/>\n");
    --indent;
    appendIndented("</clusters>\n");
    indent = level;
    appendIndented("</line>\n");
}

} // namespace fonts
