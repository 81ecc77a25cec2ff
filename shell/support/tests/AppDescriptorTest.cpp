// The descriptor over information lists written by Python's plistlib: the
// defaults of an empty list, keys of the wrong type counting as absent, the
// aspect ratio, the debugger settings, and the render mode with its forced
// CPU devices over device profiles (with the rendering engine it gives).
#include "shell/support/tests/ShellFixture.h"

#include "shell/support/CTPlayerConfiguration.h"
#include "shell/support/DescriptorNamespace.h"
#include "shell/support/DeviceList.h"

namespace ctshell {
namespace {

using AppDescriptorTest = ShellTest;

void expectDefaults(CTAppDescriptor& d) {
    EXPECT_EQ(d.initialWindowContent(), "Game.app/" + hostfoundation::Bundle::processName() + ".qvf");
    EXPECT_EQ(d.initialWindowTitle(), "TestApp");
    EXPECT_EQ(d.version(), "1.0");
    EXPECT_EQ(d.namespaceURI(), kDefaultDescriptorNamespace);
    EXPECT_EQ(apiLevelForDescriptorNamespace(d.namespaceURI()), 13);
    EXPECT_FALSE(d.appID().empty());
    EXPECT_EQ(d.renderMode(), "auto");
    EXPECT_EQ(d.softKeyboardBehavior(), "pan");
    EXPECT_EQ(d.displayMode(), "standard");
    EXPECT_EQ(d.debugHost(), std::nullopt);
    EXPECT_EQ(d.forceRenderModeCPUDevices(), std::nullopt);
    EXPECT_EQ(d.displayModeExcludedDevices(), std::nullopt);
    EXPECT_EQ(d.maxQVFMajorVersion(), 22);
    EXPECT_EQ(d.incomingDebugPort(), -1);
    EXPECT_TRUE(d.wantsFullScreen());
    for (bool flag : {d.autoOrients(), d.wantsLandscape(), d.wantsPortrait(), d.hasDefaultOrientation(),
                      d.resolveURLAgainstRootQVF(), d.debugMode(), d.enablePingback(), d.exitsOnSuspend()})
        EXPECT_FALSE(flag);
    EXPECT_EQ(d.wantsTextureUploadTracking(), 0);
    EXPECT_TRUE(d.extensions().empty());
    DebuggerListenSettings settings;
    EXPECT_TRUE(d.readDebuggerListenSettings(settings));
    EXPECT_FALSE(settings.listen);
}

TEST_F(AppDescriptorTest, NoKeyGivesTheDefaults) {
    writeInfo("{}");
    expectDefaults(descriptor());
    // No information list at all reads the same.
    fs::remove(bundlePath / "Info.plist");
    expectDefaults(descriptor());
}

TEST_F(AppDescriptorTest, KeysOfTheWrongTypeCountAsAbsent) {
    writeInfo(R"({"UIStatusBarHidden": "NO", "CTAutoOrients": "YES", "CTMaxQVFMajorVersion": "30",
                 "CTInitialWindowTitle": 5, "incomingDebugPort": true, "Extensions": ["a", 1],
                 "renderMode": false, "CTNamespaceURI": ["x"]})");
    expectDefaults(descriptor());
}

TEST_F(AppDescriptorTest, PresentKeysAreReadOnceAndKept) {
    writeInfo(R"({"CTInitialWindowContent": "main.qvf", "CTInitialWindowTitle": "Tiles",
                 "CFBundleShortVersionString": "2.3", "CFBundleIdentifier": "dev.nimbra.tiles",
                 "CTSoftKeyboardBehavior": "none", "DebugHost": "10.0.0.2", "UIStatusBarHidden": false,
                 "CTAutoOrients": true, "UIInterfaceOrientation": "UIInterfaceOrientationLandscapeRight",
                 "CTMaxQVFMajorVersion": 30, "incomingDebugPort": 7936, "CTTextureUploadTracking": true,
                 "Extensions": ["com.a.one", "com.b.two"], "UIApplicationExitsOnSuspend": true})");
    CTAppDescriptor& d = descriptor();
    EXPECT_EQ(d.initialWindowContent(), "main.qvf");
    EXPECT_EQ(d.initialWindowTitle(), "Tiles");
    EXPECT_EQ(d.version(), "2.3");
    EXPECT_EQ(d.appID(), "dev.nimbra.tiles");
    EXPECT_EQ(d.softKeyboardBehavior(), "none");
    EXPECT_EQ(d.debugHost(), "10.0.0.2");
    EXPECT_FALSE(d.wantsFullScreen());
    EXPECT_TRUE(d.autoOrients());
    EXPECT_TRUE(d.hasDefaultOrientation());
    EXPECT_TRUE(d.exitsOnSuspend());
    EXPECT_EQ(d.maxQVFMajorVersion(), 30);
    EXPECT_EQ(d.wantsTextureUploadTracking(), 1);
    EXPECT_EQ(d.extensions(), (std::vector<std::string>{"com.a.one", "com.b.two"}));
    DebuggerListenSettings settings;
    EXPECT_TRUE(d.readDebuggerListenSettings(settings));
    EXPECT_EQ(settings.port, 7936);
    EXPECT_TRUE(settings.listen);

    // Later changes of the list are not seen by the same descriptor.
    writeInfo(R"({"CTInitialWindowTitle": "Other", "CTAutoOrients": false})");
    EXPECT_EQ(d.initialWindowTitle(), "Tiles");
    EXPECT_TRUE(d.autoOrients());
}

TEST_F(AppDescriptorTest, DebugPortMinusOneAsksForNoDebugger) {
    writeInfo(R"({"incomingDebugPort": -1})");
    DebuggerListenSettings settings;
    settings.listen = true;
    EXPECT_TRUE(descriptor().readDebuggerListenSettings(settings));
    EXPECT_EQ(settings.port, -1);
    EXPECT_FALSE(settings.listen);
}

TEST_F(AppDescriptorTest, AspectRatioIsCaseSensitive) {
    struct Row {
        const char* json;
        bool landscape, portrait;
    } rows[] = {
        {R"({"CTAspectRatio": "landscape"})", true, false},
        {R"({"CTAspectRatio": "portrait"})", false, true},
        {R"({"CTAspectRatio": "Landscape"})", false, false},
        {R"({"CTAspectRatio": "any"})", false, false},
        {"{}", false, false},
    };
    for (const Row& row : rows) {
        writeInfo(row.json);
        CTAppDescriptor& d = descriptor();
        EXPECT_EQ(d.wantsLandscape(), row.landscape) << row.json;
        EXPECT_EQ(d.wantsPortrait(), row.portrait) << row.json;
    }
}

TEST_F(AppDescriptorTest, DeviceListItems) {
    struct Row {
        const char* list;
        const char* machine;
        bool match;
    } rows[] = {
        {"iPad2 iPhone3,1", "iPad2,5", true},    // prefix
        {"iPad2 iPhone3,1", "iPhone3,1", true},  // exact
        {"iPad2 iPhone3,1", "iPhone3,3", false}, // an item with a comma is exact
        {"iPad2 iPhone3,1", "iPad", false},
        {"iPad9  iPhone8", "iPad2,1", false}, // no empty item between the blanks
        {"  ", "iPad2,1", false},
        {"", "iPad2,1", false},
        {"  iPod ", "iPod5,1", true},
        {"iPad2,", "iPad2,1", false},
    };
    for (const Row& row : rows) EXPECT_EQ(deviceListMatches(row.list, row.machine), row.match) << row.list;
}

TEST_F(AppDescriptorTest, RenderModeAndForcedCPUDevices) {
    struct Row {
        const char* json;
        const char* machine;
        const char* mode;
        int engine;
    } rows[] = {
        {R"({"renderMode": "gpu", "CTForceRenderModeCPUDevices": "iPad2 iPhone3,1"})", "iPad2,5", "cpu", 1},
        {R"({"renderMode": "gpu", "CTForceRenderModeCPUDevices": "iPad2 iPhone3,1"})", "iPhone3,3", "gpu", 3},
        {R"({"renderMode": "direct", "CTForceRenderModeCPUDevices": "iPad2  iPhone3,1"})", "iPhone3,1", "cpu",
         1},
        {R"({"renderMode": "direct", "CTForceRenderModeCPUDevices": "iPad2  iPhone3,1"})", "iPad3,1",
         "direct", 4},
        {R"({"renderMode": "gpu"})", "iPad2,1", "gpu", 3},
        {R"({"renderMode": "cpu", "CTForceRenderModeCPUDevices": "iPad2"})", "iPad2,1", "cpu", 1},
        {R"({"renderMode": "auto"})", "iPad2,1", "auto", 1},
        {R"({"renderMode": "fancy"})", "iPad2,1", "fancy", 1},
        {R"({"CTForceRenderModeCPUDevices": "iPad2"})", "iPad2,1", "cpu", 1},
        {"{}", "iPad2,1", "auto", 1},
    };
    for (const Row& row : rows) {
        writeInfo(row.json);
        setProfile({"iPad", row.machine});
        CTAppDescriptor& d = descriptor();
        EXPECT_EQ(d.renderMode(), row.mode) << row.json << " on " << row.machine;
        EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(d), row.engine)
            << row.json << " on " << row.machine;
        // The answer is kept when the device changes.
        setProfile({"iPad", "Other1,1"});
        EXPECT_EQ(d.renderMode(), row.mode);
    }
}

TEST_F(AppDescriptorTest, PadDeviceByModelName) {
    for (auto [model, pad] :
         {std::pair{"iPad", true}, {"iPhone", false}, {"ipad", false}, {"iPad mini", false}}) {
        setProfile({model, "X1,1"});
        EXPECT_EQ(descriptor().isPadDevice(), pad) << model;
    }
}

TEST_F(AppDescriptorTest, InvokeStateIsKeptAsSet) {
    CTAppDescriptor& d = descriptor();
    EXPECT_TRUE(d.args().empty());
    EXPECT_EQ(d.urlToOpen(), std::nullopt);
    d.setArgs({"-a", "--", "x"});
    d.setUrlToOpen("tiles://open?level=3");
    d.setSourceApp("dev.nimbra.other");
    d.setNotificationPayload(hostfoundation::PropertyValue::Dictionary{{"alert", "hi"}});
    EXPECT_EQ(d.args(), (std::vector<std::string>{"-a", "--", "x"}));
    EXPECT_EQ(d.urlToOpen(), "tiles://open?level=3");
    EXPECT_EQ(d.sourceApp(), "dev.nimbra.other");
    EXPECT_EQ(d.annotation(), std::nullopt);
    ASSERT_TRUE(d.notificationPayload());
    EXPECT_EQ(d.notificationPayload()->size(), 1u);
}

TEST_F(AppDescriptorTest, NamespaceTable) {
    size_t count = 0;
    const DescriptorNamespace* rows = descriptorNamespaces(&count);
    EXPECT_EQ(count, 20u);
    std::string prefix = kDescriptorNamespacePrefix;
    for (auto [version, level] : {std::pair{"1.0", 1}, {"1.5.1", 4}, {"2.6", 11}, {"2.7", 13}, {"3.9", 33}})
        EXPECT_EQ(apiLevelForDescriptorNamespace(prefix + version), level) << version;
    EXPECT_EQ(apiLevelForDescriptorNamespace(prefix + "4.0"), 1);
    EXPECT_EQ(apiLevelForDescriptorNamespace(""), 1);
    EXPECT_EQ(apiLevelForDescriptorNamespace(std::string("http://elsewhere/") + "2.7"), 1);
    EXPECT_STREQ(rows[count - 1].version, "3.9");
}

} // namespace
} // namespace ctshell
