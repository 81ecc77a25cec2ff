// What the glyph front's tests share: a content file that answers the
// front's questions, shape fonts built from glyph shape records, and an
// engine font whose outlines are squares of the em scaled by the matrix.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/fonts/glyphs/GlyphContent.h"

namespace player {

struct GlyphTestContent : CharacterContent, GlyphContent {
    bool contentError() const override { return errors > 0; }
    bool unbindSymbolClass(CharacterRecord*) override { return false; }
    void deleteMesh(void*) override {}
    void releaseBitmapSurface(void*) override {}
    void releaseScriptBitmap(void*) override {}
    void stopSoundChannels(CharacterRecord*) override {}
    int32_t contentVersion() const override { return version; }

    int32_t glyphContentVersion() const override { return version; }
    int32_t rootContentVersion() const override { return rootVersion; }
    int32_t textAntiAliasType() const override { return antiAlias; }
    CsmTableSet& csmTables() override { return tables; }
    void flagContentError() override { ++errors; }
    bool fontZones(const CharacterRecord*, uint16_t code, uint16_t values[4], uint32_t& flags) override {
        auto it = zones.find(code);
        if (it == zones.end()) return false;
        for (int i = 0; i < 4; ++i) values[i] = it->second.first[i];
        flags = it->second.second;
        return true;
    }
    int32_t fontTableHint(const CharacterRecord*) override { return hint; }

    int32_t version = 10;
    int32_t rootVersion = 10;
    int32_t antiAlias = kAntiAliasDefault;
    int32_t hint = 0;
    int32_t errors = 0;
    CsmTableSet tables;
    std::map<uint16_t, std::pair<std::vector<uint16_t>, uint32_t>> zones;
};

// Glyph shape records, written bit by bit.
struct GlyphShape {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int32_t pendingBits = 0;

    GlyphShape() { bits(1, 4).bits(0, 4); } // one fill bit, no line bits
    GlyphShape& bits(uint32_t value, int32_t n) {
        for (int32_t i = n - 1; i >= 0; --i) {
            pending = pending << 1 | ((value >> i) & 1);
            if (++pendingBits == 8) {
                bytes.push_back(uint8_t(pending));
                pending = 0;
                pendingBits = 0;
            }
        }
        return *this;
    }
    GlyphShape& sbits(int32_t value, int32_t n) { return bits(uint32_t(value) & ((1u << n) - 1), n); }
    // A move (with fill 1 on the first).
    GlyphShape& move(int32_t x, int32_t y, bool fill = true) {
        bits(0, 1).bits(fill ? 0x03 : 0x01, 5).bits(20, 5).sbits(x, 20).sbits(y, 20);
        if (fill) bits(1, 1);
        return *this;
    }
    GlyphShape& line(int32_t dx, int32_t dy) {
        return bits(1, 1).bits(1, 1).bits(15, 4).bits(1, 1).sbits(dx, 17).sbits(dy, 17);
    }
    GlyphShape& curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
        return bits(1, 1).bits(0, 1).bits(15, 4).sbits(cx, 17).sbits(cy, 17).sbits(ax, 17).sbits(ay, 17);
    }
    GlyphShape& end() {
        bits(0, 6);
        if (pendingBits) bits(0, 8 - pendingBits);
        return *this;
    }
    // A w x h box whose top left corner is at (x, y) (font y down).
    static GlyphShape box(int32_t x, int32_t y, int32_t w, int32_t h) {
        GlyphShape s;
        s.move(x, y).line(w, 0).line(0, h).line(-w, 0).line(0, -h).end();
        return s;
    }
};

// A shape font: the offset table, the code table offset, the shapes and
// the codes, as the font definitions of content files hold them.
struct ShapeFont {
    ShapeFont(GlyphTestContent& content, std::vector<std::pair<uint16_t, GlyphShape>> glyphs,
              uint16_t tag = 48, bool wideOffsets = false, const char* name = "Test Sans") {
        const size_t n = glyphs.size();
        const size_t entry = wideOffsets ? 4 : 2;
        auto put = [&](size_t at, uint32_t v) {
            for (size_t i = 0; i < entry; ++i) data[at + i] = uint8_t(v >> (8 * i));
        };
        data.assign((n + 1) * entry, 0);
        for (size_t i = 0; i < n; ++i) {
            put(i * entry, uint32_t(data.size()));
            data.insert(data.end(), glyphs[i].second.bytes.begin(), glyphs[i].second.bytes.end());
        }
        put(n * entry, uint32_t(data.size()));
        for (auto& g : glyphs) data.push_back(uint8_t(g.first));
        header = {0, 0, uint8_t(std::strlen(name))};
        header.insert(header.end(), name, name + std::strlen(name));
        record.kind = kFontChar;
        record.tagCode = tag;
        record.fontFlags = wideOffsets ? 0x08 : 0;
        record.glyphCount = uint16_t(n);
        record.fontData = data.data();
        record.fontDataLength = data.size();
        record.data = header.data();
        record.dataLength = int32_t(header.size());
        record.content = &content;
    }
    std::vector<uint8_t> data;
    std::vector<uint8_t> header;
    CharacterRecord record;
};

// Square glyphs (glyph n for code 'A' + n - 1, n = 1..26; glyph 1 for
// every code from U+3000) of the em
// (1024 units) mapped by the matrix, in 16.16 pixels, y down; glyph 27
// draws the path it is given.
struct SquareEngine : FontEngine {
    void* openFontData(const uint8_t*, size_t) override { return this; }
    void* createFont(void*) override { return this; }
    void* createScaler(void*, uint16_t& count) override {
        count = 28;
        return this;
    }
    void setScalerMode(void*, int32_t) override {}
    int32_t glyphForCode(void*, uint32_t code, uint16_t& glyph) override {
        glyph = code >= 'A' && code <= 'Z' ? uint16_t(code - 'A' + 1)
                : code == '#'              ? 27
                : code >= 0x3000           ? 1
                                           : 0;
        return 0;
    }
    int32_t glyphOutline(void*, uint16_t glyph, const int32_t m[6], std::vector<int32_t>& out) override {
        ++outlines;
        out.clear();
        if (glyph == 27) {
            out = path;
            return 0;
        }
        const double pts[5][2] = {{100, -700}, {700, -700}, {700, 0}, {100, 0}, {100, -700}};
        for (int i = 0; i < 5; ++i) {
            out.push_back(i == 0 ? 1 : 2);
            // The engine's y runs down: the matrix's d arrives negated.
            out.push_back(int32_t(std::lrint(pts[i][0] * m[0] / 1024.0)));
            out.push_back(int32_t(std::lrint(pts[i][1] * -m[3] / 1024.0)));
        }
        return 0;
    }
    void setScalerOptions(void*, int32_t, int32_t) override {}
    // Glyph 26 ('Z') renders nothing; any other a 3 x 2 image, one pixel
    // right of and two above the origin, its top row 255 and its bottom
    // row the glyph number.
    int32_t renderGlyph(void*, uint16_t glyph, const int32_t m[6]) override {
        ++renders;
        std::copy(m, m + 6, lastMatrix);
        lastGlyph = glyph;
        return glyph == 26 ? 1 : 0;
    }
    bool copyRenderedImage(void*, EngineGlyphImage& out) override {
        out.width = 3, out.height = 2, out.left = 1, out.top = -2;
        out.coverage = {255, 255, 255, uint8_t(lastGlyph), uint8_t(lastGlyph), uint8_t(lastGlyph)};
        return true;
    }
    void destroyScaler(void*) override {}
    void destroyFont(void*) override {}
    void releaseSource(void*) override {}
    void lockBusy() override {}
    void unlockBusy() override {}

    int32_t outlines = 0;
    std::vector<int32_t> path;
    int32_t renders = 0;
    int32_t lastMatrix[6] = {};
    uint16_t lastGlyph = 0;
};

inline CharacterRecord engineFont(SquareEngine& engine, GlyphTestContent& content) {
    CharacterRecord r;
    r.initEngineFont(&engine, &engine);
    r.content = &content;
    static const uint8_t kData[] = {'f', 'o', 'n', 't'};
    r.fontData = kData;
    r.fontDataLength = sizeof kData;
    return r;
}

} // namespace player
