// The stage view's touches: the records of scripted touch sequences, the
// hover a delegate asks for, the gestures the view recognises, and the glue
// that translates them into the player's input events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Event.h"
#include "host/uikit/Screen.h"
#include "shell/player/CTPlayer.h"
#include "shell/view/CTInputGlue.h"
#include "shell/view/CTStageView.h"

namespace ctshell {
namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;
using hostuikit::Event;
using hostuikit::TouchPhase;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// What the view hands over, one line a call; touch ids counted from the
// first touch of the test.
struct Recorder : CTStageInput {
    int32_t firstId = 0;
    bool gesturesOnly = false;
    std::vector<std::string> log;
    std::function<void(const std::string&)> hook;

    void add(const std::string& line) {
        log.push_back(line);
        if (hook) hook(line);
    }
    void handleTouch(const player::TouchEventData& t, bool mayHover) override {
        if (!gesturesOnly)
            add(format("touch %d stage %d%s %g %g", t.id - firstId, t.stage, mayHover ? " hover" : "", t.x,
                       t.y));
    }
    void handleHover(int32_t id) override { add(format("hover %d", id - firstId)); }
    void handleTouchesLost() override {
        if (!gesturesOnly) add("lost");
    }
    void handleGesture(player::GestureRecord& g) override {
        add(format("%s phase %d scale %.2f rotation %.2f offset %.2f %.2f at %d %d transform %d", g.type,
                   g.phase, g.scaleX, g.rotation, g.offsetX, g.offsetY, g.x, g.y, g.transform));
    }
};

class StageViewTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostuikit::DeviceProfile profile;
        profile.width = 320;
        profile.height = 480;
        hostuikit::Screen::main().setProfile(profile);
        RunLoop::main().cancelAll();
        HostClock::useVirtual();
        window = std::make_unique<hostuikit::Window>(hostcg::Rect{{0, 0}, {320, 480}});
        view = std::make_shared<CTStageView>(hostcg::Rect{{0, 0}, {320, 480}}, nullptr);
        // No ticks: the view makes no player here.
        view->_stopAnimation();
        window->addSubview(view);
        view->setInput(&recorder);
        recorder.log.clear();
        recorder.firstId = CTTouchInfo::nextId();
        tracker = hostuikit::TouchTracker(handler());
    }
    void TearDown() override {
        if (!view) return;
        view->removeFromSuperview();
        view.reset();
        window.reset();
        RunLoop::main().cancelAll();
        HostClock::useReal();
        hostuikit::Screen::main().setProfile(hostuikit::DeviceProfile());
    }

    // One line a step: "down F X Y", "move F X Y", "up F X Y", "wait S".
    void play(const std::string& script) {
        std::istringstream lines(script);
        std::string line;
        while (std::getline(lines, line, ';')) {
            std::istringstream in(line);
            std::string op;
            double a = 0, x = 0, y = 0;
            in >> op >> a >> x >> y;
            if (op == "wait")
                RunLoop::main().runFor(a);
            else if (op == "down")
                tracker.down(int64_t(a), {x, y}, HostClock::now(), window.get());
            else if (op == "move")
                tracker.move(int64_t(a), {x, y}, HostClock::now());
            else if (op == "up")
                tracker.up(int64_t(a), {x, y}, HostClock::now());
            else if (!op.empty())
                ADD_FAILURE() << "step " << line;
        }
    }
    // The touches the steps change, as one event.
    Event together(const std::string& script) {
        batching = true;
        batch.clear();
        play(script);
        batching = false;
        Event event{HostClock::now(), {}, {}};
        for (const Event& e : batch) event.touches.push_back(e.touches.front());
        if (!batch.empty()) event.allTouches = batch.back().allTouches;
        return event;
    }

    std::unique_ptr<hostuikit::Window> window;
    std::shared_ptr<CTStageView> view;
    Recorder recorder;
    bool batching = false;
    std::vector<Event> batch;
    hostuikit::TouchTracker::Handler handler() {
        return [this](const Event& e) {
            if (batching)
                batch.push_back(e);
            else
                hostuikit::Application::dispatchTouches(e);
        };
    }
    hostuikit::TouchTracker tracker{handler()};
    // The next case of a table on a fresh view.
    void nextCase() {
        TearDown();
        SetUp();
    }
};

using Lines = std::vector<std::string>;

struct SequenceCase {
    const char* name;
    const char* script;
    Lines expected;
};

TEST_F(StageViewTouchTest, ScriptedTouchSequences) {
    // Only records: which touch is the mouse, and the clicks, are the
    // player's input entry's (InputEntryTest).
    const SequenceCase cases[] = {
        {"one finger: begin (with the move bit), moves, the end",
         "down 1 10 20; move 1 30 25; up 1 30 25",
         {"touch 0 stage 3 10 20", "touch 0 stage 1 30 25", "touch 0 stage 4 30 25"}},
        {"a quick second tap: no double click of the view's own",
         "down 1 10 20; up 1 10 20; down 1 12 20; up 1 12 20",
         {"touch 0 stage 3 10 20", "touch 0 stage 4 10 20", "touch 1 stage 3 12 20",
          "touch 1 stage 4 12 20"}},
        {"a second finger: the next id",
         "down 1 10 20; down 2 100 20; move 2 110 20; up 2 110 20; wait 0.6; up 1 10 20",
         {"touch 0 stage 3 10 20", "touch 1 stage 3 100 20", "touch 1 stage 1 110 20",
          "touch 1 stage 4 110 20", "touch 0 stage 4 10 20"}},
        {"the first finger lifted first, then a new one on the empty view",
         "down 1 10 20; down 2 100 20; up 1 10 20; wait 0.6; move 2 120 20; up 2 120 20; down 3 50 50; up 3 "
         "50 50",
         {"touch 0 stage 3 10 20", "touch 1 stage 3 100 20", "touch 0 stage 4 10 20",
          "touch 1 stage 1 120 20", "touch 1 stage 4 120 20", "touch 2 stage 3 50 50",
          "touch 2 stage 4 50 50"}},
    };
    for (const SequenceCase& c : cases) {
        nextCase();
        play(c.script);
        EXPECT_EQ(c.expected, recorder.log) << c.name;
        EXPECT_TRUE(view->trackedTouches().empty()) << c.name;
        EXPECT_EQ(0, view->activeTouchCount()) << c.name;
    }
}

TEST_F(StageViewTouchTest, TwoTouchesInOneCallbackGoOldestFirst) {
    Event began = together("down 1 10 10; wait 0.01; down 2 50 50");
    ASSERT_EQ(2u, began.touches.size());
    std::swap(began.touches[0], began.touches[1]);
    view->touchesBegan(began);
    EXPECT_EQ((Lines{"touch 0 stage 3 10 10", "touch 1 stage 3 50 50"}), recorder.log);
    EXPECT_EQ(2, view->activeTouchCount());
}

TEST_F(StageViewTouchTest, RotatedViewReportsTheFrameTheTouchBeganIn) {
    play("down 1 100 100");
    // Half a turn about the view's centre (160, 240): the window point
    // (220, 380) lies at (100, 100) of the view as it is now, and is still
    // (220, 380) of the frame the touch began in.
    view->setTransform(hostcg::AffineTransform::rotation(M_PI));
    recorder.log.clear();
    play("move 1 220 380");
    EXPECT_EQ((Lines{"touch 0 stage 1 220 380"}), recorder.log);
    const std::shared_ptr<CTTouchInfo> info = view->trackedTouches().front();
    const hostcg::Point now = info->touch()->locationInView(view.get());
    EXPECT_NEAR(100, now.x, 1e-9);
    EXPECT_NEAR(100, now.y, 1e-9);
}

TEST_F(StageViewTouchTest, IdsKeepGrowingAcrossTouches) {
    for (int i = 0; i < 10; ++i) play("down 1 10 10; up 1 10 10; wait 1");
    // The tenth touch since the first of the test.
    EXPECT_EQ("touch 9 stage 4 10 10", recorder.log.back());
    EXPECT_EQ(recorder.firstId + 10, CTTouchInfo::nextId());
}

TEST_F(StageViewTouchTest, BeganWithAllTheViewsTouchesClearsAPhantom) {
    // A touch whose end never came.
    view->touchesBegan(together("down 1 10 10"));
    ASSERT_EQ(1u, view->trackedTouches().size());
    std::vector<Event> events;
    hostuikit::TouchTracker second([&](const Event& e) { events.push_back(e); });
    second.down(7, {40, 40}, HostClock::now(), window.get());
    recorder.log.clear();
    view->touchesBegan(events.back());
    // The player hears that the phantom is gone before the new touch.
    EXPECT_EQ((Lines{"lost", "touch 1 stage 3 40 40"}), recorder.log);
    EXPECT_EQ(1u, view->trackedTouches().size());
    EXPECT_EQ(1, view->activeTouchCount());
}

TEST_F(StageViewTouchTest, ReenteredEndedHandlerStopsEarly) {
    play("down 1 10 10; down 2 50 50");
    Event ended = together("up 1 10 10; up 2 50 50");
    int nested = 0;
    recorder.hook = [&](const std::string& line) {
        if (line.rfind("touch 0 stage 4", 0) == 0 && nested++ == 0) view->touchesEnded(ended);
    };
    recorder.log.clear();
    view->touchesEnded(ended);
    // The nested call found no active touch; the outer one stops after the
    // first end, and the view is emptied: the other touch is lost.
    EXPECT_EQ((Lines{"touch 0 stage 4 10 10", "lost"}), recorder.log);
    EXPECT_TRUE(view->trackedTouches().empty());
    // The bookkeeping is back: the next touch gives its whole sequence.
    recorder.hook = nullptr;
    recorder.log.clear();
    play("wait 1; down 3 5 5; up 3 5 5");
    EXPECT_EQ((Lines{"touch 2 stage 3 5 5", "touch 2 stage 4 5 5"}), recorder.log);
}

TEST_F(StageViewTouchTest, HoveringDelegateHoldsTheFirstTouchBack) {
    struct Hover : CTStageViewDelegate {
        int hovered = 0;
        bool touchMayHover(const hostuikit::Touch&) override { return true; }
        void touchDidHover(const hostuikit::Touch&) override { ++hovered; }
    } hover;
    view->setDelegate(&hover);
    // Lifted before the hover time: no hover. Only the first touch on the
    // empty view may hover.
    play("down 1 10 10; down 2 30 30; wait 0.6; up 2 30 30; wait 0.6; up 1 10 10; wait 1");
    EXPECT_EQ((Lines{"touch 0 stage 3 hover 10 10", "touch 1 stage 3 30 30", "touch 1 stage 4 30 30",
                     "touch 0 stage 4 10 10"}),
              recorder.log);
    EXPECT_EQ(0, hover.hovered);
    // Held past it: the delegate and the player hear of it.
    recorder.log.clear();
    play("down 1 20 20; wait 1; up 1 20 20");
    EXPECT_EQ(1, hover.hovered);
    EXPECT_EQ((Lines{"touch 2 stage 3 hover 20 20", "hover 2", "touch 2 stage 4 20 20"}), recorder.log);
    view->setDelegate(nullptr);
}

struct GestureCase {
    const char* name;
    // Steps; a "|" joins the moves of several fingers into one callback.
    std::vector<std::string> steps;
    Lines expected;
};

TEST_F(StageViewTouchTest, RecognisedGestures) {
    const GestureCase cases[] = {
        {"spreading fingers: a zoom from 20 points of motion, updates, an end at 1",
         {"down 1 100 200; down 2 200 200", "move 2 210 200", "move 2 219 200", "move 2 222 200",
          "move 2 250 200", "up 2 250 200", "up 1 100 200"},
         {"gestureZoom phase 2 scale 1.22 rotation 0.00 offset 0.00 0.00 at 150 200 transform 1",
          "gestureZoom phase 1 scale 1.28 rotation 0.00 offset 0.00 0.00 at 150 200 transform 1",
          "gestureZoom phase 4 scale 1.00 rotation 0.00 offset 0.00 0.00 at 150 200 transform 1"}},
        {"a 10-degree turn with a 20-point spread: zoom and rotate in one update",
         {"down 1 100 200; down 2 200 200", "move 2 218.177 179.162", "up 2 218.177 179.162", "up 1 100 200"},
         {"gestureZoom phase 2 scale 1.20 rotation 0.00 offset 0.00 0.00 at 150 200 transform 1",
          "gestureRotate phase 2 scale 1.20 rotation -10.00 offset 0.00 0.00 at 150 200 transform 1",
          "gestureZoom phase 4 scale 1.00 rotation 0.00 offset 0.00 0.00 at 150 200 transform 1",
          "gestureRotate phase 4 scale 1.00 rotation 0.00 offset 0.00 0.00 at 150 200 transform 1"}},
        {"a 30-point pan: begin, an update per move, the end with the last delta",
         {"down 1 100 200; down 2 200 200", "move 1 130 200 | move 2 230 200",
          "move 1 140 200 | move 2 240 200", "up 1 150 200", "up 2 240 200"},
         {"gesturePan phase 2 scale 1.00 rotation 0.00 offset 30.00 0.00 at 150 200 transform 1",
          "gesturePan phase 1 scale 1.00 rotation 0.00 offset 10.00 0.00 at 150 200 transform 1",
          "gesturePan phase 4 scale 1.00 rotation 0.00 offset 10.00 0.00 at 150 200 transform 1"}},
        {"a swipe right at 70 by 10, once per touch",
         {"down 1 100 200", "move 1 140 205", "move 1 170 210", "move 1 250 210", "up 1 250 210"},
         {"gestureSwipe phase 8 scale 1.00 rotation 0.00 offset 1.00 0.00 at 100 200 transform 1"}},
        {"a swipe left",
         {"down 1 100 200", "move 1 30 190", "up 1 30 190"},
         {"gestureSwipe phase 8 scale 1.00 rotation 0.00 offset -1.00 0.00 at 100 200 transform 1"}},
        {"a swipe up",
         {"down 1 100 200", "move 1 90 130", "up 1 90 130"},
         {"gestureSwipe phase 8 scale 1.00 rotation 0.00 offset 0.00 -1.00 at 100 200 transform 1"}},
        {"no swipe at 70 by 40", {"down 1 100 200", "move 1 170 240", "up 1 170 240"}, {}},
        {"a two-finger tap within 0.5 s",
         {"down 1 100 100; down 2 200 150", "up 1 100 100", "wait 0.4", "up 2 200 150"},
         {"gestureTwoFingerTap phase 8 scale 1.00 rotation 0.00 offset 0.00 0.00 at 150 125 transform 0"}},
        {"no two-finger tap after 0.5 s",
         {"down 1 100 100; down 2 200 150", "up 1 100 100", "wait 0.6", "up 2 200 150"},
         {}},
        {"three fingers: the last two lifted together tap between them",
         {"down 1 100 100; down 2 200 100; down 3 300 100", "up 1 100 100", "up 2 200 100", "up 3 300 100"},
         {"gestureTwoFingerTap phase 8 scale 1.00 rotation 0.00 offset 0.00 0.00 at 250 100 transform 0"}},
        {"two fingers down on one point: scale 1, not infinite",
         {"down 1 100 200; down 2 100 200", "move 2 130 200", "up 2 130 200", "up 1 100 200"},
         {"gestureZoom phase 2 scale 1.00 rotation 0.00 offset 0.00 0.00 at 100 200 transform 1",
          "gestureRotate phase 2 scale 1.00 rotation -90.00 offset 0.00 0.00 at 100 200 transform 1",
          "gestureZoom phase 4 scale 1.00 rotation 0.00 offset 0.00 0.00 at 100 200 transform 1",
          "gestureRotate phase 4 scale 1.00 rotation 0.00 offset 0.00 0.00 at 100 200 transform 1"}},
    };
    for (const GestureCase& c : cases) {
        nextCase();
        recorder.gesturesOnly = true;
        for (const std::string& step : c.steps) {
            if (step.find('|') == std::string::npos) {
                play(step);
                continue;
            }
            std::string joined = step;
            for (char& ch : joined)
                if (ch == '|') ch = ';';
            view->touchesMoved(together(joined));
        }
        EXPECT_EQ(c.expected, recorder.log) << c.name;
        EXPECT_TRUE(view->trackedTouches().empty()) << c.name;
    }
}

TEST_F(StageViewTouchTest, AngleOfALineAndGestureNames) {
    // Measured upward from the view's bottom.
    EXPECT_FLOAT_EQ(-90, view->_angleOfLineFormedByPoint({100, 200}, {200, 200}));
    EXPECT_FLOAT_EQ(180, view->_angleOfLineFormedByPoint({100, 300}, {100, 200}));
    EXPECT_STREQ("CTTransformGesturePan", transformGestureName(4));
    EXPECT_STREQ("CTTransformGesture<?>", transformGestureName(3));
}

// ---- The glue

// The glue's events, one line each.
struct CoreRecorder : CTCoreInput {
    std::vector<std::string> log;
    void send(const player::InputEvent& e) override {
        using Kind = player::InputEvent::Kind;
        switch (e.kind) {
        case Kind::TouchBegin:
        case Kind::TouchMove:
        case Kind::TouchEnd: {
            const char* name = e.kind == Kind::TouchBegin  ? "begin"
                               : e.kind == Kind::TouchMove ? "move"
                                                           : "end";
            log.push_back(format("%s %d at %g %g stamp %llu%s", name, e.finger, e.x, e.y,
                                 (unsigned long long)e.stamp, e.holdPress ? " hold" : ""));
            break;
        }
        case Kind::TouchHover:
            log.push_back(format("hover %d", e.finger));
            break;
        case Kind::TouchesLost:
            log.push_back("lost");
            break;
        case Kind::Gesture:
            log.push_back(format("%s %d", e.gesture.type, e.gesture.phase));
            break;
        default:
            log.push_back("other");
        }
    }
};

TEST(InputGlueTest, CoordinatesTruncateTowardZeroAndClamp) {
    const struct {
        double in;
        int32_t out;
    } cases[] = {{10.9, 10},
                 {-0.5, 0},
                 {-3.7, -3},
                 {std::nan(""), 0},
                 {1e20, std::numeric_limits<int32_t>::max()},
                 {-1e20, std::numeric_limits<int32_t>::min()},
                 {HUGE_VAL, std::numeric_limits<int32_t>::max()},
                 {-HUGE_VAL, std::numeric_limits<int32_t>::min()}};
    for (const auto& c : cases) EXPECT_EQ(c.out, truncateCoordinate(c.in)) << c.in;
}

TEST_F(StageViewTouchTest, GlueTranslatesEachCallIntoOneInputEvent) {
    // The glue keeps no rule: which touch is primary and the mouse, the
    // input mode, mapTouchToMouse and the counting of clicks are the
    // player's input entry's. The record's phase bits give the kind (the
    // begin bit first, a record with none is nothing) and its platform
    // time stays the record's.
    CoreRecorder core;
    CTInputGlue glue(nullptr, &core);
    const struct {
        uint8_t stage;
        bool mayHover;
    } records[] = {{player::kTouchBeginBit | player::kTouchMoveBit, true},
                   {player::kTouchMoveBit, true},
                   {0, false},
                   {player::kTouchEndBit | player::kTouchMoveBit, false}};
    player::TouchEventData touch;
    touch.id = 4;
    touch.x = 10.5f;
    touch.y = -2;
    touch.timestamp = 1234;
    touch.primaryPoint = false;
    for (const auto& r : records) {
        touch.stage = r.stage;
        glue.handleTouch(touch, r.mayHover);
    }
    glue.handleHover(4);
    glue.handleTouchesLost();
    player::GestureRecord gesture;
    gesture.type = "gestureZoom";
    gesture.phase = 2;
    glue.handleGesture(gesture);
    EXPECT_EQ((Lines{"begin 4 at 10.5 -2 stamp 1234 hold", "move 4 at 10.5 -2 stamp 1234",
                     "end 4 at 10.5 -2 stamp 1234", "hover 4", "lost", "gestureZoom 2"}),
              core.log);
    EXPECT_FALSE(CTInputGlue::isModifierKeyDown(16, true));
    EXPECT_FALSE(CTInputGlue::isKeyToggled(20, false));
}

TEST_F(StageViewTouchTest, TouchesGoToTheGlueOfTheViewsPlayer) {
    // Without the test's input the view hands its touches to the glue over
    // its player; with no player, or a player whose content has no view
    // yet, there is nothing to feed and nothing fails.
    view->setInput(nullptr);
    play("down 1 10 10; move 1 20 20; up 1 20 20");
    EXPECT_EQ(nullptr, view->player());
    view->_displayTimerDraw();
    ASSERT_NE(nullptr, view->player());
    ASSERT_TRUE(view->player()->setInputMode(1));
    play("wait 1; down 1 10 10; move 1 20 20; up 1 20 20");
    EXPECT_TRUE(view->trackedTouches().empty());
    EXPECT_EQ(0, view->activeTouchCount());
    view->unloadMovie();
}

} // namespace
} // namespace ctshell
