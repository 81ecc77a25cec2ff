#include "player/render/soft/bitmap/BitmapDataCore.h"

#include <algorithm>

#include "gc/GC.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/bitmap/BitmapDraw.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/BitmapMemoryHook.h"
#include "player/render/soft/bitmap/BitmapObserver.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/ImageBuilder.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/bitmap/SurfaceCacheItem.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/GpuSurfaceMirror.h"

namespace player {

namespace {

constexpr int32_t kObserverBuckets = 3;
constexpr int32_t kExternalBitmapMemory = 1;

bool isValidSurface(const BitmapSurface* surface) {
    return surface && surface->hasPixels() && surface->width() > 0 && surface->height() > 0;
}

uint32_t surfaceBytes(const BitmapSurface* surface) {
    if (!isValidSurface(surface)) return 0;
    const uint64_t bytes = surface->byteSize();
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

} // namespace

uint32_t premultiplyWithAlpha(uint32_t argb, uint32_t alpha) {
    alpha &= 0xFF;
    if (alpha == 0) return 0;
    return (scalePixelByAlpha(argb | 0xFF000000u, alpha) & 0x00FFFFFFu) | alpha << 24;
}

// ---- Construction

BitmapDataCore::BitmapDataCore(RenderHost* player) : SBitmapCore(player), player_(player) {}

BitmapDataCore::BitmapDataCore(RenderHost* player, int32_t w, int32_t h, bool transparent,
                               uint32_t fillColour, bool flag)
    : SBitmapCore(player), player_(player) {
    if (w <= 0 || h <= 0 || !player || !player->isBitmapSizeAllowed(w, h)) return;
    surface_ =
        player->createSurface(w, h, transparent ? 2 : 1, RenderHost::kCreateBitmapData | (flag ? 1 : 0));
    updateAccounting();
    if (!adoptSurface(surface_, BitmapCacheItem::kBitmapDataSurface)) {
        updateAccounting();
        return;
    }
    const uint32_t colour =
        transparent ? premultiplyWithAlpha(fillColour, fillColour >> 24) : fillColour | 0xFF000000u;
    surface_->fillRect(nullptr, colour);
    attachSurface(surface_, surface_->width(), surface_->height());
}

BitmapDataCore::~BitmapDataCore() {
    releaseSharedSource(false, false);
    deleteLevels();
    releaseSurfaceLocked(surface_);
    delete observers_;
    observers_ = nullptr;
    releaseSurfaceLocked(scaledCopy_);
    if (accountedBytes_ && player_ && player_->collector())
        player_->collector()->accountExternalFree(accountedBytes_, kExternalBitmapMemory);
    accountedBytes_ = 0;
    if (player_ && player_->bitmapMemoryHook()) player_->bitmapMemoryHook()->freed(this);
}

bool BitmapDataCore::adoptSurface(BitmapSurface* surface, int32_t cacheKind) {
    if (!isValidSurface(surface) || !surface->lock(nullptr, 1)) {
        if (surface == surface_) surface_ = nullptr;
        delete surface;
        return false;
    }
    if (player_) {
        auto* item = new SurfaceCacheItem(&player_->bitmapCache(), cacheKind, surface, nullptr);
        item->touch();
    }
    if (surface == surface_) {
        PixelInfo info;
        if (surface->getPixelInfo(info)) {
            topRow_ = reinterpret_cast<uint32_t*>(info.pixels);
            rowStep_ = int32_t(info.rowBytes / 4);
        }
    }
    return true;
}

void BitmapDataCore::releaseSurfaceLocked(BitmapSurface*& surface) {
    if (!surface) return;
    if (surface->lockCount() > 0) surface->unlock(0);
    delete surface;
    surface = nullptr;
}

void BitmapDataCore::shareStore(SBitmapCore& store) {
    sharedSource_ = store.takeHandle();
    store.addSharer();
}

BitmapDataCore* BitmapDataCore::fromSymbol(RenderHost* player, const BitmapTagRecord& record,
                                           SBitmapCore& libraryStore) {
    auto* core = new BitmapDataCore(player);
    if (record.kind != BitmapTagRecord::kBitmapCharacter) return core;
    if (ImageBuilder* builder = player ? player->imageBuilder() : nullptr)
        builder->buildBits(&libraryStore, player, &record, true);
    core->shareStore(libraryStore);
    return core;
}

BitmapDataCore* BitmapDataCore::clone(RenderHost* player, BitmapDataCore& other, bool flag) {
    auto* core = new BitmapDataCore(player);
    if (!other.hasPixels()) return core;
    if (SBitmapCore* shared = other.sharedStore()) {
        core->shareStore(*shared);
        return core;
    }
    BitmapSurface* source = other.surface_;
    core->surface_ = player ? player->createSurface(source->width(), source->height(), source->format(),
                                                    RenderHost::kCreateCpuPixels | (flag ? 1 : 0))
                            : nullptr;
    core->updateAccounting();
    if (!core->adoptSurface(core->surface_, BitmapCacheItem::kCloneSurface)) {
        core->updateAccounting();
        return core;
    }
    const CopySource from(source);
    copyPixelsCore(from, *core->surface_, SRECT{0, source->width(), 0, source->height()}, SPOINT{0, 0},
                   nullptr, nullptr, true, nullptr, BandRequest{player, 0});
    core->attachSurface(core->surface_, core->surface_->width(), core->surface_->height());
    return core;
}

// ---- Size and pixels

SBitmapCore* BitmapDataCore::sharedStore() const {
    return sharedSource_ ? sharedSource_->core() : nullptr;
}

int32_t BitmapDataCore::width() const {
    if (surface_) return surface_->width();
    if (SBitmapCore* shared = sharedStore()) return shared->width();
    return 0;
}

int32_t BitmapDataCore::height() const {
    if (surface_) return surface_->height();
    if (SBitmapCore* shared = sharedStore()) return shared->height();
    return 0;
}

bool BitmapDataCore::hasPixels() const {
    if (isValidSurface(surface_)) return true;
    if (SBitmapCore* shared = sharedStore())
        return shared->surfaceBacked() || shared->bits() || shared->cacheItem();
    return false;
}

void BitmapDataCore::ensureOwnPixels() {
    SBitmapCore* shared = sharedStore();
    if (!shared) return;
    if (ImageBuilder* builder = player_ ? player_->imageBuilder() : nullptr)
        builder->buildBits(shared, player_, nullptr, false);
    materialise(*shared);
    releaseSharedSource(true, false);
    markDirty(SRECT{0, width(), 0, height()}, true);
    notifyObservers();
}

bool BitmapDataCore::materialise(SBitmapCore& store) {
    if (surface_ || (!store.bits() && !store.surfaceBacked())) return false;
    const int32_t w = store.width(), h = store.height();
    const bool alpha = store.hasAlpha();
    surface_ = player_ ? player_->createSurface(w, h, alpha ? 2 : 1, RenderHost::kCreateBitmapData) : nullptr;
    updateAccounting();
    if (!adoptSurface(surface_, BitmapCacheItem::kBitmapDataSurface)) {
        updateAccounting();
        return false;
    }
    surface_->fillRect(nullptr, 0);
    DrawRecord identity;
    identity.matrix.setIdentity(player_ && player_->usesFloatMatrices());
    drawStoreIntoSurface(*surface_, store, identity, SRECT{0, w, 0, h}, false,
                         player_ ? player_->displaySampleFactor() : 1);
    if (!alpha && topRow_) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) topRow_[int64_t(y) * rowStep_ + x] |= 0xFF000000u;
    }
    attachSurface(surface_, w, h);
    updateAccounting();
    return true;
}

void BitmapDataCore::releaseSharedSource(bool touchAge, bool force) {
    SBitmapCore* store = sharedStore();
    if (!sharedSource_) return;
    if (store) {
        store->removeSharer();
        if (touchAge && store->lockCount() == 0 && store->sharerCount() == 0 && player_) {
            const uint32_t previous = store->source().lastReleaseTick;
            const uint32_t now = player_->bitmapCache().now();
            store->setLastReleaseTick(now);
            if (force || now - previous > kMaxAge) store->releaseBits(false);
        }
    }
    SBitmapHandle* handle = sharedSource_;
    sharedSource_ = nullptr;
    SBitmapHandle::release(handle, false);
}

void BitmapDataCore::notifyObservers() {
    forEachObserver([](BitmapObserver* node, void*) { node->invalidateNode(BitmapObserver::kRedraw); },
                    nullptr);
}

void BitmapDataCore::forEachObserver(void (*fn)(BitmapObserver* node, void* data), void* data) const {
    if (!observers_) return;
    struct Call {
        void (*fn)(BitmapObserver*, void*);
        void* data;
    } call{fn, data};
    observers_->forEachValue(
        [](uintptr_t value, void* c) {
            auto* call = static_cast<Call*>(c);
            call->fn(reinterpret_cast<BitmapObserver*>(value), call->data);
        },
        &call);
}

void BitmapDataCore::markDirty(const SRECT& rect, bool notifyTextures) {
    scaledCopyValid_ = false;
    if (notifyTextures) SBitmapCore::notifyTextures();
    if (scriptLocked_) return;
    if (!rect.isEmpty() && rect.xmax > rect.xmin && rect.ymax > rect.ymin)
        invalidateLevels(rect.xmin, rect.xmax - 1, rect.ymin, rect.ymax - 1);
    forEachObserver(
        [](BitmapObserver* node, void* r) {
            if (BitmapFillRef* ref = node->shownBitmapRef()) {
                BitmapFillRef::growDirty(*ref, *static_cast<const SRECT*>(r));
                node->invalidateNode(BitmapObserver::kBitmapChanged);
            } else {
                node->invalidateNode(BitmapObserver::kRedraw);
            }
        },
        const_cast<SRECT*>(&rect));
}

void BitmapDataCore::updateAccounting() {
    HXgc::GC* gc = player_ ? player_->collector() : nullptr;
    uint32_t total = 0;
    if (accountingEnabled_) {
        const uint64_t sum = uint64_t(surfaceBytes(surface_)) + surfaceBytes(scaledCopy_);
        total = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
    }
    if (total != accountedBytes_) {
        const uint32_t before = accountedBytes_;
        accountedBytes_ = total;
        if (player_ && player_->bitmapMemoryHook()) player_->bitmapMemoryHook()->sizeChanged(this);
        // Charged once the memory sampler knows the new size: the collection
        // work a charge may start reports what it has recorded.
        if (gc) {
            if (total > before)
                gc->accountExternalAlloc(total - before, kExternalBitmapMemory);
            else
                gc->accountExternalFree(before - total, kExternalBitmapMemory);
        }
    }
}

// ---- Copies for filters and the GPU

BitmapSurface* BitmapDataCore::scaledCopy(int32_t w, int32_t h, int32_t quality) {
    bool redraw = false;
    if (scaledCopy_) {
        if (scaledCopy_->width() == w && scaledCopy_->height() == h) {
            if (scaledCopyValid_) return scaledCopy_;
            redraw = true;
        } else {
            releaseSurfaceLocked(scaledCopy_);
            scaledCopyValid_ = false;
            updateAccounting();
        }
    }
    if (!redraw) {
        ensureOwnPixels();
        if (!surface_ || !player_) return nullptr;
        scaledCopy_ = player_->createSurface(w, h, surface_->format(), RenderHost::kCreateCpuPixels);
        updateAccounting();
        if (!adoptSurface(scaledCopy_, BitmapCacheItem::kScaledCopy)) {
            scaledCopy_ = nullptr;
            updateAccounting();
            return nullptr;
        }
        updateAccounting();
    }
    if (!surface_) return nullptr;
    // The bitmap seen through a temporary store over its surface.
    SBitmapCore view(player_);
    view.attachSurface(surface_, surface_->width(), surface_->height());
    DrawRecord record;
    const float sx = float(w + 1) / float(surface_->width()), sy = float(h + 1) / float(surface_->height());
    record.matrix = MATRIX::floating(sx, 0, 0, sy);
    scaledCopy_->fillRect(nullptr, 0);
    drawStoreIntoSurface(*scaledCopy_, view, record, SRECT{0, w, 0, h}, false, quality);
    scaledCopyValid_ = true;
    return scaledCopy_;
}

// ---- Holders

void BitmapDataCore::addRef(BitmapObserver* node) {
    ++refCount_;
    if (!node) return;
    if (!observers_) observers_ = new HashTable(kObserverBuckets);
    observers_->insert(reinterpret_cast<uintptr_t>(node), reinterpret_cast<uintptr_t>(node));
}

int32_t BitmapDataCore::release(BitmapObserver* node) {
    if (node && observers_) observers_->remove(reinterpret_cast<uintptr_t>(node));
    const int32_t left = --refCount_;
    if (left <= 0) delete this;
    return left;
}

void BitmapDataCore::dispose() {
    releaseSharedSource(true, true);
    deleteLevels();
    attachSurface(nullptr, 0, 0);
    releaseSurfaceLocked(surface_);
    topRow_ = nullptr;
    rowStep_ = 0;
    releaseSurfaceLocked(scaledCopy_);
    scaledCopyValid_ = false;
    updateAccounting();
}

// ---- Single pixels and scrolling

void BitmapDataCore::setPixel32(int32_t x, int32_t y, uint32_t argb) {
    if (!isValidSurface(surface_) || !topRow_ || x < 0 || y < 0 || x >= width() || y >= height()) return;
    const uint32_t value =
        surface_->format() == 1 ? argb | 0xFF000000u : premultiplyWithAlpha(argb, argb >> 24);
    topRow_[int64_t(y) * rowStep_ + x] = value;
    markDirty(SRECT{x, x + 1, y, y + 1}, true);
}

void BitmapDataCore::setPixel(int32_t x, int32_t y, uint32_t rgb) {
    if (!isValidSurface(surface_) || !topRow_ || x < 0 || y < 0 || x >= width() || y >= height()) return;
    uint32_t& pixel = topRow_[int64_t(y) * rowStep_ + x];
    const uint32_t opaque = rgb | 0xFF000000u;
    pixel = surface_->format() == 1 ? opaque : premultiplyWithAlpha(opaque, pixel >> 24);
    markDirty(SRECT{x, x + 1, y, y + 1}, true);
}

uint32_t BitmapDataCore::getPixel32(int32_t x, int32_t y) const {
    if (!isValidSurface(surface_) || !topRow_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    const uint32_t pixel = topRow_[int64_t(y) * rowStep_ + x];
    return surface_->format() == 2 ? unpremultiplyPixel(pixel) : pixel;
}

void BitmapDataCore::scroll(int32_t dx, int32_t dy) {
    if (!isValidSurface(surface_)) return;
    scrollSurface(*surface_, dx, dy, surface_->height(), surface_->width());
}

// ---- Fill references

void BitmapFillRef::init(BitmapFillRef& ref, BitmapDataCore* bitmap, BitmapObserver* node) {
    ref.bitmap = bitmap;
    ref.node = nullptr;
    ref.changed.setEmpty();
    ref.kind = kKind;
    ref.reserved = 0;
    ref.pixelSnapping = 2;
    ref.smoothing = false;
    if (node) setNode(ref, node);
    if (bitmap && bitmap->surface()) bitmap->setNoLevels(false);
}

void BitmapFillRef::setNode(BitmapFillRef& ref, BitmapObserver* node) {
    ref.node = node;
    if (ref.bitmap) ref.bitmap->addRef(node);
}

void BitmapFillRef::release(BitmapFillRef& ref) {
    BitmapDataCore* bitmap = ref.bitmap;
    ref.bitmap = nullptr;
    if (bitmap) bitmap->release(ref.node);
}

void BitmapFillRef::growDirty(BitmapFillRef& ref, const SRECT& rect) {
    if (rect.isEmpty()) return;
    const SRECT grown{rect.xmin - 1, rect.xmax + 1, rect.ymin - 1, rect.ymax + 1};
    if (ref.changed.isEmpty()) {
        ref.changed = grown;
        return;
    }
    ref.changed.xmin = std::min(ref.changed.xmin, grown.xmin);
    ref.changed.xmax = std::max(ref.changed.xmax, grown.xmax);
    ref.changed.ymin = std::min(ref.changed.ymin, grown.ymin);
    ref.changed.ymax = std::max(ref.changed.ymax, grown.ymax);
}

} // namespace player
