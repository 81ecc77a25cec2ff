#include "player/fonts/glyphs/core/FontAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/fonts/glyphs/core/DistanceGrid.h"

namespace cinnabar {
namespace {

struct ClassRange {
    int32_t first, last;
    GlyphClass glyphClass;
};

constexpr ClassRange kGlyphClasses[] = {
#define GLYPH_CLASS(first, last, x, y, small) {first, last, {x, y, small != 0}},
#include "player/fonts/glyphs/core/GlyphClasses.def"
#undef GLYPH_CLASS
};

enum class Script { Other, Arabic, Devanagari, Hebrew, Thai };

Script scriptOf(int32_t c) {
    if ((c >= 1536 && c <= 1791) || (c >= 1872 && c <= 1919) || (c >= 64336 && c <= 65023) ||
        (c >= 65136 && c <= 65279))
        return Script::Arabic;
    if (c >= 2304 && c <= 2431) return Script::Devanagari;
    if ((c >= 1488 && c <= 1524) || (c >= 64287 && c <= 64335)) return Script::Hebrew;
    if (c >= 3585 && c <= 3675) return Script::Thai;
    return Script::Other;
}

int32_t baseEntryOf(Script s) {
    switch (s) {
    case Script::Arabic:
        return kArabicBase;
    case Script::Devanagari:
        return kDevanagariBase;
    case Script::Hebrew:
        return kHebrewBase;
    case Script::Thai:
        return kThaiBase;
    default:
        return kLatinBase;
    }
}

constexpr float kPeakStart = 0.04f;
constexpr float kPeakReach = 0.13f; // of the square
constexpr int32_t kMaxPeaks = 64;

struct Edges {
    int32_t count = 0;
    float positions[kMaxPeaks];
};

Edges edgesOf(CinnabarCore* core, const ImpOutline* imp, int32_t axis, int32_t asked, float* samples) {
    Edges e;
    e.count = asked;
    if (axis == kLeftEdges)
        findEdgePeaks(core, imp, axis, kAnalysisFieldLong, kAnalysisFieldShort, samples, &e.count,
                      e.positions);
    else
        findEdgePeaks(core, imp, axis, kAnalysisFieldShort, kAnalysisFieldLong, samples, &e.count,
                      e.positions);
    return e;
}

struct OutlineUse {
    CinnabarCore* core;
    void* font;
    CinnabarGetOutline get;
    CinnabarReleaseOutline release;
    int32_t code;
    CinnabarOutline* outline;
    OutlineUse(CinnabarCore* core, void* font, CinnabarGetOutline get, CinnabarReleaseOutline release,
               int32_t code)
        : core(core), font(font), get(get), release(release), code(code),
          outline(get ? get(cinnabarContext(core), font, code) : nullptr) {}
    ~OutlineUse() {
        if (outline && release) release(cinnabarContext(core), font, code, outline);
    }
};

} // namespace

GlyphClass glyphClassOf(int32_t c) {
    size_t lo = 0, hi = sizeof kGlyphClasses / sizeof kGlyphClasses[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kGlyphClasses[mid].last < c) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo < sizeof kGlyphClasses / sizeof kGlyphClasses[0] && kGlyphClasses[lo].first <= c)
        return kGlyphClasses[lo].glyphClass;
    return {0, 0, false};
}

void findEdgePeaks(CinnabarCore* core, const ImpOutline* outline, int32_t axis, int32_t width, int32_t height,
                   float* samples, int32_t* count, float* positions) {
    int32_t asked = *count;
    *count = 0;
    if (!outline || !samples || (axis != kLeftEdges && axis != kTopEdges) || width <= 0 || height <= 0 ||
        size_t(width) * height + size_t(width > height ? width : height) > kAnalysisSamples)
        return;
    renderDistanceFloats(core, outline, 4.0f, samples, width, height);
    int32_t length = width > height ? width : height;
    float* profile = samples + size_t(width) * height;
    for (int32_t i = 0; i < length; ++i) profile[i] = 0.0f;

    // The ranges of the glyph's box along both axes, two samples wider.
    auto range = [](float lo, float hi, int32_t n, int32_t* from, int32_t* to) {
        *from = int32_t(std::floor(lo * n)) - 2;
        *to = int32_t(std::floor(hi * n)) + 2;
        if (!(*from >= 0)) *from = 0;
        if (!(*to <= n - 1)) *to = n - 1;
    };
    int32_t xLo, xHi, yLo, yHi;
    range(outline->xMin, outline->xMax, width, &xLo, &xHi);
    range(outline->yMin, outline->yMax, height, &yLo, &yHi);
    bool alongX = axis == kLeftEdges;
    int32_t pLo = alongX ? xLo : yLo, pHi = alongX ? xHi : yHi;
    int32_t cLo = alongX ? yLo : xLo, cHi = alongX ? yHi : xHi;
    auto at = [&](int32_t p, int32_t c) {
        return alongX ? samples[size_t(c) * width + p] : samples[size_t(p) * width + c];
    };
    for (int32_t c = cLo + 1; c < cHi; ++c)
        for (int32_t p = pLo + 1; p < pHi; ++p) {
            // The side of the ink: before a top edge (below it), after a left
            // edge (right of it).
            float before = at(p - 1, c), after = at(p + 1, c), centre = at(p, c);
            if (before * after >= 0) continue;
            float inside = alongX ? after : before, outside = alongX ? before : after;
            float contribution = inside - 3 * std::fabs(centre) - outside;
            if (contribution > 0) profile[p] += contribution;
        }
    float norm = float(length) / float(2 * (cHi - cLo + 1));
    for (int32_t i = 0; i < length; ++i) profile[i] *= norm;

    // Peaks: a rise above the start level, its position moving with every
    // larger value, ended by a smaller value far enough past it.
    int32_t found[kMaxPeaks];
    int32_t n = 0;
    bool open = false;
    int32_t peak = 0;
    float best = 0;
    float reach = kPeakReach * float(length);
    for (int32_t i = 0; i < length; ++i) {
        float v = profile[i];
        if (open) {
            if (v >= best) {
                best = v, peak = i;
                continue;
            }
            if (float(i - peak) <= reach) continue;
            if (n < kMaxPeaks) found[n++] = peak;
            open = false;
        }
        if (v > kPeakStart) open = true, best = v, peak = i;
    }
    if (open && n < kMaxPeaks) found[n++] = peak;

    if (asked < 0) asked = 0;
    if (n > asked) {
        // The strongest, kept in the order they lie.
        bool chosen[kMaxPeaks] = {};
        for (int32_t k = 0; k < asked; ++k) {
            int32_t pick = -1;
            for (int32_t i = 0; i < n; ++i)
                if (!chosen[i] && (pick < 0 || profile[found[i]] > profile[found[pick]])) pick = i;
            chosen[pick] = true;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i)
            if (chosen[i]) found[kept++] = found[i];
        n = asked;
    }
    for (int32_t i = 0; i < n; ++i) positions[i] = float(found[i]) / float(kAnalysisFieldLong);
    *count = n;
}

float probeOutline(CinnabarCore*, const CinnabarOutline* record) {
    if (!record || record->type != kStrokeOutline) return 0.0f;
    return record->yMin - record->strokeWidth / 2;
}

void storeZoneValues(CinnabarOutline* record, float edge, float base, float spacing, float height) {
    record->zoneValues[0] = encodeZoneValue(edge);
    record->zoneValues[1] = encodeZoneValue(base);
    record->zoneValues[2] = encodeZoneValue(spacing);
    record->zoneValues[3] = encodeZoneValue(height);
    record->zoneFlags = kZoneEdgesValid | kZoneBaseValid;
}

CinnabarFontAnalysis* cinnabarAnalyzeFont(CinnabarCore* core, void* font, CinnabarGetOutline getOutline,
                                          CinnabarReleaseOutline releaseOutline) {
    auto* a = static_cast<CinnabarFontAnalysis*>(
        std::malloc(sizeof(CinnabarFontAnalysis) + kAnalysisSamples * sizeof(float)));
    if (!a) return nullptr;
    for (float& v : a->values) v = 0.0f;
    a->samples = reinterpret_cast<float*>(a + 1);

    const int32_t baseCodes[4][2] = {
        {90, kLatinBase}, {1591, kArabicBase}, {1489, kHebrewBase}, {3610, kThaiBase}};
    for (const auto& [code, entry] : baseCodes) {
        OutlineUse use(core, font, getOutline, releaseOutline, code);
        a->values[entry] = probeOutline(core, use.outline);
    }

    // Heights: the asked top edge above the script's base.
    struct Height {
        int32_t code, asked, entry, base;
    } heights[] = {{90, 2, kCapHeight, kLatinBase},
                   {2325, 1, kDevanagariHead, kDevanagariBase},
                   {1491, 1, kHebrewHeight, kHebrewBase},
                   {3614, 1, kThaiHeight, kThaiBase},
                   {122, 2, kXHeight, kLatinBase}};
    for (const Height& h : heights) {
        OutlineUse use(core, font, getOutline, releaseOutline, h.code);
        if (!use.outline) continue;
        ImpOutline* imp = cinnabarMakeOutline(core, use.outline);
        if (!imp) continue;
        Edges e = edgesOf(core, imp, kTopEdges, h.asked, a->samples);
        float value = 0.0f;
        if (e.count == h.asked && imp->scale != 0) {
            value = (e.positions[h.asked - 1] - (imp->offsetY + imp->scale * a->values[h.base])) / imp->scale;
            if (!(value >= 0.7f * (use.outline->yMax - use.outline->yMin))) value = 0.0f;
        }
        a->values[h.entry] = value;
        cinnabarFreeOutline(core, imp);
    }

    const int32_t edgeCodes[2][2] = {{76, kCapitalLeftEdge}, {108, kSmallLeftEdge}};
    for (const auto& [code, entry] : edgeCodes) {
        OutlineUse use(core, font, getOutline, releaseOutline, code);
        if (!use.outline) continue;
        ImpOutline* imp = cinnabarMakeOutline(core, use.outline);
        if (!imp) continue;
        Edges e = edgesOf(core, imp, kLeftEdges, 1, a->samples);
        a->values[entry] =
            e.count == 1 && imp->scale != 0 ? (e.positions[0] - imp->offsetX) / imp->scale : 0.0f;
        cinnabarFreeOutline(core, imp);
    }
    return a;
}

void cinnabarAnalyzeGlyph(CinnabarCore* core, const CinnabarFontAnalysis* analysis, CinnabarOutline* record) {
    if (!record) return;
    if (!analysis) {
        record->zoneFlags = 0;
        return;
    }
    int32_t c = record->charCode;
    GlyphClass k = glyphClassOf(c);
    Script script = scriptOf(c);
    float d = analysis->values[baseEntryOf(script)];
    ImpOutline* imp = cinnabarMakeOutline(core, record);
    if (!imp || imp->scale == 0) {
        cinnabarFreeOutline(core, imp);
        record->zoneFlags = 0;
        return;
    }
    float s = imp->scale;
    float* samples = analysis->samples;

    float g = analysis->values[k.small ? kSmallLeftEdge : kCapitalLeftEdge], f = 0.0f;
    if (k.leftEdges > 0) {
        Edges e = edgesOf(core, imp, kLeftEdges, k.leftEdges, samples);
        if (e.count >= 1) {
            g = (e.positions[0] - imp->offsetX) / s;
            if (k.leftEdges > 1 && e.count > 1) {
                float spacing = e.positions[1] - e.positions[0];
                f = spacing < kPeakReach ? 0.0f : spacing / s;
            }
        }
    }
    float h;
    switch (script) {
    case Script::Devanagari:
        h = analysis->values[kDevanagariHead];
        break;
    case Script::Hebrew:
        h = analysis->values[kHebrewHeight];
        break;
    case Script::Thai:
        h = analysis->values[kThaiHeight];
        break;
    default:
        h = analysis->values[kCapHeight];
        break;
    }
    if (k.small) h = analysis->values[kXHeight];
    if (k.topEdges > 0) {
        Edges e = edgesOf(core, imp, kTopEdges, k.topEdges, samples);
        if (e.count >= 1) {
            float m = std::fabs((e.positions[e.count - 1] - (imp->offsetY + d * s)) / s);
            h = (m * s < kPeakReach && c != '_') ? 0.0f : m;
        }
    }
    float em = record->emSize;
    cinnabarFreeOutline(core, imp);
    if (!(em != 0)) {
        record->zoneFlags = 0;
        return;
    }
    storeZoneValues(record, g / em, d / em, f / em, h / em);
}

void cinnabarFreeAnalysis(CinnabarCore*, CinnabarFontAnalysis* analysis) {
    std::free(analysis);
}

} // namespace cinnabar
