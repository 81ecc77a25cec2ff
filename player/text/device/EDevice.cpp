#include "player/text/device/EDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "bytes/ByteCursor.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/SObject.h"
#include "player/display/ShapeEdges.h"
#include "player/display/TextGlyphRenderer.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/text/device/Utf8Text.h"

namespace player::richtext {

namespace {

constexpr uint16_t kThirdFormTag = 75;
constexpr int32_t kThirdFormEm = 20480;
constexpr int32_t kClassicEm = 1024;
constexpr uint8_t kSmallTextFont = 0x20;
constexpr int32_t kFirstKerningVersion = 8;
constexpr int32_t kFirstRoundingVersion = 7;
constexpr int32_t kFirstUtf8Version = 6;
// References to another definition are followed at most this deep.
constexpr int32_t kMaxReferenceDepth = 64;

// Font data is outside input: every read is bounded by the data, and a read
// past its end gives 0 and marks the reader.
struct FontDataReader {
    const uint8_t* data;
    size_t length;
    bool overrun = false;
    uint16_t u16(int64_t at) {
        bytes::ByteCursor c(data, length);
        if (at < 0)
            c.fail();
        else
            c.seek(size_t(at));
        uint16_t value = c.le16();
        overrun |= c.failed();
        return value;
    }
};

int32_t emOf(const CharacterRecord* font) {
    return font->tagCode == kThirdFormTag ? kThirdFormEm : kClassicEm;
}

bool wideCodes(const CharacterRecord* font) {
    return (font->fontFlags & CharacterRecord::kWideCodes) != 0;
}

// The layout block after the code table.
int64_t layoutBlockAt(const CharacterRecord* font, int32_t codeTable) {
    return int64_t(codeTable) + int64_t(font->glyphCount) * (wideCodes(font) ? 2 : 1);
}

} // namespace

void EEdgeList::clear() {
    REdge::freeList(edges);
    edges = nullptr;
    while (colors) {
        RColor* next = colors->next;
        delete colors;
        colors = next;
    }
}

EDevice::EDevice() {
    clipRect.xmin = clipRect.ymin = kUnboundedMin;
    clipRect.xmax = clipRect.ymax = kUnboundedMax;
}

int32_t EDevice::divide(int32_t a, int32_t b) const {
    if (b == 0) return 0;
    if (b == -1) return int32_t(-int64_t(a));
    return a / b;
}

void EDevice::setCharFormat(const ECharFormat& format, int32_t version) {
    // A format of the same appearance keeps the font found for it.
    if (!(fontLooked_ && fontVersion_ == version && current_.sameAppearance(format))) fontLooked_ = false;
    fontVersion_ = version;
    current_.assign(format);
    formatSelected = true;
}

void EDevice::beginDraw(DeviceClipScope* target) {
    if (target) {
        surface = target->surface;
        clipRect = target->clip;
    }
    if (nesting++ > 0) return;
    kind = owner && (owner->fieldFlags() & TextDeviceOwner::kEmbeddedFonts) ? kEmbeddedFonts : kDeviceFonts;
    if (kind == kDeviceFonts) beginDevice(target);
}

bool EDevice::leaveNesting() {
    if (nesting == 0) return false;
    return --nesting == 0;
}

void EDevice::resetTarget() {
    surface = nullptr;
    formatSelected = false;
    kind = kNone;
}

void EDevice::endDraw() {
    if (!leaveNesting() || kind != kDeviceFonts) return;
    finishDevicePass();
    resetTarget();
}

// ---- Embedded fonts

uint32_t EDevice::loadedMoviesGeneration() const {
    ScriptPlayer* movie = owner ? owner->fontMovie() : nullptr;
    return movie && movie->host() ? movie->host()->loadedMoviesGeneration() : 0;
}

CharacterRecord* EDevice::embeddedFont(int32_t& codeTableOffset) {
    const uint32_t generation = loadedMoviesGeneration();
    if (!fontLooked_ || generation != fontMoviesGeneration_) {
        font_ = findEmbeddedFont(current_, fontCodeTable_);
        fontLooked_ = true;
        fontMoviesGeneration_ = generation;
    }
    codeTableOffset = fontCodeTable_;
    return font_;
}

CharacterRecord* EDevice::findEmbeddedFont(const ECharFormat& format, int32_t& codeTableOffset) {
    codeTableOffset = 0;
    ScriptPlayer* movie = owner ? owner->fontMovie() : nullptr;
    if (!movie) return nullptr;
    const std::string& name = format.font().nameFor(version());
    if (name.empty()) return nullptr;
    CharacterRecord* font = movie->findFontByName(name);
    bool followed = false;
    for (int32_t depth = 0; font && font->kind == kPlaceholderChar; ++depth) {
        // A reference stands for the definition its data points at.
        followed = true;
        font = depth < kMaxReferenceDepth ? static_cast<CharacterRecord*>(const_cast<void*>(font->data))
                                          : nullptr;
    }
    if (!font && !followed) {
        const int32_t style = int32_t(
            format.flags & (ECharFormat::kBold | ECharFormat::kItalic | ECharFormat::kDoubleByteFont));
        font = movie->findFont(name, style, false, 0);
        // Then every other movie the player has loaded, in load order.
        if (ContentHost* host = movie->host()) {
            const std::vector<ScriptPlayer*>& loaded = host->loadedMovies();
            for (size_t i = 0; !font && i < loaded.size(); ++i)
                if (loaded[i] != movie) font = loaded[i]->findFont(name, style, false, 0);
        }
    }
    if (!font || font->kind != kFontChar || font->tagCode == CharacterRecord::kCompactFontTag ||
        !(font->fontFlags & CharacterRecord::kFontLayout) || !font->fontData)
        return nullptr;
    const int32_t offset = font->codeTableOffset();
    if (font->dataLength == CharacterRecord::kNoLength || offset < 0 ||
        size_t(offset) > font->fontDataLength) {
        if (owner) owner->flagContentError();
        return nullptr;
    }
    codeTableOffset = offset;
    return font;
}

uint16_t EDevice::glyphIndexOf(const CharacterRecord* font, int32_t codeTableOffset, uint16_t code) {
    if (!font || font->tagCode == CharacterRecord::kCompactFontTag || !font->fontData ||
        font->glyphCount == 0)
        return CharacterRecord::kNoGlyph;
    const bool wide = wideCodes(font);
    const size_t entry = wide ? 2 : 1;
    // The part of the code table inside the data; codes past it are missing.
    if (codeTableOffset < 0 || size_t(codeTableOffset) > font->fontDataLength)
        return CharacterRecord::kNoGlyph;
    const size_t room = (font->fontDataLength - size_t(codeTableOffset)) / entry;
    const int32_t count = int32_t(std::min<size_t>(font->glyphCount, room));
    const uint8_t* table = font->fontData + codeTableOffset;
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint16_t at = wide ? bytes::loadLe16(table + 2 * mid) : table[mid];
        if (code < at)
            hi = mid - 1;
        else if (code > at)
            lo = mid + 1;
        else
            return uint16_t(mid);
    }
    return CharacterRecord::kNoGlyph;
}

const uint16_t* EDevice::mapGlyphs(const ECharFormat& format, const EChar* run, int32_t count) {
    if (count <= 0 || !run) return nullptr;
    int32_t offset = 0;
    CharacterRecord* font = &format == &current_ ? embeddedFont(offset) : findEmbeddedFont(format, offset);
    if (glyphs_.size() < size_t(count)) glyphs_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) glyphs_[size_t(i)] = glyphIndexOf(font, offset, run[i].code);
    return glyphs_.data();
}

const std::unordered_map<uint32_t, int16_t>* EDevice::kerningTableOf(const ECharFormat& format) {
    int32_t offset = 0;
    CharacterRecord* font = &format == &current_ ? embeddedFont(offset) : findEmbeddedFont(format, offset);
    return font ? &font->kerning : nullptr;
}

double EDevice::measureRun(const EChar* run, const uint16_t* nextCode, int32_t count, int32_t* kerningOut,
                           TextGlyphRenderer* glyphContext, double startX) {
    if (kind == kDeviceFonts) return measureDeviceRun(run, count, version());
    if (kind != kEmbeddedFonts || count <= 0 || !run) return 0;
    int32_t codeTable = 0;
    CharacterRecord* font = embeddedFont(codeTable);
    if (!font) return 0;
    FontDataReader reader{font->fontData, font->fontDataLength};
    const int64_t advances = layoutBlockAt(font, codeTable) + 6;
    const uint16_t* glyphs = glyphIndices(run, count);
    if (!glyphs) return 0;

    const int32_t v = version();
    const std::unordered_map<uint32_t, int16_t>* kerning = nullptr;
    int32_t spacing = 0;
    if (v >= kFirstKerningVersion) {
        if (kerningEnabled()) kerning = kerningTable();
        if (letterSpacing() != 0)
            spacing = owner ? owner->toDeviceUnits(letterSpacing(), false) : letterSpacing();
    }
    const bool rounding = v >= kFirstRoundingVersion && (font->fontFlags & kSmallTextFont);
    const int64_t size = std::abs(int64_t(fontHeight()));
    const int64_t em = emOf(font);
    // The renderer measures only fonts it can draw: shape fonts with glyphs.
    const bool floats = glyphContext && font->glyphCount > 0;
    const bool advanced = floats && glyphContext->usesAdvanced();
    const int32_t height = int32_t(std::min<int64_t>(size, INT32_MAX));

    int64_t sum = 0;
    float floatSum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t glyph = glyphs[i];
        if (glyph == CharacterRecord::kNoGlyph || glyph >= font->glyphCount) continue;
        int64_t advance = reader.u16(advances + 2 * int64_t(glyph));
        int32_t pair = 0;
        if (kerning && !kerning->empty()) {
            const uint32_t following = i + 1 < count ? run[i + 1].code : nextCode ? *nextCode : 0;
            const auto it = kerning->find(uint32_t(run[i].code) << 16 | following);
            if (it != kerning->end()) pair = it->second;
        }
        advance += pair;
        if (floats) {
            float twips = float(advance) * float(size) / float(em);
            const uint16_t code = run[i].code;
            TextGlyphRenderer::GlyphAdvance measured;
            if (advanced && glyph != 0 && !isUnmeasuredSpace(code) &&
                glyphContext->measureGlyph(font, font->id, code, height, twips, float(startX) + floatSum, 0,
                                           measured) &&
                measured.reference > 0)
                twips = measured.extra * 20 + twips * measured.hinted / measured.reference;
            twips += float(spacing);
            if (rounding) twips = std::ceil(twips / 20.0f) * 20.0f;
            floatSum += twips;
        } else {
            int64_t twips = advance * size / em + spacing;
            if (rounding) twips = (twips + 19) / 20 * 20;
            sum += twips;
        }
        if (i == count - 1 && kerning && kerningOut) *kerningOut = int32_t(-(int64_t(pair) * size / em));
    }
    if (reader.overrun && owner) owner->flagContentError();
    return floats ? double(floatSum) : double(sum);
}

void EDevice::fontMetrics(int32_t& ascent, int32_t& descent, int32_t& mid) {
    switch (kind) {
    case kDeviceFonts:
        deviceMetrics(ascent, descent, mid);
        break;
    case kEmbeddedFonts: {
        ascent = descent = mid = 0;
        int32_t codeTable = 0;
        CharacterRecord* font = embeddedFont(codeTable);
        if (!font) break;
        FontDataReader reader{font->fontData, font->fontDataLength};
        const int64_t at = layoutBlockAt(font, codeTable);
        const int64_t size = std::abs(int64_t(fontHeight()));
        const int64_t em = emOf(font);
        ascent = int32_t(int64_t(reader.u16(at)) * size / em);
        descent = int32_t(int64_t(reader.u16(at + 2)) * size / em);
        mid = (ascent + descent) / 2;
        if (reader.overrun && owner) owner->flagContentError();
        break;
    }
    default:
        break;
    }
}

// ---- Fills and drawing

RColor* EDevice::solidFill(uint32_t argb, RColor** list, RasterContext* raster) {
    if (!list) return nullptr;
    if (owner && owner->drawsAsMask()) {
        // A mask's glyphs and boxes fill one clip fill, in no colour.
        for (RColor* f = *list; f; f = f->next)
            if (f->kind == RColor::kMask) return f;
        return makeClipFill(raster, list);
    }
    if (owner) argb = owner->fieldColorTransform().applyToColor(argb);
    uint32_t highest = 0;
    for (RColor* f = *list; f; f = f->next) {
        if (f->kind == RColor::kSolid && f->cacheKey == argb) return f;
        highest = std::max(highest, f->orderKey);
    }
    auto* fill = new RColor();
    fill->setSolid(nullptr, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    fill->cacheKey = argb;
    fill->orderKey = highest + 1;
    fill->raster = raster;
    fill->next = *list;
    *list = fill;
    if (raster) fill->setup(raster);
    return fill;
}

MATRIX EDevice::gpuDrawMatrix() const {
    if (kind == kEmbeddedFonts && owner) return owner->fieldDeviceMatrix();
    MATRIX m = MATRIX::identity(false);
    const int32_t s = owner ? owner->sampleFactor() : 1;
    m.setScale(s * 65536, s * 65536);
    return m;
}

void EDevice::fillRect(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, uint32_t argb) {
    if (IGPUCompositing* gpu = owner ? owner->gpuInterface() : nullptr) {
        if (gpu->setTextFill(gpuDrawMatrix(), argb))
            gpu->fillTextRect(float(xmin), float(ymin), float(xmax), float(ymax));
        return;
    }
    if (kind == kDeviceFonts) {
        fillDeviceRect(SRECT{xmin, xmax, ymin, ymax}, argb);
        return;
    }
    EdgeTarget target;
    if (kind != kEmbeddedFonts || !owner || !owner->edgeTarget(true, target)) return;
    RColor* fill = solidFill(argb, target.colors, target.raster);
    if (!fill) return;
    EdgeSink sink(target.player, target.displayList, target.edges);
    addRectEdges(SRECT{xmin, xmax, ymin, ymax}, owner->fieldDeviceMatrix(), fill, target.aaFactor, sink,
                 nullptr);
}

void EDevice::drawBackgroundAndBorder(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, uint32_t border,
                                      uint32_t background, bool drawBorder, bool drawBackground) {
    if (!drawBorder && !drawBackground) return;
    if (IGPUCompositing* gpu = owner ? owner->gpuInterface() : nullptr) {
        const ColorTransform& ct = owner->fieldColorTransform();
        const float grow = kind == kDeviceFonts ? 0.5f : 0.0f;
        const float x0 = float(xmin) + grow, y0 = float(ymin) + grow, x1 = float(xmax) + grow,
                    y1 = float(ymax) + grow;
        const MATRIX m = gpuDrawMatrix();
        if (drawBackground && gpu->setTextFill(m, ct.applyToColor(background)))
            gpu->fillTextRect(x0, y0, x1, y1);
        if (drawBorder && gpu->setTextFill(m, ct.applyToColor(border)))
            gpu->strokeTextRect(x0, y0, x1, y1, 1.0f);
        return;
    }
    if (kind == kDeviceFonts) {
        if (drawBackground) fillRect(xmin, ymin, xmax, ymax, background);
        if (drawBorder) {
            drawLine(xmin, ymin, xmax, ymin, border, false);
            drawLine(xmax, ymin, xmax, ymax, border, false);
            drawLine(xmax, ymax, xmin, ymax, border, false);
            drawLine(xmin, ymax, xmin, ymin, border, false);
        }
        return;
    }
    EdgeTarget target;
    if (kind != kEmbeddedFonts || !owner || !owner->edgeTarget(true, target)) return;
    const SRECT rect{xmin, xmax, ymin, ymax};
    const MATRIX& m = owner->fieldDeviceMatrix();
    if (drawBackground) {
        if (RColor* fill = solidFill(background, target.colors, target.raster)) {
            EdgeSink sink(target.player, target.displayList, target.edges);
            addRectEdges(rect, m, fill, target.aaFactor, sink, nullptr);
        }
    }
    if (drawBorder) {
        if (RColor* fill = solidFill(border, target.colors, target.raster)) {
            EdgeBuilder builder(target.player, target.displayList, target.edges, 0, 0);
            // A border is a pixel wide.
            builder.minWidth = std::max(target.aaFactor, 1);
            EdgeSink sink(target.player, target.displayList, target.edges);
            addRectEdges(rect, m, fill, target.aaFactor, sink, &builder);
            builder.finishPath();
        }
    }
}

void EDevice::drawEmbeddedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb,
                               bool intoField) {
    EdgeTarget target;
    if (kind != kEmbeddedFonts || !owner || !owner->edgeTarget(intoField, target)) return;
    RColor* fill = solidFill(argb, target.colors, target.raster);
    if (!fill) return;
    const MATRIX& m = owner->fieldDeviceMatrix();
    SPOINT a, b;
    m.transformPoint({x1, y1}, a);
    m.transformPoint({x2, y2}, b);
    EdgeBuilder builder(target.player, target.displayList, target.edges, 0, 0);
    builder.minWidth = std::max(target.aaFactor, 1);
    builder.setLineStyle(1, fill);
    SCURVE segment;
    segment.set(a, a, b);
    segment.isLine = 1;
    builder.addSegment(segment);
    builder.finishPath();
}

void EDevice::beginGpuClip(IGPUCompositing* gpu, const SRECT& rect) {
    if (!gpu || !owner) return;
    if (kind == kDeviceFonts) {
        gpuClip = rect;
        return;
    }
    const MATRIX& m = owner->fieldDeviceMatrix();
    if (m.isOffAxis() && !gpu->rectangularClipsOnly()) {
        gpu->pushTextClip(rect, &m);
        gpuTransformedClip = true;
        return;
    }
    SRECT mapped;
    m.transformRect(rect, mapped);
    mapped.scaleDownBySamples(owner->sampleFactor());
    gpu->pushTextClip(mapped, nullptr);
    gpuRectClip = true;
}

void EDevice::endGpuClip(IGPUCompositing* gpu) {
    if (!gpu) return;
    if (gpuTransformedClip) gpu->popTextClip();
    if (gpuRectClip) gpu->popTextClip();
    gpuTransformedClip = gpuRectClip = false;
}

void EDevice::drawGpuLine(IGPUCompositing* gpu, int32_t thickness, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, uint32_t argb) {
    if (!gpu) return;
    float fx1 = float(x1), fy1 = float(y1), fx2 = float(x2), fy2 = float(y2);
    if (kind == kDeviceFonts) {
        if (!gpuRectClip) {
            gpu->pushTextClip(gpuClip, nullptr);
            gpuRectClip = true;
        }
        // A pixel-wide line lies on the pixel centres.
        if (x1 == x2) fx1 = fx2 = fx1 + 0.5f;
        if (y1 == y2) fy1 = fy2 = fy1 + 0.5f;
    }
    if (gpu->setTextFill(gpuDrawMatrix(), argb)) gpu->drawTextLine(fx1, fy1, fx2, fy2, float(thickness));
}

// ---- Drawing runs

int32_t EDevice::snapToPixel(int32_t value) {
    const int32_t r = value % 20;
    if (r < 10) return value - r;
    return int32_t((int64_t(value) + 10) / 20 * 20);
}

int32_t EDevice::snapToSamples(int32_t value, int32_t factor) {
    if (factor <= 1) return value;
    const int32_t half = factor / 2;
    const int32_t r = value % factor;
    if (r < half) return value - r;
    const int64_t v = int64_t(value) + half;
    return int32_t(v - v % factor);
}

void EDevice::drawRun(float x, float y, const EChar* run, const uint16_t* nextCode, int32_t count,
                      uint32_t argb, TextGlyphRenderer* glyphContext, RColor* fillList) {
    if (!run || count <= 0) return;
    ++drawnRuns;
    if (kind == kDeviceFonts) {
        // A mask's runs are outlines whatever the target.
        IGPUCompositing* gpu = owner && !owner->drawsAsMask() ? owner->gpuInterface() : nullptr;
        if (gpu)
            drawDeviceRunOnGpu(gpu, run, count, int32_t(x), int32_t(y), argb);
        else
            drawDeviceRun(run, count, int32_t(x), int32_t(y), argb);
        return;
    }
    if (kind != kEmbeddedFonts || !owner) return;
    const int32_t v = version();
    int32_t codeTable = 0;
    CharacterRecord* font = embeddedFont(codeTable);
    if (!font) return;
    FontDataReader reader{font->fontData, font->fontDataLength};
    const int64_t advances = layoutBlockAt(font, codeTable) + 6;
    const uint16_t* mapped = glyphIndices(run, count);
    if (!mapped) return;
    // The glyph array is the device's until its next call: drawing keeps a
    // copy.
    const std::vector<uint16_t> glyphs(mapped, mapped + count);
    const std::unordered_map<uint32_t, int16_t>* kerning = nullptr;
    int32_t spacing = 0;
    if (v >= kFirstKerningVersion) {
        if (kerningEnabled()) kerning = kerningTable();
        if (letterSpacing() != 0) spacing = owner->toDeviceUnits(letterSpacing(), false);
    }
    prepareFormat(v);
    const bool snapping = v >= kFirstRoundingVersion && (font->fontFlags & kSmallTextFont);
    const int64_t size = std::abs(int64_t(fontHeight()));
    const int64_t em = emOf(font);
    const int32_t height = int32_t(std::min<int64_t>(size, INT32_MAX));
    auto kerningOf = [&](int32_t i) -> int32_t {
        if (!kerning || kerning->empty()) return 0;
        const uint32_t following = i + 1 < count ? run[i + 1].code : nextCode ? *nextCode : 0;
        const auto it = kerning->find(uint32_t(run[i].code) << 16 | following);
        return it != kerning->end() ? it->second : 0;
    };
    auto advanceOf = [&](uint16_t glyph) { return int64_t(reader.u16(advances + 2 * int64_t(glyph))); };
    IGPUCompositing* gpu = owner->gpuInterface();

    if (glyphContext && fillList && font->glyphCount > 0 && glyphContext->usesAdvanced()) {
        // The glyph renderer places each glyph at its unrounded pen.
        uint32_t color = owner->fieldColorTransform().applyToColor(argb);
        const uint32_t a = color >> 24;
        if (!gpu && a < 255) {
            auto pm = [&](int shift) { return ((color >> shift & 0xFF) * (a + 1)) >> 8; };
            color = a << 24 | pm(16) << 16 | pm(8) << 8 | pm(0);
        }
        float pen = x;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t glyph = glyphs[size_t(i)];
            if (glyph == CharacterRecord::kNoGlyph || glyph >= font->glyphCount) continue;
            const uint16_t code = run[i].code;
            glyphContext->placeGlyph(font, fillList, font->id, code, color, height, int32_t(std::lround(pen)),
                                     int32_t(std::lround(y)), false);
            float twips = float(advanceOf(glyph) + kerningOf(i)) * float(size) / float(em);
            TextGlyphRenderer::GlyphAdvance measured;
            if (glyph != 0 && !isUnmeasuredSpace(code) &&
                glyphContext->measureGlyph(font, font->id, code, height, twips, pen, y, measured) &&
                measured.reference > 0)
                twips = measured.extra * 20 + twips * measured.hinted / measured.reference;
            twips += float(spacing);
            if (snapping) twips = std::ceil(twips / 20.0f) * 20.0f;
            pen += twips;
        }
        if (reader.overrun) owner->flagContentError();
        return;
    }

    // Outlines: each glyph's shape under the glyph matrix at the pen,
    // concatenated with the field's device matrix.
    MATRIX device = owner->fieldDeviceMatrix();
    const bool floats = device.floatForm();
    MATRIX g = MATRIX::identity(floats);
    if (floats)
        g._fp.a = g._fp.d = float(size) / float(em);
    else
        g._fixed.a = g._fixed.d = int32_t(std::min<int64_t>(size * 65536 / em, INT32_MAX));
    const int32_t factor = owner->sampleFactor();
    int32_t penX = int32_t(x), penY = int32_t(y);
    if (snapping) {
        penX = snapToPixel(penX);
        penY = snapToPixel(penY);
    }
    auto* meshes = gpu ? dynamic_cast<GpuShapeDrawing*>(gpu) : nullptr;
    EdgeTarget target;
    const bool software = !gpu && owner->edgeTarget(false, target);
    if (!meshes && !software) return;
    RColor* fill = software ? solidFill(argb, target.colors, target.raster) : nullptr;
    if (software && !fill) return;
    SObject* node = owner->ownerNode();
    DisplayHost* player = node ? node->host() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t glyph = glyphs[size_t(i)];
        if (glyph == CharacterRecord::kNoGlyph || glyph >= font->glyphCount) continue;
        MATRIX at = g, glyphDevice;
        at.tx = penX;
        at.ty = penY;
        MATRIX::concat(at, device, glyphDevice);
        if (snapping && factor > 1) {
            glyphDevice.tx = snapToSamples(glyphDevice.tx, factor);
            glyphDevice.ty = snapToSamples(glyphDevice.ty, factor);
        }
        const int64_t offset = glyphShapeOffset(font, glyph);
        if (offset < 0) {
            owner->flagContentError();
            return;
        }
        if (meshes) {
            meshes->drawGlyph(font, glyph, font->fontData + offset,
                              int32_t(font->fontDataLength - size_t(offset)), glyphDevice,
                              owner->fieldColorTransform(), nullptr, argb);
        } else {
            ShapeEdgeTarget shapes;
            shapes.player = target.player;
            shapes.displayList = target.displayList;
            shapes.raster = target.raster;
            shapes.edges = target.edges;
            shapes.colors = target.colors;
            GlyphEdgeStyle style;
            style.colorTransform = owner->fieldColorTransform();
            style.aaFactor = target.aaFactor;
            style.fill = fill;
            if (!addGlyphShapeEdges(player, node, font, offset, glyphDevice, style, shapes)) {
                owner->flagContentError();
                return;
            }
        }
        int64_t step = (advanceOf(glyph) + kerningOf(i)) * size / em + spacing;
        if (snapping) step = (step + 19) / 20 * 20;
        penX = int32_t(std::clamp<int64_t>(penX + step, INT32_MIN, INT32_MAX));
    }
    if (reader.overrun) owner->flagContentError();
}

// ---- Text conversions

std::string EDevice::narrowText(const EChar* run, int32_t count, int32_t version) {
    std::string out;
    if (!run || count <= 0) return out;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = run[i].code;
        if (version < kFirstUtf8Version) {
            if (c >= 256) out.push_back(char(c >> 8));
            out.push_back(char(c & 0xFF));
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && run[i + 1].code >= 0xDC00 &&
            run[i + 1].code < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (run[++i].code - 0xDC00u);
        appendUtf8(out, c);
    }
    return out;
}

std::u16string EDevice::wideText(const EChar* run, int32_t count) {
    std::u16string out;
    for (int32_t i = 0; run && i < count; ++i) out.push_back(char16_t(run[i].code));
    return out;
}

bool EDevice::isAsciiRun(const EChar* run, int32_t count) {
    for (int32_t i = 0; run && i < count; ++i)
        if (run[i].code >= 128) return false;
    return true;
}

} // namespace player::richtext
