// The view's touch input on a played file: records with several phase bits
// at once, moves carrying the end bit, unknown points, the tool buttons and
// the samples of a record, and a view whose content no longer listens; the
// target a gesture keeps from its begin to its end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/uikit/Screen.h"
#include "player/core/PlayerEntry.h"
#include "player/core/TouchInput.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "qlplay_touch_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/tests/PlayedFileTest.h"

namespace player {
namespace {

class TouchInputTest : public PlayedFileTest {
protected:
    TouchInputTest()
        : PlayedFileTest(qvmplus::aot::qlplay_touch_block::blockReference,
                         qvmplus::aot::qlplay_touch_block::blockInfo, ViewSize{800, 600}, "touch-input") {}
    bool touch(int32_t id, float x, float y, uint8_t stage, uint8_t buttons = 0,
               const std::vector<float>& samples = {}) {
        TouchEventData data;
        data.id = id;
        data.primaryPoint = id == 1;
        data.x = x;
        data.y = y;
        data.stage = stage;
        data.buttonsDown = buttons;
        data.samples = samples.empty() ? nullptr : samples.data();
        data.samplesLength = uint32_t(samples.size());
        bool answer = false;
        enterPlayer(*session->player(), [&] { answer = headless->view()->onTouch(data); });
        return answer;
    }
    void gesture(int32_t phase, int32_t x, int32_t y, float scale) {
        GestureRecord g;
        g.type = "gestureZoom";
        g.phase = phase;
        g.x = x;
        g.y = y;
        g.transform = 1;
        g.scaleX = g.scaleY = scale;
        g.continuing = (phase & (kGestureBeginBit | kGestureAllBit)) ? 0 : 1;
        enterPlayer(*session->player(), [&] { headless->view()->onGesture(g); });
    }
    size_t activePoints() { return session->player()->touchInput().touchTargets().points.size(); }
};

TEST_F(TouchInputTest, TheConstructorAskedForGesturesOnATouchOnlyDevice) {
    std::fflush(out);
    std::rewind(out);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "gesture asked: none, gestures false\n");
}

TEST_F(TouchInputTest, MaxTouchPointsFollowTheDeviceProfile) {
    for (auto [idiom, points] : {std::pair{"pad", 11}, {"phone", 5}}) {
        hostuikit::DeviceProfile profile;
        profile.idiom = idiom;
        hostuikit::Screen::main().setProfile(profile);
        EXPECT_EQ(session->player()->device().platformDevice().maxTouchPoints(), points) << idiom;
    }
    hostuikit::Screen::main().setProfile({});
}

TEST_F(TouchInputTest, TheGestureNamesAreTheListThePlayerHas) {
    // A touch-only player makes no list: null.
    touch(42, 10, 10, kTouchBeginBit);
    EXPECT_EQ(traced(), "touchBegin #42 local 10,10 buttons falsefalsefalse samples 0 bytes 0\n"
                        "gestures null\n");
    touch(42, 10, 10, kTouchEndBit);
    traced();
    // A list that is set: a new vector on every read.
    session->player()->touchInput().setSupportedGestures({"gestureZoom", "gesturePan"});
    touch(42, 10, 10, kTouchBeginBit);
    EXPECT_EQ(traced(), "touchBegin #42 local 10,10 buttons falsefalsefalse samples 0 bytes 0\n"
                        "gestures gestureZoom,gesturePan 2 same false\n");
}

TEST_F(TouchInputTest, PhaseBitsAreHandledOneAtATimeInTheirOrder) {
    struct Step {
        int32_t id;
        float x, y;
        uint8_t stage;
        const char* traced;
        size_t pointsAfter;
    };
    const Step steps[] = {
        // Begin and end in one record: begin, end and tap, no state left.
        {1, 10.9f, 20.2f, kTouchBeginBit | kTouchEndBit,
         "touchBegin #1 local 10,20 buttons falsefalsefalse samples 0 bytes 0\n"
         "touchEnd #1 local 10,20 buttons falsefalsefalse samples 0 bytes 0\n"
         "touchTap #1 local 10,20 buttons falsefalsefalse samples 0 bytes 0\n",
         0},
        {2, 30, 30, kTouchBeginBit, "touchBegin #2 local 30,30 buttons falsefalsefalse samples 0 bytes 0\n",
         1},
        {2, 40, 30, kTouchMoveBit, "touchMove #2 local 40,30 buttons falsefalsefalse samples 0 bytes 0\n", 1},
        // A move that carries the end bit is no "touchMove".
        {2, 50, 30, kTouchMoveBit | kTouchEndBit,
         "touchEnd #2 local 50,30 buttons falsefalsefalse samples 0 bytes 0\n"
         "touchTap #2 local 50,30 buttons falsefalsefalse samples 0 bytes 0\n",
         0},
        // Moves and ends of a point that is not down dispatch nothing.
        {3, 10, 10, kTouchMoveBit, "", 0},
        {3, 10, 10, kTouchEndBit, "", 0},
        // An end off the pad, where the touch did not begin: no tap.
        {4, 10, 10, kTouchBeginBit, "touchBegin #4 local 10,10 buttons falsefalsefalse samples 0 bytes 0\n",
         1},
        {4, 300, 300, kTouchEndBit, "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.id) + " stage " + std::to_string(s.stage));
        touch(s.id, s.x, s.y, s.stage);
        EXPECT_EQ(traced(), s.traced);
        EXPECT_EQ(activePoints(), s.pointsAfter);
    }
}

TEST_F(TouchInputTest, ToolButtonsAndSamplesReachTheEvent) {
    // Bit 0 down: index 256 reads bit 0, 32 and above are never down. The
    // samples arrive in view pixels and read in stage pixels (the same
    // here); a record without samples writes nothing.
    touch(5, 10, 10, kTouchBeginBit, 1, {12.5f, 14, 0.5f, 13, 15, 1});
    EXPECT_EQ(traced(),
              "touchBegin #5 local 10,10 buttons truetruefalse samples 2 bytes 24 12.5,14,0.5,13,15,1\n");
    touch(5, 10, 10, kTouchEndBit);
    EXPECT_EQ(traced(), "touchEnd #5 local 10,10 buttons falsefalsefalse samples 0 bytes 0\n"
                        "touchTap #5 local 10,10 buttons falsefalsefalse samples 0 bytes 0\n");
}

TEST_F(TouchInputTest, WithoutTouchListenersTheViewAnswersFalseAndKeepsNoState) {
    EXPECT_TRUE(touch(99, 10, 10, kTouchBeginBit | kTouchEndBit));
    EXPECT_NE(traced().find("touchTap #99"), std::string::npos);
    EXPECT_FALSE(touch(1, 10, 10, kTouchBeginBit));
    EXPECT_EQ(traced(), "");
    EXPECT_EQ(activePoints(), 0u);
    EXPECT_FALSE(touch(1, 10, 10, 0x40)) << "no phase bit";
}

TEST_F(TouchInputTest, AZoomStaysWithTheTargetItBeganOn) {
    gesture(kGestureBeginBit, 10, 10, 1);
    // The fingers left the pad: the update and the end still go to it.
    gesture(kGestureUpdateBit, 300, 300, 1.5f);
    gesture(kGestureEndBit, 310, 300, 2);
    // A new zoom over nothing goes to the stage; one step is all phases.
    gesture(kGestureAllBit, 300, 300, 0.5f);
    gesture(kGestureBeginBit | kGestureEndBit, 20, 30, 3);
    EXPECT_EQ(traced(), "gestureZoom begin on pad local 10,10 scale 1,1\n"
                        "gestureZoom update on pad local 300,300 scale 1.5,1.5\n"
                        "gestureZoom end on pad local 310,300 scale 2,2\n"
                        "gestureZoom all on the stage local 300,300 scale 0.5,0.5\n"
                        "gestureZoom begin on pad local 20,30 scale 3,3\n"
                        "gestureZoom end on pad local 20,30 scale 3,3\n");
}

} // namespace
} // namespace player
