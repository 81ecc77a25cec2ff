// A scene of shapes, a gradient, a translucent fill, a colour transform and
// a script mask, painted by the display list at 1, 2 and 4 samples a pixel
// and compared with cairo's drawing of the same scene.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "player/display/tests/RenderTestSupport.h"

namespace player {
namespace {

class RenderPixelTest : public RenderTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // A rectangle (pixels) filled by a horizontal linear gradient from red
    // at its left edge to blue at its right edge.
    CharacterRecord* gradientRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ShapeBytes& s = bytes.emplace_back();
        const int32_t width = (x1 - x0) * 20;
        // The gradient square spans -16384..16384 twips.
        const int32_t scale = int32_t(int64_t(width) * 65536 / 32768);
        s.u8(1).u8(0x10).matrix(scale, scale, (x0 + x1) * 10, (y0 + y1) * 10);
        s.u8(2).u8(0).rgba(255, 0, 0, 255).u8(255).rgba(0, 0, 255, 255);
        s.u8(0).bits(1, 4).bits(0, 4);
        s.styleChange(0x01 | 0x02, x0 * 20, y0 * 20, 1, 0, 0, 1, 0);
        s.line(width, 0).line(0, (y1 - y0) * 20).line(-width, 0).line(0, -(y1 - y0) * 20).end();
        CharacterRecord& c = characters.emplace_back();
        c.kind = kShapeChar;
        c.data = s.bytes.data();
        c.dataLength = s.size();
        c.definitionCode = 32;
        c.content = &content;
        c.shapeBounds = SRECT{x0 * 20, x1 * 20, y0 * 20, y1 * 20};
        c.edgeBounds = c.shapeBounds;
        return &c;
    }

    void buildScene() {
        place(gradientRect(2, 2, 30, 20), 1);
        place(polygon({{400, 200}, {1000, 200}, {700, 800}}, 0x8000FF00), 2);
        SObject* tinted = place(rect(40, 5, 60, 25, 0xFFFF0000), 3);
        ColorTransform toBlue;
        toBlue.rMul = 0;
        toBlue.bAdd = 255;
        toBlue.updateFlags();
        tinted->setColorTransform(toBlue);
        SObject* mask = place(polygon({{320, 480}, {560, 700}, {320, 920}, {80, 700}}, 0xFF000000), 4);
        SObject* masked = place(rect(4, 26, 28, 44, 0xFFFF8000), 5);
        masked->setMask(mask);
    }

    static void cairoScene(cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(2, 0, 30, 0);
        cairo_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
        cairo_set_source(cr, g);
        cairo_rectangle(cr, 2, 2, 28, 18);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_set_source_rgba(cr, 0, 1, 0, 128.0 / 255);
        cairo_move_to(cr, 20, 10);
        cairo_line_to(cr, 50, 10);
        cairo_line_to(cr, 35, 40);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 40, 5, 20, 20);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_move_to(cr, 16, 24);
        cairo_line_to(cr, 28, 35);
        cairo_line_to(cr, 16, 46);
        cairo_line_to(cr, 4, 35);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 128.0 / 255, 0);
        cairo_rectangle(cr, 4, 26, 24, 18);
        cairo_fill(cr);
        cairo_restore(cr);
    }
};

int32_t channelDistance(uint32_t p, uint32_t q) {
    int32_t most = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)));
    return most;
}

TEST_P(RenderPixelTest, TheSceneMatchesCairo) {
    useSamples(GetParam());
    buildScene();
    list->render();

    cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(reference);
    cairoScene(cr);
    cairo_destroy(cr);
    cairo_surface_flush(reference);
    const auto* data = cairo_image_surface_get_data(reference);
    const int stride = cairo_image_surface_get_stride(reference);
    auto at = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };

    // Away from edges (where cairo's neighbourhood is smooth) the two agree
    // within the gradients' quantisation.
    int32_t compared = 0, mismatches = 0;
    for (int32_t y = 1; y + 1 < kHeight; ++y)
        for (int32_t x = 1; x + 1 < kWidth; ++x) {
            bool smooth = true;
            for (int32_t dy = -1; dy <= 1 && smooth; ++dy)
                for (int32_t dx = -1; dx <= 1 && smooth; ++dx)
                    smooth = channelDistance(at(x + dx, y + dy), at(x, y)) <= 12;
            if (!smooth) continue;
            ++compared;
            if (channelDistance(pixel(x, y), at(x, y)) > 12) {
                ++mismatches;
                ADD_FAILURE() << "at " << x << "," << y << std::hex << " ours " << pixel(x, y) << " cairo "
                              << at(x, y);
                if (mismatches > 5) break;
            }
        }
    cairo_surface_destroy(reference);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, kWidth * kHeight * 2 / 3);
}

INSTANTIATE_TEST_SUITE_P(SampleFactors, RenderPixelTest, ::testing::Values(1, 2, 4));

} // namespace
} // namespace player
