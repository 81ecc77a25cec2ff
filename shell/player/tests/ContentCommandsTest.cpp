// Content commands over a recording player, the capabilities server string
// byte for byte for two device profiles and content versions 8 and 9, the
// escaped OS text and runtime query, language codes (fixed once computed)
// and the screen DPI.
#include <gtest/gtest.h>

#include "api/services/Deleteable.h"
#include "host/foundation/UserDefaults.h"
#include "host/uikit/Screen.h"
#include "player/core/TextToBoolean.h"
#include "shell/player/CTContentCommands.h"
#include "shell/support/HostView.h"

namespace ctshell {
namespace {

struct FullScreenView : HostView {
    mutable int asked = 0;
    hostcg::Size boundsSize() const override { return {}; }
    bool isFullScreen() const override { return ++asked, true; }
    hostcg::Size contentSize() const override { return {}; }
    void setContentSize(hostcg::Size) override {}
    void didLoad() override {}
};

struct RecordingTarget : ContentCommandTarget {
    std::vector<std::string> log;
    FullScreenView view;
    HostView* hostView() override { return &view; }
    void setScaleAndAlign(int32_t word) override { log.push_back("scale " + std::to_string(word)); }
    void updateViewSize(int32_t reason) override { log.push_back("layout " + std::to_string(reason)); }
    void setShowMenu(bool show) override { log.push_back(std::string("menu ") + (show ? "1" : "0")); }
};

hostuikit::DeviceProfile profile(const char* idiom, const char* version, const char* machine, double w,
                                 double h, double scale) {
    hostuikit::DeviceProfile p;
    p.idiom = idiom;
    p.systemName = "Nimbra OS";
    p.systemVersion = version;
    p.machine = machine;
    p.width = w;
    p.height = h;
    p.scale = scale;
    return p;
}

class ContentCommandsTest : public ::testing::Test {
protected:
    void TearDown() override {
        hostuikit::Screen::main().setProfile({});
        hostfoundation::UserDefaults::standard().removeOverride("AppleLanguages");
    }
    void languages(std::vector<std::string> tags) {
        hostfoundation::PropertyValue::Array list(tags.begin(), tags.end());
        hostfoundation::UserDefaults::standard().setOverride("AppleLanguages", list);
        // The list is read once per runtime: end it, so that it is read again.
        player::runtime::deleteAllDeleteables();
    }
};

TEST_F(ContentCommandsTest, CommandTable) {
    struct Row {
        const char* command;
        const char* argument;
        int result;
        std::vector<std::string> log;
    } rows[] = {
        {"ZSCommand:quit", nullptr, 0, {}},
        {"ZSCOMMAND:QUIT", nullptr, 0, {}},
        {"ZSCommand:exec", "/bin/sh -c 'touch /tmp/x'", 0, {}},
        {"ZSCommand:allowscale", "0", 1, {"scale 3", "layout 2"}},
        {"zscommand:AllowScale", "1", 1, {"scale 0", "layout 2"}},
        {"ZSCommand:allowscale", nullptr, 1, {"scale 3", "layout 2"}},
        {"ZSCommand:allowscale", "TRUE", 1, {"scale 0", "layout 2"}},
        {"ZSCommand:ShowMenu", "YES", 1, {"menu 1"}},
        {"ZSCommand:showmenu", "false", 1, {"menu 0"}},
        {"ZSCommand:showmenu", nullptr, 1, {"menu 0"}},
        {"ZSCommand:showmenu", "0.5", 1, {"menu 1"}},
        {"ZSCommand:fullscreen", "true", 1, {}},
        {"ZSCommand:trapAllKeys", "true", 1, {}},
        {"ZSCommand:somethingElse", "x", 1, {}},
        {"ZSCommand:", nullptr, 1, {}},
        {"quit", nullptr, 0, {}},
        {"ZCommand:showmenu", "true", 0, {}},
        {nullptr, "true", 0, {}},
    };
    for (const Row& row : rows) {
        RecordingTarget target;
        EXPECT_EQ(handleZSCommand(target, row.command, row.argument), row.result)
            << (row.command ? row.command : "null");
        EXPECT_EQ(target.log, row.log) << (row.command ? row.command : "null");
    }
    RecordingTarget target;
    EXPECT_EQ(handleZSCommand(target, "ZSCommand:fullscreen", "toggle"), 1);
    EXPECT_EQ(target.view.asked, 1); // asked, and the answer ignored
}

TEST_F(ContentCommandsTest, TextToBoolean) {
    for (auto [text, value] : {std::pair{"1", true},
                               {"0", false},
                               {"-2.5", true},
                               {" 0 ", false},
                               {"0.0", false},
                               {"true", true},
                               {"YES", true},
                               {"Yes", true},
                               {"no", false},
                               {"false", false},
                               {"", false},
                               {"nan", false},
                               {"1x", false},
                               {"0x10", true}})
        EXPECT_EQ(player::textToBoolean(text), value) << text;
    EXPECT_FALSE(player::textToBoolean(nullptr));
}

TEST_F(ContentCommandsTest, CapabilitiesStringForTwoProfilesAndVersions) {
    languages({"fr-FR", "en"});
    const std::string code = contentLanguageCode();
    struct Row {
        hostuikit::DeviceProfile profile;
        double shellScale;
        int32_t version;
        std::string expected;
        int32_t dpi;
    } rows[] = {
        {profile("phone", "4.3", "iPhone4,1", 320, 480, 2), 2, 8,
         "&M=Halvex iOS&R=640x960&COL=color&AR=1&OS=Nimbra OS 4.3 iPhone4,1&ARCH=ARM&L=" + code +
             "&IME=false&PR32=true&PR64=false&LS=fr-FR;en",
         326},
        {profile("phone", "4.3", "iPhone4,1", 320, 480, 2), 2, 9,
         "&M=Corvane iOS&R=640x960&COL=color&AR=1&OS=Nimbra OS 4.3 iPhone4,1&ARCH=ARM&L=" + code +
             "&IME=false&PR32=true&PR64=false&LS=fr-FR;en",
         326},
        {profile("pad", "5.1.1", "iPad3,4", 768, 1024, 2), 1, 8,
         "&M=Halvex iOS&R=768x1024&COL=color&AR=1&OS=Nimbra OS 5.1.1 iPad3,4&ARCH=ARM&L=" + code +
             "&IME=false&PR32=true&PR64=false&LS=fr-FR;en",
         132},
        {profile("pad", "5.1.1", "iPad3,4", 768, 1024, 2), 1, 22,
         "&M=Corvane iOS&R=768x1024&COL=color&AR=1&OS=Nimbra OS 5.1.1 iPad3,4&ARCH=ARM&L=" + code +
             "&IME=false&PR32=true&PR64=false&LS=fr-FR;en",
         132},
    };
    for (const Row& row : rows) {
        hostuikit::Screen::main().setProfile(row.profile);
        Capabilities capabilities = gatherCapabilities(row.version, row.shellScale);
        std::string text = "prefix";
        buildCapabilitiesString(text, capabilities);
        EXPECT_EQ(text, "prefix" + row.expected) << row.profile.machine << " " << row.version;
        EXPECT_EQ(capabilities.screenDPI, row.dpi);
    }
    // Truncated, not rounded.
    hostuikit::Screen::main().setProfile(profile("phone", "4.3", "iPhone4,1", 320.7, 480.2, 1));
    EXPECT_EQ(gatherCapabilities(9, 1.5).screenResolutionX, 481);
    languages({});
    EXPECT_EQ(preferredLanguageList(), "en");
}

TEST_F(ContentCommandsTest, OperatingSystemTextAndRuntimeQuery) {
    hostuikit::Screen::main().setProfile(profile("phone", "4.3", "iPhone4,1", 320, 480, 2));
    EXPECT_EQ(operatingSystemString(false), "Nimbra OS 4.3 iPhone4,1");
    EXPECT_EQ(operatingSystemString(true), "Nimbra%20OS%204.3%20iPhone4%2C1");
    std::string query;
    appendRuntimeQuery(query);
    EXPECT_EQ(query, "&runtimeType=c&os=i&osVer=Nimbra%20OS%204.3%20iPhone4%2C1&arch=ARM&lang=" +
                         contentLanguageCode());
    hostuikit::DeviceProfile odd = profile("phone", "", "X\xC3\xA9_1", 1, 1, 1);
    odd.systemName = "";
    hostuikit::Screen::main().setProfile(odd);
    EXPECT_EQ(operatingSystemString(false), "X\xC3\xA9_1");
    EXPECT_EQ(operatingSystemString(true), "X%C3%A9%5F1");
}

TEST_F(ContentCommandsTest, LanguageCodesFixedOnceComputed) {
    for (auto [list, code] : {std::pair{"pt-BR;en", "pt"},
                              {"zh-Hant-HK", "zh-TW"},
                              {"zh-TW", "zh-TW"},
                              {"zh-Hans;fr", "zh-CN"},
                              {"ar", "xu"},
                              {"en", "en"},
                              {"nb", "xu"},
                              {"no-NO", "no"},
                              {"en-GB;fr", "en"},
                              {"", "xu"},
                              {"C", "xu"}})
        EXPECT_EQ(contentLanguageCodeFor(list), code) << list;
    languages({"ar"});
    std::string first = contentLanguageCode();
    languages({"ja-JP"});
    EXPECT_EQ(contentLanguageCode(), first);
}

TEST_F(ContentCommandsTest, ScreenDpi) {
    struct Row {
        const char* idiom;
        const char* version;
        double screenScale, shellScale;
        int32_t dpi;
    } rows[] = {
        {"phone", "4.3", 2, 2, 326}, {"pad", "5.0", 2, 2, 264},   {"phone", "3.1.3", 2, 2, 163},
        {"pad", "4.0", 2, 1, 132},   {"phone", "4.0", 1, 1, 163}, {"", "6.0", 2, 2, 326},
        {"pad", "", 2, 2, 132},
    };
    for (const Row& row : rows) {
        hostuikit::Screen::main().setProfile(
            profile(row.idiom, row.version, "M1,1", 320, 480, row.screenScale));
        EXPECT_EQ(screenDpi(row.shellScale), row.dpi) << row.idiom << " " << row.version;
    }
}

} // namespace
} // namespace ctshell
