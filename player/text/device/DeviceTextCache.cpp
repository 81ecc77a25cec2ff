#include "player/text/device/DeviceTextCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/coregraphics/BitmapContext.h"
#include "player/text/device/PlatformEDevice.h"

namespace player::richtext {

namespace {
constexpr int32_t kFirstWideKeyVersion = 6;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
} // namespace

DeviceTextCache::DeviceTextCache(PlatformEDevice* device, DeviceFontHost* host, IGPUCompositing* gpu)
    : device_(device), host_(host), gpu_(gpu) {
    if (GpuTextCacheList* list = gpu_ ? gpu_->textCaches() : nullptr) list->link(this);
}

DeviceTextCache::~DeviceTextCache() {
    while (FontKey* key = fontKeys_) {
        fontKeys_ = key->next;
        delete key;
    }
    while (head_) release(head_);
    if (GpuTextCacheList* list = gpu_ ? gpu_->textCaches() : nullptr) list->unlink(this);
    if (device_) device_->forgetTextCache(this);
}

void DeviceTextCache::interfaceGone() {
    // The textures go with the interface; the device draws without a cache.
    while (head_) release(head_);
    gpu_ = nullptr;
    delete this;
}

int32_t DeviceTextCache::entryCount() const {
    int32_t n = 0;
    for (const Entry* e = head_; e; e = e->next) ++n;
    return n;
}

const DeviceTextCache::FontKey* DeviceTextCache::lookUpKey() {
    if (currentKey_) return currentKey_;
    // The format the run is drawn in: the host's default follows the last
    // format any of its devices chose, which may be another field's.
    const ECharFormat* format = device_ && device_->formatSelected ? &device_->currentFormat() : nullptr;
    if (!format) return nullptr;
    FontKey wanted;
    wanted.name = format->font().nameFor(device_->owner ? device_->owner->contentVersion() : 12);
    wanted.style = uint16_t(format->flags & 3);
    wanted.size = int16_t(format->size);
    int32_t ascent = 0, descent = 0, mid = 0;
    device_->deviceMetrics(ascent, descent, mid);
    wanted.ascent = int16_t(ascent);
    wanted.descent = int16_t(descent);
    for (FontKey* k = fontKeys_; k; k = k->next)
        if (k->size == wanted.size && k->style == wanted.style && k->ascent == wanted.ascent &&
            k->descent == wanted.descent && k->name == wanted.name)
            return currentKey_ = k;
    auto* key = new FontKey(std::move(wanted));
    key->next = fontKeys_;
    fontKeys_ = key;
    return currentKey_ = key;
}

void DeviceTextCache::release(Entry* entry) {
    if (entry->texture && gpu_) gpu_->releaseCoverageTexture(entry->texture);
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        head_ = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        tail_ = entry->previous;
    totalArea_ -= int64_t(entry->inkWidth) * entry->inkHeight;
    delete entry;
}

void DeviceTextCache::moveToHead(Entry* entry) {
    if (head_ == entry) return;
    entry->previous->next = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        tail_ = entry->previous;
    entry->previous = nullptr;
    entry->next = head_;
    head_->previous = entry;
    head_ = entry;
}

void DeviceTextCache::drawEntry(const Entry& entry, int32_t left, int32_t top, uint32_t argb,
                                const SRECT& gpuClip) {
    if (!gpu_ || !entry.texture) return;
    const SRECT target{left + entry.inkX, left + entry.inkX + entry.inkWidth, top + entry.inkY,
                       top + entry.inkY + entry.inkHeight};
    SRECT visible;
    SRECT::intersectionOf(visible, target, gpuClip);
    if (visible.isEmpty() || visible.xmax <= visible.xmin || visible.ymax <= visible.ymin) return;
    const float x0 = float(visible.xmin), x1 = float(visible.xmax), y0 = float(visible.ymin),
                y1 = float(visible.ymax);
    const float u0 = x0 - float(target.xmin), u1 = x1 - float(target.xmin), v0 = y0 - float(target.ymin),
                v1 = y1 - float(target.ymin);
    const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const float texels[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    gpu_->drawCoverageTexture(entry.texture, corners, texels, argb);
}

void DeviceTextCache::drawRun(hostcg::BitmapContext* surface_, int32_t x, int32_t y, const EChar* run,
                              int32_t count, uint32_t argb, int32_t version, const SRECT& gpuClip,
                              const SRECT& cacheClip) {
    if (!host_ || !gpu_ || !surface_ || !device_ || !run || count <= 0) return;
    const int32_t W = surface_->width(), H = surface_->height();
    const int32_t width = int32_t(device_->measureDeviceRun(run, count, version));
    int32_t ascent = 0, descent = 0, mid = 0;
    device_->deviceMetrics(ascent, descent, mid);
    const int32_t boxWidth = width + ((ascent + descent) >> 2), boxHeight = ascent + descent + 8;
    SRECT box{x, x + boxWidth, y - ascent, y - ascent + boxHeight};
    SRECT::intersectionOf(box, box, cacheClip);
    if (box.isEmpty()) return;
    const bool clipped = W < boxWidth || H < boxHeight;
    if (clipped) {
        box.xmin = std::max(box.xmin, 0);
        box.ymin = std::max(box.ymin, 0);
        box.xmax = std::min(box.xmax, box.xmin + W);
        box.ymax = std::min(box.ymax, box.ymin + H);
    }
    const int32_t w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    if (w < 1 || h < 1) return;
    const int32_t dx = x - box.xmin, dy = y - box.ymin;

    // The text key.
    std::unique_ptr<std::string> narrow;
    std::unique_ptr<std::u16string> wide;
    if (version < kFirstWideKeyVersion || EDevice::isAsciiRun(run, count))
        narrow = std::make_unique<std::string>(EDevice::narrowText(run, count, version));
    else
        wide = std::make_unique<std::u16string>(EDevice::wideText(run, count));

    // The colour goes through the field's colour transform here, once.
    const ColorTransform identity;
    const ColorTransform saved = device_->owner ? device_->owner->fieldColorTransform() : identity;
    const uint32_t color = saved.applyToColor(argb);

    const FontKey* key = lookUpKey();
    if (!key) return;
    for (Entry* e = head_; e; e = e->next) {
        if (e->key != key) continue;
        const bool same = narrow ? (e->narrow && *e->narrow == *narrow) : (e->wide && *e->wide == *wide);
        if (!same) continue;
        const bool fits = !e->clipped || (e->clipped == clipped && e->clipX == (clipped ? dx : 0) &&
                                          e->clipY == (clipped ? dy : 0) && e->width == w && e->height == h);
        if (fits && (!e->texture || gpu_->holdsCoverageTexture(e->texture))) {
            drawEntry(*e, x - e->originX, y - e->originY, color, gpuClip);
            moveToHead(e);
            ++reuses_;
            return;
        }
        release(e);
        break;
    }
    // The run white on black in the top h rows of the surface, its second
    // byte (green) taken as coverage, over the inked rows and columns only.
    for (int32_t row = 0; row < h && row < H; ++row)
        std::memset(surface_->data() + size_t(row) * size_t(W), 0, size_t(W) * 4);
    device_->drawDeviceRunInto(surface_, run, count, dx, dy, kOpaqueWhite, version);
    const auto coverage = [&](int32_t column, int32_t row) {
        return uint8_t(surface_->data()[size_t(row) * size_t(W) + size_t(column)] >> 8);
    };
    int32_t left = w, right = 0, top = h, bottom = 0;
    for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column)
            if (coverage(column, row)) {
                left = std::min(left, column);
                right = std::max(right, column + 1);
                top = std::min(top, row);
                bottom = std::max(bottom, row + 1);
            }
    const bool inked = left < right && top < bottom;
    const int32_t inkWidth = inked ? right - left : 0, inkHeight = inked ? bottom - top : 0;

    // Room for the new entry, least recently used first.
    const int64_t area = int64_t(inkWidth) * inkHeight;
    while (totalArea_ != 0 && tail_ && int64_t(W) * H < area + totalArea_) release(tail_);

    uint32_t texture = 0;
    if (inked) {
        std::vector<uint8_t> mask(static_cast<size_t>(area));
        for (int32_t row = 0; row < inkHeight; ++row)
            for (int32_t column = 0; column < inkWidth; ++column)
                mask[size_t(row) * size_t(inkWidth) + size_t(column)] = coverage(left + column, top + row);
        texture = gpu_->createCoverageTexture(mask.data(), inkWidth, inkHeight);
        if (!texture) return;
        ++uploads_;
    }
    auto* entry = new Entry();
    entry->key = key;
    entry->narrow = std::move(narrow);
    entry->wide = std::move(wide);
    entry->clipped = clipped;
    entry->clipX = clipped ? dx : 0;
    entry->clipY = clipped ? dy : 0;
    entry->originX = int16_t(dx);
    entry->originY = int16_t(dy);
    entry->width = uint16_t(w);
    entry->height = uint16_t(h);
    entry->inkX = uint16_t(inked ? left : 0);
    entry->inkY = uint16_t(inked ? top : 0);
    entry->inkWidth = uint16_t(inkWidth);
    entry->inkHeight = uint16_t(inkHeight);
    entry->texture = texture;
    entry->next = head_;
    if (head_) head_->previous = entry;
    head_ = entry;
    if (!tail_) tail_ = entry;
    totalArea_ += area;
    drawEntry(*entry, box.xmin, box.ymin, color, gpuClip);
}

} // namespace player::richtext
