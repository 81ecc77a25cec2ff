#include "host/coregraphics/BitmapContext.h"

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
    data_ = pixels_.data();
    rowPixels_ = size_t(width);
    clip_ = {0, 0, width, height};
}

BitmapContext BitmapContext::over(uint32_t* pixels, int width, int height, size_t rowPixels) {
    // The size limit is the allocation's: borrowed pixels may be larger.
    if (!pixels || width < 0 || height < 0 || rowPixels < size_t(width))
        throw std::invalid_argument("bitmap context: bad pixels");
    BitmapContext c;
    c.width_ = width;
    c.height_ = height;
    c.data_ = pixels;
    c.rowPixels_ = rowPixels;
    c.clip_ = {0, 0, width, height};
    return c;
}

BitmapContext::BitmapContext(const BitmapContext& other)
    : width_(other.width_), height_(other.height_), clip_(other.clip_), saved_(other.saved_) {
    pixels_.resize(size_t(width_) * size_t(height_));
    for (int y = 0; y < height_; ++y)
        std::copy_n(other.data_ + size_t(y) * other.rowPixels_, width_, pixels_.data() + size_t(y) * width_);
    data_ = pixels_.data();
    rowPixels_ = size_t(width_);
}

BitmapContext::BitmapContext(BitmapContext&& other) noexcept {
    adopt(other);
}

BitmapContext& BitmapContext::operator=(const BitmapContext& other) {
    if (this != &other) {
        BitmapContext copy(other);
        adopt(copy);
    }
    return *this;
}

BitmapContext& BitmapContext::operator=(BitmapContext&& other) noexcept {
    if (this != &other) adopt(other);
    return *this;
}

void BitmapContext::adopt(BitmapContext& other) noexcept {
    const bool owned = other.data_ == other.pixels_.data() && !other.pixels_.empty();
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = std::move(other.pixels_);
    data_ = owned ? pixels_.data() : other.data_;
    rowPixels_ = other.rowPixels_;
    clip_ = other.clip_;
    saved_ = std::move(other.saved_);
    other.width_ = other.height_ = 0;
    other.pixels_.clear();
    other.data_ = nullptr;
    other.rowPixels_ = 0;
    other.clip_ = {0, 0, 0, 0};
    other.saved_.clear();
}

bool BitmapContext::operator==(const BitmapContext& o) const {
    if (width_ != o.width_ || height_ != o.height_) return false;
    for (int y = 0; y < height_; ++y)
        if (!std::equal(data_ + size_t(y) * rowPixels_, data_ + size_t(y) * rowPixels_ + width_,
                        o.data_ + size_t(y) * o.rowPixels_))
            return false;
    return true;
}

void BitmapContext::clipToRect(int x0, int y0, int x1, int y1) {
    clip_.x0 = std::max(clip_.x0, x0);
    clip_.y0 = std::max(clip_.y0, y0);
    clip_.x1 = std::max(clip_.x0, std::min(clip_.x1, x1));
    clip_.y1 = std::max(clip_.y0, std::min(clip_.y1, y1));
}

void BitmapContext::blendPixel(int x, int y, uint32_t argb, uint32_t coverage) {
    if (x < clip_.x0 || x >= clip_.x1 || y < clip_.y0 || y >= clip_.y1 || coverage == 0) return;
    uint32_t& d = data_[size_t(y) * rowPixels_ + x];
    auto channel = [&](int shift) {
        uint32_t sc = (argb >> shift & 0xFF) * coverage / 255;
        uint32_t sa = (argb >> 24) * coverage / 255;
        return (sc + (d >> shift & 0xFF) * (255 - sa) / 255) & 0xFF;
    };
    d = channel(24) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

void BitmapContext::fill(uint32_t argb) {
    for (int y = 0; y < height_; ++y) std::fill_n(data_ + size_t(y) * rowPixels_, width_, argb);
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
        std::copy_n(data_ + size_t(y) * rowPixels_, width_, out.data_ + size_t(height_ - 1 - y) * width_);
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
