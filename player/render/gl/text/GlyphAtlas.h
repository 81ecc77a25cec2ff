// Text drawn on the GPU from the glyph renderer's coverage images: the
// images are packed into atlas pages of at most 512 by 512 texels, every use
// of a glyph in a frame is a coloured quad in the batch of the page holding
// it, and each page uploads the glyphs new to it and draws its quads with
// one indexed draw at each flush. At the end of a frame small pages that
// were added are merged, so that textures and draws stay few.
#pragma once

#include <cstdint>

#include "player/foundation/HashTable.h"
#include "player/geometry/SRECT.h"
#include "player/render/gl/compositing/GLTexture.h"
#include "player/render/gl/compositing/GPUTextureSource.h"
#include "player/render/soft/filters/GPUResource.h"

namespace player {

class GLCompositingContext;
class GlyphCache;
struct GlyphBitmap;

// Records handed out from a first block of 16 held inside the owner and a
// chain of further blocks of 16, never one allocation per record.
template <class T>
class RecordPool {
public:
    static constexpr int32_t kBlock = 16;
    RecordPool() = default;
    ~RecordPool() { reset(); }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // A record (its fields as last left, the caller sets them all), or null
    // when no block can be had.
    T* take();
    void give(T* record);
    // Frees the chained blocks and empties the first.
    void reset();
    // Blocks in the chain after the first.
    int32_t chainedBlocks() const;

private:
    struct Block {
        T records[kBlock];
        int8_t freeNext[kBlock];
        int32_t handed = 0;
        int32_t freeIndex = -1;
        Block* next = nullptr;
    };
    static T* takeFrom(Block& b);
    Block first_;
};

struct AtlasFreeRect {
    AtlasFreeRect* prev = nullptr;
    AtlasFreeRect* next = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0, area = 0;
};

// Free rectangles of a page, largest area first; what was handed out grows
// the used extent, which is the size of the page's texture.
class AtlasPacker {
public:
    static constexpr int32_t kSide = 512;
    AtlasPacker() { reset(kSide, kSide); }

    void reset(int32_t width, int32_t height);
    // The rectangle the glyph takes (x, y its place), or null when none fits.
    AtlasFreeRect* allocate(int32_t w, int32_t h);
    // Drops free rectangles reaching the used extent's right or bottom edge:
    // that space is outside the texture.
    void prune();
    const SRECT& used() const { return used_; }
    AtlasFreeRect* freeList() const { return freeList_; }

private:
    void split(AtlasFreeRect& rect, int32_t w, int32_t h);
    void insert(int32_t x, int32_t y, int32_t w, int32_t h);
    void unlink(AtlasFreeRect* rect);

    AtlasFreeRect* freeList_ = nullptr;
    SRECT used_{0, 0, 0, 0};
    RecordPool<AtlasFreeRect> pool_;
    int32_t width_ = kSide;
};

class GlyphAtlas;
class GlyphAtlasPage;

struct GlyphAtlasEntry {
    GlyphAtlasEntry* next = nullptr;
    GlyphAtlas* atlas = nullptr;
    GlyphBitmap* image = nullptr;
    // The cache that counts the image.
    GlyphCache* cache = nullptr;
    AtlasFreeRect* placement = nullptr;
    GlyphAtlasPage* page = nullptr;
    uint8_t needsUpload = 0;
    // The rectangle's place, kept when a merge resets the packer.
    int32_t x = 0, y = 0;
};

struct PendingGlyphQuad {
    PendingGlyphQuad* next = nullptr;
    GlyphAtlasEntry* entry = nullptr;
    SRECT rect;
    uint32_t color = 0;
};

template <class T>
struct BatchArray {
    T* items = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
    // Room for needed items: max(16, needed) or twice the capacity.
    void reserve(int32_t needed);
    void free();
};

class GlyphAtlasPage : public GPUTextureSource {
public:
    // 16-bit indices address 4 × 16,384 vertices: a batch this full is
    // drawn before it takes another quad.
    static constexpr int32_t kMaxQuads = 16384;

    GlyphAtlasPage() = default;
    ~GlyphAtlasPage() override;

    void addQuad(GLCompositingContext* context, GlyphAtlasEntry& entry, const SRECT& rect, uint32_t color);
    // Uploads what is new to the texture and draws the batch, then empties
    // it and marks the page drawn.
    void draw(GLCompositingContext* context);
    // Links entry in height, then width, descending order.
    void linkEntry(GlyphAtlasEntry* entry);
    // Takes source's entries, places all of them anew (those that no longer
    // fit leave the atlas) and drops the texture.
    void absorb(GlyphAtlasPage& source);
    void releaseTexture();

    // ---- GPUTextureSource
    bool bind(GLCompositingContext& context, int32_t unit, int32_t levelBias, int32_t filter) override;
    void unbind(GLCompositingContext& context, int32_t unit) override;
    int32_t width() const override { return textureWidth; }
    int32_t height() const override { return textureHeight; }
    uint32_t flags(const GLCompositingContext&) const override { return kHasAlpha; }

    GlyphAtlasEntry* entries = nullptr;
    GLCompositingContext* context = nullptr;
    GLTexture* texture = nullptr;
    GlyphAtlas* owner = nullptr;
    int32_t textureWidth = 0, textureHeight = 0;
    uint8_t drawnThisFrame = 0;
    AtlasPacker packer;
    BatchArray<float> positions, texCoords;
    BatchArray<uint32_t> colors;
    BatchArray<uint16_t> indices;
    int32_t quadCount = 0;
    GlyphAtlasPage* next = nullptr;
    // Statistics: textures made, images uploaded, draws.
    int32_t texturesMade = 0, uploads = 0, draws = 0;
};

class GlyphAtlas : public GPUResource {
public:
    static constexpr int32_t kBuckets = 127;
    // Pages whose used area is above this are not merged.
    static constexpr int32_t kMergeArea = 0x20000;

    // Pages draw through context (null: they never draw).
    explicit GlyphAtlas(GLCompositingContext* context, GPUResourceOwner* owner = nullptr);
    ~GlyphAtlas() override;

    // Queues a quad of image over rect (device pixels, y down) in color
    // (ARGB); the atlas counts the image through cache while it holds it.
    void addGlyph(GlyphBitmap* image, GlyphCache* cache, const SRECT& rect, uint32_t color);
    // Places the pending glyphs, appends their quads and draws every page.
    int32_t flush(GLCompositingContext* context);
    // Reopens the pages drawn and merges the small ones added.
    void endFrame();
    // Forgets every glyph, page and pending quad.
    void purge();
    // The entry leaves the atlas (unlinked from its page by the caller).
    void removeEntry(GlyphAtlasEntry* entry);

    // ---- GPUResource
    int32_t release() override {
        purge();
        return 1;
    }
    bool restore() override { return true; }

    int32_t pageCount() const;
    int32_t entryCount() const { return entries_.entryCount(); }
    int32_t chainedEntryBlocks() const { return entryPool_.chainedBlocks(); }
    int32_t chainedQuadBlocks() const { return quadPool_.chainedBlocks(); }

    GlyphAtlasPage* pages = nullptr;
    PendingGlyphQuad* pending = nullptr;
    uint8_t hasPending = 0;
    uint8_t pagesDrawn = 0;
    uint8_t pagesAdded = 0;

private:
    void place(GlyphAtlasEntry* entry);
    void mergePages();
    void deletePage(GlyphAtlasPage* page);

    class Entries : public HashTable {
    public:
        Entries() : HashTable(kBuckets) {}
        ~Entries() override { release(); }

    protected:
        // Images are at least word aligned.
        uintptr_t hash(uintptr_t key) const override { return key >> 3; }
    };
    GLCompositingContext* context_;
    Entries entries_;
    RecordPool<GlyphAtlasEntry> entryPool_;
    RecordPool<PendingGlyphQuad> quadPool_;
};

} // namespace player
