#include "platform/host/coregraphics/BitmapContext.h"

#include <algorithm>
#include <stdexcept>

namespace hostcg {

namespace {
// A limit on either side that keeps width × height × 4 well inside size_t
// and refuses sizes no image here can have.
constexpr int kMaxSide = 1 << 15;
} // namespace

BitmapContext::BitmapContext(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("bitmap context: bad size");
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * height, 0);
}

void BitmapContext::fill(uint32_t argb) {
    std::fill(pixels_.begin(), pixels_.end(), argb);
}

BitmapContext BitmapContext::rotated(Rotation rotation) const {
    bool quarter = rotation == Rotation::Clockwise90 || rotation == Rotation::CounterClockwise90;
    BitmapContext out(quarter ? height_ : width_, quarter ? width_ : height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t p = pixel(x, y);
            switch (rotation) {
            case Rotation::None:
                out.setPixel(x, y, p);
                break;
            case Rotation::Clockwise90:
                out.setPixel(height_ - 1 - y, x, p);
                break;
            case Rotation::Half:
                out.setPixel(width_ - 1 - x, height_ - 1 - y, p);
                break;
            case Rotation::CounterClockwise90:
                out.setPixel(y, width_ - 1 - x, p);
                break;
            }
        }
    }
    return out;
}

BitmapContext BitmapContext::flippedHorizontally() const {
    BitmapContext out(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.setPixel(width_ - 1 - x, y, pixel(x, y));
    return out;
}

BitmapContext BitmapContext::flippedVertically() const {
    BitmapContext out(width_, height_);
    for (int y = 0; y < height_; ++y)
        std::copy_n(&pixels_[size_t(y) * width_], width_, &out.pixels_[size_t(height_ - 1 - y) * width_]);
    return out;
}

uint32_t premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 255) << 16) | (mul((argb >> 8) & 255) << 8) | mul(argb & 255);
}

uint32_t unpremultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 0) return 0;
    auto div = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (div((argb >> 16) & 255) << 16) | (div((argb >> 8) & 255) << 8) | div(argb & 255);
}

} // namespace hostcg
