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
    clip_ = {0, 0, width, height};
}

void BitmapContext::clipToRect(int x0, int y0, int x1, int y1) {
    clip_.x0 = std::max(clip_.x0, x0);
    clip_.y0 = std::max(clip_.y0, y0);
    clip_.x1 = std::max(clip_.x0, std::min(clip_.x1, x1));
    clip_.y1 = std::max(clip_.y0, std::min(clip_.y1, y1));
}

void BitmapContext::blendPixel(int x, int y, uint32_t argb, uint32_t coverage) {
    if (x < clip_.x0 || x >= clip_.x1 || y < clip_.y0 || y >= clip_.y1 || coverage == 0) return;
    uint32_t& d = pixels_[size_t(y) * width_ + x];
    auto channel = [&](int shift) {
        uint32_t sc = (argb >> shift & 0xFF) * coverage / 255;
        uint32_t sa = (argb >> 24) * coverage / 255;
        return (sc + (d >> shift & 0xFF) * (255 - sa) / 255) & 0xFF;
    };
    d = channel(24) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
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
