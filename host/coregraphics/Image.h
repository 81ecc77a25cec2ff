// An immutable image: premultiplied ARGB32 pixels with a scale (pixels per
// point). Made from PNG data (libpng; any PNG colour type and depth, tRNS
// and 16-bit reduced to 8-bit RGBA) or from a bitmap context; written back
// as an 8-bit RGBA PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/coregraphics/BitmapContext.h"
#include "host/coregraphics/Geometry.h"

namespace hostcg {

class Image {
public:
    explicit Image(BitmapContext pixels, double scale = 1) : pixels_(std::move(pixels)), scale_(scale) {}

    // Decodes PNG data; nullopt with the reason in `error` when it is not a
    // whole, valid PNG.
    static std::optional<Image> fromPNG(std::span<const uint8_t> data, std::string* error = nullptr);
    static std::optional<Image> fromPNGFile(const std::string& path, std::string* error = nullptr);
    // An image over a copy of 32-bit pixel rows `stride` bytes apart
    // (negative: bottom-up) laid out as bitmapInfo says; only
    // kBitmapInfoPremultipliedFirst32Little is understood. nullopt for
    // another layout, no rows or a size past 2^28 pixels.
    static constexpr uint32_t kBitmapInfoPremultipliedFirst32Little = 0x2002;
    static std::optional<Image> fromPixels(const uint8_t* rows, int width, int height, int64_t stride,
                                           uint32_t bitmapInfo);

    int width() const { return pixels_.width(); }
    int height() const { return pixels_.height(); }
    double scale() const { return scale_; }
    Size size() const { return {width() / scale_, height() / scale_}; }
    const BitmapContext& bitmap() const { return pixels_; }

    // The PNG representation (8-bit RGBA, straight alpha).
    std::vector<uint8_t> pngRepresentation() const;

private:
    BitmapContext pixels_;
    double scale_;
};

// Writes premultiplied ARGB32 rows (`stride` bytes apart) as an RGBA PNG.
std::vector<uint8_t> encodePNG(const uint32_t* pixels, int width, int height, size_t stride);

} // namespace hostcg
