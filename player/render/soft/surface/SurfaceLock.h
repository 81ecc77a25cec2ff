// A scoped lock of a surface: unlocks on destruction only when the lock
// succeeded.
#pragma once

#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

class SurfaceLock {
public:
    explicit SurfaceLock(BitmapSurface& surface, const SRECT* rect = nullptr, uint8_t mode = 0,
                         int32_t commitArgument = 0)
        : surface_(surface), commitArgument_(commitArgument), locked_(surface.lock(rect, mode)) {}
    ~SurfaceLock() {
        if (locked_) surface_.unlock(commitArgument_);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    bool locked() const { return locked_; }
    explicit operator bool() const { return locked_; }
    uint8_t* pixels() const { return locked_ ? surface_.pixels() : nullptr; }
    int64_t rowBytes() const { return surface_.rowBytes(); }

private:
    BitmapSurface& surface_;
    int32_t commitArgument_;
    bool locked_;
};

} // namespace player
