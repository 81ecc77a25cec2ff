// The process's anti-aliased glyph renderer: the rasterizer core's handle,
// the outline cache and the image cache (made on first use), and the
// built-in advanced anti-aliasing tables. As the glyph cache of the
// software renderer's glyph runs it gives each advanced glyph record its
// image: every image a run needs is rendered and counted on the main thread
// before the run's bands are posted, so that band jobs only read counted
// images, and the caches are only touched under the renderer's lock (the
// platform globals' critical section).
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>

#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/fonts/glyphs/core/CinnabarCache.h"
#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/glyph/GlyphCache.h"

namespace player {

class CTGlobals;
class CriticalSection;
class GlyphContent;
class GlyphRun;
class RColor;
class SObject;
struct CharacterRecord;
struct GlyphBitmap;
struct GlyphEntry;

// One glyph of a run laid out by the text engine: its origin in 1/2048
// pixel of the run's space and its glyph code.
struct EngineGlyphItem {
    int32_t x = 0, y = 0;
    uint32_t glyph = 0;
};

class Cinnabar : public GlyphCache {
public:
    // Extra words of an image: the 12 layout grid words (engine images: two
    // offsets), then the run's view of the image and a link back.
    static constexpr int32_t kGridWords = 12;
    static constexpr int32_t kImageExtraWords = 20;
    // Images this wide or high are not rendered.
    static constexpr int32_t kMaxImageSide = 1024;
    // Cache entries unused for this long (player milliseconds) are dropped.
    static constexpr int32_t kCacheAgeMs = 30000;

    // lock: the critical section that guards the caches and outline work
    // (the platform globals'); null for a lock of the renderer's own.
    explicit Cinnabar(CriticalSection* lock = nullptr);
    ~Cinnabar() override;
    Cinnabar(const Cinnabar&) = delete;
    Cinnabar& operator=(const Cinnabar&) = delete;

    // The caches, made on first use with their fixed configurations; null
    // when one cannot be made.
    cinnabar::CinnabarCache* outlineCache();
    cinnabar::CinnabarCache* imageCache();
    cinnabar::CinnabarCache* existingImageCache() const { return imageCache_; }

    // Removes from both caches every entry not used since stamp, oldest
    // first (entries whose images text still shows stay).
    void trimCaches(uint32_t stamp);
    // The frame's ageing: the stamp given to entries becomes nowMs and
    // entries unused for 30 s are trimmed.
    void ageCaches(int64_t nowMs);

    // The advanced anti-aliasing table of a font: engine fonts always take
    // the built-in "Arial"; shape fonts their content file's table, then
    // the built-in one, by style and then regular, then the table their
    // zone hint names. Null when none is found.
    CsmFontTable* findFontTable(GlyphContent* content, const std::string& name, const CharacterRecord* font);

    // A value as a key word of the caches: 16.16 fixed, rounded.
    static uint32_t keyWord(double v) { return uint32_t(int32_t(std::rint(v * 65536.0))); }
    // The size engine-font outlines are asked for at.
    static float hintSizeFor(int32_t quarterSize, int32_t gridFit, float angle, float scaleX, float scaleY);
    // The angle in whole degrees, as placing and hinting round it.
    static int32_t wholeDegrees(float angle);

    // Gives an advanced glyph record its counted image (none for a glyph
    // too large or without an outline). Takes the renderer's lock; not to
    // be called with the run's spin lock held.
    void renderGlyphRecord(GlyphRun& run, GlyphEntry& record);
    // With the renderer's lock held: gives the record its image when the
    // image cache already holds it (placed and counted as a render would),
    // else false.
    bool attachCachedImage(GlyphEntry& record, const CsmEntry& entry, GlyphContent* content);
    // Drops one count; the image is freed when the count goes from 1 to 0.
    void releaseImage(cinnabar::CinnabarImage* image);
    // The image behind a run's view of it.
    static cinnabar::CinnabarImage* imageOf(const GlyphBitmap* bitmap);
    // The run's view of an image (set up when the image is made).
    static GlyphBitmap* bitmapOf(cinnabar::CinnabarImage* image);

    // ---- The glyph cache of the runs
    // Every glyph of the run without an image gets one, or is marked to be
    // left out; images are handed to the entries under the run's spin lock.
    void prepareRun(GlyphRun& run) override;
    // A band met a glyph that preparation did not see: it is left out
    // (images are never rendered under the spin lock).
    void fetch(GlyphRun& run, GlyphEntry& entry) override;
    void release(GlyphBitmap* image) override;
    void retain(GlyphBitmap* image) override;

    // The render record of a text drawn from device-font glyph images
    // (normal anti-aliasing): the node's grey-scale glyph fill, reused when
    // it has one; area receives lineBounds (twips) widened to multiples of 4
    // twips. lcd is always cleared (images are grey-scale).
    RColor* prepareDeviceGlyphs(SObject* node, const SRECT& lineBounds, bool forceGrey, bool& lcd,
                                SRECT& area);

    // Normal anti-aliasing of engine fonts: the glyphs of one run of font
    // (each origin mapped by placement from run pixels to device pixels,
    // y down) drawn at glyphMatrix (pixels an em, y down) in colour (ARGB,
    // premultiplied) into record, the node's grey-scale glyph fill. Origins
    // go to a quarter pixel, to a whole one across the baseline when
    // pixelSnap; images come from the font engine and are kept in the image
    // cache unless the glyph is turned off the axes. Drawn for the GPU
    // (forGpu), the images go through the gamma class of the colour and the
    // colour stays unpremultiplied. Answers the glyphs given an image and
    // widens inked (device pixels) by their boxes.
    int32_t drawEngineGlyphs(RColor* record, CharacterRecord* font, const EngineGlyphItem* glyphs,
                             int32_t count, const FMATRIX& placement, const MATRIX& glyphMatrix,
                             uint32_t color, bool pixelSnap, bool colorSample, SRECT* inked,
                             bool forGpu = false);

    // A new image of the core with the run's view set up; null on failure.
    cinnabar::CinnabarImage* newImage(int32_t width, int32_t height);

    cinnabar::CinnabarCore* core = nullptr;
    CsmTableSet csmTables;
    int32_t outlineBudget = 3145728;
    int32_t imageBudget = 10480000;
    int32_t displayMode = 0;
    int32_t defaultGridFit = 999;
    uint32_t cacheStamp = 0;
    // Whether images may be kept for rotated glyphs (GPU drawing).
    bool drawsThroughGpu = false;

    // Holds the renderer's lock for a scope.
    class Hold {
    public:
        explicit Hold(Cinnabar& c);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Cinnabar& c_;
    };

private:
    // renderGlyphRecord with the renderer's lock held and the font's
    // content found.
    void renderHeld(GlyphRun& run, GlyphEntry& record, GlyphContent* content);
    void lock();
    void unlock();
    cinnabar::CinnabarCache* makeCache(cinnabar::CinnabarCache*& slot, uint32_t budget, uint32_t kind,
                                       uint32_t keyWords);

    cinnabar::CinnabarCache* outlineCache_ = nullptr;
    cinnabar::CinnabarCache* imageCache_ = nullptr;
    CriticalSection* lock_ = nullptr;
    std::recursive_mutex ownLock_;
};

// The platform globals' renderer, made once (whichever threads ask at the
// same time, one is made); hasCinnabar never makes one.
Cinnabar* cinnabarOf(CTGlobals* globals);
bool hasCinnabar(const CTGlobals* globals);

} // namespace player
