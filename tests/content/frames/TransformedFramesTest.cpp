// Played content places shapes moved, scaled, rotated and faded through
// their display properties; the frame the headless view shows matches
// cairo's drawing of the same squares through the same transforms within
// the anti-aliasing fuzz of the Graphics frame.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "content_frames_transformed_block.h"
#include "player/display/tests/GraphicsFrameReference.h"
#include "tests/content/frames/PlayedFrame.h"

namespace player {
namespace {

namespace block = qvmplus::aot::content_frames_transformed_block;

constexpr int32_t kWidth = 120, kHeight = 80;

struct PlacedSquare {
    uint32_t color;
    double left, top, width, height; // about the shape's origin
    double x, y, scaleX, scaleY, rotation, alpha;
};

// The squares of TransformedShapes.ql.
const PlacedSquare kSquares[] = {
    {0xFF0000, 0, 0, 20, 20, 10, 10, 1, 1, 0, 1},           {0x0000FF, 0, 0, 10, 10, 40, 10, 2, 1.5, 0, 1},
    {0x00AA00, -10, -10, 20, 20, 85, 25, 1, 1, 30, 1},      {0x000000, 0, 0, 30, 20, 10, 45, 1, 1, 0, 0.5},
    {0xFF8000, -10, -5, 20, 10, 75, 62, 1.5, 2, -20, 0.75},
};

FrameImage cairoTransformedFrame() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const PlacedSquare& s : kSquares) {
        cairo_save(cr);
        // A display object's matrix: scale, then rotate, then move.
        cairo_translate(cr, s.x, s.y);
        cairo_rotate(cr, s.rotation * M_PI / 180);
        cairo_scale(cr, s.scaleX, s.scaleY);
        cairo_rectangle(cr, s.left, s.top, s.width, s.height);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, ((s.color >> 16) & 0xFF) / 255.0, ((s.color >> 8) & 0xFF) / 255.0,
                              (s.color & 0xFF) / 255.0, s.alpha);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    FrameImage image = frameImageOfCairoSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

TEST_F(PlayedFrame, TransformedShapesMatchCairo) {
    const FrameImage shown = playAndShow(block::blockReference, block::blockInfo, kWidth, kHeight);
    EXPECT_EQ(contentsOfStream(traces), "placed 5\n");
    expectGraphicsFrameMatches(shown, cairoTransformedFrame(), "cairo");
}

} // namespace
} // namespace player
