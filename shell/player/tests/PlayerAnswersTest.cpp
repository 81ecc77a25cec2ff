// The platform player's device answers: touch points by idiom, input
// modes, the gesture list, remote-notification masks through the call log,
// navigation URLs, the host view's sizes clamped, and the background modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "shell/player/CTPlayerAnswers.h"
#include "shell/support/HostView.h"

namespace ctshell {
namespace {

namespace fs = std::filesystem;

struct SizedView : HostView {
    hostcg::Size bounds, content;
    hostcg::Size boundsSize() const override { return bounds; }
    bool isFullScreen() const override { return false; }
    hostcg::Size contentSize() const override { return content; }
    void setContentSize(hostcg::Size size) override { content = size; }
    void didLoad() override {}
};

class PlayerAnswersTest : public ::testing::Test {
protected:
    void SetUp() override { hostuikit::Application::shared().clearCallLog(); }
    void TearDown() override {
        hostuikit::Screen::main().setProfile({});
        hostuikit::Application::shared().clearCallLog();
    }
    const std::vector<std::string>& calls() { return hostuikit::Application::shared().callLog(); }
};

TEST_F(PlayerAnswersTest, TouchPointsInputModesAndGestures) {
    for (auto [idiom, points] : {std::pair{"pad", 11}, {"phone", 5}, {"", 5}}) {
        hostuikit::DeviceProfile profile;
        profile.idiom = idiom;
        hostuikit::Screen::main().setProfile(profile);
        EXPECT_EQ(CTPlayerAnswers::maxTouchPoints(), points) << idiom;
    }
    for (auto [mode, accepted] :
         {std::pair{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {8, false}, {5, true}})
        EXPECT_EQ(CTPlayerAnswers::acceptsInputMode(mode), accepted) << mode;
    const std::vector<std::string>& gestures = CTPlayerAnswers::supportedGestureNames();
    EXPECT_EQ(gestures, (std::vector<std::string>{"gestureZoom", "gesturePan", "gestureRotate",
                                                  "gestureTwoFingerTap", "gestureSwipe"}));
}

TEST_F(PlayerAnswersTest, RemoteNotificationMasks) {
    using Styles = std::optional<std::vector<std::string>>;
    EXPECT_TRUE(CTPlayerAnswers::registerRemoteNotifications(std::nullopt));
    EXPECT_TRUE(CTPlayerAnswers::registerRemoteNotifications(Styles{{"sound", "badge"}}));
    EXPECT_TRUE(CTPlayerAnswers::registerRemoteNotifications(Styles{std::vector<std::string>{}}));
    EXPECT_FALSE(CTPlayerAnswers::registerRemoteNotifications(Styles{{"alert", "vibrate"}}));
    EXPECT_TRUE(
        CTPlayerAnswers::registerRemoteNotifications(Styles{CTPlayerAnswers::remoteNotificationStyles()}));
    // A style named twice counts once.
    EXPECT_TRUE(CTPlayerAnswers::registerRemoteNotifications(Styles{{"alert", "alert"}}));
    CTPlayerAnswers::unregisterRemoteNotifications();
    // An empty list asks for every kind, as no list does.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "registerForRemoteNotifications 7", "registerForRemoteNotifications 3",
                           "registerForRemoteNotifications 7", "registerForRemoteNotifications 7",
                           "registerForRemoteNotifications 4", "registerForRemoteNotifications 0"}));
}

TEST_F(PlayerAnswersTest, NavigationURLs) {
    struct Row {
        const char* url;
        std::optional<std::string> data;
        int32_t level;
        const char* expected;
    } rows[] = {
        {" \t\r\nhttp://example.com/a", std::nullopt, 15, "http://example.com/a"},
        {"http://example.com/a?x=1", "y=2", 15, "http://example.com/a?x=1"},
        {"http://example.com/a?y=2", "y=2", 15, "http://example.com/a?y=2"},
        {"http://example.com/a b", std::nullopt, 15, "http://example.com/a%20b"},
        {"http://example.com/a%20b", std::nullopt, 15, "http://example.com/a%20b"},
        {"http://example.com/\xC3\xA9", std::nullopt, 20, "http://example.com/%C3%A9"},
        {"http://example.com/\"q\"", std::nullopt, 14, "http://example.com/%22q%22"},
        {"http://example.com/a", "k=v w", 9, "http://example.com/a"},
        {"   ", std::nullopt, 15, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CTPlayerAnswers::navigationURL(row.url, row.data, row.level), row.expected) << row.url;

    // Through the application, which lets only some schemes out and runs nothing.
    EXPECT_EQ(CTPlayerAnswers::navigateToUrl("  https://example.com/", std::string("q=1"), 15), 1);
    EXPECT_EQ(CTPlayerAnswers::navigateToUrl("file:///etc/passwd", std::nullopt, 15), 0);
    EXPECT_EQ(CTPlayerAnswers::navigateToUrl("", std::nullopt, 15), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"openURL https://example.com/", "openURL file:///etc/passwd",
                                                 "openURL refused"}));
}

TEST_F(PlayerAnswersTest, HostViewSizesAreClamped) {
    EXPECT_EQ(CTPlayerAnswers::hostViewPixelSize(nullptr, 2), (PixelSize{0, 0}));
    EXPECT_EQ(CTPlayerAnswers::hostContentRect(nullptr), (HostContentRect{}));
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Row {
        hostcg::Size content;
        HostContentRect rect;
    } rows[] = {
        {{320.9, 480.5}, {0, 0, 480, 320}},
        {{40000, -40000}, {0, 0, -32768, 32767}},
        {{nan, inf}, {0, 0, 32767, 0}},
        {{-0.5, 0}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SizedView view;
        view.content = row.content;
        EXPECT_EQ(CTPlayerAnswers::hostContentRect(&view), row.rect) << row.content.width;
    }
    SizedView view;
    view.bounds = {320.5, 480.75};
    EXPECT_EQ(CTPlayerAnswers::hostViewPixelSize(&view, 2), (PixelSize{641, 961}));
    view.bounds = {nan, 1e300};
    EXPECT_EQ(CTPlayerAnswers::hostViewPixelSize(&view, 2),
              (PixelSize{0, std::numeric_limits<int32_t>::max()}));
}

TEST_F(PlayerAnswersTest, BackgroundModesOfTheInformationList) {
    fs::path bundle = fs::temp_directory_path() / ("nimbra-bg-" + std::to_string(::getpid())) / "Game.app";
    fs::create_directories(bundle);
    auto info = [&](const char* modes) {
        std::ofstream(bundle / "Info.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
            << "<key>UIBackgroundModes</key><array>" << modes << "</array></dict></plist>";
        hostfoundation::Bundle::setMainBundlePath(bundle.string());
        return &hostfoundation::Bundle::main();
    };
    BackgroundModes none(*info("<string>voip</string>"));
    EXPECT_FALSE(none.canRunInBackground(false));
    EXPECT_TRUE(none.canRunInBackground(true)); // the script's request still counts
    BackgroundModes audio(*info("<string>voip</string><string>audio</string>"));
    EXPECT_TRUE(audio.canRunInBackground(false));
    BackgroundModes location(*info("<string>location</string>"));
    EXPECT_TRUE(location.declared());
    fs::remove_all(bundle.parent_path());
}

} // namespace
} // namespace ctshell
