// The player's description of itself: the capabilities query string (the
// record's flags, the escaped version and the platform's part), and the
// legacy "System" -> "capabilities" object of a domain's global object with
// the defaults, the record over them and the platform's values last.
#include <string>

#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContextScope.h"

namespace player::testing {
namespace {

// A platform that adds one property of its own and a part of the query
// with a blank and a comma in it.
class DescribedPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    void addCapabilities(ScriptObject* capabilities, int32_t contentVersion) override {
        versionSeen = contentVersion;
        capabilities->setStringVariable("os", "Test OS 1.0");
        // The platform has the last word over the record.
        capabilities->setStringVariable("playerType", "PlatformType");
    }
    void appendPlatformCapabilities(std::string& out, int32_t contentVersion) override {
        (void)contentVersion;
        out += "&M=Test Maker&OS=Sys 1,2";
    }
    int32_t versionSeen = -1;
};

std::string textOf(ScriptAtom value) {
    StringRep16* text = value.asString();
    if (!text) return "<not a string>";
    std::string out;
    for (int32_t i = 0; i < text->length(); i++) out += char(text->chars()[i]);
    return out;
}

class CoreCapabilitiesTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(new DescribedPlayer(globals.get(), gc));
    }
    DescribedPlayer* described() { return static_cast<DescribedPlayer*>(player()); }
};

TEST_F(CoreCapabilitiesTest, TheQueryStringCarriesTheRecordAndThePlatformPart) {
    struct Case {
        uint8_t debugger;
        const char* flag;
    };
    for (const Case& c : {Case{0, "f"}, Case{1, "t"}}) {
        globals->debuggerMode = c.debugger;
        described()->refreshCapabilitiesQuery();
        EXPECT_EQ(std::string("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=") + c.flag +
                      "&V=IOS%2011%2C9%2C900%2C169&M=Test%20Maker&OS=Sys%201,2&PT=Desktop&AVD=f&LFD=f&WD=t"
                      "&TLS=t&ML=5.1&DP=72",
                  described()->capabilitiesQuery());
    }
}

TEST_F(CoreCapabilitiesTest, EachDomainsGlobalObjectHasTheCapabilitiesObject) {
    ASSERT_TRUE(player()->enterPlayer([&] {
        SecurityContext* context = player()->securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        SecurityContextScope scope(player(), context);
        ScriptObject* global = player()->globalObject(true);
        ASSERT_NE(nullptr, global);
        ScriptVariable* system = global->findVariableNamed("System");
        ASSERT_NE(nullptr, system);
        ScriptObject* systemObject = system->value.unboxed().asObject();
        ASSERT_NE(nullptr, systemObject);
        ScriptVariable* slot = systemObject->findVariableNamed("capabilities");
        ASSERT_NE(nullptr, slot);
        ScriptObject* capabilities = slot->value.unboxed().asObject();
        ASSERT_NE(nullptr, capabilities);
        auto value = [&](const char* name) {
            ScriptVariable* v = capabilities->findVariableNamed(name);
            return v ? v->value.unboxed() : ScriptAtom::undefined();
        };
        // Texts of the record, of the platform, and the query string.
        EXPECT_EQ("IOS 11,9,900,169", textOf(value("version")));
        EXPECT_EQ("PlatformType", textOf(value("playerType")));
        EXPECT_EQ("Test OS 1.0", textOf(value("os")));
        EXPECT_EQ("5.1", textOf(value("maxLevelIDC")));
        EXPECT_EQ(described()->capabilitiesQuery(), textOf(value("serverString")));
        // The record over the defaults (hasTLS, hasAccessibility), the
        // defaults the record leaves (the screen).
        EXPECT_EQ(ScriptAtom::fromBool(true).word(), value("hasTLS").word());
        EXPECT_EQ(ScriptAtom::fromBool(false).word(), value("hasAccessibility").word());
        EXPECT_EQ(800.0, value("screenResolutionX").toNumberFast());
        EXPECT_EQ(600.0, value("screenResolutionY").toNumberFast());
        EXPECT_EQ(player()->rootContentVersion(), described()->versionSeen);
        // The same domain finds the same object again.
        EXPECT_EQ(global, player()->globalObject(true));
    }));
}

} // namespace
} // namespace player::testing
