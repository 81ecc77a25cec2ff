// The frame the Graphics tests draw from script (120 × 80 pixels over white:
// a round-capped line, a rounded rectangle, a circle, a linear and a radial
// gradient) as others draw it: cairo in process, and Skia under Node (the
// benchmarks' peer, @napi-rs/canvas, installed by
// scripts/install-bench-peers); and the comparison of a rendered frame with
// such a drawing within an anti-aliasing fuzz.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/display/tests/FrameImage.h"

namespace player {

constexpr int32_t kGraphicsFrameWidth = 120, kGraphicsFrameHeight = 80;

// The largest difference of one channel between two ARGB words.
inline int32_t graphicsFrameChannelDistance(uint32_t p, uint32_t q) {
    int32_t most = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)));
    return most;
}

// The frame as cairo draws it (the rounded corners as true arcs).
inline void drawGraphicsFrameWithCairo(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A round-capped line 4 pixels wide.
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 10, 8);
    cairo_line_to(cr, 110, 8);
    cairo_stroke(cr);
    // A rounded rectangle with corners of radius 8.
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_new_sub_path(cr);
    const double x = 8, y = 18, w = 40, h = 28, r = 8;
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    // A circle.
    cairo_set_source_rgb(cr, 0, 2.0 / 3, 0);
    cairo_arc(cr, 80, 32, 14, 0, 2 * M_PI);
    cairo_fill(cr);
    // A linear gradient across a rectangle.
    cairo_pattern_t* linear = cairo_pattern_create_linear(8, 0, 58, 0);
    cairo_pattern_add_color_stop_rgb(linear, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(linear, 1, 0, 0, 1);
    cairo_set_source(cr, linear);
    cairo_rectangle(cr, 8, 52, 50, 24);
    cairo_fill(cr);
    cairo_pattern_destroy(linear);
    // A radial gradient in a square.
    cairo_pattern_t* radial = cairo_pattern_create_radial(90, 64, 0, 90, 64, 14);
    cairo_pattern_add_color_stop_rgb(radial, 0, 1, 1, 0);
    cairo_pattern_add_color_stop_rgb(radial, 1, 0, 0.5, 0);
    cairo_set_source(cr, radial);
    cairo_rectangle(cr, 76, 50, 28, 28);
    cairo_fill(cr);
    cairo_pattern_destroy(radial);
}

// A cairo ARGB32 image surface as a FrameImage (cairo's ARGB32 is
// premultiplied ARGB words, as a FrameImage holds).
inline FrameImage frameImageOfCairoSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    FrameImage image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        image.argb.insert(image.argb.end(), row, row + image.width);
    }
    return image;
}

// cairo's drawing as an image.
inline FrameImage cairoGraphicsFrame() {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kGraphicsFrameWidth, kGraphicsFrameHeight);
    cairo_t* cr = cairo_create(surface);
    drawGraphicsFrameWithCairo(cr);
    cairo_destroy(cr);
    FrameImage image = frameImageOfCairoSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

// Whether the Skia peer is installed in peerDir.
inline bool skiaPeerInstalled(const std::string& peerDir) {
    return ::access((peerDir + "/node_modules/@napi-rs/canvas").c_str(), R_OK) == 0;
}

// Skia's drawing, through the peer script peerJs run by Node over the peer
// installed in peerDir; a failure when the peer does not draw it.
inline ::testing::AssertionResult skiaGraphicsFrame(const std::string& peerJs, const std::string& peerDir,
                                                    FrameImage& image) {
    char pixels[] = "/tmp/nimbra-graphics-frame-XXXXXX";
    const int fd = mkstemp(pixels);
    if (fd < 0) return ::testing::AssertionFailure() << "no temporary file";
    ::close(fd);
    char job[] = "/tmp/nimbra-graphics-job-XXXXXX";
    const int jobFd = mkstemp(job);
    if (jobFd < 0) {
        std::remove(pixels);
        return ::testing::AssertionFailure() << "no temporary file";
    }
    const std::string text = std::string("{\"out\": \"") + pixels + "\"}";
    const bool jobWritten = ::write(jobFd, text.data(), text.size()) == ssize_t(text.size());
    ::close(jobFd);
    const std::string command =
        "node '" + peerJs + "' '" + peerDir + "' graphics-frame '" + job + "' 1 > /dev/null";
    const int status = jobWritten ? std::system(command.c_str()) : -1;
    std::vector<uint8_t> rgba(size_t(kGraphicsFrameWidth * kGraphicsFrameHeight * 4));
    size_t got = 0;
    if (FILE* in = std::fopen(pixels, "rb")) {
        got = std::fread(rgba.data(), 1, rgba.size(), in);
        std::fclose(in);
    }
    std::remove(pixels);
    std::remove(job);
    if (status != 0) return ::testing::AssertionFailure() << command << " ended with " << status;
    if (got != rgba.size())
        return ::testing::AssertionFailure() << "the peer wrote " << got << " bytes, not " << rgba.size();
    // Opaque RGBA bytes as ARGB words.
    image.width = kGraphicsFrameWidth;
    image.height = kGraphicsFrameHeight;
    image.argb.clear();
    for (size_t i = 0; i < rgba.size(); i += 4)
        image.argb.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 |
                             uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    return ::testing::AssertionSuccess();
}

// Compares a rendered frame with a reference drawing of the same size.
// Away from the reference's edges (where no neighbour differs from a pixel
// by more than 12 in a channel) the two agree within 12, the gradients'
// quantisation; on edges, where anti-aliasing differs, at most one pixel in
// twenty may be off by more than half the range.
inline void expectGraphicsFrameMatches(const FrameImage& frame, const FrameImage& reference,
                                       const std::string& what) {
    ASSERT_EQ(frame.width, reference.width) << what;
    ASSERT_EQ(frame.height, reference.height) << what;
    int32_t compared = 0, mismatches = 0, edgeMisses = 0, edges = 0;
    for (int32_t y = 1; y + 1 < reference.height; ++y)
        for (int32_t x = 1; x + 1 < reference.width; ++x) {
            bool smooth = true;
            for (int32_t dy = -1; dy <= 1 && smooth; ++dy)
                for (int32_t dx = -1; dx <= 1 && smooth; ++dx)
                    smooth =
                        graphicsFrameChannelDistance(reference.at(x + dx, y + dy), reference.at(x, y)) <= 12;
            const int32_t distance = graphicsFrameChannelDistance(frame.at(x, y), reference.at(x, y));
            if (!smooth) {
                ++edges;
                edgeMisses += distance > 128;
                continue;
            }
            ++compared;
            if (distance > 12 && ++mismatches <= 5)
                ADD_FAILURE() << what << ", at " << x << "," << y << std::hex << " ours " << frame.at(x, y)
                              << " theirs " << reference.at(x, y);
        }
    EXPECT_EQ(mismatches, 0) << what;
    EXPECT_GT(compared, reference.width * reference.height / 2) << what;
    EXPECT_LE(edgeMisses, edges / 20) << what << ", of " << edges << " edge pixels";
}

} // namespace player
