// A bitmap context over pixels it does not own: it draws into them at their
// row stride, inside its clip, and its copies and moves own what they hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/coregraphics/BitmapContext.h"

namespace hostcg {
namespace {

TEST(BitmapContextTest, AContextOverPixelsDrawsIntoThemAtTheirStride) {
    // A 4 × 3 picture in rows of 6 words: the two spare words of each row
    // stay as they were.
    constexpr uint32_t kSpare = 0x12345678;
    std::vector<uint32_t> rows(6 * 3, kSpare);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) rows[size_t(y) * 6 + x] = 0xFFFFFFFF;
    BitmapContext view = BitmapContext::over(rows.data(), 4, 3, 6);
    EXPECT_EQ(view.stride(), 24u);
    view.saveGState();
    view.clipToRect(1, 1, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) view.blendPixel(x, y, 0xFF000000, 255);
    view.restoreGState();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t want = x >= 4 ? kSpare : (x >= 1 && x < 3 && y >= 1) ? 0xFF000000 : 0xFFFFFFFF;
            EXPECT_EQ(rows[size_t(y) * 6 + x], want) << x << "," << y;
        }

    // A copy owns its pixels, packed; a moved-to context keeps drawing
    // into the borrowed ones and the moved-from one is empty.
    BitmapContext copy = view;
    EXPECT_EQ(copy, view);
    EXPECT_EQ(copy.rowPixels(), 4u);
    copy.setPixel(0, 0, 0xFF00FF00);
    EXPECT_EQ(rows[0], 0xFFFFFFFFu);
    BitmapContext moved = std::move(view);
    EXPECT_EQ(view.width(), 0);
    moved.setPixel(3, 2, 0xFF0000FF);
    EXPECT_EQ(rows[2 * 6 + 3], 0xFF0000FFu);
    EXPECT_EQ(moved.flippedVertically().pixel(3, 0), 0xFF0000FFu);

    EXPECT_THROW(BitmapContext::over(rows.data(), 7, 3, 6), std::invalid_argument);
    EXPECT_THROW(BitmapContext::over(nullptr, 4, 3, 6), std::invalid_argument);
}

} // namespace
} // namespace hostcg
