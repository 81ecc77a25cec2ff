// The privacy settings: defaults written on first read, typed reads and
// writes over "*", domains of contexts that do not fall back to "*", the
// application policy's own answers, and the store dropped by a reset.
#include "player/core/SettingsManager.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player::testing {
namespace {

class SettingsManagerTest : public CorePlayerTest {
protected:
    SettingsManager& settings() { return *player()->settings().manager(); }
    SecurityContext* context(const char* url) {
        return player()->settings().securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1,
                                                                      nullptr, 0, nullptr, true);
    }
};

TEST_F(SettingsManagerTest, DefaultsTypedFormsAndReset) {
    inCollector(gc, [&] {
        EXPECT_FALSE(settings().hasStore()); // nothing until the first read
        EXPECT_EQ(settings().getIntSetting("gain"), 50);
        EXPECT_TRUE(settings().getBoolSetting("allowThirdPartyLSOAccess"));
        EXPECT_FALSE(settings().getBoolSetting("safefullscreen"));
        EXPECT_EQ(settings().getIntSetting("secureCrossDomainCacheSize"), -1);
        EXPECT_EQ(settings().getStringSetting("defaultcamera"), "");
        EXPECT_TRUE(settings().getSetting(nullptr, "trustedPaths").isObject());
        EXPECT_EQ(settings().getSetting(nullptr, "noSuchSetting").word(), ScriptAtom::undefined().word());

        settings().setIntSetting("gain", 80);
        settings().ensureDefaults(); // only missing names are written
        EXPECT_EQ(settings().getIntSetting("gain"), 80);
        settings().setBoolSetting("safefullscreen", true);
        settings().setNumberSetting("defaultklimit", 2.5);
        settings().setValueSetting("defaultmicrophone", player()->legacy().nameToAtom("built-in"));
        EXPECT_TRUE(settings().getBoolSetting("safefullscreen"));
        EXPECT_EQ(player()->legacy().atomToNumber(settings().getSetting(nullptr, "defaultklimit"), false),
                  2.5);
        EXPECT_EQ(settings().getStringSetting("defaultmicrophone"), "built-in");
        // Reads and writes leave the legacy stack as they found it.
        EXPECT_EQ(player()->legacy().operandStack().size(), 0u);

        player()->settings().resetManagers(); // a reset of all content
        EXPECT_FALSE(settings().hasStore());
        EXPECT_EQ(settings().getIntSetting("gain"), 50);
        EXPECT_FALSE(settings().getBoolSetting("safefullscreen"));
    });
}

TEST_F(SettingsManagerTest, DebuggerDefaultsOnlyWithTheDebuggerEnabled) {
    for (uint8_t enabled : {0, 1}) {
        SCOPED_TRACE(int(enabled));
        globals->settings.debuggerEnabled = enabled;
        inCollector(gc, [&] {
            settings().clearStore();
            EXPECT_EQ(settings().getBoolSetting("debuggerDontShow"), enabled == 1);
            EXPECT_EQ(settings().getBoolSetting("debuggerLocalhost"), enabled == 1);
            EXPECT_EQ(settings().getSetting(nullptr, "debuggerMachine").kind(),
                      enabled ? ScriptAtom::kName : ScriptAtom::kUndefined);
        });
    }
    globals->settings.debuggerEnabled = 0;
}

TEST_F(SettingsManagerTest, DomainsOfContexts) {
    inCollector(gc, [&] {
        SecurityContext* remote = context("http://a.example.com/movie.qvf");
        SecurityContext* other = context("http://b.example.com/movie.qvf");
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(SettingsManager::domainNameOf(remote), "a.example.com");
        settings().ensureDefaults();
        // A domain never falls back to "*".
        EXPECT_EQ(settings().getSetting(remote, "gain").word(), ScriptAtom::undefined().word());
        settings().setSetting(remote, "gain", ScriptAtom::fromInt(7, gc), false);
        settings().setSetting(remote, "gain", ScriptAtom::fromInt(9, gc), false); // not forced: kept
        EXPECT_EQ(player()->legacy().atomToInt32(settings().getSetting(remote, "gain")), 7);
        EXPECT_EQ(settings().getSetting(other, "gain").word(), ScriptAtom::undefined().word());
        EXPECT_EQ(settings().getIntSetting("gain"), 50);

        // Application content: its policy answers (null) and swallows writes.
        SecurityContext* app = context("app:/main.qvf");
        ASSERT_NE(app, nullptr);
        ASSERT_NE(app->domainPolicy(), nullptr);
        EXPECT_EQ(settings().getSetting(app, "gain").word(), ScriptAtom::null().word());
        settings().setSetting(app, "gain", ScriptAtom::fromInt(3, gc), true);
        EXPECT_EQ(settings().getSetting(app, "gain").word(), ScriptAtom::null().word());
    });
}

// The settings domain of a context: the exact host while its flag says so,
// else the host's domain; deriving it locks the flag. Local files share one
// domain.
TEST_F(SettingsManagerTest, TheSettingsDomainFollowsAndLocksTheExactFlag) {
    inCollector(gc, [&] {
        const struct {
            const char* url;
            bool exact;
            const char* domain;
        } cases[] = {{"http://www.b.example.com:8080/m.qvf", true, "www.b.example.com"},
                     {"http://user@www.c.example.com/m.qvf", false, "example.com"},
                     {"file:///tmp/m.qvf", false, "local"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.url);
            SecurityContext* own = context(c.url);
            ASSERT_NE(own, nullptr);
            own->setExactSettings(c.exact);
            EXPECT_FALSE(own->isExactSettingsLocked());
            EXPECT_EQ(SettingsManager::domainNameOf(own), c.domain);
            EXPECT_EQ(own->isExactSettingsLocked(), std::string(c.url).rfind("file:", 0) != 0);
            own->setExactSettings(!c.exact);
            if (own->isExactSettingsLocked()) EXPECT_EQ(own->getExactSettings(), c.exact);
        }
    });
}

TEST_F(SettingsManagerTest, ConstantAnswers) {
    const SettingsManager& s = settings();
    EXPECT_FALSE(s.isCaptureMutedFor(nullptr, 10, 1));
    EXPECT_EQ(s.ownDisplayChildCount(), 0);
    EXPECT_FALSE(s.isPanelShowing());
    EXPECT_EQ(s.storageLimitFor(nullptr, nullptr), -2);
    EXPECT_EQ(s.userTrustFor("file:///x"), 0);
    EXPECT_EQ(s.localLegacyAction(), 0);
    EXPECT_FALSE(s.peerUploadDenied("host"));
}

} // namespace
} // namespace player::testing
