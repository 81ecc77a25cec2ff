// The surface a software-rendered frame is shown on. Headless (the only
// backend of this build) it is a memory surface that keeps the last frame
// for the host driver to read back or write as PNG. A GL context cannot be
// made yet: GLContext::create fails, so callers render in software.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/coregraphics/BitmapContext.h"

namespace hostuikit {

class PresentationSurface {
public:
    virtual ~PresentationSurface() = default;
    // Shows a frame of premultiplied ARGB32 pixels, rows `stride` bytes
    // apart. False (and nothing shown) for a null frame or a stride shorter
    // than a row.
    virtual bool present(const uint32_t* pixels, int width, int height, size_t stride) = 0;
    // Shows rows [firstRow, endRow) of such a frame (pixels is its row 0)
    // over what the last one left; the whole frame when its size differs
    // from the last one's or none was shown. This form shows the whole.
    virtual bool presentRows(const uint32_t* pixels, int width, int height, size_t stride, int firstRow,
                             int endRow) {
        (void)firstRow;
        (void)endRow;
        return present(pixels, width, height, stride);
    }
    virtual uint64_t presentCount() const = 0;
};

class MemorySurface : public PresentationSurface {
public:
    bool present(const uint32_t* pixels, int width, int height, size_t stride) override;
    bool presentRows(const uint32_t* pixels, int width, int height, size_t stride, int firstRow,
                     int endRow) override;
    uint64_t presentCount() const override { return presents_; }
    // The last frame presented.
    const hostcg::BitmapContext& frame() const { return frame_; }
    // Writes the last frame as PNG; false with the reason in `error`.
    bool writePNG(const std::string& path, std::string* error) const;

private:
    hostcg::BitmapContext frame_;
    uint64_t presents_ = 0;
};

class GLContext {
public:
    // Always null in this build, with the reason in `error`.
    static std::unique_ptr<GLContext> create(std::string* error);
    virtual ~GLContext() = default;
};

} // namespace hostuikit
