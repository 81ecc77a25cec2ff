// The GPU side of a surface whose CPU pixels a texture mirrors: it is told
// the rectangles of the CPU pixels that changed. Reference counted; a GPU
// surface answers it from gpuMirror while it has no pending texture of its
// own.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

class GpuSurfaceMirror {
public:
    GpuSurfaceMirror() = default;
    virtual ~GpuSurfaceMirror() = default;
    GpuSurfaceMirror(const GpuSurfaceMirror&) = delete;
    GpuSurfaceMirror& operator=(const GpuSurfaceMirror&) = delete;

    void addRef() { ++refCount_; }
    // Deletes the mirror when the last reference goes.
    void release() {
        if (--refCount_ == 0) delete this;
    }
    int32_t refCount() const { return refCount_; }

    // Uploads rect of the CPU pixels, which start byteOffset bytes into the
    // surface's pixels; the paint stage passes (0, rect, offset, 1, 0, 0).
    virtual void uploadRect(int32_t level, const SRECT& rect, int64_t byteOffset, int32_t rows, int32_t a,
                            int32_t b) = 0;

private:
    int32_t refCount_ = 1;
};

} // namespace player
