#include "player/fonts/glyphs/CsmTableSet.h"

#include <algorithm>
#include <bit>

namespace player {

namespace {

struct BuiltInEntry {
    char list;
    float points;
    int32_t colorType;
    float inside;
    float outside;
};

constexpr BuiltInEntry kBuiltInEntries[] = {
#define CSM_ENTRY(list, points, colourType, inside, outside) {#list[0], points, colourType, inside, outside},
#include "player/fonts/glyphs/CsmTables.def"
};

struct BuiltInTable {
    const char* name;
    int32_t style;
    char list;
};

constexpr BuiltInTable kBuiltInTables[] = {
#define CSM_TABLE(name, style, list) {name, style, #list[0]},
#include "player/fonts/glyphs/CsmTables.def"
};

static_assert(std::size(kBuiltInTables) == 49);

// Sizes are tuned in points; entries keep pixels.
constexpr float kPixelsPerPoint = 4.0f / 3.0f;

} // namespace

void CsmEntry::derive(float sharpness, float thickness, float size, const CsmEntry* lower,
                      const CsmEntry* upper) {
    const CsmEntry* base = lower ? lower : upper;
    if (!base) {
        *this = defaultEntry();
        base = this;
    } else {
        *this = *base;
    }
    float inside = base->insideCutoff, outside = base->outsideCutoff;
    if (lower && upper && upper->fontSize != lower->fontSize) {
        const float t = (size - lower->fontSize) / (upper->fontSize - lower->fontSize);
        inside = lower->insideCutoff + t * (upper->insideCutoff - lower->insideCutoff);
        outside = lower->outsideCutoff + t * (upper->outsideCutoff - lower->outsideCutoff);
    }
    const float s = std::clamp(sharpness / 10000.0f, -0.04f, 0.04f);
    const float k = std::clamp(thickness / 10000.0f, -0.02f, 0.02f);
    adjustedInside = inside + size * (-s / 2 - k);
    adjustedOutside = outside + size * (s / 2 - k);
}

GlyphSettings CsmEntry::settings() const {
    GlyphSettings s;
    s.words[0] = std::bit_cast<uint32_t>(fontSize);
    s.words[1] = uint32_t(colorType);
    s.words[2] = std::bit_cast<uint32_t>(insideCutoff);
    s.words[3] = std::bit_cast<uint32_t>(outsideCutoff);
    s.words[4] = std::bit_cast<uint32_t>(weight);
    s.words[5] = std::bit_cast<uint32_t>(adjustedInside);
    s.words[6] = std::bit_cast<uint32_t>(adjustedOutside);
    return s;
}

CsmEntry CsmEntry::fromSettings(const GlyphSettings& s) {
    return CsmEntry{s.floatAt(0), int32_t(s.words[1]), s.floatAt(2), s.floatAt(3),
                    s.floatAt(4), s.floatAt(5),        s.floatAt(6)};
}

void CsmFontTable::bracket(float size, int32_t colorType, const CsmEntry*& lower,
                           const CsmEntry*& upper) const {
    lower = upper = nullptr;
    for (const CsmEntry& e : entries) {
        if (e.colorType != colorType) continue;
        if (e.fontSize <= size) {
            if (!lower || e.fontSize >= lower->fontSize) lower = &e;
        } else if (!upper || e.fontSize < upper->fontSize) {
            upper = &e;
        }
    }
}

void CsmFontTable::bracketForText(const CsmTableSet* rendererSet, bool hasNode, bool contentOverrides,
                                  float size, int32_t colorType, const CsmEntry*& lower,
                                  const CsmEntry*& upper) const {
    lower = upper = nullptr;
    const CsmFontTable* own = rendererSet ? rendererSet->find(name, style) : nullptr;
    if (hasNode && contentOverrides) {
        if (own) own->bracket(size, colorType, lower, upper);
        return;
    }
    bracket(size, colorType, lower, upper);
    if (!lower && !upper && hasNode && own && own != this) own->bracket(size, colorType, lower, upper);
}

CsmFontTable* CsmTableSet::find(const std::string& name, int32_t style) const {
    CsmFontTable* fallback = nullptr;
    for (const auto& t : tables_) {
        if (t->name != name) continue;
        if (t->style == style) return t.get();
        if (t->style == 3 && style != 0) fallback = t.get();
    }
    return fallback;
}

CsmFontTable* CsmTableSet::reset(const std::string& name, int32_t style) {
    if (CsmFontTable* t = find(name, style)) {
        t->clear();
        return t;
    }
    tables_.push_back(std::make_unique<CsmFontTable>(name, style));
    return tables_.back().get();
}

void CsmTableSet::addBuiltInTables() {
    if (!tables_.empty()) return;
    for (const BuiltInTable& row : kBuiltInTables) {
        auto table = std::make_unique<CsmFontTable>(row.name, row.style);
        for (const BuiltInEntry& e : kBuiltInEntries)
            if (e.list == row.list)
                table->add(
                    CsmEntry{e.points * kPixelsPerPoint, e.colorType, e.inside, e.outside, 1.0f, 0, 0});
        tables_.push_back(std::move(table));
    }
}

int32_t csmColorType(uint32_t argb) {
    const int32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return 30 * r + 59 * g + 11 * b > 20000 ? 1 : 0;
}

} // namespace player
