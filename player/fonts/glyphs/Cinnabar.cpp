#include "player/fonts/glyphs/Cinnabar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "gc/GCSpinLock.h"
#include "player/display/CharacterRecord.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/fonts/glyphs/GlyphImages.h"
#include "player/fonts/glyphs/GlyphOutlineSource.h"
#include "player/fonts/glyphs/core/GlyphLayout.h"
#include "player/fonts/glyphs/core/GlyphRender.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/CriticalSection.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/raster/RColor.h"

namespace player {

using namespace cinnabar;

namespace {

constexpr uint32_t kEntryLimit = 13631488;
constexpr uint32_t kBucketBits = 13;
constexpr uint32_t kOutlineKeyWords = 3;
constexpr uint32_t kImageKeyWords = 11;

// The run's view of an image, kept in the image's extra words after the
// grid words, with a link back to the image.
struct ImageTail {
    GlyphBitmap bitmap;
    CinnabarImage* image;
};
static_assert(sizeof(ImageTail) <= 4 * (Cinnabar::kImageExtraWords - Cinnabar::kGridWords));

ImageTail* tailOf(CinnabarImage* image) {
    return reinterpret_cast<ImageTail*>(image->extra + Cinnabar::kGridWords);
}

} // namespace

GlyphContent* glyphContentOf(const CharacterRecord* record) {
    return record ? dynamic_cast<GlyphContent*>(record->content) : nullptr;
}

Cinnabar::Cinnabar(CriticalSection* lock) : core(cinnabarCreate(nullptr)), lock_(lock) {
    csmTables.addBuiltInTables();
}

Cinnabar::~Cinnabar() {
    if (outlineCache_) cinnabarCacheDestroy(core, outlineCache_);
    if (imageCache_) cinnabarCacheDestroy(core, imageCache_);
    cinnabarDestroy(core);
}

void Cinnabar::lock() {
    if (lock_)
        lock_->lock();
    else
        ownLock_.lock();
}

void Cinnabar::unlock() {
    if (lock_)
        lock_->unlock();
    else
        ownLock_.unlock();
}

Cinnabar::Hold::Hold(Cinnabar& c) : c_(c) {
    c_.lock();
}
Cinnabar::Hold::~Hold() {
    c_.unlock();
}

CinnabarCache* Cinnabar::makeCache(CinnabarCache*& slot, uint32_t budget, uint32_t kind, uint32_t keyWords) {
    if (slot) return slot;
    CinnabarCacheConfig config{budget, kEntryLimit, kind, kBucketBits, keyWords};
    slot = cinnabarCacheCreate(core, &config);
    return slot;
}

CinnabarCache* Cinnabar::outlineCache() {
    return makeCache(outlineCache_, uint32_t(outlineBudget), kCachePlainBlocks, kOutlineKeyWords);
}

CinnabarCache* Cinnabar::imageCache() {
    return makeCache(imageCache_, uint32_t(imageBudget), kCacheImages, kImageKeyWords);
}

void Cinnabar::trimCaches(uint32_t stamp) {
    Hold hold(*this);
    if (outlineCache_) cinnabarCacheTrim(core, outlineCache_, stamp);
    if (imageCache_) cinnabarCacheTrim(core, imageCache_, stamp);
}

void Cinnabar::ageCaches(int64_t nowMs) {
    const int64_t now = std::max<int64_t>(nowMs, 0);
    {
        Hold hold(*this);
        cacheStamp = uint32_t(now);
    }
    trimCaches(uint32_t(std::max<int64_t>(now - kCacheAgeMs, 0)));
}

CsmFontTable* Cinnabar::findFontTable(GlyphContent* content, const std::string& name,
                                      const CharacterRecord* font) {
    if (!font) return nullptr;
    if (isEngineFont(font)) return csmTables.find("Arial", 0);
    const bool bold = font->fontFlags & 0x01, italic = font->fontFlags & 0x02;
    const int32_t style = bold && italic ? 3 : italic ? 2 : bold ? 1 : 0;
    CsmTableSet* own = content ? &content->csmTables() : nullptr;
    if (own)
        if (CsmFontTable* t = own->find(name, style)) return t;
    if (CsmFontTable* t = csmTables.find(name, style)) return t;
    if (own)
        if (CsmFontTable* t = own->find(name, 0)) return t;
    if (CsmFontTable* t = csmTables.find(name, 0)) return t;
    const int32_t hint = content ? content->fontTableHint(font) : 0;
    const char* byHint = hint == 2   ? "Arial Black"
                         : hint == 1 ? "Arial"
                         : hint == 0 ? "Courier New"
                                     : "default";
    return csmTables.find(byHint, 0);
}

int32_t Cinnabar::wholeDegrees(float angle) {
    // 3.141, not the full value of pi: the rounding the stored layouts use.
    return int32_t(std::lrint(angle / 3.141 * 180.0));
}

float Cinnabar::hintSizeFor(int32_t quarterSize, int32_t gridFit, float angle, float scaleX, float scaleY) {
    if (gridFit != 1 && gridFit != 2) return 1024.0f;
    const int32_t degrees = wholeDegrees(angle);
    if (degrees % 180 == 0) return float(quarterSize) * scaleY * 0.25f;
    if (degrees % 90 == 0) return float(quarterSize) * scaleX * 0.25f;
    return 1024.0f;
}

CinnabarImage* Cinnabar::newImage(int32_t width, int32_t height) {
    CinnabarImage* image = cinnabarNewImage(core, kRenderGray, width, height, kImageExtraWords);
    if (!image) return nullptr;
    std::memset(image->extra, 0, 4 * kImageExtraWords);
    ImageTail* tail = new (tailOf(image)) ImageTail{};
    tail->bitmap.width = uint16_t(width);
    tail->bitmap.height = uint16_t(height);
    tail->bitmap.format = GlyphBitmap::kMask8;
    tail->bitmap.pixels = image->pixels;
    tail->image = image;
    return image;
}

CinnabarImage* Cinnabar::imageOf(const GlyphBitmap* bitmap) {
    return bitmap ? reinterpret_cast<const ImageTail*>(bitmap)->image : nullptr;
}

GlyphBitmap* Cinnabar::bitmapOf(CinnabarImage* image) {
    return image ? &tailOf(image)->bitmap : nullptr;
}

void Cinnabar::releaseImage(CinnabarImage* image) {
    if (!image) return;
    if (image->refCount <= 1) {
        image->refCount = 0;
        cinnabarFreeImage(core, image);
        return;
    }
    --image->refCount;
}

// Builds and normalises the outline of a record's glyph (engine fonts at
// the hint size). Null without one.
static ImpOutline* buildOutline(Cinnabar& c, GlyphContent* content, CharacterRecord* font, uint32_t code,
                                float hintSize) {
    fonts::GlyphOutlineSource source(&c, font, code);
    const bool built = isEngineFont(font) ? source.fromEngine(hintSize) : source.fromShape(content);
    if (!built || source.outline()->recordCount < 2) return nullptr;
    applyZones(content, font, *source.outline());
    return cinnabarMakeOutline(c.core, source.outline());
}

void Cinnabar::renderGlyphRecord(GlyphRun& run, GlyphEntry& record) {
    const auto* font = static_cast<const CharacterRecord*>(record.description.font);
    GlyphContent* content = glyphContentOf(font);
    if (!font || !content) return;
    Hold hold(*this);
    renderHeld(run, record, content);
}

// The layout request and the image key of an advanced glyph record.
static void advancedRequest(const GlyphDescription& d, const CsmEntry& entry, int32_t rootVersion,
                            int32_t fontVersion, CinnabarLayoutParams& params, uint32_t key[11]) {
    params = CinnabarLayoutParams{};
    params.penX = d.x;
    params.penY = d.y;
    params.size = float(d.quarterSize) * 0.25f;
    params.resolution = 72;
    params.scaleX = d.scaleX;
    params.scaleY = d.scaleY;
    params.centreX = d.x;
    params.centreY = d.y;
    params.angle = d.angle;
    params.renderMode = d.mode;
    params.fitType = d.gridFit;
    params.firstCutoff = entry.adjustedOutside;
    params.secondCutoff = entry.adjustedInside;
    params.gamma = 1.0f;
    params.lcdFilter = rootVersion >= contentversion::kLcdGlyphFilter ? 1 : 0;
    params.lcdStrength = rootVersion == contentversion::kLcdGlyphFilter ? 1.0f : 0.5f;
    const uint32_t words[11] = {
        uint32_t(d.mode) << 8 | d.gridFit,
        uint32_t(d.fontId),
        d.glyph,
        (Cinnabar::keyWord(d.x) << 16) | (Cinnabar::keyWord(d.y) & 0xFFFF),
        Cinnabar::keyWord(params.size),
        Cinnabar::keyWord(d.scaleX),
        Cinnabar::keyWord(d.scaleY),
        Cinnabar::keyWord(entry.adjustedInside),
        Cinnabar::keyWord(entry.adjustedOutside),
        uint32_t(rootVersion) << 16 | (uint32_t(fontVersion) & 0xFFFF),
        Cinnabar::keyWord(d.angle),
    };
    std::memcpy(key, words, sizeof words);
}

// Places the record's cached image: its box and one count for the record.
static void placeImage(GlyphEntry& record, CinnabarImage* image, const CinnabarPlacement& placement) {
    record.left = placement.left;
    record.right = placement.left + image->width;
    record.top = -placement.bottom - image->height;
    record.bottom = record.top + image->height;
    ++image->refCount;
    record.bitmap = Cinnabar::bitmapOf(image);
}

bool Cinnabar::attachCachedImage(GlyphEntry& record, const CsmEntry& entry, GlyphContent* content) {
    const GlyphDescription& d = record.description;
    if (!content || record.bitmap) return false;
    if (!(drawsThroughGpu || content->drawsThroughGpu() || d.angle == 0) || !imageCache_) return false;
    const int32_t fontVersion = content->glyphContentVersion();
    CinnabarLayoutParams params;
    uint32_t key[kImageKeyWords];
    advancedRequest(d, entry, content->rootContentVersion(), fontVersion, params, key);
    int32_t found = 0;
    CinnabarCacheEntry** link = nullptr;
    auto* image = static_cast<CinnabarImage*>(
        cinnabarCacheLookup(core, imageCache_, key, 1, &found, cacheStamp, &link));
    if (!found || !image) return false;
    CinnabarGridInfo grid;
    std::memcpy(grid.words, image->extra, sizeof grid.words);
    CinnabarPlacement placement{};
    CinnabarGlyphScales scales{};
    cinnabarRelayoutGlyph(core, &params, &grid, &placement, &scales,
                          fontVersion >= contentversion::kHalfPixelGlyphs ? 1 : 0);
    placeImage(record, image, placement);
    return true;
}

void Cinnabar::renderHeld(GlyphRun& run, GlyphEntry& record, GlyphContent* content) {
    const GlyphDescription& d = record.description;
    auto* font = static_cast<CharacterRecord*>(const_cast<void*>(d.font));
    const CsmEntry entry = CsmEntry::fromSettings(run.settingsAt(record.settingsIndex));
    const int32_t rootVersion = content->rootContentVersion();
    const int32_t fontVersion = content->glyphContentVersion();
    CinnabarLayoutParams params;
    uint32_t key[kImageKeyWords];
    advancedRequest(d, entry, rootVersion, fontVersion, params, key);
    const int32_t halfPixel = fontVersion >= contentversion::kHalfPixelGlyphs ? 1 : 0;
    const bool cacheable = drawsThroughGpu || content->drawsThroughGpu() || d.angle == 0;
    const bool engine = isEngineFont(font);

    CinnabarImage* image = nullptr;
    CinnabarPlacement placement{};
    CinnabarGlyphScales scales{};
    CinnabarCache* images = cacheable ? imageCache() : nullptr;
    CinnabarCacheEntry** link = nullptr;
    int32_t found = 0;
    if (images) {
        image =
            static_cast<CinnabarImage*>(cinnabarCacheLookup(core, images, key, 1, &found, cacheStamp, &link));
        if (found && image) {
            CinnabarGridInfo grid;
            std::memcpy(grid.words, image->extra, sizeof grid.words);
            cinnabarRelayoutGlyph(core, &params, &grid, &placement, &scales, halfPixel);
            placement.width = image->width;
            placement.height = image->height;
        } else {
            image = nullptr;
        }
    }
    if (!image) {
        const float hint = engine ? hintSizeFor(d.quarterSize, d.gridFit, d.angle, d.scaleX, d.scaleY) : 0.0f;
        const uint32_t outlineKey[kOutlineKeyWords] = {uint32_t(d.fontId), d.glyph, keyWord(hint)};
        CinnabarCache* outlines = outlineCache();
        ImpOutline* outline = nullptr;
        bool owned = false;
        int32_t have = 0;
        CinnabarCacheEntry** outlineLink = nullptr;
        if (outlines)
            outline = static_cast<ImpOutline*>(
                cinnabarCacheLookup(core, outlines, outlineKey, 1, &have, cacheStamp, &outlineLink));
        if (!have) {
            outline = buildOutline(*this, content, font, d.glyph, hint);
            owned = outline != nullptr;
            // Shape-font outlines are kept; engine outlines depend on the hint size.
            if (outline && !engine && outlines &&
                cinnabarCacheInsert(core, outlines, outlineLink, outlineKey, outline, cacheStamp) == 0)
                owned = false;
        }
        if (!outline) return;
        CinnabarRenderSettings settings{};
        CinnabarGridInfo grid{};
        cinnabarLayoutGlyph(core, outline, &params, &settings, &placement, &scales, &grid, halfPixel);
        if (placement.width < kMaxImageSide && placement.height < kMaxImageSide) {
            image = newImage(placement.width, placement.height);
            if (image) {
                cinnabarRenderGlyph(core, outline, &settings, image);
                std::memcpy(image->extra, grid.words, sizeof grid.words);
                if (images) {
                    // A new lookup: building the outline may have moved the
                    // image cache's slots.
                    int32_t again = 0;
                    cinnabarCacheLookup(core, images, key, 0, &again, cacheStamp, &link);
                    // A successful insertion gives the cache its count.
                    if (!again && cinnabarCacheInsert(core, images, link, key, image, cacheStamp) == 0)
                        ++image->refCount;
                }
            }
        }
        if (owned) cinnabarFreeOutline(core, outline);
        if (!image) return;
    }
    placeImage(record, image, placement);
}

void Cinnabar::prepareRun(GlyphRun& run) {
    // The images are made under the renderer's lock alone, then handed to
    // the entries under the run's spin lock (never the one inside the
    // other this way round: releases take the renderer's lock inside the
    // spin lock).
    struct Made {
        int32_t index;
        int32_t left, right, top, bottom;
        GlyphBitmap* bitmap;
    };
    std::vector<Made> made;
    {
        Hold hold(*this);
        const void* lastFont = nullptr;
        GlyphContent* content = nullptr;
        for (int32_t i = 0; i < run.glyphCount; ++i) {
            const GlyphEntry& e = run.glyphs[i];
            if (e.bitmap || e.noFetch) continue;
            if (e.description.font != lastFont) {
                lastFont = e.description.font;
                content = glyphContentOf(static_cast<const CharacterRecord*>(lastFont));
            }
            GlyphEntry record = e;
            if (lastFont && content) renderHeld(run, record, content);
            made.push_back({i, record.left, record.right, record.top, record.bottom, record.bitmap});
        }
    }
    if (made.empty()) return;
    HXgc::GCAcquireSpinlock hold(run.fetchLock());
    for (const Made& m : made) {
        GlyphEntry& e = run.glyphs[m.index];
        e.left = m.left;
        e.right = m.right;
        e.top = m.top;
        e.bottom = m.bottom;
        e.bitmap = m.bitmap;
        if (!e.bitmap) e.noFetch = 1;
    }
}

void Cinnabar::fetch(GlyphRun& run, GlyphEntry& entry) {
    (void)run;
    if (!entry.bitmap) entry.noFetch = 1;
}

void Cinnabar::release(GlyphBitmap* image) {
    CinnabarImage* owner = imageOf(image);
    if (!owner) return;
    Hold hold(*this);
    releaseImage(owner);
}

void Cinnabar::retain(GlyphBitmap* image) {
    CinnabarImage* owner = imageOf(image);
    if (!owner) return;
    Hold hold(*this);
    ++owner->refCount;
}

// ---- Engine glyph images

int32_t Cinnabar::drawEngineGlyphs(RColor* record, CharacterRecord* font, const EngineGlyphItem* glyphs,
                                   int32_t count, const FMATRIX& placement, const MATRIX& glyphMatrix,
                                   uint32_t color, bool pixelSnap, bool colorSample, SRECT* inked,
                                   bool forGpu) {
    GlyphRun* run =
        record && record->kind == RColor::kGlyphMask ? static_cast<GlyphRun*>(record->data) : nullptr;
    if (!run || !font || !glyphs || count <= 0) return 0;
    FMATRIX g;
    glyphMatrix.toFloat(g);
    // Only glyphs kept on the axes are cached; a font without data of its
    // own has no identity to key its images by unless it was given one.
    const bool ownData = font->fontData && font->fontDataLength;
    const bool identified = ownData || (font->shapeHash && font->shapeHash != glyphDataHash(nullptr, 0));
    const bool cacheable = !(g.a != 0 && g.b != 0) && identified;
    const int32_t gammaClass = forGpu && !colorSample ? textColorClass(color) : 0;
    const uint8_t* gamma = gammaClassTable(gammaClass);
    const bool quarterTurn = g.b != 0 && g.a == 0;
    const uint32_t fontId = ownData ? fontShapeHash(font, nullptr) : identified ? font->shapeHash : 0;
    GlyphContent* content = glyphContentOf(font);
    const uint32_t versions = content ? uint32_t(content->rootContentVersion()) << 16 |
                                            (uint32_t(content->glyphContentVersion()) & 0xFFFF)
                                      : 0;
    struct Placed {
        GlyphEntry entry;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(count));
    {
        Hold hold(*this);
        CinnabarCache* images = cacheable ? imageCache() : nullptr;
        EngineGlyphImage rendered;
        for (int32_t i = 0; i < count; ++i) {
            const EngineGlyphItem& item = glyphs[i];
            const double px = item.x / 2048.0, py = item.y / 2048.0;
            const double dx = placement.a * px + placement.c * py + placement.tx;
            const double dy = placement.b * px + placement.d * py + placement.ty;
            if (!(std::fabs(dx) < 30000.0 && std::fabs(dy) < 30000.0)) continue;
            int32_t x = int32_t(std::lrint(dx * 65536.0)), y = int32_t(std::lrint(dy * 65536.0));
            x = (x + 8192) & ~16383;
            y = (y + 8191) & ~16383;
            if (pixelSnap && quarterTurn) x = (x + 32768) & ~65535;
            if (pixelSnap && g.b == 0) y = (y + 32767) & ~65535;
            const int32_t wholeX = x >> 16, wholeY = y >> 16;
            const uint32_t key[kImageKeyWords] = {
                65536u | uint32_t(colorSample) << 8 | (pixelSnap ? 1u : 0u),
                fontId,
                item.glyph,
                (uint32_t(x) & 0xFFFF) << 16 | (uint32_t(y) & 0xFFFF),
                keyWord(g.a),
                keyWord(g.b),
                keyWord(g.c),
                keyWord(g.d),
                uint32_t(gammaClass),
                versions,
                0,
            };
            CinnabarImage* image = nullptr;
            CinnabarCacheEntry** link = nullptr;
            int32_t found = 0;
            if (images) {
                image = static_cast<CinnabarImage*>(
                    cinnabarCacheLookup(core, images, key, 1, &found, cacheStamp, &link));
                if (!found) image = nullptr;
            }
            if (!image) {
                if (!font->engineGlyphBitmap(uint16_t(item.glyph), glyphMatrix, x & 0xFFFF, y & 0xFFFF,
                                             pixelSnap, colorSample, rendered) ||
                    rendered.width <= 0 || rendered.height <= 0 || rendered.width >= kMaxImageSide ||
                    rendered.height >= kMaxImageSide)
                    continue;
                image = newImage(rendered.width, rendered.height);
                if (!image) continue;
                // Image rows are kept bottom row first.
                for (int32_t row = 0; row < rendered.height; ++row) {
                    uint8_t* to = image->pixels + size_t(rendered.height - 1 - row) * size_t(rendered.width);
                    const uint8_t* from = rendered.coverage.data() + size_t(row) * size_t(rendered.width);
                    if (gamma) {
                        for (int32_t k = 0; k < rendered.width; ++k) to[k] = gamma[from[k]];
                    } else {
                        std::memcpy(to, from, size_t(rendered.width));
                    }
                }
                image->extra[0] = uint32_t(rendered.left);
                image->extra[1] = uint32_t(rendered.top);
                if (images) {
                    int32_t again = 0;
                    cinnabarCacheLookup(core, images, key, 0, &again, cacheStamp, &link);
                    if (!again && cinnabarCacheInsert(core, images, link, key, image, cacheStamp) == 0)
                        ++image->refCount;
                }
            }
            Placed p;
            GlyphEntry& e = p.entry;
            e.left = int32_t(image->extra[0]) + wholeX;
            e.right = e.left + image->width;
            e.top = int32_t(image->extra[1]) + wholeY;
            e.bottom = e.top + image->height;
            e.color = color;
            e.description.font = font;
            e.description.glyph = item.glyph;
            e.description.fontId = int32_t(fontId);
            e.description.x = float(x) / 65536.0f;
            e.description.y = float(y) / 65536.0f;
            e.description.gridFit = pixelSnap ? 2 : 0;
            e.description.mode = colorSample ? 1 : 0;
            // The record's count; the image is never fetched again.
            ++image->refCount;
            e.bitmap = bitmapOf(image);
            e.noFetch = 1;
            placed.push_back(p);
        }
    }
    // The records are handed out outside the renderer's lock.
    const GlyphSettings settings;
    int32_t added = 0;
    for (const Placed& p : placed) {
        if (!run->addGlyph(p.entry, settings)) {
            release(p.entry.bitmap);
            continue;
        }
        ++added;
        if (inked) {
            const SRECT box{p.entry.left, p.entry.right, p.entry.top, p.entry.bottom};
            if (inked->isEmpty())
                *inked = box;
            else
                SRECT::unionOf(*inked, *inked, box);
        }
    }
    return added;
}

// ---- The renderer of the platform globals

namespace {

void deleteCinnabar(void* renderer) {
    delete static_cast<Cinnabar*>(renderer);
}

} // namespace

Cinnabar* cinnabarOf(CTGlobals* globals) {
    if (!globals) return nullptr;
    if (void* made = globals->glyphRenderer.load(std::memory_order_acquire))
        return static_cast<Cinnabar*>(made);
    // Made once whichever threads ask at the same time; the once flag alone
    // excludes (taking the critical section here could wait on a thread that
    // holds it and waits for this creation).
    std::call_once(globals->glyphRendererOnce, [globals] {
        auto* renderer = new Cinnabar(globals->creationLock);
        globals->glyphRendererRelease = deleteCinnabar;
        globals->glyphRenderer.store(renderer, std::memory_order_release);
    });
    return static_cast<Cinnabar*>(globals->glyphRenderer.load(std::memory_order_acquire));
}

bool hasCinnabar(const CTGlobals* globals) {
    return globals && globals->glyphRenderer.load(std::memory_order_acquire) != nullptr;
}

} // namespace player
