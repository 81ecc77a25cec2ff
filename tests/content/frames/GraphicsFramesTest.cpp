// Played content draws the Graphics frame (lines, a rounded rectangle, a
// circle, a linear and a radial gradient) with its document class's and its
// children's Graphics; the picture a headless view shows after the frames
// are played, read back from the PNG file the view wrote, matches cairo's
// and Skia's drawings of the same within an anti-aliasing fuzz.
#include <gtest/gtest.h>

#include "content_frames_graphics_block.h"
#include "player/display/tests/GraphicsFrameReference.h"
#include "tests/content/frames/PlayedFrame.h"

namespace player {
namespace {

namespace block = qvmplus::aot::content_frames_graphics_block;

TEST_F(PlayedFrame, MatchesCairo) {
    const FrameImage shown =
        playAndShow(block::blockReference, block::blockInfo, kGraphicsFrameWidth, kGraphicsFrameHeight);
    EXPECT_EQ(contentsOfStream(traces), "drawn 104 x 72\n");
    expectGraphicsFrameMatches(shown, cairoGraphicsFrame(), "cairo");
}

// Without the benchmarks' peer the test skips.
TEST_F(PlayedFrame, MatchesSkia) {
    if (!skiaPeerInstalled(NIMBRA_SKIA_PEER_DIR))
        GTEST_SKIP() << "the Skia peer is not installed (scripts/install-bench-peers)";
    FrameImage reference;
    ASSERT_TRUE(skiaGraphicsFrame(NIMBRA_SKIA_PEER_JS, NIMBRA_SKIA_PEER_DIR, reference));
    expectGraphicsFrameMatches(
        playAndShow(block::blockReference, block::blockInfo, kGraphicsFrameWidth, kGraphicsFrameHeight),
        reference, "skia");
}

} // namespace
} // namespace player
