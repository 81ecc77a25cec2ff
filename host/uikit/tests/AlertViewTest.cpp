// The alert policy on the virtual clock: which button is pressed, and when;
// keys 1-9 press buttons; a modal wait returns the pressed index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/Application.h"

namespace hostuikit {
namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;

struct Recorder : AlertViewDelegate {
    std::vector<int> clicked, dismissed;
    std::vector<double> when;
    void clickedButtonAtIndex(AlertView&, int i) override {
        clicked.push_back(i);
        when.push_back(HostClock::now());
    }
    void didDismissWithButtonIndex(AlertView&, int i) override { dismissed.push_back(i); }
};

class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override { HostClock::useVirtual(); }
    void TearDown() override {
        AlertView::setPolicy({});
        RunLoop::main().cancelAll();
        HostClock::useReal();
    }
};

TEST_F(AlertViewTest, PolicyPressesAButtonOnTheHostClock) {
    struct Case {
        const char* name;
        AlertPolicy policy;
        bool withCancel;
        int expected;
        double delay;
    } cases[] = {
        {"default: cancel at once", {}, true, 0, 0},
        {"button 2 after 3 s", {2, 3}, true, 2, 3},
        {"no cancel button: the first", {}, false, 0, 0},
        {"out of range: the first", {9, 1}, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertView::setPolicy(c.policy);
        Recorder r;
        AlertView alert("Title", "Message", &r, c.withCancel ? "Cancel" : "", {"One", "Two"});
        double start = HostClock::now();
        EXPECT_EQ(alert.runModal(), c.expected);
        EXPECT_EQ(r.clicked, std::vector<int>{c.expected});
        EXPECT_EQ(r.dismissed, std::vector<int>{c.expected});
        ASSERT_EQ(r.when.size(), 1u);
        EXPECT_NEAR(r.when[0] - start, c.delay, 0.011); // the modal spin's slice
        EXPECT_FALSE(alert.isVisible());
    }
}

TEST_F(AlertViewTest, KeysOneToNinePressButtons) {
    AlertView::setPolicy({0, 60});
    Recorder r;
    AlertView alert("T", "M", &r, "Cancel", {"OK"});
    alert.show();
    EXPECT_EQ(AlertView::frontmost(), &alert);
    Application::shared().sendKey({30, "3", true}); // no button 3: ignored
    EXPECT_TRUE(alert.isVisible());
    Application::shared().sendKey({31, "2", true});
    EXPECT_EQ(r.clicked, std::vector<int>{1});
    EXPECT_EQ(AlertView::frontmost(), nullptr);
    // The policy's timer went with the dismissal.
    RunLoop::main().runFor(120);
    EXPECT_EQ(r.clicked, std::vector<int>{1});
}

} // namespace
} // namespace hostuikit
