// A glyph fill of kind 3 or 4 set up on a raster scene, its glyph run served
// by the test glyph source, and a row painter for one pixel row.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "GlyphTestSource.h"
#include "RasterFixture.h"
#include "player/render/soft/glyph/GlyphFill.h"

namespace player {

struct GlyphScene {
    explicit GlyphScene(uint8_t kind, int32_t width = 64, int32_t height = 64) : scene(width, height) {
        fill.setType(kind);
        fill.setup(&scene.context);
        run = static_cast<GlyphRun*>(fill.data);
        run->glyphCache = &source;
    }

    void add(const GlyphEntry& e) { ASSERT_TRUE(run->addGlyph(e, GlyphSettings{})); }

    // Pixels x0 ≤ x < x1 of row y painted over `start`.
    std::vector<WidePixel> paint(int32_t y, int32_t x0, int32_t x1, WidePixel start) {
        std::vector<WidePixel> row(size_t(x1 - x0), start);
        paintOnto(y, x0, x1, row.data());
        return row;
    }
    void paintOnto(int32_t y, int32_t x0, int32_t x1, WidePixel* row) {
        if (!sorted) fill.addedToShape();
        sorted = true;
        scene.context.pixelRow = y;
        fill.buildRow(&fill, x0, x1, row);
    }

    RasterScene scene;
    TestGlyphSource source;
    RColor fill;
    GlyphRun* run = nullptr;
    bool sorted = false;
};

constexpr WidePixel kWhite{255, 255, 255, 255};

} // namespace player
