// The headless frame harness: a display list rendered into a CPU surface of
// its own, its pixels kept as an image, written to and read from PNG
// (straight alpha, RGBA) through libpng, and compared within a tolerance.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {

// Premultiplied ARGB words, row by row.
struct FrameImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int32_t x, int32_t y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// A stage drawn frame after frame into one surface of its own, as a view
// draws it: the first frame draws the whole stage at samples a pixel, each
// later one what changed since, over what the frames before left; nodes
// keep their edges from frame to frame.
class KeptFrames {
public:
    KeptFrames(DisplayList& list, RenderHost& host, int32_t width, int32_t height, int32_t samples,
               int32_t background = 0xFFFFFF)
        : list_(list), host_(host), samples_(samples), background_(background),
          surface_(&host, width, height, 2) {
        context_.surface = &surface_;
    }
    // Draws the next frame; the whole stage when redrawAll.
    void draw(bool redrawAll = false) {
        if (first_) {
            first_ = false;
            list_.setRenderHost(&host_);
            list_.raster->aaFactor = samples_;
            list_.rootState.matrix = MATRIX::floating(float(samples_) / 20, 0, 0, float(samples_) / 20);
            list_.backgroundColor = background_;
            // Edges and bounds from another scale are built again.
            list_.freeContents();
            if (list_.root()) list_.root()->invalidate(kNodeChanged);
        } else if (redrawAll) {
            list_.invalidateStage();
        }
        list_.setDisplayContext(&context_);
        list_.render();
        list_.setDisplayContext(nullptr);
    }
    // Draws the whole stage again as the first frame does, every node's
    // edges built again, over what the frames before left.
    void drawAfresh() {
        first_ = true;
        draw();
    }
    FrameImage image() const {
        FrameImage image;
        image.width = surface_.width();
        image.height = surface_.height();
        image.argb.reserve(size_t(image.width) * size_t(image.height));
        for (int32_t y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(surface_.storageRow(y));
            image.argb.insert(image.argb.end(), row, row + image.width);
        }
        return image;
    }

private:
    struct Context : DisplayContext {
        BitmapSurface* pixelSurface() const override { return surface; }
        BitmapSurface* surface = nullptr;
    };
    DisplayList& list_;
    RenderHost& host_;
    int32_t samples_, background_;
    bool first_ = true;
    CpuBitmapSurface surface_;
    Context context_;
};

// Renders the whole stage of list at samples a pixel into width × height
// pixels (one twentieth of a pixel a twip) over background, then detaches
// the surface again.
inline FrameImage renderFrame(DisplayList& list, RenderHost& host, int32_t width, int32_t height,
                              int32_t samples, int32_t background = 0xFFFFFF) {
    KeptFrames frames(list, host, width, height, samples, background);
    frames.draw();
    return frames.image();
}

inline bool writePng(const FrameImage& image, const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba;
    rgba.reserve(image.argb.size() * 4);
    for (uint32_t p : image.argb) {
        const uint32_t a = p >> 24;
        auto straight = [a](uint32_t c) {
            return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
        };
        rgba.push_back(straight((p >> 16) & 0xFF));
        rgba.push_back(straight((p >> 8) & 0xFF));
        rgba.push_back(straight(p & 0xFF));
        rgba.push_back(uint8_t(a));
    }
    return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// The image of a PNG file, premultiplied; false when it cannot be read.
inline bool readPng(const std::string& path, FrameImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return false;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.argb.clear();
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const uint32_t a = rgba[i + 3];
        auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
        image.argb.push_back(a << 24 | premultiplied(rgba[i]) << 16 | premultiplied(rgba[i + 1]) << 8 |
                             premultiplied(rgba[i + 2]));
    }
    return true;
}

// The pixels of a and b (of one size) whose channels differ by more than
// tolerance; every pixel when the sizes differ.
inline int32_t differingPixels(const FrameImage& a, const FrameImage& b, int32_t tolerance) {
    if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
    int32_t count = 0;
    for (size_t i = 0; i < a.argb.size(); ++i)
        for (int32_t shift = 0; shift < 32; shift += 8)
            if (std::abs(int32_t((a.argb[i] >> shift) & 0xFF) - int32_t((b.argb[i] >> shift) & 0xFF)) >
                tolerance) {
                ++count;
                break;
            }
    return count;
}

} // namespace player
