#include "host/uikit/PresentationSurface.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "host/coregraphics/Image.h"

namespace hostuikit {

bool MemorySurface::present(const uint32_t* pixels, int width, int height, size_t stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < size_t(width) * 4) return false;
    if (frame_.width() != width || frame_.height() != height) frame_ = hostcg::BitmapContext(width, height);
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    if (stride == frame_.stride()) {
        std::memcpy(frame_.data(), src, stride * size_t(height));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(frame_.data() + size_t(y) * width, src + size_t(y) * stride, frame_.stride());
    }
    ++presents_;
    return true;
}

bool MemorySurface::presentRows(const uint32_t* pixels, int width, int height, size_t stride, int firstRow,
                                int endRow) {
    if (presents_ == 0 || frame_.width() != width || frame_.height() != height)
        return present(pixels, width, height, stride);
    if (!pixels || stride < size_t(width) * 4) return false;
    const int first = std::max(firstRow, 0), end = std::min(endRow, height);
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    if (stride == frame_.stride() && first < end) {
        std::memcpy(frame_.data() + size_t(first) * width, src + size_t(first) * stride,
                    stride * size_t(end - first));
    } else {
        for (int y = first; y < end; ++y)
            std::memcpy(frame_.data() + size_t(y) * width, src + size_t(y) * stride, frame_.stride());
    }
    ++presents_;
    return true;
}

bool MemorySurface::writePNG(const std::string& path, std::string* error) const {
    auto png = hostcg::encodePNG(frame_.data(), frame_.width(), frame_.height(), frame_.stride());
    if (png.empty()) {
        if (error) *error = "no frame to write";
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::unique_ptr<GLContext> GLContext::create(std::string* error) {
    if (error) *error = "no GL context in this build; render in software";
    return nullptr;
}

} // namespace hostuikit
