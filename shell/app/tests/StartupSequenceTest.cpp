// The start-up sequence over a recording host and descriptors written by
// plistlib: the steps in order, a missing descriptor or a content too new
// ending it with one line on the error stream and no window, an "http://"
// content, the first window and events once the content has loaded, and
// closing windows.
#include <algorithm>
#include <sstream>

#include "shell/app/CTStartupSequence.h"
#include "shell/support/DescriptorNamespace.h"
#include "shell/support/tests/ShellFixture.h"

namespace ctshell {
namespace {

struct RecordingStartup : StartupHost {
    std::string resourceFolder() override { return "/b/Game.app"; }
    bool readApplicationDescriptor(const std::string& path, std::string* error) override {
        log.push_back("read " + path);
        if (!descriptorReadable) *error = "Error #3003: File or directory does not exist.";
        return descriptorReadable;
    }
    void setApplicationIdentity(const std::string& id) override { log.push_back("id " + id); }
    void storeApplicationDescriptor() override { log.push_back("descriptor"); }
    void setApplicationVersion(const std::string& v) override { log.push_back("version " + v); }
    void setResolveUrlsAgainstRoot(bool on) override { log.push_back(on ? "resolve on" : "resolve off"); }
    void installWindowClosedHook() override { log.push_back("hook"); }
    void setApplicationFolder(const std::string& f) override { log.push_back("folder " + f); }
    void setRootContentUrl(const std::string& url) override { log.push_back("root " + url); }
    void setMaxContentVersion(int32_t v) override { max = v; }
    int32_t maxContentVersion() override { return max; }
    bool allowNewerContent() override { return allowNewer; }
    std::optional<int32_t> contentVersionOf(const std::string&) override { return contentVersion; }
    void limitApiLevel(int32_t level) override {
        log.push_back("level " + std::to_string(level)), api = level;
    }
    void loadExtensions(const std::vector<std::string>& ids) override {
        log.push_back("extensions " + ids[0]);
    }
    bool createInitialWindow(const InitialWindowOptions& o, const std::string& title) override {
        options = o;
        window = true;
        log.push_back("window " + title);
        return true;
    }
    void loadRootContent(const std::string& url) override { log.push_back("load " + url); }
    bool hasInitialWindow() override { return window; }
    void dispatchStageResize() override { log.push_back("resize"); }
    void activateInitialWindow() override { log.push_back("activate"); }
    void dispatchPrimaryStatus() override { log.push_back("status"); }
    void dispatchInvoke(const InvokeRequest& r) override {
        log.push_back("invoke " + r.reason.value_or("-"));
    }
    int32_t apiLevel() override { return api; }
    void forgetInitialWindow() override { window = false; }
    bool anotherWindowOpen() override { return openWindows > 0; }
    void requestFullCollection() override { log.push_back("collect"); }
    bool autoExit() override { return true; }
    bool dispatchExiting() override { return log.push_back("exiting"), cancelExit; }
    void cancelSystemExit() override { log.push_back("exit cancelled"); }
    void requestExit(int32_t code) override { log.push_back("exit " + std::to_string(code)); }

    bool descriptorReadable = true, allowNewer = false, window = false, cancelExit = false;
    std::optional<int32_t> contentVersion = 11;
    int32_t max = 0, api = 33, openWindows = 0;
    InitialWindowOptions options;
    std::vector<std::string> log;
};

class StartupSequenceTest : public ShellTest {
protected:
    CTAppDescriptor& describe(const std::string& keys) {
        writeInfo("{\"CFBundleIdentifier\": \"dev.nimbra.tiles\", \"CFBundleShortVersionString\": \"2.3\", "
                  "\"CTInitialWindowTitle\": \"Tiles\", \"CTNamespaceURI\": \"" +
                  std::string(kDescriptorNamespacePrefix) + "2.6\"" + keys + "}");
        return descriptor();
    }
    RecordingStartup host;
    std::ostringstream err;
};

TEST_F(StartupSequenceTest, TheStepsInOrder) {
    CTAppDescriptor& d = describe(", \"CTInitialWindowContent\": \"tiles.qvf\"");
    ASSERT_TRUE(loadApplicationAndContent({"tiles", "--", "x"}, d, host, err));
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "read /b/Game.app/META-INF/NIMBRA/application.xml", "id dev.nimbra.tiles",
                            "descriptor", "version 2.3", "resolve off", "hook", "folder /b/Game.app",
                            "root app:/tiles.qvf", "level 11", "window Tiles", "load app:/tiles.qvf"}));
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(host.max, 22);
    EXPECT_FALSE(host.options.resizable);
    EXPECT_FALSE(host.options.minimizable);
    EXPECT_EQ(host.options.systemChrome, player::WindowInitOptions::kStandard);

    host.log.clear();
    dispatchInitialInvoke(d, host);
    EXPECT_EQ(host.log, (std::vector<std::string>{"resize", "activate", "status", "invoke standard"}));
}

TEST_F(StartupSequenceTest, AFailedStepEndsTheSequenceOnTheErrorStream) {
    CTAppDescriptor& d = describe("");
    host.descriptorReadable = false;
    EXPECT_FALSE(loadApplicationAndContent({"tiles"}, d, host, err));
    EXPECT_EQ(host.log.size(), 1u);
    EXPECT_EQ(err.str(),
              "start-up stopped at the application descriptor: Error #3003: File or directory does not "
              "exist.\n");

    // Content 23 over the limit 22: no window, and the line names 3311.
    host = RecordingStartup();
    host.contentVersion = 23;
    err.str("");
    EXPECT_FALSE(loadApplicationAndContent({"tiles"}, d, host, err));
    EXPECT_FALSE(host.window);
    EXPECT_NE(err.str().find("Error #3311"), std::string::npos) << err.str();
    // Allowed newer content runs at the limit's level, lowered by the
    // namespace's.
    host = RecordingStartup();
    host.contentVersion = 23;
    host.allowNewer = true;
    err.str("");
    EXPECT_TRUE(loadApplicationAndContent({"tiles"}, d, host, err));
    EXPECT_EQ(host.api, 11);
    EXPECT_TRUE(host.window);
}

TEST_F(StartupSequenceTest, HttpContentStartsFromTheTestBundle) {
    CTAppDescriptor& d =
        describe(", \"CTInitialWindowContent\": \"http://example.org/a.qvf\", \"Extensions\": "
                 "[\"dev.nimbra.ext\"], \"CTResolveURLAgainstRootQVF\": true");
    ASSERT_TRUE(loadApplicationAndContent({"tiles"}, d, host, err));
    auto has = [&](const std::string& line) {
        return std::find(host.log.begin(), host.log.end(), line) != host.log.end();
    };
    EXPECT_TRUE(has("folder /b/Nimbra.app/TestApps/URL/"));
    EXPECT_TRUE(has("root http://example.org/a.qvf"));
    EXPECT_TRUE(has("load http://example.org/a.qvf"));
    EXPECT_TRUE(has("extensions dev.nimbra.ext"));
    EXPECT_TRUE(has("resolve on"));
}

TEST_F(StartupSequenceTest, ClosingWindows) {
    host.openWindows = 1;
    EXPECT_EQ(handleNativeWindowClosed(host), WindowClosedOutcome::CollectOnly);
    EXPECT_EQ(host.log, std::vector<std::string>{"collect"});
    host.openWindows = 0;
    host.log.clear();
    EXPECT_EQ(handleNativeWindowClosed(host), WindowClosedOutcome::Exit);
    EXPECT_EQ(host.log, (std::vector<std::string>{"collect", "exiting", "exit 0"}));
    host.cancelExit = true;
    host.log.clear();
    EXPECT_EQ(handleNativeWindowClosed(host), WindowClosedOutcome::ExitCancelled);
    EXPECT_EQ(host.log, (std::vector<std::string>{"collect", "exiting", "exit cancelled"}));
}

} // namespace
} // namespace ctshell
