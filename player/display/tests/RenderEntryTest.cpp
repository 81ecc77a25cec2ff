// The paint of a frame: which rectangles reach the painter, the
// background, the focus rectangle, the redraw-region outlines and the
// objects with a cache-as-bitmap matrix.
#include <gtest/gtest.h>

#include "player/display/RenderStateRecord.h"
#include "player/display/tests/RenderTestSupport.h"

namespace player {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kMarker = 0xFF123456;

using RenderEntryTest = RenderTest;

TEST_F(RenderEntryTest, AShapePaintsOverTheBackground) {
    place(rect(10, 10, 20, 20, kRed), 1);
    list->render();
    EXPECT_EQ(pixel(15, 15), kRed);
    EXPECT_EQ(pixel(5, 5), kWhite);
    EXPECT_EQ(pixel(25, 15), kWhite);
    EXPECT_EQ(context.frames, 1);
    EXPECT_EQ(context.ends, 1);
    EXPECT_EQ(context.locks, context.unlocks);
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
    EXPECT_EQ(list->rendering, 0);
}

} // namespace
} // namespace player
