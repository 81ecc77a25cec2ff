// Played content draws the Graphics frame (lines, a rounded rectangle, a
// circle, a linear and a radial gradient) with its document class's and its
// children's Graphics; the picture a headless view shows after the frames
// are played, read back from the PNG file the view wrote, matches cairo's
// and Skia's drawings of the same within an anti-aliasing fuzz.
#include <gtest/gtest.h>

#include "content_frames_graphics_block.h"
#include "player/display/tests/GraphicsFrameReference.h"
#include "tests/content/frames/PlayedFrame.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

namespace block = qvmplus::aot::content_frames_graphics_block;

TEST_F(PlayedFrame, MatchesCairo) {
    const FrameImage shown =
        playAndShow(block::blockReference, block::blockInfo, kGraphicsFrameWidth, kGraphicsFrameHeight);
    EXPECT_EQ(contentsOfStream(traces), "drawn 104 x 72\n");
    expectGraphicsFrameMatches(shown, cairoGraphicsFrame(), "cairo");
}

// Against the Skia peer, which make test's set-up installs into the build
// (without it: a failure under CI, a skip elsewhere).
TEST_F(PlayedFrame, MatchesSkia) {
    NIMBRA_REQUIRE_PEER(skiaPeerInstalled(NIMBRA_SKIA_PEER_DIR),
                        "the Skia peer (@napi-rs/canvas under Node, in " NIMBRA_SKIA_PEER_DIR ")");
    FrameImage reference;
    ASSERT_TRUE(skiaGraphicsFrame(NIMBRA_SKIA_PEER_JS, NIMBRA_SKIA_PEER_DIR, reference));
    expectGraphicsFrameMatches(
        playAndShow(block::blockReference, block::blockInfo, kGraphicsFrameWidth, kGraphicsFrameHeight),
        reference, "skia");
}

} // namespace
} // namespace player
