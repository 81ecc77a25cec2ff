#include "player/render/soft/surface/BitmapSurface.h"

#include <algorithm>
#include <cstring>

#include "gc/GCSpinLock.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace player {

namespace {

std::atomic<int32_t> gNextSerial{0};
// Guards surfaces whose owner has no platform globals (stand-alone tools).
HXgc::GCSpinLock gOwnerlessLock;

HXgc::GCSpinLock& surfaceLock(CTGlobals* globals) {
    return globals ? globals->poolLock : gOwnerlessLock;
}

class SpinHold {
public:
    explicit SpinHold(HXgc::GCSpinLock& lock) : lock_(lock) { lock_.acquire(); }
    ~SpinHold() { lock_.release(); }
    SpinHold(const SpinHold&) = delete;
    SpinHold& operator=(const SpinHold&) = delete;

private:
    HXgc::GCSpinLock& lock_;
};

} // namespace

BitmapSurface::BitmapSurface(SurfaceOwner* owner, int32_t width, int32_t height, int32_t format,
                             uint32_t flags)
    : serial_(gNextSerial.fetch_add(1, std::memory_order_relaxed)), height_(height), width_(width),
      format_(format), owner_(owner), globals_(owner ? owner->globals() : nullptr), flags_(flags) {}

BitmapSurface::~BitmapSurface() {
    delete attachment_;
    attachment_ = nullptr;
}

void BitmapSurface::setAttachment(SurfaceAttachment* attachment) {
    if (attachment_ != attachment) delete attachment_;
    attachment_ = attachment;
}

int32_t BitmapSurface::bitsPerPixel() const {
    return surfaceFormatBits(format_);
}

bool BitmapSurface::lock(const SRECT* rect, uint8_t mode) {
    SpinHold hold(surfaceLock(globals_));
    lockMode_ = mode;
    const int32_t count = lockCount_.load(std::memory_order_relaxed);
    if (count > 0) {
        lockCount_.store(count + 1, std::memory_order_relaxed);
        return true;
    }
    SRECT r{0, width_, 0, height_};
    if (rect) {
        // Each bound is clamped on its own side only.
        r.xmin = std::max(rect->xmin, 0);
        r.xmax = std::min(rect->xmax, width_);
        r.ymin = std::max(rect->ymin, 0);
        r.ymax = std::min(rect->ymax, height_);
    }
    lockRect_ = r;
    if (r.xmin < r.xmax && r.ymin < r.ymax && acquirePixels()) {
        lockCount_.store(1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool BitmapSurface::unlock(int32_t argument) {
    SpinHold hold(surfaceLock(globals_));
    const int32_t count = lockCount_.load(std::memory_order_relaxed);
    if (count <= 0) return false;
    if (count == 1) commit(argument);
    lockCount_.store(count - 1, std::memory_order_relaxed);
    return true;
}

uint8_t* BitmapSurface::pixels() const {
    return lockCount_.load(std::memory_order_relaxed) > 0 ? pixels_ : nullptr;
}

bool BitmapSurface::getPixelInfo(PixelInfo& info) {
    if (!lock(nullptr, 0)) return false;
    info.formatCode = format_ == kSurface1555 ? 4 : 5;
    info.pixels = pixels_;
    info.rowBytes = rowBytes_;
    if (isBottomUp()) {
        info.pixels = pixels_ + rowBytes_ * int64_t(height_ - 1);
        info.rowBytes = -rowBytes_;
    }
    unlock(0);
    return true;
}

uint8_t* BitmapSurface::pixelAddress(int32_t x, int32_t y, int64_t& stride) const {
    uint8_t* base = pixels();
    if (!base) return nullptr;
    const int64_t bpp = format_ == 0 ? 2 : 4;
    const int64_t rowStride = rowBytes_ < 0 ? -rowBytes_ : rowBytes_;
    if (isBottomUp()) {
        stride = -rowStride;
        return base + bpp * x + rowStride * (height_ - y - 1);
    }
    stride = rowStride;
    return base + rowStride * y + bpp * x;
}

void BitmapSurface::clearRect(const SRECT* rect) {
    if (!lock(rect, 0)) return;
    const int32_t bytesPerPixel = bitsPerPixel() / 8;
    if (bytesPerPixel >= 1 && pixels_) {
        SRECT r = rect ? *rect : SRECT{0, width_, 0, height_};
        // Under a nested lock lockRect is the outer one's.
        r.xmin = std::max(r.xmin, lockRect_.xmin);
        r.xmax = std::min(r.xmax, lockRect_.xmax);
        r.ymin = std::max(r.ymin, lockRect_.ymin);
        r.ymax = std::min(r.ymax, lockRect_.ymax);
        if (r.xmin < r.xmax && r.ymin < r.ymax) {
            int32_t first = r.ymin, last = r.ymax;
            if (isBottomUp()) {
                first = height_ - r.ymax;
                last = height_ - r.ymin;
            }
            const size_t bytes = size_t(r.xmax - r.xmin) * size_t(bytesPerPixel);
            for (int32_t row = first; row < last; ++row)
                std::memset(pixels_ + rowBytes_ * int64_t(row) + int64_t(r.xmin) * bytesPerPixel, 0, bytes);
        }
    }
    unlock(0);
}

void BitmapSurface::fillRect(const SRECT* rect, uint32_t colour) {
    if (format_ != 1 && format_ != 2) return;
    SRECT r = rect ? *rect : SRECT{0, width_, 0, height_};
    if (r.isEmpty()) return;
    r.xmin = std::max(r.xmin, 0);
    r.xmax = std::min(r.xmax, width_);
    r.ymin = std::max(r.ymin, 0);
    r.ymax = std::min(r.ymax, height_);
    if (r.xmin >= r.xmax || r.ymin >= r.ymax) return;
    if (!lock(&r, 0)) return;
    if (pixels_) {
        int32_t first = r.ymin, last = r.ymax;
        if (isBottomUp()) {
            first = height_ - r.ymax;
            last = height_ - r.ymin;
        }
        const size_t count = size_t(r.xmax - r.xmin);
        for (int32_t row = first; row < last; ++row) {
            auto* out = reinterpret_cast<uint32_t*>(pixels_ + rowBytes_ * int64_t(row)) + r.xmin;
            if (colour == 0)
                std::memset(out, 0, count * 4);
            else
                std::fill(out, out + count, colour);
        }
    }
    unlock(0);
}

} // namespace player
