// The runtime started over a headless player: what the start builds, the
// permission check by sandbox, app-URL resolution through the core's
// hook, the content-version limit, the identity handed to the core, the
// services' neutral answers and the teardown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/display/NativeWindowObject.h"
#include "api/services/Deleteable.h"
#include "api/services/NimbraRuntime.h"
#include "api/services/QVFPlayer.h"
#include "api/services/RuntimeServices.h"
#include "api/system/PlayerToplevelMaker.h"
#include "gc/GC.h"
#include "lib/PlayerLibrary.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/WindowInitOptions.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/foundation/VantelFileString.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

std::string utf8(qvmplus::String* s) {
    return s ? std::string(qvmplus::UTF8StringCopy(s).c_str()) : std::string("(null)");
}

std::u16string utf16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The holder of a headless player, deleted by the runtime's teardown.
class HeadlessHolder : public QVFPlayer {
public:
    HeadlessHolder(CTGlobals* globals, HXgc::GC* gc, std::vector<std::string>* log)
        : player_(new HeadlessPlayer(globals, gc)), globals_(globals), log_(log) {}
    ~HeadlessHolder() override {
        log_->push_back("holder");
        CorePlayer::deleteInHeapFrame(player_);
    }
    CorePlayer* player() override { return player_; }
    CTGlobals* globals() override { return globals_; }

private:
    HeadlessPlayer* player_;
    CTGlobals* globals_;
    std::vector<std::string>* log_;
};

class TestRuntime : public NimbraRuntime {
public:
    TestRuntime(HXgc::GC* gc, CTGlobals* globals, std::vector<std::string>* log)
        : NimbraRuntime(gc), log(*log), globals_(globals) {}
    ~TestRuntime() override {
        teardown();
        log.push_back("runtime gone");
    }

    void start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
               bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) override {
        auto* holder = new HeadlessHolder(globals_, gc(), &log);
        setPlatformPlayer(holder);
        startCommon(applicationDirectory, contentPath, debuggerMode, debugBuiltin, debugHost,
                    holder->player(), &playerLibrary(), &maker_);
    }
    void startPlatform(bool debuggerMode, bool debugBuiltin) override {
        log.push_back(std::string("startPlatform ") + (debuggerMode ? "debug" : "plain") +
                      (debugBuiltin ? " builtin" : ""));
        if (!throwInStart) return;
        console = std::make_unique<TraceCapture>(static_cast<HeadlessPlayer*>(player()));
        core()->throwValue(core()->internStaticLatin1("start failed")->atom());
    }
    void setExitCode(int32_t code) override { log.push_back("exit " + std::to_string(code)); }
    int32_t incomingDebugPort() override { return debugPort; }

    std::vector<std::string>& log;
    bool throwInStart = false;
    int32_t debugPort = -1;
    // The core's console while a failing start runs.
    std::unique_ptr<TraceCapture> console;

private:
    CTGlobals* globals_;
    PlayerToplevelMaker maker_;
};

class NimbraRuntimeTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        // The fixture's own player is not used: the runtime makes its own.
        platform.reset();
        folder = std::filesystem::temp_directory_path() / ("nimbra-runtime-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Game.app");
        runtime = std::make_unique<TestRuntime>(gc, globals.get(), &log);
    }
    void TearDown() override {
        runtime.reset();
        runtime::deleteAllDeleteables();
        std::filesystem::remove_all(folder);
        CorePlayerTest::TearDown();
    }

    void start(bool debuggerMode = false, const std::u16string* debugHost = nullptr) {
        runtime->start(utf16(appFolder()), utf16(appFolder() + "/Main.qvf"), debuggerMode, false, debugHost);
        ASSERT_TRUE(NimbraRuntime::isStarted());
    }
    std::string appFolder() const { return (folder / "Game.app").string(); }

    template <class Work>
    void inRuntime(Work&& work) {
        ASSERT_TRUE(enterPlayer(*runtime->player(), [&] { work(); }));
    }
    qvmplus::String* text(const char* s) { return runtime->core()->internStaticLatin1(s); }

    void writeContent(const char* name, std::string header) {
        std::ofstream(folder / "Game.app" / name, std::ios::binary) << header;
    }

    std::filesystem::path folder;
    std::unique_ptr<TestRuntime> runtime;
};

TEST_F(NimbraRuntimeTest, StartBuildsTheRuntimeSandboxAndServices) {
    EXPECT_FALSE(NimbraRuntime::isStarted());
    start();
    EXPECT_EQ((std::vector<std::string>{"startPlatform plain"}), runtime->log);
    ASSERT_NE(nullptr, runtime->core());
    EXPECT_EQ(runtime->player(), runtime->core()->player());
    EXPECT_EQ(runtime.get(), runtime->player()->application().runtime());
    EXPECT_EQ(22, runtime->maxContentVersion());
    ASSERT_NE(nullptr, runtime->scriptPlayer());
    EXPECT_TRUE(runtime->scriptPlayer()->isRuntime());
    EXPECT_EQ(13, runtime->scriptPlayer()->contentVersion());
    ASSERT_NE(nullptr, runtime->runtimeContext());
    EXPECT_EQ(uint32_t(kSandboxRuntime), runtime->runtimeContext()->sandboxType());
    EXPECT_TRUE(runtime->runtimeContext()->domain()->privileged);
    EXPECT_EQ(runtime->runtimeContext(), runtime->scriptPlayer()->securityContext());
    EXPECT_NE(nullptr, runtime->toplevel());
    EXPECT_EQ(runtime->toplevel(), runtime->runtimeToplevel());
    EXPECT_NE(nullptr, runtime->codeContext());
    EXPECT_NE(nullptr, runtime->domain());
    EXPECT_EQ(runtime->domainEnv(), runtime->scriptPlayer()->contentDomainEnv());
    EXPECT_EQ(runtime->services(), runtime->core()->apiHook());
    EXPECT_EQ(appFolder(), utf8(runtime->applicationDirectory()));
    ASSERT_NE(nullptr, NimbraRuntime::initialContentPath());
    EXPECT_EQ(appFolder() + "/Main.qvf", std::string(NimbraRuntime::initialContentPath()->utf8()));
    EXPECT_FALSE(runtime->debuggerConnection().has_value());
}

TEST_F(NimbraRuntimeTest, AScriptErrorOfThePlatformStartIsPrintedAndTheStartCompletes) {
    runtime->throwInStart = true;
    runtime->start(utf16(appFolder()), u"", false, false, nullptr);
    ASSERT_NE(nullptr, runtime->console);
    EXPECT_EQ("start failed\n", runtime->console->text());
    runtime->console.reset();
    EXPECT_TRUE(NimbraRuntime::isStarted());
    EXPECT_NE(nullptr, runtime->services());
}

TEST_F(NimbraRuntimeTest, DebuggerRecordFollowsTheDescriptorAndHost) {
    runtime->debugPort = 7935;
    const std::u16string host = u"devbox.local";
    start(true, &host);
    ASSERT_TRUE(runtime->debuggerConnection().has_value());
    const DebuggerConnection& c = *runtime->debuggerConnection();
    EXPECT_EQ(runtime->player(), c.player);
    EXPECT_EQ(7935, c.port);
    EXPECT_TRUE(c.listen);
    EXPECT_FALSE(c.localhost);
    EXPECT_FALSE(c.dontShow);
    EXPECT_EQ("devbox.local", c.machine);
    EXPECT_EQ("startPlatform debug", runtime->log.at(0));
}

TEST_F(NimbraRuntimeTest, DebuggerWithoutHostOrPortDoesNotListen) {
    start(true);
    ASSERT_TRUE(runtime->debuggerConnection().has_value());
    EXPECT_FALSE(runtime->debuggerConnection()->listen);
    EXPECT_EQ(-1, runtime->debuggerConnection()->port);
    EXPECT_TRUE(runtime->debuggerConnection()->dontShow);
}

TEST_F(NimbraRuntimeTest, PermissionsFollowTheSandbox) {
    start();
    SecurityContextTable* table = runtime->player()->settings().securityContexts();
    SandboxDomain remote(table, UrlResolution("http://a.example/x.qvf"), kSandboxRemote, true);
    SandboxDomain trusted(table, UrlResolution("file:///x.qvf"), kSandboxLocalTrusted, true);
    SandboxDomain application(table, UrlResolution("app:/x.qvf"), kSandboxApplication, true);
    SandboxDomain runtimeDomain(table, UrlResolution("app:/y.qvf"), kSandboxRuntime, true);
    struct Case {
        const SandboxDomain* domain;
        const char* permission;
        bool allowed;
    };
    const Case cases[] = {
        {&application, "fileWrite", true},  {&application, "screen", true},
        {&application, "html", true},       {&application, "clipboard", false},
        {&application, "FileWrite", false}, {&remote, "fileWrite", false},
        {&trusted, "file", false},          {&runtimeDomain, "clipboard", true},
        {&runtimeDomain, "anything", true}, {nullptr, "file", false},
    };
    inRuntime([&] {
        for (const Case& c : cases) {
            qvmplus::ScriptException* refusal =
                runtime->services()->checkPermission(text(c.permission), c.domain);
            EXPECT_EQ(c.allowed, refusal == nullptr) << c.permission;
            if (!refusal) continue;
            // A SecurityError whose message is the permission's name.
            qvmplus::Toplevel* t = runtime->runtimeToplevel();
            const qvmplus::Atom message = t->getPublicProperty(refusal->atom(), text("message"));
            EXPECT_EQ(c.permission, utf8(runtime->core()->atomToString(message)));
            EXPECT_EQ(qvmplus::trueAtom,
                      t->isInstanceOf(
                          refusal->atom(),
                          t->builtinClasses()->classAt(qvmplus::Toplevel::kClassSecurityError)->atom()));
        }
    });
}

TEST_F(NimbraRuntimeTest, TheCoreAsksThePermissionOfTheRunningCode) {
    start();
    inRuntime([&] {
        PlayerQvmCore* core = runtime->core();
        SecurityContext* context = runtime->player()->settings().securityContexts()->contextForUrl(
            UrlResolution("app:/content.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        context->domain()->sandboxType = kSandboxApplication;
        PlayerCodeContext code(nullptr, context, core->defaultCompatibilityFlags());
        qvmplus::CodeContextFrame running(core, &code);
        core->checkApiAvailable("fileWrite");
        qvmplus::TryFrame frame(core);
        try {
            core->checkApiAvailable("clipboard");
            ADD_FAILURE() << "clipboard allowed";
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            EXPECT_EQ("SecurityError: clipboard", utf8(core->atomToString(e.exception->atom())));
        }
    });
}

TEST_F(NimbraRuntimeTest, WithoutItsToplevelTheCheckStillRefuses) {
    start();
    inRuntime([&] {
        // Roots come from the fixed-size allocator.
        std::unique_ptr<RuntimeServices> services(new RuntimeServices(runtime->core(), nullptr));
        SandboxDomain remote(runtime->player()->settings().securityContexts(),
                             UrlResolution("http://a.example/x.qvf"), kSandboxRemote, true);
        qvmplus::ScriptException* refusal = services->checkPermission(text("fileWrite"), &remote);
        ASSERT_NE(nullptr, refusal);
        EXPECT_EQ("fileWrite", utf8(refusal->message()));
        EXPECT_EQ(nullptr, services->appUrlToFileUrl(text("app:/a.png")));
        EXPECT_EQ(nullptr, services->resolveAppRelativeUrl(text("a.png"), text("app:/b.html")));
    });
}

TEST_F(NimbraRuntimeTest, ResolvesAppRelativeUrls) {
    start();
    struct Case {
        const char* url;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"img/a.png?x=1", "app:/dir/page.html", "app:/dir/img/a.png?x=1"},
        {"/img/a.png", "app:/dir/page.html", "app:/img/a.png"},
        {"img/a.png", "APP-STORAGE:/dir/page.html", "app-storage:/dir/img/a.png"},
        {"http://x/img.png", "app:/dir/page.html", nullptr},
        {"a:b.png", "app:/dir/page.html", nullptr},
        {"../../etc/passwd", "app:/dir/page.html", nullptr},
        {"%2e%2e/%2e%2e/etc/passwd", "app:/dir/page.html", nullptr},
        {"../b.png", "app:/dir/page.html", "app:/b.png"},
        {"img/a.png", "http://host/dir/page.html", nullptr},
        {"img/a.png", " app:/dir/page.html", nullptr},
    };
    inRuntime([&] {
        for (const Case& c : cases) {
            qvmplus::String* got = runtime->services()->resolveAppRelativeUrl(text(c.url), text(c.base));
            EXPECT_EQ(c.expected ? c.expected : "(null)", utf8(got)) << c.url << " against " << c.base;
        }
        EXPECT_EQ(nullptr, runtime->services()->resolveAppRelativeUrl(text("a.png"), nullptr));
        // The core's hook gives the same answers.
        std::string resolved;
        EXPECT_TRUE(
            runtime->core()->resolveRelativeApplicationUrl("app:/dir/page.html", "img/b.png", &resolved));
        EXPECT_EQ("app:/dir/img/b.png", resolved);
        EXPECT_FALSE(
            runtime->core()->resolveRelativeApplicationUrl("app:/dir/page.html", "../../x", &resolved));
    });
    EXPECT_TRUE(runtime->services()->patternCompiled());
    // A collection between two tests leaves the second sound: no pattern
    // object outlives its test.
    inRuntime(
        [&] { EXPECT_NE(nullptr, runtime->services()->resolveAppRelativeUrl(text("a"), text("app:/b"))); });
    inCollector(gc, [&] { gc->collect(false, true); });
    inRuntime([&] {
        EXPECT_EQ("app:/dir/c.png", utf8(runtime->services()->resolveAppRelativeUrl(
                                        text("c.png"), text("app:/dir/page.html"))));
    });
}

TEST_F(NimbraRuntimeTest, TurnsAppUrlsIntoFileUrls) {
    runtime->setStorageDirectory((folder / "store").string());
    start();
    inRuntime([&] {
        RuntimeServices* services = runtime->services();
        EXPECT_EQ("file://" + appFolder() + "/img/a.png",
                  utf8(services->appUrlToFileUrl(text("app:/img/a.png"))));
        EXPECT_EQ("file://" + (folder / "store").string() + "/s.db",
                  utf8(services->appUrlToFileUrl(text("app-storage:/s.db"))));
        EXPECT_EQ("(null)", utf8(services->appUrlToFileUrl(text("http://host/a.png"))));
        EXPECT_EQ("(null)", utf8(services->appUrlToFileUrl(text("app:/../secret"))));
        std::string resolved;
        EXPECT_TRUE(runtime->core()->resolveApplicationUrl("app:/Main.qvf", &resolved));
        EXPECT_EQ("file://" + appFolder() + "/Main.qvf", resolved);
        EXPECT_FALSE(runtime->core()->resolveApplicationUrl("app-storage:/%2e%2e/x", &resolved));
    });
}

TEST_F(NimbraRuntimeTest, LimitsTheApiLevelByTheContentVersion) {
    start();
    writeContent("v9.qvf", std::string("UQV\x09", 4) + "rest");
    writeContent("v13.qvf", std::string("CQV\x0d", 4));
    writeContent("v23.qvf", std::string("ZQV\x17", 4));
    writeContent("short.qvf", "UQV");
    writeContent("zero.qvf", std::string("UQV\0", 4));
    writeContent("other.qvf", "XQV\x0d");
    struct Case {
        const char* url;
        bool allowNewer;
        bool accepted;
        int32_t level;
    };
    const Case cases[] = {
        {"app:/v9.qvf", false, true, 1},      {"APP:/v13.qvf", false, true, 15},
        {"app:/v23.qvf", false, false, 40},   {"app:/v23.qvf", true, true, 33},
        {"app:/short.qvf", false, true, 33},  {"app:/zero.qvf", false, true, 33},
        {"app:/other.qvf", false, true, 33},  {"app:/missing.qvf", false, true, 33},
        {"http://h/v9.qvf", false, true, 33},
    };
    for (const Case& c : cases) {
        runtime->setAllowNewerContent(c.allowNewer);
        int32_t requested = 40;
        EXPECT_EQ(c.accepted, runtime->limitApiVersionForContent(c.url, &requested)) << c.url;
        EXPECT_EQ(c.level, requested) << c.url;
    }
    // The player's level was lowered to the lowest one handed out.
    EXPECT_EQ(1, runtime->player()->application().apiLevel());
    int32_t low = 5;
    EXPECT_TRUE(runtime->limitApiVersionForContent("app:/v13.qvf", &low));
    EXPECT_EQ(5, low);
}

TEST_F(NimbraRuntimeTest, HandsTheIdentityToTheCore) {
    start();
    inRuntime([&] {
        runtime->setApplicationIdentity(runtime->toplevel(), text("com.example.tiles"), text(""));
        // The storage folder is the application's, with no publisher part.
        EXPECT_TRUE(runtime->storageDirectory().ends_with("/com.example.tiles/Local Store"))
            << runtime->storageDirectory();
        PlayerQvmCore* core = runtime->core();
        EXPECT_EQ("com.example.tiles", utf8(core->applicationId()));
        EXPECT_EQ("", utf8(core->publisherId()));
        EXPECT_EQ("3.9.0.1380", utf8(core->runtimeVersion()));
        EXPECT_EQ(1380, core->runtimePatchLevel());
        EXPECT_EQ(runtime->codeContext(), core->runtimeCodeContext());
        RuntimeServices* services = runtime->services();
        EXPECT_EQ("com.example.tiles", utf8(services->applicationId()));
        // Valid ids, but this platform derives no program-store name.
        EXPECT_EQ(nullptr, services->programStoreName());
        EXPECT_EQ(appFolder(), utf8(services->resourceDirectoryPath()));
        const std::string support = utf8(services->runtimeSupportDirectory());
        EXPECT_TRUE(support.ends_with("/Corvane/Nimbra")) << support;
        runtime->setApplicationIdentity(runtime->toplevel(), text("com.example.tiles"), text("PUB1"));
        EXPECT_TRUE(runtime->storageDirectory().ends_with("/com.example.tiles.PUB1/Local Store"))
            << runtime->storageDirectory();
    });
}

TEST_F(NimbraRuntimeTest, TheApplicationHashIsTheDigestOfTheRootContentFile) {
    // SHA-256 of "abc" (FIPS 180-2's first example).
    std::ofstream(appFolder() + "/Main.qvf", std::ios::binary) << "abc";
    start();
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", runtime->applicationHash());
    inRuntime([&] {
        EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                  utf8(runtime->services()->applicationHash()));
    });
}

TEST_F(NimbraRuntimeTest, ServicesWithoutServiceClassGiveNeutralAnswers) {
    start();
    inRuntime([&] {
        RuntimeServices* services = runtime->services();
        EXPECT_FALSE(services->isPublisherIdDeprecated());
        // No root content file to digest.
        EXPECT_EQ("", utf8(services->applicationHash()));
        EXPECT_EQ("", utf8(services->verifiedPublisherId(1)));
        EXPECT_EQ("", utf8(services->verifiedAndDeprecatedPublisherId(2)));
        EXPECT_EQ("", utf8(services->publisherId()));
        EXPECT_FALSE(services->ownerDomainTrusted());
        services->setOwnerDomainTrusted(true);
        EXPECT_TRUE(services->ownerDomainTrusted());
        // No application id: error 2044.
        qvmplus::TryFrame frame(runtime->core());
        try {
            (void)services->applicationId();
            ADD_FAILURE() << "no error";
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            EXPECT_NE(std::string::npos,
                      utf8(runtime->core()->atomToString(e.exception->atom())).find("2044"));
        }
    });
}

TEST_F(NimbraRuntimeTest, LaunchFunctionsBuildWhatTheLibraryHas) {
    start();
    inRuntime([&] {
        qvmplus::ScriptObject* invoke = runtime->newInvokeEvent(
            text("invoke"), false, true, qvmplus::nullObjectAtom, qvmplus::nullObjectAtom, text("login"));
        ASSERT_NE(nullptr, invoke);
        qvmplus::Toplevel* t = runtime->runtimeToplevel();
        EXPECT_EQ("login",
                  utf8(runtime->core()->atomToString(t->getPublicProperty(invoke->atom(), text("reason")))));
        EXPECT_EQ(qvmplus::trueAtom, t->getPublicProperty(invoke->atom(), text("cancelable")));
        // The first window's options are built through the window classes:
        // a normal window with the standard chrome unless the launch record
        // says otherwise.
        auto* window =
            dynamic_cast<qvmplus::WindowObject*>(runtime->createInitialWindow(nullptr, text("Tiles")));
        ASSERT_NE(nullptr, window);
        ASSERT_NE(nullptr, window->initOptions());
        EXPECT_EQ(player::WindowInitOptions::kNormal, window->initOptions()->type);
        EXPECT_EQ(player::WindowInitOptions::kStandard, window->initOptions()->systemChrome);
        EXPECT_TRUE(window->initOptions()->resizable);
        qvmplus::Atom none[1] = {t->objectClass()->atom()};
        qvmplus::ScriptObject* launch =
            runtime->core()->atomToScriptObject(t->objectClass()->construct(0, none));
        t->setPublicProperty(launch->atom(), text("systemChrome"), text("none")->atom());
        t->setPublicProperty(launch->atom(), text("type"), text("utility")->atom());
        t->setPublicProperty(launch->atom(), text("resizable"), qvmplus::falseAtom);
        window = dynamic_cast<qvmplus::WindowObject*>(runtime->createInitialWindow(launch, text("Tiles")));
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(player::WindowInitOptions::kUtility, window->initOptions()->type);
        EXPECT_EQ(player::WindowInitOptions::kNone, window->initOptions()->systemChrome);
        EXPECT_FALSE(window->initOptions()->resizable);
        char buffer[4096];
        ASSERT_NE(nullptr, getcwd(buffer, sizeof buffer));
        EXPECT_EQ(buffer, utf8(runtime->currentDirectoryPath(runtime->core())));
        // The launch code's File, read as runtime code: the path normalized
        // as File does.
        std::string path, failure;
        {
            qvmplus::TryFrame frame(runtime->core());
            frame.setKind(qvmplus::TryFrame::kCatchAllToo);
            try {
                qvmplus::CodeContextFrame code(runtime->core(), runtime->codeContext());
                qvmplus::ScriptObject* folder = runtime->newFile(text("/tmp//a b/"));
                if (folder)
                    path = utf8(runtime->core()->atomToString(
                        t->getPublicProperty(folder->atom(), text("nativePath"))));
            } catch (const qvmplus::ScriptThrow& thrown) {
                frame.resumeAfterThrow();
                failure =
                    thrown.exception ? utf8(runtime->core()->atomToString(thrown.exception->atom())) : "?";
            }
        }
        EXPECT_EQ("", failure);
        EXPECT_EQ("/tmp/a b", path);
    });
}

TEST_F(NimbraRuntimeTest, MakesTheOneNativeApplication) {
    start();
    inRuntime([&] {
        qvmplus::ScriptObject* application = runtime->createNativeApplication();
        ASSERT_NE(nullptr, application);
        EXPECT_EQ(application, runtime->core()->nativeApplication());
        EXPECT_EQ("3.9.0.1380", utf8(runtime->core()->runtimeVersion()));
        // The application's own code runs as runtime code: every permission.
        auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(application);
        ASSERT_NE(nullptr, dispatcher);
        EXPECT_EQ(runtime->runtimeContext(), dispatcher->securityContextOf());

        // The owner-domain rule: code of the application object's own domain
        // gets every permission once the owner domain is trusted.
        SandboxDomain* owner = runtime->runtimeContext()->domain();
        owner->sandboxType = kSandboxRemote;
        SandboxDomain other(runtime->player()->settings().securityContexts(),
                            UrlResolution("http://b.example/x.qvf"), kSandboxRemote, true);
        RuntimeServices* services = runtime->services();
        EXPECT_NE(nullptr, services->checkPermission(text("clipboard"), owner));
        services->setOwnerDomainTrusted(true);
        EXPECT_EQ(nullptr, services->checkPermission(text("clipboard"), owner));
        EXPECT_NE(nullptr, services->checkPermission(text("clipboard"), &other));
        owner->sandboxType = kSandboxRuntime;
    });
}

TEST_F(NimbraRuntimeTest, TeardownClearsTheRuntimeAndDeletesWhatItOwns) {
    start();
    struct Probe : runtime::Deleteable {
        explicit Probe(std::vector<std::string>* log) : log(log) {}
        ~Probe() override { log->push_back("deleteable"); }
        std::vector<std::string>* log;
    };
    new Probe(&log);
    runtime->requestExit(3);
    runtime.reset();
    EXPECT_EQ(
        (std::vector<std::string>{"startPlatform plain", "exit 3", "deleteable", "holder", "runtime gone"}),
        log);
    EXPECT_FALSE(NimbraRuntime::isStarted());
    EXPECT_EQ(nullptr, NimbraRuntime::initialContentPath());
    EXPECT_EQ(0u, runtime::deleteableCount());
}

// A runtime started on a player it does not own (as the runner starts
// one): closed while the player lives, then deleted before it, it leaves
// the player no pointer to it.
TEST_F(NimbraRuntimeTest, APlayerThatOutlivesItsRuntimeKeepsNoPointerToIt) {
    class GuestRuntime : public NimbraRuntime {
    public:
        GuestRuntime(HXgc::GC* gc, CorePlayer* player) : NimbraRuntime(gc), guest_(player) {}
        ~GuestRuntime() override { teardownHolder(); }
        void start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                   bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) override {
            startCommon(applicationDirectory, contentPath, debuggerMode, debugBuiltin, debugHost, guest_,
                        &playerLibrary(), &maker_);
        }
        void startPlatform(bool, bool) override {}
        void setExitCode(int32_t) override {}
        void close() {
            teardownPlayer();
            teardownBase();
            teardownDeleteables();
        }

    private:
        CorePlayer* guest_;
        PlayerToplevelMaker maker_;
    };
    platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
    auto guest = std::make_unique<GuestRuntime>(gc, player());
    guest->start(utf16(appFolder()), utf16(appFolder() + "/Main.qvf"), false, false, nullptr);
    ASSERT_TRUE(NimbraRuntime::isStarted());
    EXPECT_EQ(player()->application().runtime(), guest.get());
    guest->close();
    EXPECT_EQ(player()->application().runtime(), nullptr);
    guest.reset();
    EXPECT_EQ(player()->application().runtime(), nullptr);
}

} // namespace
} // namespace player::testing
