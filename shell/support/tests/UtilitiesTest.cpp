// The platform utilities: the high-resolution decision over descriptors and
// profiles, console message ids, orientation names and notifications on the
// virtual clock, battery capacities from a fake power-supply folder, the
// address text of many elements, lines, the stack, error alerts and the
// responder chain.
#include "shell/support/tests/ShellFixture.h"

#include <cinttypes>
#include <sstream>

#include "host/foundation/NotificationCenter.h"
#include "host/iokit/PowerSources.h"
#include "host/uikit/AlertView.h"
#include "shell/support/CTApplicationExtensions.h"
#include "shell/support/CTArrayExtensions.h"
#include "shell/support/CTResponder.h"
#include "shell/support/CTUtilities.h"

namespace ctshell {
namespace {

using UtilitiesTest = ShellTest;
using hostfoundation::RunLoop;

TEST_F(UtilitiesTest, HighResolutionAndScale) {
    struct Row {
        const char* json;
        const char* machine;
        double screenScale;
        bool high;
        double scale;
    } rows[] = {
        {R"({"CTRequestedDisplayResolution": "high", "CTDisplayResolutionExcludedDevices": "iPhone4 iPad3,1"})",
         "iPhone4,1", 2, false, 1.0},
        {R"({"CTRequestedDisplayResolution": "high", "CTDisplayResolutionExcludedDevices": "iPhone4 iPad3,1"})",
         "iPad3,1", 2, false, 1.0},
        {R"({"CTRequestedDisplayResolution": "high", "CTDisplayResolutionExcludedDevices": "iPhone4 iPad3,1"})",
         "iPad3,4", 2, true, 2.0},
        // An excluded device inverts the standard choice as well.
        {R"({"CTDisplayResolutionExcludedDevices": "iPhone4  iPad3,1"})", "iPhone4,1", 2, true, 2.0},
        {R"({"CTDisplayResolutionExcludedDevices": "iPhone4 iPad3,1"})", "iPad3,4", 2, false, 1.0},
        // On a 1x screen the list is not consulted.
        {R"({"CTRequestedDisplayResolution": "high", "CTDisplayResolutionExcludedDevices": "iPhone4"})",
         "iPhone4,1", 1, true, 1.0},
        {R"({"CTRequestedDisplayResolution": "high"})", "iPhone4,1", 3, true, 3.0},
        {"{}", "iPhone4,1", 2, false, 1.0},
    };
    EXPECT_FALSE(CTUtilities::isHighResSupported(nullptr));
    for (const Row& row : rows) {
        writeInfo(row.json);
        setProfile({"iPhone", row.machine, 320, 480, row.screenScale});
        CTAppDescriptor& d = descriptor();
        EXPECT_EQ(CTUtilities::isHighResSupported(&d), row.high) << row.json << " on " << row.machine;
        EXPECT_EQ(CTUtilities::scale(&d), row.scale) << row.json << " on " << row.machine;
    }
}

TEST_F(UtilitiesTest, LocalizedIdsAndOrientationNames) {
    for (auto [id, name] : {std::pair{0, "IDS_<?>"},
                            {1, "IDS_CONSOLE_CASE"},
                            {78, "IDS_CONSOLE_META_POLICY_DEFAULT"},
                            {79, "IDS_<?>"},
                            {80, "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT"},
                            {101, "IDS_CONSOLE_USER_ACTION_REQUIRED"},
                            {102, "IDS_<?>"},
                            {-1, "IDS_<?>"}})
        EXPECT_STREQ(CTUtilities::stringForLocalizedId(id), name) << id;
    EXPECT_EQ(CTUtilities::stringForDeviceOrientation(0), "UIDeviceOrientationUnknown");
    EXPECT_EQ(CTUtilities::stringForDeviceOrientation(6), "UIDeviceOrientationFaceDown");
    EXPECT_EQ(CTUtilities::stringForDeviceOrientation(7), "UIDeviceOrientation<?>");
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(0), "UIInterfaceOrientation<?>");
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(3), "UIInterfaceOrientationLandscapeRight");
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(4), "UIInterfaceOrientationLandscapeLeft");
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(5), "UIInterfaceOrientation<?>");
    EXPECT_NEAR(CTUtilities::degreesToRadians(90), 1.5707963267948966, 1e-15);
}

TEST_F(UtilitiesTest, RotationNotificationsPostedOnceAfterTheTimer) {
    std::vector<std::string> posted;
    auto& center = hostfoundation::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name) {
        return center.addObserver(name, CTUtilities::notificationSender(), [&posted](const auto& note) {
            posted.push_back(note.name + " " + std::to_string(CTUtilities::orientation()));
        });
    };
    auto will = observe(CTUtilities::kInterfaceWillRotateNotification);
    auto did = observe(CTUtilities::kInterfaceDidRotateNotification);
    ASSERT_EQ(CTUtilities::orientation(), 1);

    CTUtilities::interfaceWillRotateToOrientation(1); // the current one
    RunLoop::main().runFor(0.01);
    EXPECT_TRUE(posted.empty());

    CTUtilities::interfaceWillRotateToOrientation(3);
    EXPECT_EQ(posted, (std::vector<std::string>{"CTUtilitiesInterfaceWillRotateNotification 1"}));
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(posted, (std::vector<std::string>{"CTUtilitiesInterfaceWillRotateNotification 1",
                                                "CTUtilitiesInterfaceDidRotateNotification 3"}));
    EXPECT_TRUE(CTUtilities::orientationIsLandscape());

    CTUtilities::interfaceWillRotateToOrientation(1);
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(CTUtilities::orientation(), 1);
    EXPECT_EQ(posted.size(), 4u);
    center.removeObserver(will);
    center.removeObserver(did);
}

TEST_F(UtilitiesTest, CapacitiesFromThePowerSupplyFolder) {
    auto supply = [&](const std::string& name, std::map<std::string, std::string> files) {
        fs::create_directories(root / "power" / name);
        for (auto& [file, text] : files) std::ofstream(root / "power" / name / file) << text << "\n";
    };
    hostiokit::setPowerSupplyRoot((root / "power").string());
    // No folder, then a folder with mains only: no battery, capacity 0.
    EXPECT_EQ(CTUtilities::currentCapacity(), 0);
    supply("AC", {{"type", "Mains"}, {"online", "1"}});
    EXPECT_EQ(CTUtilities::currentCapacity(), 0);
    EXPECT_EQ(CTUtilities::maxCapacity(), 0);
    // A battery that reports charge counters only.
    supply("BAT1", {{"type", "Battery"}, {"charge_now", "3000000"}, {"charge_full", "4000000"}});
    EXPECT_FLOAT_EQ(CTUtilities::currentCapacity(), 75);
    EXPECT_FLOAT_EQ(CTUtilities::maxCapacity(), 100);
    // The first battery by name wins; its percentage is the kernel's.
    supply("BAT0", {{"type", "Battery"}, {"capacity", "57"}});
    EXPECT_FLOAT_EQ(CTUtilities::currentCapacity(), 57);
    EXPECT_FLOAT_EQ(CTUtilities::powerSourceGet("No Such Key"), 0);
    hostiokit::setPowerSupplyRoot("");
}

TEST_F(UtilitiesTest, HexStringOfManyElementsAtPointerWidth) {
    std::vector<const void*> elements;
    for (uintptr_t i = 0; i < 20; ++i)
        elements.push_back(reinterpret_cast<const void*>((uintptr_t(0xABCDEF) << 24) + i));
    std::string text = hexString(elements);
    ASSERT_EQ(text.size(), 20 * (2 * sizeof(void*) + 1));
    std::istringstream words(text);
    std::string word;
    for (const void* element : elements) {
        ASSERT_TRUE(words >> word);
        EXPECT_EQ(word.size(), 2 * sizeof(void*));
        EXPECT_EQ(std::strtoull(word.c_str(), nullptr, 16), uintptr_t(element));
    }
    EXPECT_EQ(text.back(), ' ');
    EXPECT_EQ(hexString({}), "");
}

TEST_F(UtilitiesTest, LinesAndStack) {
    EXPECT_EQ(linesInString("one\n\ntwo\nthree\n"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(linesInString("\n\n").empty());
    // A UTF-16 file of the bundle, with its mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("a\n\xE9")) utf16 += std::string{c == '\xE9' ? '\xE9' : c, '\0'};
    std::ofstream(bundlePath / "lines.txt", std::ios::binary) << utf16;
    EXPECT_EQ(linesInBundleFile("lines.txt"), (std::vector<std::string>{"a", "\xC3\xA9"}));
    EXPECT_EQ(linesInBundleFile("missing.txt"), std::nullopt);
    EXPECT_EQ(linesInBundleFile("../outside.txt"), std::nullopt);

    std::vector<std::shared_ptr<int>> stack;
    EXPECT_EQ(topObject(stack), nullptr);
    EXPECT_EQ(popRetainedObject(stack), nullptr);
    pushObject(stack, std::make_shared<int>(1));
    pushObject(stack, std::make_shared<int>(2));
    EXPECT_EQ(*topObject(stack), 2);
    std::shared_ptr<int> popped = popRetainedObject(stack);
    EXPECT_EQ(*popped, 2);
    EXPECT_EQ(popped.use_count(), 1);
    EXPECT_EQ(stack.size(), 1u);
}

int exitedWith = -1;

TEST_F(UtilitiesTest, ErrorAlertsAndTheFatalExit) {
    hostuikit::AlertView::setPolicy({0, 100}); // nobody presses the button for a while
    setExitHandler([](int status) { exitedWith = status; });
    errorWithTitle("Download Error", "File downloads not supported.", false); // not kept by the caller
    hostuikit::AlertView* alert = hostuikit::AlertView::frontmost();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Download Error");
    EXPECT_EQ(alert->message(), "File downloads not supported.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitle(0), "Thanks");
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(exitedWith, -1);
    EXPECT_EQ(hostuikit::AlertView::frontmost(), alert);

    auto fatal = errorWithTitle("Error", "fatal", true);
    RunLoop::main().runFor(0.0002);
    EXPECT_EQ(exitedWith, -1);
    RunLoop::main().runFor(0.0001);
    EXPECT_EQ(exitedWith, 1);
    EXPECT_TRUE(fatal->isVisible());
    fatal->dismiss(0);
    alert->dismiss(0);
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(hostuikit::AlertView::frontmost(), nullptr);
    setExitHandler(nullptr);
    hostuikit::AlertView::setPolicy({});
}

TEST_F(UtilitiesTest, ResponderChainEndsInFixedAnswers) {
    struct Controller : CTResponder {
        int orientation_ = 0;
        bool full_ = false;
        int orientation() const override { return orientation_; }
        void setOrientation(int o) override { orientation_ = o; }
        bool isFullScreen() const override { return full_; }
        void setFullScreen(bool on) override { full_ = on; }
    };
    struct Linked : CTResponder {
        CTResponder* next = nullptr;
        CTResponder* nextResponder() const override { return next; }
    };
    Linked alone;
    alone.setOrientation(2);
    alone.setFullScreen(true);
    EXPECT_EQ(alone.orientation(), 0);
    EXPECT_EQ(alone.pendingOrientation(), 0);
    EXPECT_FALSE(alone.autoOrients());
    EXPECT_EQ(alone.aspectRatio(), 3);
    EXPECT_FALSE(alone.isReorienting());
    EXPECT_FALSE(alone.isFullScreen());

    Controller controller;
    Linked inner, outer;
    outer.next = &controller;
    inner.next = &outer;
    inner.setOrientation(4);
    inner.setFullScreen(true);
    EXPECT_EQ(controller.orientation_, 4);
    EXPECT_EQ(inner.orientation(), 4);
    EXPECT_TRUE(inner.isFullScreen());
    EXPECT_EQ(inner.aspectRatio(), 3); // not answered by the controller: the chain's end
}

} // namespace
} // namespace ctshell
