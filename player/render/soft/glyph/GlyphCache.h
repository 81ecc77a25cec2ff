// The glyph renderer's cache as the rasterizer sees it: it makes or finds a
// glyph's coverage image and counts it, and takes a count back. The font
// engine implements it; both calls are made under the spin lock of the
// platform globals, since the bands of one paint fetch at the same time.
#pragma once

namespace player {

class GlyphRun;
struct GlyphBitmap;
struct GlyphEntry;

class GlyphCache {
public:
    virtual ~GlyphCache() = default;
    // Called on the painting thread once a paint, before any band exists:
    // a cache that renders images does so here, so that band jobs only
    // find images already made and counted.
    virtual void prepareRun(GlyphRun& run) { (void)run; }
    // Stores the counted image of the entry's glyph (for the run's settings
    // record of the entry) in entry.bitmap; leaves it null when none can be
    // made.
    virtual void fetch(GlyphRun& run, GlyphEntry& entry) = 0;
    // Drops one count of the image; at zero the cache frees it.
    virtual void release(GlyphBitmap* image) = 0;
    // Adds a count of an image the cache handed out.
    virtual void retain(GlyphBitmap* image);
};

} // namespace player
