// The input entry shared by every source: two presses on a box that takes
// double clicks, 400 ms and then 600 ms apart, handed over by each of the
// sources (the events file's lines, the shell's scripted input, the desktop
// window's pointer, the shell's touch tracking) give the same answer: a
// double click for the first pair, two clicks for the second. And the
// entry's gates on the input settings, and the keys of a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/ContentEvents.h"
#include "platform/desktop/ContentRunner.h"
#include "platform/host/uikit/ScriptedInput.h"
#include "platform/ios/view/CTInputGlue.h"
#include "platform/ios/view/CTScriptedInput.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/input/PlayerInput.h"
#include "qlplay_clicks_block.h"
#include "tools/qlplay/tests/PlayedFileTest.h"

namespace player {
namespace {

using Kind = hostuikit::ScriptedEvent::Kind;

// A point of the box, stage pixels.
constexpr double kBoxX = 120, kBoxY = 65;

class InputEntryTest : public PlayedFileTest {
protected:
    InputEntryTest()
        : PlayedFileTest(qvmplus::aot::qlplay_clicks_block::blockReference,
                         qvmplus::aot::qlplay_clicks_block::blockInfo, ViewSize{320, 240}, "input-entry") {}
    void TearDown() override {
        PlayedFileTest::TearDown();
        if (!eventsPath.empty()) std::filesystem::remove(eventsPath);
    }
    HeadlessPlayer* player() { return session->player(); }
    View* view() { return headless->view(); }
    // The box's point in view pixels.
    SPOINT boxInView() { return ctshell::CTScriptedInput::viewPointOf(view()->displayList(), kBoxX, kBoxY); }

    // Two presses on the box gap ms apart (the clock moves on between the
    // presses and after them), each handed over by press(down).
    std::string twoPresses(uint64_t gap, const std::function<void(bool down)>& press) {
        press(true);
        press(false);
        player()->advanceClock(gap);
        press(true);
        press(false);
        player()->advanceClock(1000);
        return traced();
    }

    std::string eventsPath;
};

const char* const kDoubled = "click on box\ndoubleClick on box\n";
const char* const kTwoClicks = "click on box\nclick on box\n";

TEST_F(InputEntryTest, EverySourceCountsClicksByOneRule) {
    // The events file: the lines of one frame released at a time.
    const auto eventsFile =
        [&](uint64_t gap) {
            eventsPath = path + ".events";
            std::ofstream(eventsPath)
                << "1 mousedown 120 65\n1 mouseup 120 65\n2 mousedown 120 65\n2 mouseup 120 65\n";
            std::string error;
            std::unique_ptr<ContentEvents> events = ContentEvents::load(eventsPath, error);
            EXPECT_TRUE(events) << error;
            if (!events) return std::string();
            events->attach(*session);
            events->release(*session, 1);
            player()->advanceClock(gap);
            events->release(*session, 2);
            player()->advanceClock(1000);
            return traced();
        };
    // The shell's scripted input.
    ctshell::CTScriptedInput scripted;
    const auto shellScripted = [&](bool down) {
        hostuikit::ScriptedEvent line;
        line.kind = down ? Kind::MouseDown : Kind::MouseUp;
        line.x = kBoxX;
        line.y = kBoxY;
        scripted.apply(*player(), view(), line, [] { return true; });
    };
    // The desktop window's pointer, as its stage view hands it over.
    const auto window = [&](bool down) {
        const SPOINT at = boxInView();
        ContentEvents::sendMouse(*session, view(), down ? Kind::MouseDown : Kind::MouseUp, at.x, at.y);
    };
    // The shell's touch tracking: its mouse touch through the glue, into
    // this player's entry.
    struct ToEntry : ctshell::CTCoreInput {
        HeadlessPlayer* player;
        View* view;
        void send(const InputEvent& e) override { PlayerInput::of(*player).send(e, view); }
    } entry;
    entry.player = player();
    entry.view = view();
    ctshell::CTInputGlue glue(nullptr, &entry);
    const auto shellTouches = [&](bool down) {
        const SPOINT at = boxInView();
        glue.handleMouseFromTouch(down ? ctshell::CTStageInput::kMouseBegan
                                       : ctshell::CTStageInput::kMouseEnded,
                                  float(at.x), float(at.y));
        // The platform's own count of the taps is not the player's.
        if (!down) glue.handleDoubleClick(float(at.x), float(at.y));
    };

    EXPECT_EQ(kDoubled, eventsFile(400));
    EXPECT_EQ(kTwoClicks, eventsFile(600));
    const std::pair<const char*, std::function<void(bool)>> sources[] = {
        {"shell scripted input", shellScripted}, {"window", window}, {"shell touches", shellTouches}};
    for (const auto& [name, press] : sources) {
        EXPECT_EQ(kDoubled, twoPresses(400, press)) << name;
        EXPECT_EQ(kTwoClicks, twoPresses(600, press)) << name;
    }
}

TEST_F(InputEntryTest, PointerFromATouchFollowsMapTouchToMouse) {
    const SPOINT at = boxInView();
    InputEvent press = InputEvent::pointer(InputEvent::Kind::PointerDown, at.x, at.y);
    InputEvent release = InputEvent::pointer(InputEvent::Kind::PointerUp, at.x, at.y);
    press.fromTouch = release.fromTouch = true;
    PlayerInput& input = PlayerInput::of(*player());
    player()->setMapTouchToMouse(false);
    EXPECT_FALSE(input.send(press, view()));
    EXPECT_FALSE(input.send(release, view()));
    EXPECT_EQ("", traced());
    player()->setMapTouchToMouse(true);
    input.send(press, view());
    input.send(release, view());
    EXPECT_EQ("click on box\n", traced());
    // A scripted touch is the mouse too while it is the first finger down.
    const auto touch = [&](InputEvent::Kind kind, int32_t finger) {
        input.send(InputEvent::touch(kind, finger, at.x, at.y), view());
    };
    player()->advanceClock(1000);
    touch(InputEvent::Kind::TouchBegin, 7);
    touch(InputEvent::Kind::TouchBegin, 8);
    touch(InputEvent::Kind::TouchEnd, 8);
    EXPECT_EQ("", traced());
    EXPECT_EQ((std::vector<int32_t>{7}), input.fingersDown());
    touch(InputEvent::Kind::TouchEnd, 7);
    EXPECT_EQ("click on box\n", traced());
    EXPECT_TRUE(input.fingersDown().empty());
}

TEST_F(InputEntryTest, KeysCarryTheirCodeCharacterAndHeldModifiers) {
    PlayerInput& input = PlayerInput::of(*player());
    const struct {
        bool down;
        int32_t code, character;
    } keys[] = {{true, 65, 97}, {true, 16, 0}, {true, 65, 65}, {false, 16, 0}, {true, 37, 0}};
    for (const auto& k : keys) input.send(InputEvent::key(k.down, k.code, k.character), view());
    EXPECT_EQ("keyDown 65 char 97 shift false\nkeyDown 16 char 0 shift true\nkeyDown 65 char 65 shift true\n"
              "keyDown 37 char 0 shift false\n",
              traced());
}

} // namespace
} // namespace player
