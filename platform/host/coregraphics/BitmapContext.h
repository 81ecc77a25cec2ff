// A bitmap drawing context: ARGB32 premultiplied pixels (one 32-bit word a
// pixel, alpha in the top byte), rows of `stride` bytes, top row first. The
// right-angle rotations and flips make new contexts; they are how images
// are turned to the screen's orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostcg {

class BitmapContext {
public:
    // An empty (0×0) context.
    BitmapContext() = default;
    // A cleared context; a negative or too large size throws std::invalid_argument.
    BitmapContext(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return size_t(width_) * 4; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    void setPixel(int x, int y, uint32_t argb) { pixels_[size_t(y) * width_ + x] = argb; }
    void fill(uint32_t argb);

    enum class Rotation { None, Clockwise90, Half, CounterClockwise90 };
    BitmapContext rotated(Rotation rotation) const;
    BitmapContext flippedHorizontally() const;
    BitmapContext flippedVertically() const;

    bool operator==(const BitmapContext&) const = default;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Premultiplies a straight-alpha ARGB word, and undoes it.
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t argb);

} // namespace hostcg
