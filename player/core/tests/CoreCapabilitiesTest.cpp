// The player's description of itself: the capabilities query string (the
// record's flags, the escaped version and the platform's part), the legacy
// "System" -> "capabilities" object of a domain's global object with the
// defaults, the record over them and the platform's values last, screen
// events, the runtime-version query; and the decision on local storage by
// content of other sites.
#include <cmath>
#include <limits>
#include <string>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/PlayerEntry.h"
#include "player/core/SettingsManager.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"

namespace player::testing {
namespace {

// A platform that adds one property of its own and a part of the query
// with a blank and a comma in it.
class DescribedPlayer : public HeadlessPlayer, public CapabilitiesHost {
public:
    DescribedPlayer(CTGlobals* globals, HXgc::GC* gc) : HeadlessPlayer(globals, gc) {
        capabilities().setPlatform(this);
    }
    ~DescribedPlayer() override { capabilities().setPlatform(nullptr); }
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
    // Runs body inside the player with the global object of a remote
    // domain's content current.
    template <class Body>
    void inRemoteGlobal(Body&& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            SecurityContext* context = player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
            SecurityContextScope scope(&player()->security(), context);
            ScriptObject* global = player()->legacy().globalObject(true);
            ASSERT_NE(nullptr, global);
            body(global);
        }));
    }
};

TEST_F(CoreCapabilitiesTest, TheQueryStringCarriesTheRecordAndThePlatformPart) {
    struct Case {
        uint8_t debugger;
        const char* flag;
    };
    for (const Case& c : {Case{0, "f"}, Case{1, "t"}}) {
        globals->debuggerMode = c.debugger;
        described()->capabilities().refreshCapabilitiesQuery();
        EXPECT_EQ(std::string("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=") + c.flag +
                      "&V=IOS%2011%2C9%2C900%2C169&M=Test%20Maker&OS=Sys%201,2&PT=Desktop&AVD=f&LFD=f&WD=t"
                      "&TLS=t&ML=5.1&DP=72",
                  described()->capabilities().capabilitiesQuery());
    }
}

TEST_F(CoreCapabilitiesTest, EachDomainsGlobalObjectHasTheCapabilitiesObject) {
    inRemoteGlobal([&](ScriptObject* global) {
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
        EXPECT_EQ(described()->capabilities().capabilitiesQuery(), textOf(value("serverString")));
        // The record over the defaults (hasTLS, hasAccessibility), the
        // defaults the record leaves (the screen).
        EXPECT_EQ(ScriptAtom::fromBool(true).word(), value("hasTLS").word());
        EXPECT_EQ(ScriptAtom::fromBool(false).word(), value("hasAccessibility").word());
        EXPECT_EQ(800.0, value("screenResolutionX").toNumberFast());
        EXPECT_EQ(600.0, value("screenResolutionY").toNumberFast());
        EXPECT_EQ(player()->rootContentVersion(), described()->versionSeen);
        // The same domain finds the same object again.
        EXPECT_EQ(global, player()->legacy().globalObject(true));
    });
}

// The screen event's size is written into level 0's capabilities object
// and given to global objects made later; a second look at the query finds
// the runtime-version check done without a request (no endpoint).
TEST_F(CoreCapabilitiesTest, ScreenEventsReachTheCapabilitiesObject) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        player()->rootPlayer()->setUrl("http://a.example/a.qvf");
        SecurityContext* context = player()->settings().securityContexts()->contextForUrlOrCreate(
            player()->rootPlayer()->url(), player()->rootContentVersion());
        ASSERT_NE(nullptr, context);
        ScriptObject* capabilities = nullptr;
        {
            SecurityContextScope scope(&player()->security(), context);
            ScriptObject* global = player()->legacy().globalObject(true);
            ASSERT_NE(nullptr, global);
            capabilities = global->findVariableNamed("System")
                               ->value.unboxed()
                               .asObject()
                               ->findVariableNamed("capabilities")
                               ->value.unboxed()
                               .asObject();
        }
        ASSERT_NE(nullptr, capabilities);
        const int32_t size[2] = {1024, 768};
        player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kScreenResolution, size);
        EXPECT_EQ(1024.0,
                  capabilities->findVariableNamed("screenResolutionX")->value.unboxed().toNumberFast());
        EXPECT_EQ(768.0,
                  capabilities->findVariableNamed("screenResolutionY")->value.unboxed().toNumberFast());
        player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kScreenResolution,
                                                  nullptr); // no size: nothing changes
        EXPECT_EQ(1024.0,
                  capabilities->findVariableNamed("screenResolutionX")->value.unboxed().toNumberFast());

        // Another domain's global object starts from the last size.
        SecurityContext* other = player()->settings().securityContexts()->contextForUrlOrCreate(
            UrlResolution("http://b.example/b.qvf"), player()->rootContentVersion());
        SecurityContextScope scope(&player()->security(), other);
        ScriptObject* later = player()->legacy().globalObject(true);
        ScriptObject* laterCapabilities = later->findVariableNamed("System")
                                              ->value.unboxed()
                                              .asObject()
                                              ->findVariableNamed("capabilities")
                                              ->value.unboxed()
                                              .asObject();
        EXPECT_EQ(768.0,
                  laterCapabilities->findVariableNamed("screenResolutionY")->value.unboxed().toNumberFast());
    }));
    EXPECT_FALSE(player()->application().runtimeVersionChecked());
    player()->contentHost().checkRuntimeVersion();
    EXPECT_TRUE(player()->application().runtimeVersionChecked());
    EXPECT_TRUE(player()->loading().loads().started().empty());
    EXPECT_EQ("Nimbra/3.9", player()->userAgent());
}

// Local storage by content of other sites: privileged, local and
// application content always; remote content as the administrator's
// setting, then the user's setting, then the platform (which denies here).
TEST_F(CoreCapabilitiesTest, ForeignSharedObjectsByContentConfigurationAndSetting) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        auto context = [&](const char* url) {
            return player()->settings().securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1,
                                                                          nullptr, 0, nullptr, true);
        };
        SecurityContext* application = context("app:/main.qvf");
        SecurityContext* local = context("file:///content/movie.qvf");
        SecurityContext* remote = context("http://a.example/a.qvf");
        ASSERT_TRUE(application && local && remote);
        struct Row {
            const char* label;
            SecurityContext* content;
            uint8_t thirdPartyStorage; // 0 no key, 1 true, 2 false
            bool setting;
            bool allowed;
        } rows[] = {
            {"application, everything refused", application, 2, false, true},
            {"local, everything refused", local, 2, false, true},
            {"remote, no key, the default setting", remote, 0, true, true},
            {"remote, no key, the setting false", remote, 0, false, false},
            {"remote, the key false, the setting true", remote, 2, true, false},
            {"remote, the key true, the setting false", remote, 1, false, true},
        };
        for (const Row& row : rows) {
            globals->settings.thirdPartyStorage = row.thirdPartyStorage;
            player()->settings().manager()->setBoolSetting("allowThirdPartyLSOAccess", row.setting);
            EXPECT_EQ(row.allowed, player()->settings().allowsForeignSharedObjects(row.content)) << row.label;
        }
        // A reset store reads the default again.
        globals->settings.thirdPartyStorage = 0;
        player()->settings().manager()->clearStore();
        EXPECT_TRUE(player()->settings().allowsForeignSharedObjects(remote));
    }));
}

// A draw into a bitmap asks the drawing content's sandbox policy first:
// application content may read any pixels, other content has the usual
// checks decide.
TEST_F(CoreCapabilitiesTest, PixelReadsAskTheReadersSandboxPolicy) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        auto context = [&](const char* url) {
            return player()->settings().securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1,
                                                                          nullptr, 0, nullptr, true);
        };
        const DisplayHost& host = player()->displayHost();
        EXPECT_EQ(host.securityManagerAnswer(context("app:/main.qvf"), nullptr), 1);
        EXPECT_EQ(host.securityManagerAnswer(context("http://a.example/a.qvf"), nullptr), 0);
        EXPECT_EQ(host.securityManagerAnswer(context("file:///content/movie.qvf"), nullptr), 0);
        EXPECT_EQ(host.securityManagerAnswer(nullptr, nullptr), 0);
    }));
}

// A domain's global object: "Object", "Function", the numbers and the
// built-in classes, all hidden from enumeration, each class's prototype
// chained to Object's, "_global" gone once built; a connection made by its
// class starts unconnected.
TEST_F(CoreCapabilitiesTest, TheGlobalObjectHoldsTheCoreClassesChainedToObject) {
    inRemoteGlobal([&](ScriptObject* global) {
        auto member = [](ScriptObject* object, const char* name) {
            ScriptVariable* slot = object ? object->findVariableNamed(name) : nullptr;
            return slot ? slot->value.unboxed() : ScriptAtom::undefined();
        };
        ScriptObject* objectClass = member(global, "Object").asObject();
        ASSERT_NE(nullptr, objectClass);
        ScriptObject* objectPrototype = member(objectClass, "prototype").asObject();
        ASSERT_NE(nullptr, objectPrototype);
        for (const char* name : {"Object", "Function", "Date", "NetConnection", "SharedObject", "Button",
                                 "TextField", "Video"}) {
            ScriptObject* klass = member(global, name).asObject();
            ASSERT_NE(nullptr, klass) << name;
            EXPECT_TRUE(klass->isFunction()) << name;
            ScriptObject* prototype = member(klass, "prototype").asObject();
            ASSERT_NE(nullptr, prototype) << name;
            EXPECT_EQ(klass, member(prototype, "constructor").asObject()) << name;
            if (klass != objectClass) {
                EXPECT_EQ(objectPrototype, prototype->getProtoObject()) << name;
            }
        }
        EXPECT_TRUE(std::isnan(member(global, "NaN").toNumberFast()));
        EXPECT_EQ(std::numeric_limits<double>::infinity(), member(global, "Infinity").toNumberFast());
        EXPECT_TRUE(member(global, "_global").isUndefined());
        for (const char* name : {"Object", "NaN", "System", "NetConnection"})
            EXPECT_TRUE(global->findVariableNamed(name)->flags() & kVarHidden) << name;
        ScriptObject* connectionPrototype =
            member(member(global, "NetConnection").asObject(), "prototype").asObject();
        EXPECT_EQ("none", textOf(member(connectionPrototype, "proxyType")));

        // new NetConnection()
        QuillonStack& stack = player()->legacy().operandStack();
        const uint32_t depth = stack.size();
        player()->legacy().callLegacyFunction(global, nullptr, player()->legacy().nameToAtom("NetConnection"),
                                              0, true, nullptr, 0, 0);
        ASSERT_EQ(depth + 1, stack.size());
        RCScriptAtom made(stack.pop());
        ScriptObject* connection = made.get().asObject();
        ASSERT_NE(nullptr, connection);
        EXPECT_EQ(15, connection->kind());
        EXPECT_EQ(ScriptAtom::fromBool(false).word(), member(connection, "isConnected").word());
        EXPECT_EQ("application/x-vcs", textOf(member(connection, "contentType")));
        EXPECT_EQ(connectionPrototype, connection->getProtoObject());

        // The functions of _global carry their names; "Query" filled the
        // capabilities object once and went.
        for (const char* name : {"Object", "Date", "NetConnection"})
            EXPECT_EQ(player()->legacy().nameToAtom(name).word(),
                      member(global, name).asObject()->functionName().word())
                << name;
        ScriptObject* system = member(global, "System").asObject();
        ScriptObject* capabilities = member(system, "capabilities").asObject();
        ASSERT_NE(nullptr, capabilities);
        EXPECT_EQ(nullptr, capabilities->findVariableNamed("Query"));
        EXPECT_EQ("IOS 11,9,900,169", textOf(member(capabilities, "version")));

        // System.privateBytes reads the process's private memory; a store
        // changes nothing.
        PropertyRecord* privateBytes =
            system->findPropertyRecord(player()->legacy().nameToAtom("privateBytes"));
        ASSERT_NE(nullptr, privateBytes);
        const uint32_t before = stack.size();
        player()->legacy().callLegacyFunction(system, nullptr, player()->legacy().emptyNameAtom(), 0, false,
                                              privateBytes->getter.asObject(), 0, 0);
        ASSERT_EQ(before + 1, stack.size());
        RCScriptAtom bytes(stack.pop());
        EXPECT_GT(bytes.get().toNumberFast(), 4096.0);

        // A block of atoms, each undefined.
        ScriptAtom* atoms = player()->legacy().newAtomArray(3);
        ASSERT_NE(nullptr, atoms);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(atoms[i].isUndefined());
    });
}

// Each global object is built in a scope of its own: a timeline at level
// 15999 bound to the stage list with no node (so the stage holds what it
// held), whose file, legacy object and the global itself belong to a copy
// of the content's context that the content may still script. A domain's
// second request reuses its global; another domain gets its own.
TEST_F(CoreCapabilitiesTest, EachGlobalObjectHasAScopeTimelineAtLevel15999UnderACopiedContext) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        CorePlayer& p = *player();
        SObject* stageRoot = p.stageDisplayList()->root();
        auto children = [&] {
            int32_t n = 0;
            for (SObject* child = stageRoot->firstChild; child; child = child->nextSibling) ++n;
            return n;
        };
        const int32_t before = children();
        auto contextOf = [&](const char* url) {
            return p.settings().securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1, nullptr,
                                                                  0, nullptr, true);
        };
        SecurityContext* first = contextOf("http://a.example/a.qvf");
        SecurityContext* second = contextOf("http://b.example/b.qvf");
        ScriptObject* global = nullptr;
        {
            SecurityContextScope scope(&p.security(), first);
            global = p.legacy().globalObject(true);
            ASSERT_NE(nullptr, global);
            EXPECT_EQ(global, p.legacy().globalObject(true));
            EXPECT_EQ(first, p.legacy().currentSecurityContext()); // restored after the build
            EXPECT_TRUE(p.legacy().canScriptAccess(global));
        }
        const SecurityContext* copy = global->securityContext();
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(first, copy);
        EXPECT_TRUE(copy->cloned);
        EXPECT_EQ(first, copy->self);
        EXPECT_EQ(first->domain(), copy->domain());

        ASSERT_EQ(1u, p.legacy().globalTimelines().size());
        ScriptThread* scopeTimeline = p.legacy().globalTimelines()[0];
        EXPECT_EQ(15999, scopeTimeline->depth());
        EXPECT_EQ(nullptr, scopeTimeline->node());
        EXPECT_EQ(p.stageDisplayList(), scopeTimeline->displayList());
        EXPECT_EQ(copy, scopeTimeline->owner()->securityContext());
        EXPECT_EQ(copy, p.legacy().displayView()->objectOf(scopeTimeline)->securityContext());
        EXPECT_EQ(15999, p.legacy().displayView()->levelOf(scopeTimeline));
        EXPECT_EQ(nullptr, p.legacy().displayView()->loadedLevel(15999));
        std::string path;
        EXPECT_TRUE(p.legacy().targetPathOf(path, scopeTimeline, '.', 0));
        EXPECT_EQ("_global", path);
        EXPECT_EQ(before, children());

        SecurityContextScope scope(&p.security(), second);
        ScriptObject* other = p.legacy().globalObject(true);
        EXPECT_NE(global, other);
        EXPECT_EQ(2u, p.legacy().globalTimelines().size());
        EXPECT_EQ(before, children());
    }));
}

} // namespace
} // namespace player::testing
