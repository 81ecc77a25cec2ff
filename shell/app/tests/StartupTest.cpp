// The start-up rules: folders, argument lists, the first invoke by API
// level, the root content's API level with its version limit, the report of
// a failed step and what closing a native window leads to.
#include <sstream>

#include "shell/app/CTStartup.h"
#include "shell/support/DescriptorNamespace.h"
#include "shell/support/tests/ShellFixture.h"

namespace ctshell {
namespace {

using Strings = std::vector<std::string>;
using Args = std::vector<std::optional<std::string>>;
using StartupTest = ShellTest;

TEST(StartupRules, Folders) {
    EXPECT_EQ(workingFolder("/srv/app", "/home/u"), "/srv/app");
    EXPECT_EQ(workingFolder("/", "/home/u"), "/home/u");
    EXPECT_EQ(contentFolderFor("/w", "Game.app/main.qvf"), "/w/Game.app");
    EXPECT_EQ(contentFolderFor("/w", "main.qvf"), "/w");
    // One spelling of the test bundle for both uses.
    EXPECT_EQ(contentFolderFor("/w", "http://example.org/a.qvf"), "/w/Nimbra.app/TestApps/URL");
    EXPECT_EQ(std::string(kUrlTestDescriptor).rfind(kTestBundleFolder, 0), 0u);
}

TEST(StartupRules, ArgumentLists) {
    EXPECT_EQ(applicationArguments({"app", "-RegisterForSystemEvents", "-RegisterForSystemEvents", "x"}, {}),
              (Strings{"app", "-RegisterForSystemEvents", "x"}));
    EXPECT_EQ(applicationArguments({"-RegisterForSystemEvents", "x"}, {}),
              (Strings{"-RegisterForSystemEvents", "x"}));
    EXPECT_EQ(applicationArguments({"app", "-psn_0_1", "z"}, {"/a.txt", "/b.txt"}),
              (Strings{"app", "/a.txt", "/b.txt"}));
    EXPECT_EQ(applicationArguments({}, {}), Strings{});
    EXPECT_TRUE(keepsFilesOpenedBeforeEntry({"app", "-psn_0_42"}));
    EXPECT_FALSE(keepsFilesOpenedBeforeEntry({"app", "x-psn_"}));
    EXPECT_FALSE(keepsFilesOpenedBeforeEntry({"-psn_0_42"}));
    EXPECT_EQ(invokeArgumentsAfterSeparator({"-a", "--", "x", "--", "y"}), (Strings{"x", "--", "y"}));
    EXPECT_EQ(invokeArgumentsAfterSeparator({"-a", "x"}), Strings{});
    EXPECT_EQ(invokeArgumentsAfterSeparator({"a", "--"}), Strings{});
}

TEST(StartupRules, ApiLevelOfTheRootContent) {
    const std::string prefix = kDescriptorNamespacePrefix;
    EXPECT_EQ(startupApiLevel(prefix + "2.6", 11, 22, false), 11);
    EXPECT_EQ(startupApiLevel(prefix + "3.9", 14, 22, false), 17);
    EXPECT_EQ(startupApiLevel("urn:unknown", 14, 22, false), 1);
    EXPECT_EQ(startupApiLevel("", 22, 22, false), 1);
    // Newer than the limit: refused unless newer content is allowed, then
    // run as the limit's version.
    EXPECT_EQ(startupApiLevel(prefix + "3.9", 23, 22, false), std::nullopt);
    EXPECT_EQ(startupApiLevel(prefix + "3.9", 23, 22, true), 33);
    EXPECT_EQ(startupApiLevel(prefix + "3.4", 23, 22, true), 23);
    // An unreadable header counts as the limit.
    EXPECT_EQ(startupApiLevel(prefix + "3.9", std::nullopt, 22, false), 33);
    EXPECT_EQ(startupApiLevel(prefix + "3.9", std::nullopt, 12, false), 13);
}

TEST(StartupRules, AFailedStepIsOneLineOnTheErrorStream) {
    std::ostringstream err;
    reportStartupError(err, "the content version check", "Error #3311");
    EXPECT_EQ(err.str(), "start-up stopped at the content version check: Error #3311\n");
}

TEST(StartupRules, ClosingAWindow) {
    int exiting = 0;
    auto cancelled = [&](bool answer) { return [&exiting, answer] { return ++exiting, answer; }; };
    EXPECT_EQ(afterNativeWindowClosed(true, true, cancelled(false)), WindowClosedOutcome::CollectOnly);
    EXPECT_EQ(exiting, 0);
    EXPECT_EQ(afterNativeWindowClosed(false, true, cancelled(false)), WindowClosedOutcome::Exit);
    EXPECT_EQ(afterNativeWindowClosed(false, true, cancelled(true)), WindowClosedOutcome::ExitCancelled);
    EXPECT_EQ(exiting, 2);
    EXPECT_EQ(afterNativeWindowClosed(false, false, cancelled(false)), WindowClosedOutcome::NoAutoExit);
    EXPECT_EQ(exiting, 2);
}

TEST_F(StartupTest, TheFirstInvokeByWhatTheDescriptorHolds) {
    CTAppDescriptor& d = descriptor();
    d.setArgs({"-a", "--", "x", "--", "y"});
    InvokeRequest plain = initialInvoke(d, 33);
    EXPECT_EQ(plain.reason, "standard");
    EXPECT_EQ(plain.arguments, (Args{"x", "--", "y"}));

    // A payload counts from level 25 on; below it the arguments are used.
    d.setNotificationPayload(hostfoundation::PropertyValue::Dictionary{{"alert", "hi"}, {"badge", 3}});
    InvokeRequest at24 = initialInvoke(d, 24);
    EXPECT_EQ(at24.reason, "standard");
    EXPECT_FALSE(at24.payload);
    EXPECT_EQ(at24.arguments, (Args{"x", "--", "y"}));
    InvokeRequest at25 = initialInvoke(d, 25);
    EXPECT_EQ(at25.reason, "notification");
    ASSERT_TRUE(at25.payload);
    EXPECT_EQ(payloadValueText(at25.payload->at("badge")), "3");
    EXPECT_EQ(payloadValueText(at25.payload->at("alert")), "hi");
    EXPECT_TRUE(at25.arguments.empty());

    // A URL comes before both.
    d.setUrlToOpen("tiles://open?level=3");
    d.setSourceApp("dev.nimbra.other");
    InvokeRequest url24 = initialInvoke(d, 24);
    EXPECT_EQ(url24.reason, "standard");
    EXPECT_EQ(url24.arguments, (Args{"tiles://open?level=3"}));
    InvokeRequest url25 = initialInvoke(d, 25);
    EXPECT_EQ(url25.reason, "openUrl");
    EXPECT_EQ(url25.arguments, (Args{"tiles://open?level=3", "dev.nimbra.other", std::nullopt}));
}

TEST(StartupRules, AUrlOpenedWhileRunning) {
    InvokeRequest at24 = openUrlInvoke("tiles://a", "src", "<plist/>", 24);
    EXPECT_EQ(at24.reason, std::nullopt);
    EXPECT_EQ(at24.arguments, (Args{"tiles://a"}));
    InvokeRequest at25 = openUrlInvoke("tiles://a", std::nullopt, "<plist/>", 25);
    EXPECT_EQ(at25.reason, "openUrl");
    EXPECT_EQ(at25.arguments, (Args{"tiles://a", std::nullopt, "<plist/>"}));
}

} // namespace
} // namespace ctshell
