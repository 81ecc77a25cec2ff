#include "player/fonts/glyphs/SCinnabarRenderer.h"

#include <cmath>

#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/fonts/glyphs/GlyphImages.h"
#include "player/fonts/glyphs/GlyphOutlineSource.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/fonts/glyphs/core/GlyphLayout.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

using namespace cinnabar;

namespace {

// Bounds grow by this many twips on every side.
constexpr int32_t kBoundsMargin = 60;
// Below this anti-alias factor a display may show advanced text.
constexpr int32_t kMaxAdvancedSampleFactor = 5;

// Han and kana (script codes 24 and 27), whose glyphs align their stems
// when pixel fitted.
bool alignsStems(uint32_t c) {
    const int32_t script = ::fonts::scriptOf(c);
    return script == ::fonts::kScriptHan || script == ::fonts::kScriptHiragana;
}

GlyphRun* glyphRunOf(RColor* record) {
    return record && record->kind == RColor::kGlyphMask ? static_cast<GlyphRun*>(record->data) : nullptr;
}

// The grey-scale glyph fill of node whose run takes its images from cache.
RColor* existingGlyphRecord(SObject* node, GlyphCache* cache) {
    if (node)
        for (RColor* c = node->colors; c && c != RColor::chainEnd(); c = c->next)
            if (GlyphRun* run = glyphRunOf(c); run && run->glyphCache == cache) return c;
    return nullptr;
}

// A new grey-scale glyph fill taking its images from cache, linked to node
// and set up for its raster context.
RColor* newGlyphRecord(SObject* node, GlyphCache* cache) {
    auto* record = new RColor();
    record->setType(RColor::kGlyphMask);
    if (GlyphRun* run = glyphRunOf(record)) run->glyphCache = cache;
    if (node) {
        record->next = node->colors;
        node->colors = record;
        if (RasterContext* raster = node->rasterContext()) record->setup(raster);
    }
    return record;
}

// The sample factor a renderer works at: factor, or without one (0) the
// node's raster context's.
int32_t sampleFactorOf(SObject* node, int32_t factor) {
    if (factor <= 0) {
        RasterContext* raster = node ? node->rasterContext() : nullptr;
        factor = raster ? raster->aaFactor : 1;
    }
    return factor < 1 ? 1 : factor;
}

} // namespace

SCinnabarRenderer::SCinnabarRenderer(Cinnabar* r, SObject* n, RichEdit* field, const MATRIX& text,
                                     const MATRIX* line, int32_t factor)
    : renderer(r), lineMatrix(line ? *line : text) {
    setup(n, field, text, factor);
}

void SCinnabarRenderer::setup(SObject* n, RichEdit* field, const MATRIX& text, int32_t factor) {
    node = n;
    textField = field;
    textMatrix = text;
    sampleFactor = sampleFactorOf(node, factor);
    FMATRIX m;
    text.toFloat(m);
    const float f = float(sampleFactor);
    deviceMatrix = FMATRIX{m.a / f, m.b / f, m.c / f, m.d / f, float(text.tx) / f, float(text.ty) / f};
    angle = float(-std::atan2(double(m.b), double(m.a)));
    const double k = 20.0 / sampleFactor;
    scaleX = float(std::sqrt(double(m.a) * m.a + double(m.b) * m.b) * k);
    scaleY = float(k * std::sqrt(double(m.c) * m.c + double(m.d) * m.d));
    bounds.setEmpty();
    glyphScales = CinnabarGlyphScales{};
}

bool SCinnabarRenderer::takesAdvanced(SObject* node, int32_t factor) {
    TextRenderSettings* settings = TextRenderSettings::refresh(node);
    const bool forced = node && (node->renderFlags() & kForcedAdvanced);
    if (!forced && (!settings || settings->effectiveAntiAliasType() != TextRenderSettings::kAdvanced))
        return false;
    return !(node && node->displayList()) || sampleFactorOf(node, factor) < kMaxAdvancedSampleFactor;
}

bool SCinnabarRenderer::usesAdvanced() {
    return takesAdvanced(node, sampleFactor);
}

int32_t SCinnabarRenderer::gridFit() {
    TextRenderSettings* settings = TextRenderSettings::refresh(node);
    if (node && (node->renderFlags() & kForcedAdvanced)) return TextRenderSettings::kFitNone;
    const int32_t fallback = renderer ? renderer->defaultGridFit : TextRenderSettings::kDefaultFitPixel;
    return settings ? settings->effectiveGridFitType(fallback) : TextRenderSettings::kFitPixel;
}

void SCinnabarRenderer::setGridFit(int32_t value) {
    if (TextRenderSettings* settings = TextRenderSettings::of(node)) settings->gridFitType = value;
}

void SCinnabarRenderer::computeBounds() {
    bounds.setEmpty();
    if (!node || !node->character) return;
    SRECT local = node->character->shapeBounds;
    if (local.isEmpty()) return;
    local.xmin -= kBoundsMargin;
    local.ymin -= kBoundsMargin;
    local.xmax += kBoundsMargin;
    local.ymax += kBoundsMargin;
    const MATRIX& m = textField ? textMatrix : lineMatrix;
    const SPOINT corners[4] = {{local.xmin, local.ymin},
                               {local.xmax, local.ymin},
                               {local.xmin, local.ymax},
                               {local.xmax, local.ymax}};
    for (const SPOINT& p : corners) {
        SPOINT out;
        m.transformPoint(p, out);
        bounds.unionPoint(out);
    }
}

RColor* SCinnabarRenderer::prepare(bool boundsOnly, bool forceGrey, bool reuse) {
    TextRenderSettings::refresh(node);
    displayMode = renderer ? renderer->displayMode : 0;
    if (boundsOnly) {
        computeBounds();
        return nullptr;
    }
    // Every image is grey-scale.
    if (forceGrey || angle != 0) displayMode = 0;
    if (reuse)
        if (RColor* c = existingGlyphRecord(node, renderer)) return c;
    computeBounds();
    return newGlyphRecord(node, renderer);
}

bool SCinnabarRenderer::placeGlyph(CharacterRecord* font, RColor* record, int32_t fontId, uint16_t code,
                                   uint32_t color, int32_t heightTwips, int32_t px, int32_t py,
                                   bool measureOnly) {
    return place(font, record, fontId, code, color, heightTwips, float(px), float(py), measureOnly);
}

bool SCinnabarRenderer::placeIndexedGlyph(CharacterRecord* font, RColor* record, int32_t fontId,
                                          uint16_t glyph, uint32_t color, int32_t heightTwips, int32_t px,
                                          int32_t py) {
    if (!isEngineFont(font)) return false;
    return place(font, record, fontId, fonts::GlyphOutlineSource::kGlyphIndexCode + glyph, color, heightTwips,
                 float(px), float(py), false);
}

bool SCinnabarRenderer::measureGlyph(CharacterRecord* font, int32_t fontId, uint16_t code,
                                     int32_t heightTwips, float advanceTwips, float px, float py,
                                     GlyphAdvance& out) {
    if (!place(font, nullptr, fontId, code, 0, heightTwips, px, py, true)) return false;
    out.reference = advanceTwips * scaleX / 20.0f;
    const CinnabarGlyphScales& s = glyphScales;
    out.hinted = s.unfittedX != 0 ? out.reference * (s.fittedX / s.unfittedX) : out.reference;
    out.extra = s.snapX;
    return true;
}

bool SCinnabarRenderer::place(CharacterRecord* font, RColor* record, int32_t fontId, uint32_t code,
                              uint32_t color, int32_t heightTwips, float px, float py, bool measureOnly) {
    if (!renderer || !font) return false;
    if (font != lastFont_) {
        lastFont_ = font;
        lastContent_ = glyphContentOf(font);
        if (!lastContent_ && node) lastContent_ = glyphContentOf(node->character);
    }
    GlyphContent* content = lastContent_;
    if (!content) return false;
    const bool engine = isEngineFont(font);
    Cinnabar::Hold hold(*renderer);

    int32_t d = gridFit();
    float a = angle;
    if (d != 0 && a > -0.001f && a < 0.001f) a = 0;
    GlyphRun* run = glyphRunOf(record);

    auto* table = static_cast<CsmFontTable*>(font->csmTable);
    if (!table) {
        std::string name = "Builtin-Notdef";
        if (!engine) {
            if (!font->fontName(name)) {
                content->flagContentError();
                return false;
            }
        }
        table = renderer->findFontTable(content, name, font);
        if (!table) return false;
        font->csmTable = table;
    }

    const float size = float(heightTwips) * scaleY / 20.0f;
    const bool overrides = content->textAntiAliasType() != GlyphContent::kAntiAliasDefault;
    const int32_t colorType = csmColorType(color);
    const TextRenderSettings* settings = run ? TextRenderSettings::of(node) : nullptr;
    const float sharpness = settings ? settings->sharpness : 0,
                thickness = settings ? settings->thickness : 0;
    DerivedEntry& memo = derived_;
    if (memo.table != table || memo.generation != table->generation || memo.size != size ||
        memo.colorType != colorType || memo.overrides != overrides || memo.forRecord != (run != nullptr) ||
        memo.sharpness != sharpness || memo.thickness != thickness) {
        const CsmEntry* lower = nullptr;
        const CsmEntry* upper = nullptr;
        table->bracketForText(&renderer->csmTables, node != nullptr, overrides, size, colorType, lower,
                              upper);
        if (!lower && !upper)
            table->bracketForText(&renderer->csmTables, node != nullptr, overrides, size, 1 - colorType,
                                  lower, upper);
        const CsmEntry fallback = CsmEntry::defaultEntry();
        if (!lower && !upper) lower = &fallback;
        memo.working = CsmEntry::defaultEntry();
        if (run) memo.working.derive(sharpness, thickness, size, lower, upper);
        memo.table = table;
        memo.generation = table->generation;
        memo.size = size;
        memo.colorType = colorType;
        memo.overrides = overrides;
        memo.forRecord = run != nullptr;
        memo.sharpness = sharpness;
        memo.thickness = thickness;
    }
    const CsmEntry& working = memo.working;

    const FMATRIX& m = deviceMatrix;
    float x = m.tx + m.a * px + m.c * py;
    float y = m.ty + m.b * px + m.d * py;
    const int32_t degrees = Cinnabar::wholeDegrees(a);
    if (degrees % 90 == 0) {
        const bool quarter = degrees % 180 != 0;
        if (!engine) {
            if (d == 1) {
                x = std::rint(8 * x + 4) / 8;
                y = std::rint(y);
            } else {
                x = std::rint(2 * x) / 2;
                y = d == 0 ? std::rint(2 * y) / 2 : std::rint(y);
            }
        } else if (quarter) {
            x = d != 0 ? std::rint(x) : std::rint(2 * x) / 2;
            y = std::rint(2 * y) / 2;
        } else if (d == 1) {
            x = std::rint(8 * x) / 8;
            y = std::rint(y);
        } else {
            x = std::rint(2 * x) / 2;
            y = d == 0 ? std::rint(2 * y) / 2 : std::rint(y);
        }
    }

    const int32_t fontVersion = content->glyphContentVersion();
    const int32_t rootVersion = content->rootContentVersion();
    const int16_t quarterSize = int16_t(std::rint(heightTwips / 5.0));
    int32_t fit = d;
    if (a != 0) fit = kFitNone;
    if (fit == kFitPixels && fontVersion >= contentversion::kPixelFitGlyphIndexes &&
        code < fonts::GlyphOutlineSource::kGlyphIndexCode && alignsStems(code))
        fit = kFitStems;
    CinnabarLayoutParams params{};
    params.penX = x;
    params.penY = -y;
    params.size = float(quarterSize) * 0.25f;
    params.resolution = 72;
    params.scaleX = scaleX;
    params.scaleY = scaleY;
    params.centreX = x;
    params.centreY = -y;
    params.angle = a;
    params.renderMode = displayMode;
    params.fitType = fit;
    params.firstCutoff = working.outsideCutoff;
    params.secondCutoff = working.insideCutoff;
    params.gamma = 1.0f;
    params.lcdFilter = rootVersion >= contentversion::kLcdGlyphFilter ? 1 : 0;
    params.lcdStrength = rootVersion == contentversion::kLcdGlyphFilter ? 1.0f : 0.5f;
    const int32_t halfPixel = fontVersion >= contentversion::kHalfPixelGlyphs ? 1 : 0;

    // A glyph whose image the cache holds is placed from it at once: its
    // box is the image's, and the run finds it ready.
    GlyphEntry entry;
    entry.color = color;
    GlyphDescription& g = entry.description;
    g.font = font;
    g.glyph = code;
    g.fontId = fontId;
    g.x = x;
    g.y = -y;
    g.quarterSize = quarterSize;
    g.angle = a;
    g.scaleX = scaleX;
    g.scaleY = scaleY;
    g.gridFit = uint8_t(fit);
    g.mode = uint8_t(displayMode);
    if (run && !measureOnly && renderer->attachCachedImage(entry, working, content)) {
        lastX = x;
        lastY = -y;
        lastGridFit = fit;
        if (!run->addGlyph(entry, working.settings()))
            renderer->releaseImage(Cinnabar::imageOf(entry.bitmap));
        return true;
    }

    const float hint = engine ? Cinnabar::hintSizeFor(quarterSize, fit, a, scaleX, scaleY) : 0.0f;
    const uint32_t key[3] = {uint32_t(fontId), code, Cinnabar::keyWord(hint)};
    CinnabarCache* outlines = renderer->outlineCache();
    int32_t found = 0;
    CinnabarCacheEntry** link = nullptr;
    ImpOutline* outline =
        outlines ? static_cast<ImpOutline*>(cinnabarCacheLookup(renderer->core, outlines, key, 1, &found,
                                                                renderer->cacheStamp, &link))
                 : nullptr;
    CinnabarRenderSettings renderSettings{};
    CinnabarPlacement placement{};
    CinnabarGridInfo grid{};
    if (found) {
        if (!outline) return false;
        cinnabarLayoutGlyph(renderer->core, outline, &params, &renderSettings, &placement, &glyphScales,
                            &grid, halfPixel);
    } else {
        fonts::GlyphOutlineSource source(renderer, font, code);
        if (!(engine ? source.fromEngine(hint) : source.fromShape(content))) return false;
        applyZones(content, font, *source.outline());
        cinnabarLayoutRecord(renderer->core, source.outline(), &params, &renderSettings, &placement,
                             &glyphScales, &grid, halfPixel);
        ImpOutline* made = cinnabarMakeOutline(renderer->core, source.outline());
        if (!made) return false;
        if (!outlines ||
            cinnabarCacheInsert(renderer->core, outlines, link, key, made, renderer->cacheStamp) != 0)
            cinnabarFreeOutline(renderer->core, made);
    }
    lastX = x;
    lastY = -y;
    lastGridFit = fit;
    if (measureOnly) return true;

    entry.top = -(placement.bottom + placement.height);
    entry.bottom = -placement.bottom;
    entry.left = entry.right = 0;
    if (run) run->addGlyph(entry, working.settings());
    return true;
}

RColor* Cinnabar::prepareDeviceGlyphs(SObject* node, const SRECT& lineBounds, bool forceGrey, bool& lcd,
                                      SRECT& area) {
    (void)forceGrey;
    lcd = false;
    area = lineBounds;
    if (!area.isEmpty()) {
        area.xmin = int32_t(std::floor(area.xmin / 4.0)) * 4;
        area.ymin = int32_t(std::floor(area.ymin / 4.0)) * 4;
        area.xmax = int32_t(std::ceil(area.xmax / 4.0)) * 4;
        area.ymax = int32_t(std::ceil(area.ymax / 4.0)) * 4;
    }
    if (RColor* c = existingGlyphRecord(node, this)) return c;
    return newGlyphRecord(node, this);
}

} // namespace player
