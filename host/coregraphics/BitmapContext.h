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
    // A context drawing into pixels it does not own (a surface's): width ×
    // height words, rows rowPixels words apart; they must outlive it. A copy
    // owns its pixels.
    static BitmapContext over(uint32_t* pixels, int width, int height, size_t rowPixels);
    BitmapContext(const BitmapContext& other);
    BitmapContext(BitmapContext&& other) noexcept;
    BitmapContext& operator=(const BitmapContext& other);
    BitmapContext& operator=(BitmapContext&& other) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return rowPixels_ * 4; }
    // Words from one row to the next.
    size_t rowPixels() const { return rowPixels_; }
    uint32_t* data() { return data_; }
    const uint32_t* data() const { return data_; }
    uint32_t pixel(int x, int y) const { return data_[size_t(y) * rowPixels_ + x]; }
    void setPixel(int x, int y, uint32_t argb) { data_[size_t(y) * rowPixels_ + x] = argb; }
    void fill(uint32_t argb);

    enum class Rotation { None, Clockwise90, Half, CounterClockwise90 };
    BitmapContext rotated(Rotation rotation) const;
    BitmapContext flippedHorizontally() const;
    BitmapContext flippedVertically() const;

    // The graphics state: a clip rectangle (x0, y0 inclusive, x1, y1
    // exclusive, in pixel rows from the top), saved and restored in stack
    // order. A restore without a save changes nothing.
    struct Clip {
        int x0, y0, x1, y1;
        bool operator==(const Clip&) const = default;
    };
    void saveGState() { saved_.push_back(clip_); }
    void restoreGState() {
        if (saved_.empty()) return;
        clip_ = saved_.back();
        saved_.pop_back();
    }
    size_t savedStates() const { return saved_.size(); }
    // Intersects the clip with the rectangle.
    void clipToRect(int x0, int y0, int x1, int y1);
    const Clip& clip() const { return clip_; }
    // Source-over blend of a premultiplied colour at coverage (0-255) into
    // one pixel inside the clip.
    void blendPixel(int x, int y, uint32_t premultipliedArgb, uint32_t coverage);

    bool operator==(const BitmapContext& o) const;

private:
    void adopt(BitmapContext& other) noexcept;

    int width_ = 0, height_ = 0;
    // Owned pixels; empty for a context over pixels of another.
    std::vector<uint32_t> pixels_;
    uint32_t* data_ = nullptr;
    size_t rowPixels_ = 0;
    Clip clip_{0, 0, 0, 0};
    std::vector<Clip> saved_;
};

// Premultiplies a straight-alpha ARGB word, and undoes it.
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t argb);

} // namespace hostcg
