// Touches from raw down/move/up reports: phases, locations in views, the
// hit view, and tap counts (0.35 s and 10 points).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/uikit/Event.h"

namespace hostuikit {
namespace {

TEST(EventTest, TapCounts) {
    struct Down {
        double t, x, y;
        int expected;
    };
    struct Case {
        const char* name;
        std::vector<Down> downs;
    } cases[] = {
        {"single", {{0, 5, 5, 1}}},
        {"double", {{0, 5, 5, 1}, {0.3, 6, 6, 2}}},
        {"triple at the limits", {{0, 5, 5, 1}, {0.35, 15, 5, 2}, {0.7, 15, 15, 3}}},
        {"too late", {{0, 5, 5, 1}, {0.36, 5, 5, 1}}},
        {"too far", {{0, 5, 5, 1}, {0.1, 5, 15.5, 1}}},
        {"restart after a break", {{0, 5, 5, 1}, {0.2, 5, 5, 2}, {1.0, 5, 5, 1}, {1.2, 5, 5, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> counts;
        TouchTracker tracker([&](const Event& e) {
            if (e.touches[0]->phase() == TouchPhase::Began) counts.push_back(e.touches[0]->tapCount());
        });
        std::vector<int> expected;
        for (const auto& d : c.downs) {
            tracker.down(0, {d.x, d.y}, d.t, nullptr);
            tracker.up(0, {d.x, d.y}, d.t + 0.05);
            expected.push_back(d.expected);
        }
        EXPECT_EQ(counts, expected);
    }
}

TEST(EventTest, OneTouchFromDownToUpInTheHitView) {
    Window window({{0, 0}, {200, 100}});
    auto child = std::make_shared<View>(Rect{{50, 20}, {100, 60}});
    window.addSubview(child);
    std::string log;
    std::shared_ptr<Touch> first;
    TouchTracker tracker([&](const Event& e) {
        auto& t = e.touches[0];
        if (!first) first = t;
        EXPECT_EQ(t, first); // the same touch throughout
        Point p = t->locationInView(child.get());
        log += std::string(phaseName(t->phase())) + " " + std::to_string(int(p.x)) + "," +
               std::to_string(int(p.y)) + " ";
        EXPECT_EQ(t->view(), child.get());
    });
    tracker.down(0, {60, 30}, 1, &window);
    tracker.down(0, {99, 99}, 1.1, &window); // already down: ignored
    tracker.move(0, {70, 40}, 1.2);
    tracker.up(0, {80, 50}, 1.3);
    tracker.up(0, {80, 50}, 1.4); // not down: ignored
    tracker.move(5, {1, 1}, 1.5);
    EXPECT_EQ(log, "began 10,10 moved 20,20 ended 30,30 ");
    EXPECT_EQ(first->timestamp(), 1.3);
    EXPECT_EQ(tracker.activeTouches(), 0u);
}

TEST(EventTest, CancelAllEndsEveryActiveTouch) {
    std::vector<TouchPhase> phases;
    TouchTracker tracker([&](const Event& e) { phases.push_back(e.touches[0]->phase()); });
    tracker.down(1, {1, 1}, 0, nullptr);
    tracker.down(2, {50, 1}, 0, nullptr);
    tracker.cancelAll(0.5);
    EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Began, TouchPhase::Cancelled,
                                               TouchPhase::Cancelled}));
    EXPECT_EQ(tracker.activeTouches(), 0u);
}

} // namespace
} // namespace hostuikit
