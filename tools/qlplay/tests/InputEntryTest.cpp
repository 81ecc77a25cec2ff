// The input entry shared by every source: two presses on a box that takes
// double clicks, 400 ms and then 600 ms apart, handed over by each of the
// sources (the events file's lines, the shell's scripted input, the desktop
// window's pointer, the shell's stage view) give the same answer: a double
// click for the first pair, two clicks for the second. The shell's touches
// follow the entry's finger rules (the primary touch, its mouse, a press
// held back for a hover); the entry's gates on the input settings, and the
// keys of a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Event.h"
#include "host/uikit/ScriptedInput.h"
#include "host/uikit/View.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/input/PlayerInput.h"
#include "qlplay_clicks_block.h"
#include "runner/ContentEvents.h"
#include "runner/ContentRunner.h"
#include "runner/ContentWindow.h"
#include "shell/view/CTInputGlue.h"
#include "shell/view/CTScriptedInput.h"
#include "shell/view/CTStageView.h"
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

// The shell's stage view in a window of the view's size, its touches handed
// through the glue to the test player's entry; fingers are put down with
// the application's touch tracking, at view pixels (the view's scale is 1).
struct ShellStage {
    struct ToEntry : ctshell::CTCoreInput {
        HeadlessPlayer* player = nullptr;
        View* view = nullptr;
        void send(const InputEvent& e) override { PlayerInput::of(*player).send(e, view); }
    } entry;
    ctshell::CTInputGlue glue{nullptr, &entry};
    std::unique_ptr<hostuikit::Window> window;
    std::shared_ptr<ctshell::CTStageView> stage;
    hostuikit::TouchTracker tracker{
        [](const hostuikit::Event& e) { hostuikit::Application::dispatchTouches(e); }};

    ShellStage(HeadlessPlayer* player, View* view) {
        entry.player = player;
        entry.view = view;
        const hostcg::Rect frame{{0, 0}, {320, 240}};
        window = std::make_unique<hostuikit::Window>(frame);
        stage = std::make_shared<ctshell::CTStageView>(frame, nullptr);
        // No ticks: the stage view makes no player of its own.
        stage->_stopAnimation();
        window->addSubview(stage);
        stage->setInput(&glue);
    }
    ~ShellStage() {
        stage->setDelegate(nullptr);
        stage->removeFromSuperview();
    }
    void down(int64_t finger, SPOINT at) {
        tracker.down(finger, {double(at.x), double(at.y)}, hostfoundation::HostClock::now(), window.get());
    }
    void up(int64_t finger, SPOINT at) {
        tracker.up(finger, {double(at.x), double(at.y)}, hostfoundation::HostClock::now());
    }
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
    // The shell's stage view: a finger's taps, whose own tap count (a
    // second tap within 350 ms) is not the player's.
    ShellStage shell(player(), view());
    const auto shellTouches = [&](bool down) {
        if (down)
            shell.down(1, boxInView());
        else
            shell.up(1, boxInView());
    };

    EXPECT_EQ(kDoubled, eventsFile(400));
    EXPECT_EQ(kTwoClicks, eventsFile(600));
    const std::pair<const char*, std::function<void(bool)>> sources[] = {
        {"shell scripted input", shellScripted}, {"window", window}, {"shell stage view", shellTouches}};
    for (const auto& [name, press] : sources) {
        EXPECT_EQ(kDoubled, twoPresses(400, press)) << name;
        EXPECT_EQ(kTwoClicks, twoPresses(600, press)) << name;
    }
}

TEST_F(InputEntryTest, ThePrimaryTouchIsTheMouseWhileTouchesMapToIt) {
    const SPOINT at = boxInView();
    PlayerInput& input = PlayerInput::of(*player());
    const auto touch = [&](InputEvent::Kind kind, int32_t finger) {
        input.send(InputEvent::touch(kind, finger, at.x, at.y), view());
    };
    using K = InputEvent::Kind;
    // Off: no mouse of the touch, yet the fingers are followed.
    player()->touchInput().setMapTouchToMouse(false);
    touch(K::TouchBegin, 7);
    EXPECT_EQ(std::optional<int32_t>(7), input.primaryFinger());
    touch(K::TouchEnd, 7);
    EXPECT_EQ("", traced());
    player()->touchInput().setMapTouchToMouse(true);
    player()->advanceClock(1000);
    // A finger that joins is not the mouse; lines of a finger that is not
    // down, or a second begin, are dropped.
    touch(K::TouchBegin, 7);
    touch(K::TouchBegin, 8);
    touch(K::TouchBegin, 8);
    touch(K::TouchEnd, 8);
    touch(K::TouchEnd, 9);
    EXPECT_EQ("", traced());
    EXPECT_EQ((std::vector<int32_t>{7}), input.fingersDown());
    touch(K::TouchEnd, 7);
    EXPECT_EQ("click on box\n", traced());
    EXPECT_TRUE(input.fingersDown().empty());
    // The primary lifted first: the finger still down does not become
    // primary (nor the mouse) until every finger is up.
    player()->advanceClock(1000);
    touch(K::TouchBegin, 1);
    touch(K::TouchBegin, 2);
    touch(K::TouchEnd, 1);
    EXPECT_EQ("click on box\n", traced());
    EXPECT_EQ(std::nullopt, input.primaryFinger());
    player()->advanceClock(1000);
    touch(K::TouchBegin, 3);
    touch(K::TouchEnd, 3);
    touch(K::TouchEnd, 2);
    EXPECT_EQ("", traced());
    touch(K::TouchBegin, 4);
    EXPECT_EQ(std::optional<int32_t>(4), input.primaryFinger());
    // Touches the platform lost are forgotten: the next begin is primary.
    input.send(InputEvent{K::TouchesLost}, view());
    EXPECT_TRUE(input.fingersDown().empty());
    touch(K::TouchBegin, 5);
    EXPECT_EQ(std::optional<int32_t>(5), input.primaryFinger());
}

TEST_F(InputEntryTest, AStageViewDelegateThatHoversHoldsThePressBack) {
    hostfoundation::HostClock::useVirtual();
    struct Hover : ctshell::CTStageViewDelegate {
        int hovered = 0;
        bool touchMayHover(const hostuikit::Touch&) override { return true; }
        void touchDidHover(const hostuikit::Touch&) override { ++hovered; }
    } hover;
    {
        ShellStage shell(player(), view());
        shell.stage->setDelegate(&hover);
        // Lifted before the hover time: the held press goes at the lift, a
        // click.
        shell.down(1, boxInView());
        shell.up(1, boxInView());
        EXPECT_EQ("click on box\n", traced());
        // Held past it: no press, so no click.
        player()->advanceClock(1000);
        hostfoundation::RunLoop::main().runFor(1);
        shell.down(1, boxInView());
        hostfoundation::RunLoop::main().runFor(1);
        shell.up(1, boxInView());
        EXPECT_EQ(1, hover.hovered);
        EXPECT_EQ("", traced());
        EXPECT_TRUE(PlayerInput::of(*player()).fingersDown().empty());
    }
    hostfoundation::RunLoop::main().cancelAll();
    hostfoundation::HostClock::useReal();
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

// The desktop window's stage view makes one of the window's touches the mouse:
// a second finger on a touch screen neither presses again nor releases it.
TEST(WindowMouseTest, TheFirstFingerDownIsTheMouseUntilItLifts) {
    WindowMouse mouse;
    std::string seen;
    hostuikit::TouchTracker tracker([&](const hostuikit::Event& e) {
        const hostuikit::Touch* touch = nullptr;
        const char* what = "";
        switch (e.touches.front()->phase()) {
        case hostuikit::TouchPhase::Began:
            touch = mouse.began(e), what = "down";
            break;
        case hostuikit::TouchPhase::Moved:
            touch = mouse.moved(e), what = "move";
            break;
        default:
            touch = mouse.ended(e), what = "up";
            break;
        }
        if (touch) {
            const hostuikit::Point at = touch->locationInView(nullptr);
            seen +=
                std::string(what) + " " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + "\n";
        }
    });
    hostuikit::Window window({0, 0, 100, 100});
    tracker.down(1, {10, 10}, 0.0, &window);
    tracker.down(2, {50, 50}, 0.1, &window); // a second finger: not the mouse
    tracker.move(2, {55, 55}, 0.2);
    tracker.move(1, {12, 14}, 0.3);
    tracker.up(2, {55, 55}, 0.4); // its lift releases nothing
    tracker.up(1, {12, 14}, 0.5);
    tracker.down(2, {60, 60}, 0.6, &window); // a finger down alone is the mouse again
    tracker.cancelAll(0.7);
    EXPECT_EQ(seen, "down 10,10\nmove 12,14\nup 12,14\ndown 60,60\nup 60,60\n");
}
} // namespace
} // namespace player
