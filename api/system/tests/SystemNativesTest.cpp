// The natives of System, Capabilities and ZSCommand called as content of
// a file would call them: Capabilities over legacy values set directly, the
// collection requests by sandbox and budget, the clipboard's checks, the
// exit, and the content commands as the headless platform records them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "api/system/AbsentServiceClasses.h"
#include "api/system/CapabilitiesClass.h"
#include "api/system/CapabilitiesService.h"
#include "api/system/ConfigurationClass.h"
#include "api/system/InputDeviceClasses.h"
#include "api/system/SystemClass.h"
#include "api/system/TelemetryClass.h"
#include "api/system/ZSCommandClass.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GC.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/VTable.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class SystemNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    PlayerToplevel* toplevel() {
        if (!toplevel_) {
            content_ = file("http://one.example/a.qvf");
            toplevel_ = toplevelFor(content_);
        }
        return toplevel_;
    }
    qvmplus::SystemClass* systemClass() {
        return static_cast<qvmplus::SystemClass*>(toplevel()->playerClassNamed("vantel.system:System"));
    }
    qvmplus::CapabilitiesClass* capabilitiesClass() {
        return static_cast<qvmplus::CapabilitiesClass*>(
            toplevel()->playerClassNamed("vantel.system:Capabilities"));
    }
    qvmplus::ZSCommandClass* zscommandClass() {
        return static_cast<qvmplus::ZSCommandClass*>(toplevel()->playerClassNamed("vantel.system:ZSCommand"));
    }
    SandboxDomain* domain() { return content_->securityContext()->domain(); }
    // The legacy object at "System" -> "capabilities" of the content's
    // global object.
    // A legacy "System" of the content's global object without its
    // "capabilities" (the player makes one with its defaults).
    player::ScriptObject* emptyLegacySystem() {
        SecurityContextScope scope(&player()->security(), content_->securityContext());
        player::ScriptObject* global = player()->legacy().globalObject(true);
        player::ScriptObject* system = player()->legacy().createScriptObject(4);
        global->setVariableByName("System", ScriptAtom::fromObject(system, &player()->legacy()));
        return system;
    }
    player::ScriptObject* legacyCapabilities() {
        player::ScriptObject* system = emptyLegacySystem();
        SecurityContextScope scope(&player()->security(), content_->securityContext());
        player::ScriptObject* capabilities = player()->legacy().createScriptObject(8);
        system->setVariableByName("capabilities", ScriptAtom::fromObject(capabilities, &player()->legacy()));
        return capabilities;
    }
    std::vector<std::string> texts(qvmplus::ArrayObject* array) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < array->getArrayLength(); i++)
            out.push_back(utf8(core->atomToString(qvmplus::ArrayObject::getIntProperty(array, int32_t(i)))));
        return out;
    }

    ScriptPlayer* content_ = nullptr;
    PlayerToplevel* toplevel_ = nullptr;
};

TEST_F(SystemNativesTest, CapabilitiesReadTheLegacyValuesByFamily) {
    inCore([&] {
        qvmplus::CapabilitiesClass* caps = capabilitiesClass();
        ASSERT_NE(caps, nullptr);
        // Only running content may ask.
        EXPECT_EQ(errorOf([&] { caps->get_hasAudio(); }), 2000);
        RunningContent running(core, toplevel()->codeContext());

        // Without the legacy object every family gives its empty answer.
        emptyLegacySystem();
        EXPECT_FALSE(caps->get_hasAudio());
        EXPECT_EQ(caps->get_os(), nullptr);
        EXPECT_EQ(caps->get_screenDPI(), 0.0);
        EXPECT_EQ(caps->get_languages(), nullptr);
        EXPECT_EQ(caps->get__internal(), 0u);

        player::ScriptObject* legacy = legacyCapabilities();
        legacy->setStringVariable("hasAudio", "true");
        legacy->setBooleanVariable("hasTLS", true);
        legacy->setBooleanVariable("hasMP3", false);
        legacy->setBooleanVariable("os", true);
        legacy->setStringVariable("manufacturer", "Corvane iOS");
        legacy->setStringVariable("pixelAspectRatio", "1");
        legacy->setNumberVariable("screenDPI", 326);
        legacy->setNumberVariable("screenResolutionX", 2048.5);
        legacy->setNumberVariable("_internal", 3.9);
        legacy->setBooleanVariable("hasPrinting", true);
        player::ScriptObject* languages = player()->legacy().createArray(4);
        legacy->setVariableByName("languages", ScriptAtom::fromObject(languages, &player()->legacy()));
        languages->appendElement(ScriptAtom::fromCString("en", &player()->legacy(), 10));
        languages->appendElement(ScriptAtom::fromNumber(5, gc));
        languages->appendElement(ScriptAtom::fromCString("de", &player()->legacy(), 10));

        EXPECT_FALSE(caps->get_hasAudio()); // the string "true" is no Boolean
        EXPECT_TRUE(caps->get_hasTLS());
        EXPECT_FALSE(caps->get_hasMP3());
        EXPECT_FALSE(caps->get_hasIME());   // missing
        EXPECT_EQ(caps->get_os(), nullptr); // a Boolean is no string
        EXPECT_EQ(utf8(caps->get_manufacturer()), "Corvane iOS");
        EXPECT_EQ(caps->get_version(), nullptr);
        EXPECT_EQ(caps->get_pixelAspectRatio(), 0.0); // a string is no number
        EXPECT_EQ(caps->get_screenDPI(), 326.0);
        EXPECT_EQ(caps->get_screenResolutionX(), 2048.5);
        EXPECT_EQ(caps->get_screenResolutionY(), 0.0);
        EXPECT_EQ(caps->get__internal(), 3u);
        qvmplus::ArrayObject* list = caps->get_languages();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(texts(list), (std::vector<std::string>{"en", "de"}));
        EXPECT_FALSE(caps->hasMultiChannelAudio(nullptr));
        EXPECT_FALSE(caps->hasMultiChannelAudio(str("dolby")));
        // The default host's service: printing from the legacy object, no
        // touch screen known.
        EXPECT_TRUE(caps->get_hasPrinting());
        EXPECT_EQ(utf8(caps->get_touchscreenType()), "none");

        // The user agent carries the first language and nothing else.
        EXPECT_EQ(qvmplus::CapabilitiesClass::defaultUserAgent(toplevel()),
                  "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) CorvaneNimbra/3.9");
        legacy->setNumberVariable("languages", 1);
        EXPECT_EQ(caps->get_languages(), nullptr);
    });
}

TEST_F(SystemNativesTest, TouchscreenNamesOfTheKinds) {
    EXPECT_STREQ(CapabilitiesService::touchscreenTypeName(1), "finger");
    EXPECT_STREQ(CapabilitiesService::touchscreenTypeName(2), "stylus");
    EXPECT_STREQ(CapabilitiesService::touchscreenTypeName(0), "none");
    EXPECT_STREQ(CapabilitiesService::touchscreenTypeName(7), "none");
}

// Mouse.cursor through the player's cursor service: with cursor support
// the five names choose the kind and read back, others are refused (2008,
// null 2007); without it every set is ignored and the cursor reads null.
TEST_F(SystemNativesTest, MouseCursorFollowsThePlayersCursorSupport) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        auto* mouse = static_cast<qvmplus::MouseClass*>(toplevel()->playerClassNamed("vantel.ui:Mouse"));
        ASSERT_NE(mouse, nullptr);
        EXPECT_FALSE(mouse->get_supportsCursor());
        mouse->set_cursor(str("hand"));
        mouse->set_cursor(nullptr);
        EXPECT_EQ(mouse->get_cursor(), nullptr);
        EXPECT_EQ(player()->stageInterface().cursorKind(), 0);

        player()->setCursorSupport(true);
        EXPECT_TRUE(mouse->get_supportsCursor());
        EXPECT_EQ(utf8(mouse->get_cursor()), "auto");
        const struct {
            const char* name;
            int32_t kind;
        } names[] = {{"arrow", 1}, {"button", 2}, {"hand", 3}, {"ibeam", 4}, {"auto", 0}};
        for (const auto& n : names) {
            mouse->set_cursor(str(n.name));
            EXPECT_EQ(player()->stageInterface().cursorKind(), n.kind) << n.name;
            EXPECT_EQ(utf8(mouse->get_cursor()), n.name);
        }
        mouse->set_cursor(str("ibeam"));
        std::string text;
        EXPECT_EQ(errorOf([&] { mouse->set_cursor(str("wait")); }, &text), 2008);
        EXPECT_EQ(text.rfind("ArgumentError", 0), 0u) << text;
        EXPECT_EQ(errorOf([&] { mouse->set_cursor(nullptr); }, &text), 2007);
        EXPECT_EQ(text.rfind("TypeError", 0), 0u) << text;
        EXPECT_EQ(player()->stageInterface().cursorKind(), 4) << "a refused name changes nothing";
        // A kind out of the range reads as auto and is reset.
        player()->stageInterface().setCursorKind(9);
        EXPECT_EQ(utf8(mouse->get_cursor()), "auto");
        EXPECT_EQ(player()->stageInterface().cursorKind(), 0);
        player()->setCursorSupport(false);
    });
}

TEST_F(SystemNativesTest, CollectionIsRequestedOnlyForApplicationOrTrustedContent) {
    inCore([&] {
        qvmplus::SystemClass* system = systemClass();
        RunningContent running(core, toplevel()->codeContext());
        HXgc::GC* collector = core->gc();
        const uint32_t before = collector->collectionsCompleted;
        const uint32_t original = domain()->sandboxType;
        const struct {
            uint32_t sandbox;
            bool trusted;
            bool requested;
        } cases[] = {{kSandboxRemote, false, false},
                     {kSandboxLocalWithFile, false, false},
                     {kSandboxLocalTrusted, false, false},
                     {kSandboxRemote, true, true},
                     {kSandboxApplication, false, true}};
        for (const auto& c : cases) {
            collector->policy.fullCollectionRequested = false;
            domain()->sandboxType = c.sandbox;
            domain()->trusted = c.trusted;
            EXPECT_EQ(errorOf([&] { system->gc(); }), -1);
            EXPECT_EQ(collector->policy.fullCollectionRequested, c.requested)
                << c.sandbox << " " << c.trusted;
        }
        // The call itself never collects.
        EXPECT_EQ(collector->collectionsCompleted, before);
        domain()->sandboxType = original;
        domain()->trusted = false;
        collector->policy.fullCollectionRequested = false;
    });
}

TEST_F(SystemNativesTest, ImminentCollectionThresholdsAreDefaultedAndClamped) {
    inCore([&] {
        qvmplus::SystemClass* system = systemClass();
        HXgc::GC* collector = core->gc();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const struct {
            double threshold;
            double used;
            bool collects;
        } cases[] = {{nan, 0.70, false}, {nan, 0.80, true},  {0.1, 0.20, false},
                     {0.1, 0.30, true},  {5.0, 0.99, false}, {0.5, 0.60, true}};
        for (const auto& c : cases) {
            collector->policy.cycleBudget = 1'000'000;
            collector->policy.cycleRemaining = 0;
            collector->policy.budgetRemaining = int32_t(1'000'000 * (1.0 - c.used));
            const uint32_t before = collector->collectionsCompleted;
            system->pauseForGCIfCollectionImminent(c.threshold);
            EXPECT_EQ(collector->collectionsCompleted != before, c.collects) << c.threshold << " " << c.used;
        }
    });
}

TEST_F(SystemNativesTest, ClipboardNeedsTextAndPrivilege) {
    inCore([&] {
        qvmplus::SystemClass* system = systemClass();
        RunningContent running(core, toplevel()->codeContext());
        EXPECT_EQ(errorOf([&] { system->setClipboard(nullptr); }), 2007);
        EXPECT_EQ(errorOf([&] { system->setClipboard(str("text")); }), 2176);
        player()->urlChecks().setUserActionInProgress(true);
        EXPECT_EQ(errorOf([&] { system->setClipboard(str("text")); }), -1);
        player()->urlChecks().setUserActionInProgress(false);
    });
}

TEST_F(SystemNativesTest, AutomationConfigurationFromThePlayersGlobals) {
    inCore([&] {
        auto* configuration = static_cast<qvmplus::ConfigurationClass*>(
            toplevel()->playerClassNamed("vantel.automation:Configuration"));
        ASSERT_NE(configuration, nullptr);
        qvmplus::String* none = configuration->get_testAutomationConfiguration();
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(utf8(none), "");
        globals->testAutomationConfiguration = "suite=smoke; r\xC3\xA9sum\xC3\xA9";
        qvmplus::String* text = configuration->get_testAutomationConfiguration();
        EXPECT_EQ(utf8(text), "suite=smoke; r\xC3\xA9sum\xC3\xA9");
        EXPECT_EQ(text, configuration->get_testAutomationConfiguration()); // interned
        configuration->set_deviceConfiguration(str("phone"));
        EXPECT_EQ(configuration->get_deviceConfiguration(), nullptr);
        globals->testAutomationConfiguration.clear();
    });
}

TEST_F(SystemNativesTest, MemoryFiguresAndCpuTime) {
    inCore([&] {
        qvmplus::SystemClass* system = systemClass();
        const double total = system->get_totalMemoryNumber();
        EXPECT_GT(total, 0.0);
        EXPECT_EQ(std::fmod(total, 4096.0), 0.0);
        EXPECT_EQ(total, double(core->gc()->heap->allocatedPages()) * 4096.0);
        EXPECT_EQ(system->get_freeMemory(), double(uint32_t(core->gc()->heap->freePages() * 4096u)));
        EXPECT_GT(system->get_privateMemory(), 0.0);
        // No root content of the trusted domain.
        player()->urlChecks().setTrustedDomainSuffix("one.example");
        EXPECT_EQ(system->get_processCPUUsage(), 0.0);
        player()->urlChecks().setTrustedDomainSuffix("");
    });
}

TEST_F(SystemNativesTest, OneImeObjectKeptByItsToplevel) {
    inCore([&] {
        qvmplus::SystemClass* system = systemClass();
        EXPECT_EQ(toplevel()->imeObject(), nullptr);
        qvmplus::ScriptObject* ime = system->get_ime();
        ASSERT_NE(ime, nullptr);
        EXPECT_EQ(system->get_ime(), ime);
        EXPECT_EQ(toplevel()->imeObject(), ime);
        EXPECT_EQ(ime->vtable()->traits(), toplevel()->playerClassNamed("vantel.system:IME")->itraits());
    });
}

TEST_F(SystemNativesTest, ExitOnlyWithTheVariableAndThenInOrder) {
    inCore([&] {
        qvmplus::SystemClass* system = systemClass();
        ::unsetenv(PlayerQvmCore::kExitVariable);
        std::string text;
        EXPECT_EQ(errorOf([&] { system->exit(3); }, &text), 2018);
        EXPECT_EQ(text, "SecurityError: Error #2018");
        EXPECT_FALSE(player()->quitting().exitRequested());
        // Set but empty: the player quits with the status; the platform ends
        // the process once the player is shut down, not the native.
        ::setenv(PlayerQvmCore::kExitVariable, "", 1);
        EXPECT_EQ(errorOf([&] { system->exit(3); }), -1);
        ::unsetenv(PlayerQvmCore::kExitVariable);
        EXPECT_TRUE(player()->quitting().exitRequested());
        EXPECT_EQ(player()->quitting().exitStatus(), 3);
    });
}

TEST_F(SystemNativesTest, ContentCommandsGoToThePlatformAndRunNothing) {
    inCore([&] {
        qvmplus::ZSCommandClass* zs = zscommandClass();
        ASSERT_NE(zs, nullptr);
        // allowScriptAccess "never".
        player()->urlChecks().setHostPermissions(2, 0, true, true);
        RunningContent running(core, toplevel()->codeContext());
        zs->_zscommand(str("quit"), nullptr);
        zs->_zscommand(str("fullscreen"), str("true"));
        zs->_zscommand(str("exec"), str("/bin/sh -c 'touch /tmp/nimbra-exec'"));
        EXPECT_EQ(errorOf([&] { zs->_zscommand(nullptr, str("x")); }), 2007);
        EXPECT_EQ(errorOf([&] { zs->_zscommand(str("Quit"), nullptr); }), 2149);
        EXPECT_EQ(errorOf([&] { zs->_zscommand(str("showmenu"), str("false")); }), 2149);
        const qvmplus::ZSCommandClass::Refusal refusal =
            qvmplus::ZSCommandClass::refusalFor(player(), content_->securityContext());
        EXPECT_EQ(refusal.callerUrl, "http://one.example/a.qvf");
        EXPECT_EQ(refusal.pageUrl, "<unknown>");
        EXPECT_EQ(refusal.allowScriptAccess, "never");

        const auto& sent = player()->contentCommands();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].command, "ZSCommand:quit");
        EXPECT_EQ(sent[0].argument, std::nullopt);
        EXPECT_EQ(sent[1].command, "ZSCommand:fullscreen");
        EXPECT_EQ(sent[1].argument, std::optional<std::string>("true"));
        EXPECT_EQ(sent[2].command, "ZSCommand:exec");
        // Nothing queued, nothing opened.
        EXPECT_EQ(player()->urlRequests().queuedUrlRequestCount(), 0);
        EXPECT_TRUE(player()->navigations().empty());
    });
}

// Content reads the session clock of its player's telemetry session; with no
// session, or a closed one, the marker is 0. Content metrics, spans and
// command handlers have no player telemetry to go to yet: they record
// nothing into the open session.
TEST_F(SystemNativesTest, TelemetryMarkerIsTheSessionClock) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    inCore([&] {
        auto* telemetry =
            static_cast<qvmplus::TelemetryClass*>(toplevel()->playerClassNamed("vantel.profiler:Telemetry"));
        ASSERT_NE(telemetry, nullptr);
        RunningContent running(core, toplevel()->codeContext());
        EXPECT_EQ(telemetry->get_spanMarker(), 0.0);
        EXPECT_FALSE(telemetry->get_connected());

        player()->tracing().setTelemetry(&session);
        EXPECT_EQ(telemetry->get_spanMarker(), 0.0); // not started
        session.start();
        clock.advance(2500);
        const double marker = telemetry->get_spanMarker();
        EXPECT_EQ(marker, static_cast<double>(session.currentTime()));
        EXPECT_GE(marker, 2500.0);
        EXPECT_FALSE(telemetry->get_connected());

        const size_t before = sink.records.size();
        telemetry->sendMetric(str("content.metric"), core->intToAtom(3));
        telemetry->sendSpanMetric(str("content.span"), marker, qvmplus::nullObjectAtom);
        EXPECT_FALSE(telemetry->registerCommandHandler(str("command"), nullptr));
        EXPECT_TRUE(telemetry->unregisterCommandHandler(str("command")));
        EXPECT_EQ(sink.records.size(), before);

        session.stop();
        EXPECT_EQ(telemetry->get_spanMarker(), 0.0);
        player()->tracing().setTelemetry(nullptr);
    });
}

// The authoring tool's natives name the argument that is null before they
// refuse; the product manager's download joins its checked parts and file
// name with "/" and hands doDownload no path without a file name.
class AuthoringNativesTest : public SystemNativesTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore(&systemTestLibrary(), true);
    }
};

TEST_F(AuthoringNativesTest, NullArgumentsAreNamedAndDownloadsBuildTheirPath) {
    inCore([&] {
        RunningContent running(core, toplevel()->codeContext());
        auto* actions = static_cast<qvmplus::CustomActionsClass*>(
            toplevel()->playerClassNamed("corvane.utils:CustomActions"));
        ASSERT_NE(actions, nullptr);
        std::string text;
        EXPECT_EQ(errorOf([&] { actions->installActions(nullptr, nullptr); }, &text), 2007);
        EXPECT_EQ(text, "TypeError: Error #2007: Parameter name must be non-null.");
        EXPECT_EQ(errorOf([&] { actions->installActions(str("a"), nullptr); }, &text), 2007);
        EXPECT_EQ(text, "TypeError: Error #2007: Parameter data must be non-null.");
        EXPECT_EQ(errorOf([&] { actions->installActions(str("a"), str("b")); }, &text), 2013);
        EXPECT_EQ(text, "Error: Error #2013: Feature can only be used in Vantel Authoring.");

        qvmplus::ClassClosure* managerClass = toplevel()->playerClassNamed("corvane.utils:ProductManager");
        ASSERT_NE(managerClass, nullptr);
        Atom ctorArgs[3] = {managerClass->atom(), str("product")->atom(), qvmplus::trueAtom};
        auto* manager = static_cast<qvmplus::ProductManagerObject*>(
            core->atomToScriptObject(managerClass->construct(2, ctorArgs)));
        EXPECT_TRUE(manager->flag());
        // The compiled download, called as a method closure of the manager.
        const uint32_t b =
            manager->vtable()->traits()->getBindings()->lookupNameThroughBases(str("download"));
        ASSERT_EQ(qvmplus::binding::kindOf(b), qvmplus::binding::kMethod);
        auto* download = core->atomToScriptObject(toplevel()->methodClosure(
            manager->vtable()->methodAt(qvmplus::binding::idOf(b)), manager->atom()));
        auto call = [&](Atom fileName, Atom parts) {
            Atom argv[4] = {manager->atom(), str("label")->atom(), fileName, parts};
            return download->call(3, argv);
        };
        qvmplus::ArrayObject* parts = static_cast<qvmplus::ArrayClass*>(toplevel()->arrayClass())->newArray();
        qvmplus::ArrayObject::setIntProperty(parts, 0, str("a")->atom());
        qvmplus::ArrayObject::setIntProperty(parts, 1, str("b")->atom());
        EXPECT_EQ(call(str("c")->atom(), parts->atom()), qvmplus::falseAtom);
        EXPECT_EQ(utf8(manager->lastDownloadPath()), "a/b/c");
        call(str("")->atom(), qvmplus::nullObjectAtom);
        EXPECT_EQ(utf8(manager->lastDownloadPath()), "");
        qvmplus::ArrayObject::setIntProperty(parts, 0, str("not valid")->atom());
        call(qvmplus::nullObjectAtom, parts->atom());
        EXPECT_EQ(manager->lastDownloadPath(), nullptr);
        EXPECT_EQ(manager->downloadRequests(), 3);
        // A dot or a space is refused before doDownload runs.
        EXPECT_EQ(errorOf([&] { call(str("a.b")->atom(), qvmplus::nullObjectAtom); }, &text), 0);
        EXPECT_EQ(text, "ArgumentError");
        EXPECT_EQ(errorOf([&] { call(str("c")->atom(), parts->atom()); }, &text), 0);
        EXPECT_EQ(text, "ArgumentError");
        EXPECT_EQ(manager->downloadRequests(), 3);
    });
}

} // namespace
} // namespace player::testing
