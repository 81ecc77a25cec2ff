#include "player/render/gl/text/GlyphAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "gc/GCHeap.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/TextureFormats.h"
#include "player/render/soft/glyph/GlyphCache.h"
#include "player/render/soft/glyph/GlyphEntry.h"

namespace player {

namespace {

// The single-channel coverage format of the page textures.
constexpr int32_t kCoverageFormat = 14;
// Leftovers of this many texels or fewer are not kept free.
constexpr int32_t kSmallestLeftover = 7;

int32_t imageWidth(const GlyphAtlasEntry& e) {
    return e.image->width;
}
int32_t imageHeight(const GlyphAtlasEntry& e) {
    return e.image->height;
}

// Taller first, then wider; a new entry goes before equal ones.
bool before(const GlyphAtlasEntry& a, const GlyphAtlasEntry& b) {
    return imageHeight(a) > imageHeight(b) ||
           (imageHeight(a) == imageHeight(b) && imageWidth(a) >= imageWidth(b));
}

// The image's coverage rows (bottom row first, as stored) as one byte a
// texel. Word images hold three coverages a pixel, their top byte a count
// of empty pixels that follow: their green is taken.
void coverageOf(const GlyphBitmap& image, std::vector<uint8_t>& out) {
    const int32_t w = image.width, h = image.height;
    out.assign(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = out.data() + size_t(y) * size_t(w);
        if (const uint8_t* mask = image.maskRow(y)) {
            std::copy(mask, mask + w, row);
        } else if (const uint32_t* words = image.wordRow(y)) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t empty = words[x] >> 24;
                if (empty) {
                    x += int32_t(empty);
                    continue;
                }
                row[x] = uint8_t(words[x] >> 8);
            }
        }
    }
}

} // namespace

// ---- RecordPool

template <class T>
T* RecordPool<T>::takeFrom(Block& b) {
    if (b.handed < kBlock) return &b.records[b.handed++];
    if (b.freeIndex >= 0) {
        const int32_t i = b.freeIndex;
        b.freeIndex = b.freeNext[i];
        return &b.records[i];
    }
    return nullptr;
}

template <class T>
T* RecordPool<T>::take() {
    Block* last = &first_;
    for (Block* b = &first_; b; b = b->next) {
        if (T* r = takeFrom(*b)) return r;
        last = b;
    }
    void* memory = std::malloc(sizeof(Block));
    if (!memory) return nullptr;
    Block* b = new (memory) Block();
    last->next = b;
    return takeFrom(*b);
}

template <class T>
void RecordPool<T>::give(T* record) {
    for (Block* b = &first_; b; b = b->next) {
        if (record < b->records || record >= b->records + kBlock) continue;
        const int32_t i = int32_t(record - b->records);
        if (i == b->handed - 1) {
            --b->handed;
        } else {
            b->freeNext[i] = int8_t(b->freeIndex);
            b->freeIndex = i;
        }
        return;
    }
}

template <class T>
void RecordPool<T>::reset() {
    for (Block* b = first_.next; b;) {
        Block* next = b->next;
        b->~Block();
        std::free(b);
        b = next;
    }
    first_.next = nullptr;
    first_.handed = 0;
    first_.freeIndex = -1;
}

template <class T>
int32_t RecordPool<T>::chainedBlocks() const {
    int32_t n = 0;
    for (const Block* b = first_.next; b; b = b->next) ++n;
    return n;
}

template class RecordPool<AtlasFreeRect>;
template class RecordPool<GlyphAtlasEntry>;
template class RecordPool<PendingGlyphQuad>;

// ---- BatchArray

template <class T>
void BatchArray<T>::reserve(int32_t needed) {
    if (needed < capacity) return;
    const int64_t grown = std::max<int64_t>({16, needed, int64_t(capacity) * 2});
    const uint64_t bytes = uint64_t(grown) * sizeof(T);
    if (grown > INT32_MAX || bytes > SIZE_MAX / 2) HXgc::GCHeap::abortObjectTooLarge();
    T* more = static_cast<T*>(std::realloc(items, size_t(bytes)));
    if (!more) HXgc::GCHeap::abortObjectTooLarge();
    items = more;
    capacity = int32_t(grown);
}

template <class T>
void BatchArray<T>::free() {
    std::free(items);
    items = nullptr;
    capacity = length = 0;
}

// ---- AtlasPacker

void AtlasPacker::reset(int32_t width, int32_t height) {
    used_ = SRECT{0, 0, 0, 0};
    freeList_ = nullptr;
    pool_.reset();
    width_ = width;
    insert(0, 0, width, height);
}

void AtlasPacker::unlink(AtlasFreeRect* r) {
    if (r->prev)
        r->prev->next = r->next;
    else
        freeList_ = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = r->next = nullptr;
}

void AtlasPacker::insert(int32_t x, int32_t y, int32_t w, int32_t h) {
    AtlasFreeRect* r = pool_.take();
    if (!r) return;
    *r = AtlasFreeRect{nullptr, nullptr, x, y, w, h, w * h};
    // After every rectangle of equal or larger area.
    AtlasFreeRect* after = nullptr;
    for (AtlasFreeRect* p = freeList_; p && p->area >= r->area; p = p->next) after = p;
    r->prev = after;
    r->next = after ? after->next : freeList_;
    if (r->next) r->next->prev = r;
    if (after)
        after->next = r;
    else
        freeList_ = r;
}

void AtlasPacker::split(AtlasFreeRect& r, int32_t w, int32_t h) {
    const int32_t lw = r.w - w, lh = r.h - h;
    if (int64_t(lw) * r.h <= int64_t(lh) * r.w || (r.w == width_ && lh > kSmallestLeftover)) {
        if (lh > kSmallestLeftover) insert(r.x, r.y + h, r.w, lh);
        r.h = h;
    } else {
        if (lw > kSmallestLeftover) insert(r.x + w, r.y, lw, r.h);
        r.w = w;
    }
    r.area = r.w * r.h;
}

AtlasFreeRect* AtlasPacker::allocate(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return nullptr;
    const int32_t wanted = w * h;
    AtlasFreeRect* candidate = nullptr;
    for (AtlasFreeRect* r = freeList_; r; r = r->next) {
        if (r->w >= w && r->h >= h)
            candidate = r;
        else if (r->area < wanted)
            break;
    }
    if (!candidate) return nullptr;
    unlink(candidate);
    split(*candidate, w, h);
    split(*candidate, w, h);
    // The used extent starts as the origin and takes in every placement.
    used_.xmin = std::min(used_.xmin, candidate->x);
    used_.ymin = std::min(used_.ymin, candidate->y);
    used_.xmax = std::max(used_.xmax, candidate->x + w);
    used_.ymax = std::max(used_.ymax, candidate->y + h);
    return candidate;
}

void AtlasPacker::prune() {
    for (AtlasFreeRect* r = freeList_; r;) {
        AtlasFreeRect* next = r->next;
        if (r->x + r->w >= used_.xmax || r->y + r->h >= used_.ymax) {
            unlink(r);
            pool_.give(r);
        }
        r = next;
    }
}

// ---- GlyphAtlasPage

GlyphAtlasPage::~GlyphAtlasPage() {
    releaseTexture();
    positions.free();
    texCoords.free();
    colors.free();
    indices.free();
}

void GlyphAtlasPage::releaseTexture() {
    if (texture) {
        texture->release(context, context == nullptr);
        delete texture;
        texture = nullptr;
    }
    textureWidth = textureHeight = 0;
}

void GlyphAtlasPage::linkEntry(GlyphAtlasEntry* entry) {
    GlyphAtlasEntry** at = &entries;
    while (*at && !before(*entry, **at)) at = &(*at)->next;
    entry->next = *at;
    *at = entry;
}

void GlyphAtlasPage::addQuad(GLCompositingContext* drawing, GlyphAtlasEntry& entry, const SRECT& rect,
                             uint32_t color) {
    // A full batch is drawn first: its 16-bit indices would wrap and draw
    // other glyphs.
    if (quadCount == kMaxQuads && drawing) {
        const uint8_t wasDrawn = drawnThisFrame;
        draw(drawing);
        drawnThisFrame = wasDrawn;
    }
    if (quadCount == kMaxQuads) return;
    const int32_t q = quadCount++;
    positions.reserve(quadCount * 8);
    texCoords.reserve(quadCount * 8);
    colors.reserve(quadCount * 4);
    indices.reserve(quadCount * 6);
    const float x0 = float(rect.xmin), x1 = float(rect.xmax), y0 = float(rect.ymin), y1 = float(rect.ymax);
    const float px = float(entry.x), py = float(entry.y);
    const float w = float(entry.image->width), h = float(entry.image->height);
    float* p = positions.items + positions.length;
    const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    std::copy(corners, corners + 8, p);
    positions.length += 8;
    // The image's first row (the bottom one) lies on the quad's lower edge.
    float* t = texCoords.items + texCoords.length;
    const float texels[8] = {px, py + h, px + w, py + h, px, py, px + w, py};
    std::copy(texels, texels + 8, t);
    texCoords.length += 8;
    std::fill(colors.items + colors.length, colors.items + colors.length + 4, color);
    colors.length += 4;
    const uint16_t b = uint16_t(4 * q);
    const uint16_t six[6] = {
        b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
    std::copy(six, six + 6, indices.items + indices.length);
    indices.length += 6;
}

void GlyphAtlasPage::draw(GLCompositingContext* drawing) {
    if (quadCount == 0 || indices.length == 0) return;
    packer.prune();
    bool fresh = false;
    if (!texture && drawing) {
        context = drawing;
        texture = new (std::nothrow) GLTexture();
        fresh = texture != nullptr;
        if (fresh) ++texturesMade;
    }
    if (texture && !texture->isReady()) {
        textureWidth = packer.used().xmax;
        textureHeight = packer.used().ymax;
        if (!texture->allocate(*context, textureWidth, textureHeight, kCoverageFormat)) {
            releaseTexture();
        } else {
            fresh = true;
        }
    }
    if (texture) {
        std::vector<uint8_t> coverage;
        for (GlyphAtlasEntry* e = entries; e; e = e->next) {
            if (!fresh && !e->needsUpload) continue;
            coverageOf(*e->image, coverage);
            texture->upload(*context, e->x, e->y, e->image->width, e->image->height, coverage.data(),
                            e->image->width, kCoverageFormat, nullptr);
            e->needsUpload = 0;
            ++uploads;
        }
        GpuRenderState state;
        const int32_t factor = std::max(1, context->antiAliasFactor());
        state.matrix = MATRIX::fixed(factor << 16, 0, 0, factor << 16, 0, 0);
        if (context->setGlyphFill(state, *this)) {
            context->drawGlyphTriangles(positions.items, texCoords.items,
                                        reinterpret_cast<const uint8_t*>(colors.items), indices.items,
                                        indices.length);
            ++draws;
        }
    }
    positions.length = texCoords.length = colors.length = indices.length = 0;
    quadCount = 0;
    drawnThisFrame = 1;
}

bool GlyphAtlasPage::bind(GLCompositingContext& c, int32_t unit, int32_t, int32_t) {
    return texture && texture->bind(c, unit, 0);
}

void GlyphAtlasPage::unbind(GLCompositingContext& c, int32_t unit) {
    if (texture) texture->unbind(c, unit);
}

void GlyphAtlasPage::absorb(GlyphAtlasPage& source) {
    // Both lists sorted, merged into one.
    std::vector<GlyphAtlasEntry*> all;
    for (GlyphAtlasEntry* e = entries; e; e = e->next) all.push_back(e);
    for (GlyphAtlasEntry* e = source.entries; e; e = e->next) all.push_back(e);
    std::stable_sort(all.begin(), all.end(), [](const GlyphAtlasEntry* a, const GlyphAtlasEntry* b) {
        return imageHeight(*a) > imageHeight(*b) ||
               (imageHeight(*a) == imageHeight(*b) && imageWidth(*a) > imageWidth(*b));
    });
    entries = source.entries = nullptr;
    releaseTexture();
    packer.reset(AtlasPacker::kSide, AtlasPacker::kSide);
    GlyphAtlasEntry** tail = &entries;
    for (GlyphAtlasEntry* e : all) {
        e->next = nullptr;
        AtlasFreeRect* r = drawnThisFrame ? nullptr : packer.allocate(imageWidth(*e), imageHeight(*e));
        if (!r) {
            owner->removeEntry(e);
            continue;
        }
        e->placement = r;
        e->x = r->x;
        e->y = r->y;
        e->page = this;
        e->needsUpload = 1;
        *tail = e;
        tail = &e->next;
    }
}

// ---- GlyphAtlas

GlyphAtlas::GlyphAtlas(GLCompositingContext* context, GPUResourceOwner* owner)
    : GPUResource(owner), context_(context) {}

GlyphAtlas::~GlyphAtlas() {
    purge();
}

int32_t GlyphAtlas::pageCount() const {
    int32_t n = 0;
    for (const GlyphAtlasPage* p = pages; p; p = p->next) ++n;
    return n;
}

void GlyphAtlas::addGlyph(GlyphBitmap* image, GlyphCache* cache, const SRECT& rect, uint32_t color) {
    if (!image || image->width == 0 || image->height == 0 || image->width > AtlasPacker::kSide ||
        image->height > AtlasPacker::kSide)
        return;
    hasPending = 1;
    uintptr_t found = 0;
    GlyphAtlasEntry* entry = nullptr;
    if (entries_.lookup(reinterpret_cast<uintptr_t>(image), &found)) {
        entry = reinterpret_cast<GlyphAtlasEntry*>(found);
    } else {
        entry = entryPool_.take();
        if (!entry) return;
        *entry = GlyphAtlasEntry{};
        entry->atlas = this;
        entry->image = image;
        entry->cache = cache;
        entry->needsUpload = 1;
        if (!entries_.insert(reinterpret_cast<uintptr_t>(image), reinterpret_cast<uintptr_t>(entry))) {
            entryPool_.give(entry);
            return;
        }
        if (cache)
            cache->retain(image);
        else
            ++image->refCount;
    }
    if (entry->page) {
        entry->page->addQuad(context_, *entry, rect, color);
        return;
    }
    PendingGlyphQuad* quad = quadPool_.take();
    if (!quad) return;
    *quad = PendingGlyphQuad{nullptr, entry, rect, color};
    // Before the first queued quad whose image is lower, or as high and
    // not wider.
    PendingGlyphQuad** at = &pending;
    while (*at && !before(*entry, *(*at)->entry)) at = &(*at)->next;
    quad->next = *at;
    *at = quad;
}

void GlyphAtlas::place(GlyphAtlasEntry* entry) {
    const int32_t w = imageWidth(*entry), h = imageHeight(*entry);
    for (GlyphAtlasPage* p = pages; p; p = p->next) {
        if (p->drawnThisFrame) continue;
        if (AtlasFreeRect* r = p->packer.allocate(w, h)) {
            entry->placement = r;
            entry->x = r->x;
            entry->y = r->y;
            entry->page = p;
            p->linkEntry(entry);
            return;
        }
    }
    auto* page = new (std::nothrow) GlyphAtlasPage();
    if (!page) return;
    page->owner = this;
    page->next = pages;
    pages = page;
    pagesAdded = 1;
    if (AtlasFreeRect* r = page->packer.allocate(w, h)) {
        entry->placement = r;
        entry->x = r->x;
        entry->y = r->y;
        entry->page = page;
        page->linkEntry(entry);
    }
}

int32_t GlyphAtlas::flush(GLCompositingContext* context) {
    if (!hasPending) return 0;
    for (PendingGlyphQuad* q = pending; q; q = q->next) {
        if (!q->entry->page) place(q->entry);
        if (q->entry->page) q->entry->page->addQuad(context, *q->entry, q->rect, q->color);
    }
    pending = nullptr;
    quadPool_.reset();
    for (GlyphAtlasPage* p = pages; p; p = p->next) {
        // Quads added at once (glyphs already placed) may have filled a
        // batch: addQuad drew it when it had the context.
        p->draw(context);
        if (p->drawnThisFrame) pagesDrawn = 1;
    }
    hasPending = 0;
    return 0;
}

void GlyphAtlas::endFrame() {
    if (pagesDrawn) {
        for (GlyphAtlasPage* p = pages; p; p = p->next) p->drawnThisFrame = 0;
        pagesDrawn = 0;
    }
    if (pagesAdded) {
        mergePages();
        pagesAdded = 0;
    }
}

void GlyphAtlas::mergePages() {
    auto extentW = [](const GlyphAtlasPage* p) { return p->packer.used().xmax - p->packer.used().xmin; };
    auto extentH = [](const GlyphAtlasPage* p) { return p->packer.used().ymax - p->packer.used().ymin; };
    auto precedes = [&](const GlyphAtlasPage* a, const GlyphAtlasPage* b) {
        return extentH(a) < extentH(b) || (extentH(a) == extentH(b) && extentW(a) <= extentW(b));
    };
    auto insertSorted = [&](GlyphAtlasPage* page) {
        GlyphAtlasPage** at = &pages;
        while (*at && precedes(*at, page)) at = &(*at)->next;
        page->next = *at;
        *at = page;
    };
    auto unlinkPage = [&](GlyphAtlasPage* page) {
        for (GlyphAtlasPage** at = &pages; *at; at = &(*at)->next)
            if (*at == page) {
                *at = page->next;
                page->next = nullptr;
                return;
            }
    };
    // Insertion sort: lower pages first, then narrower.
    GlyphAtlasPage* list = pages;
    pages = nullptr;
    while (list) {
        GlyphAtlasPage* next = list->next;
        insertSorted(list);
        list = next;
    }
    for (bool restart = true; restart;) {
        restart = false;
        GlyphAtlasPage* target = nullptr;
        for (GlyphAtlasPage* p = pages; p; p = p->next) {
            const int64_t area = int64_t(extentW(p)) * extentH(p);
            if (area > kMergeArea) break;
            if (!target) {
                target = p;
                continue;
            }
            if (extentW(target) + extentW(p) < AtlasPacker::kSide &&
                extentH(target) + extentH(p) < AtlasPacker::kSide) {
                unlinkPage(target);
                unlinkPage(p);
                target->absorb(*p);
                insertSorted(target);
                deletePage(p);
                restart = true;
                break;
            }
        }
    }
}

void GlyphAtlas::removeEntry(GlyphAtlasEntry* entry) {
    GlyphBitmap* image = entry->image;
    entries_.remove(reinterpret_cast<uintptr_t>(image));
    if (entry->cache)
        entry->cache->release(image);
    else if (image->refCount > 0)
        --image->refCount;
    entryPool_.give(entry);
}

void GlyphAtlas::deletePage(GlyphAtlasPage* page) {
    for (GlyphAtlasEntry* e = page->entries; e;) {
        GlyphAtlasEntry* next = e->next;
        removeEntry(e);
        e = next;
    }
    page->entries = nullptr;
    delete page;
}

void GlyphAtlas::purge() {
    // Every entry, placed or not, gives back its count of the image.
    std::vector<GlyphAtlasEntry*> all;
    entries_.forEachValue(
        [](uintptr_t value, void* list) {
            static_cast<std::vector<GlyphAtlasEntry*>*>(list)->push_back(
                reinterpret_cast<GlyphAtlasEntry*>(value));
        },
        &all);
    for (GlyphAtlasEntry* e : all) removeEntry(e);
    for (GlyphAtlasPage* p = pages; p;) {
        GlyphAtlasPage* next = p->next;
        p->entries = nullptr;
        delete p;
        p = next;
    }
    pages = nullptr;
    pending = nullptr;
    quadPool_.reset();
    entries_.clear();
    entryPool_.reset();
    hasPending = pagesDrawn = pagesAdded = 0;
}

} // namespace player
