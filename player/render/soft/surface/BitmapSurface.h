// The player's pixel surface: width × height pixels in one destination
// format, reached only through a counted lock. The first lock of a rectangle
// makes the pixels available (acquirePixels), nested locks only count, and
// the last unlock commits (commit). Every lock and unlock of a player's
// surfaces serialises on the spin lock of its platform globals; the pixel
// writes themselves happen outside it.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

class CTGlobals;
class GpuSurfaceMirror;
class HardwareTarget;

// An object a surface owns and destroys with itself.
class SurfaceAttachment {
public:
    virtual ~SurfaceAttachment() = default;
};

// What getPixelInfo answers: top-down addressing in every case.
struct PixelInfo {
    int32_t formatCode = 0; // 4 for 16-bit surfaces, 5 for 32-bit ones
    uint8_t* pixels = nullptr;
    int64_t rowBytes = 0; // negative for a bottom-up surface
};

// The owner of a surface names the globals whose spin lock guards it.
class SurfaceOwner {
public:
    virtual ~SurfaceOwner() = default;
    virtual CTGlobals* globals() const = 0;
};

class BitmapSurface {
public:
    BitmapSurface(SurfaceOwner* owner, int32_t width, int32_t height, int32_t format, uint32_t flags);
    virtual ~BitmapSurface();
    BitmapSurface(const BitmapSurface&) = delete;
    BitmapSurface& operator=(const BitmapSurface&) = delete;

    // Creation flags read by the platform surfaces.
    static constexpr uint32_t kCpuPixels = 0x100;
    static constexpr uint32_t kNoOwnBuffer = 0x40;
    static constexpr uint32_t kUploadOnCommit = 0x800;

    // ---- Lock protocol
    // True when locked. Only the outermost lock clamps rect (null: the whole
    // surface) to the surface, acquires the pixels and sets lockRect; nested
    // locks only count. An empty clamped rectangle or missing pixels answer
    // false and leave the surface unlocked.
    bool lock(const SRECT* rect, uint8_t mode);
    // Commits on the last unlock. An unlock of an unlocked surface is a
    // caller error: it answers false and leaves the count at 0.
    bool unlock(int32_t argument);
    // The pixels while locked, else null.
    uint8_t* pixels() const;
    int64_t rowBytes() const { return rowBytes_; }
    // Locks the whole surface, reports its pixels in top-down addressing and
    // unlocks; false when it cannot be locked.
    bool getPixelInfo(PixelInfo& info);
    // While locked: the address of pixel (x, y) and the stride from row to
    // row, negative for a bottom-up surface; null when not locked.
    uint8_t* pixelAddress(int32_t x, int32_t y, int64_t& stride) const;
    // Zeroes the pixels of rect (null: the whole surface) inside the lock.
    void clearRect(const SRECT* rect);
    // Stores colour, a ready pixel word, into rect (half-open, cut to the
    // surface) of a 32-bit surface under its own lock; nothing for the
    // 16-bit format or without pixels.
    void fillRect(const SRECT* rect, uint32_t colour);

    // ---- Virtual operations with their base answers
    virtual int32_t xOffset() const { return 0; }
    virtual uint64_t byteSize() const {
        return uint64_t(uint32_t(height_)) * uint64_t(rowBytes_ < 0 ? -rowBytes_ : rowBytes_);
    }
    virtual int32_t auxValue() const { return 0; }
    virtual bool hasPixels() const = 0;
    virtual bool isBottomUp() const { return false; }
    virtual bool isPlain() const { return true; }
    virtual void prepare() {}
    // The first lock's hook: true when pixels exist. Runs under the spin lock.
    virtual bool acquirePixels() { return pixels_ != nullptr; }
    // The last unlock's hook. Runs under the spin lock.
    virtual void commit(int32_t /*argument*/) {}
    virtual GpuSurfaceMirror* gpuMirror() { return nullptr; }
    // The accelerated target behind the surface; null for memory surfaces.
    virtual HardwareTarget* hardwareTarget() { return nullptr; }

    // ---- Fields
    int32_t serial() const { return serial_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t format() const { return format_; }
    int32_t bitsPerPixel() const;
    SurfaceOwner* owner() const { return owner_; }
    CTGlobals* globals() const { return globals_; }
    uint32_t flags() const { return flags_; }
    const SRECT& lockRect() const { return lockRect_; }
    int32_t lockCount() const { return lockCount_.load(std::memory_order_relaxed); }
    uint8_t lockMode() const { return lockMode_; }
    SurfaceAttachment* attachment() const { return attachment_; }
    // Takes ownership; a previous attachment is destroyed.
    void setAttachment(SurfaceAttachment* attachment);

protected:
    // The raw pixel pointer, whatever the lock state (for subclasses and views).
    uint8_t* storedPixels() const { return pixels_; }
    void setPixels(uint8_t* pixels, int64_t rowBytes) {
        pixels_ = pixels;
        rowBytes_ = rowBytes;
    }
    // A surface whose storage goes away with its device (or comes back at
    // another size) takes the new size; never while locked.
    bool resizeStorage(int32_t width, int32_t height) {
        if (lockCount() > 0 || width < 0 || height < 0) return false;
        width_ = width;
        height_ = height;
        return true;
    }

private:
    friend class BitmapSubSurface;

    int32_t serial_;
    int32_t height_;
    int32_t width_;
    int32_t format_;
    SurfaceOwner* owner_;
    CTGlobals* globals_;
    uint32_t flags_;
    uint8_t* pixels_ = nullptr;
    int64_t rowBytes_ = 0;
    SRECT lockRect_{0, 0, 0, 0};
    // Written under the spin lock; read without it by pixels().
    std::atomic<int32_t> lockCount_{0};
    uint8_t lockMode_ = 0;
    SurfaceAttachment* attachment_ = nullptr;
};

} // namespace player
