// Content of several security domains in one player: each file runs the
// bridge scripts in the toplevel of its own domain. The parent content uses
// what the child content exposed through the bridge object a loader hands
// it; content of each sandbox asks Security about itself; the policy
// natives act on the caller's context.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "api/system/SandboxBridge.h"
#include "api/system/SecurityClass.h"
#include "api/system/SecurityDomainClass.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_system_bridge_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ErrorObject.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// Content of context runs while the frame is on the core's stack.
class RunningContent {
public:
    RunningContent(qvmplus::QvmCore* core, qvmplus::CodeContext* context) : core_(core) {
        frame_.previous = core->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(context) | qvmplus::ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame_;
    }
    ~RunningContent() { core_->callFrames = frame_.previous; }
    RunningContent(const RunningContent&) = delete;
    RunningContent& operator=(const RunningContent&) = delete;

private:
    qvmplus::QvmCore* core_;
    qvmplus::ScriptCallFrame frame_;
};

class SecurityWorldTest : public CorePlayerTest {
protected:
    // One content file with the bridge scripts read into a domain of its
    // own over the library's, in its domain's toplevel.
    struct Content {
        std::unique_ptr<ScriptPlayer> file;
        PlayerToplevel* toplevel = nullptr;
        std::unique_ptr<PlayerCodeContext> context;
        qvmplus::ScriptEnv* entry = nullptr;
        qvmplus::PoolObject* pool = nullptr;
        SecurityContext* security() const { return file->securityContext(); }
    };

    void SetUp() override {
        CorePlayerTest::SetUp();
        PlayerToplevel::setDefaultHost(&host);
    }
    void TearDown() override {
        PlayerToplevel::setDefaultHost(nullptr);
        (void)enterPlayer(*player(), [&] {
            player()->rootPlayer()->setSecurityContext(nullptr);
            for (auto& c : contents) c->file->setSecurityContext(nullptr);
        });
        contents.clear();
        CorePlayerTest::TearDown();
    }
    template <class Work>
    void inPlayer(Work&& work) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            if (!core) {
                core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
                player()->adoptVmCore(core);
            }
            work();
        }));
    }

    // createKind 1 makes file URLs localWithFile, 2 localWithNetwork.
    Content& load(const char* url, int createKind = 1) {
        auto content = std::make_unique<Content>();
        content->file = std::make_unique<ScriptPlayer>(&player()->contentHost());
        content->file->setSecurityContext(player()->settings().securityContexts()->contextForUrl(
            UrlResolution(url), 10, true, createKind, nullptr, 0, nullptr, true));
        content->toplevel = static_cast<PlayerToplevel*>(core->toplevelForPlayer(content->file.get()));
        qvmplus::DomainEnv* libraryEnv = content->toplevel->codeContext()->domainEnv;
        qvmplus::DomainEnv* env =
            qvmplus::DomainEnv::create(core, qvmplus::Domain::create(core, libraryEnv->domain()), libraryEnv);
        env->setToplevel(content->toplevel);
        content->context = std::make_unique<PlayerCodeContext>(content->file.get(), content->security(),
                                                               core->defaultCompatibilityFlags());
        content->context->domainEnv = env;
        const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_system_bridge_cases::blockInfo;
        qvmplus::TryFrame frame(core);
        try {
            qvmplus::BlockNativeInfo record(&info);
            content->pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), content->toplevel,
                env->domain(), &record, core->apiVersion());
            content->entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, content->toplevel,
                qvmplus::QbcEnv::create(core, content->pool, content->context.get()));
            qvmplus::CoreStartup::runEntryScript(core, content->entry);
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            ADD_FAILURE() << "loading: " << text(e.exception->atom());
        }
        contents.push_back(std::move(content));
        return *contents.back();
    }

    // A static method of one of the scripts' classes; a throw fails.
    Atom call(Content& c, const char* className, const char* method, std::vector<Atom> args = {}) {
        qvmplus::ClassClosure* cls = caseClassNamed(c.entry, c.pool, className);
        if (!cls) {
            ADD_FAILURE() << "no class " << className;
            return qvmplus::undefinedAtom;
        }
        qvmplus::TryFrame frame(core);
        try {
            const Atom f = c.toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1(method));
            args.insert(args.begin(), cls->atom());
            return core->atomToScriptObject(f)->call(int32_t(args.size() - 1), args.data());
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            ADD_FAILURE() << className << "." << method << ": " << text(e.exception->atom());
            return qvmplus::undefinedAtom;
        }
    }
    std::string callText(Content& c, const char* className, const char* method, std::vector<Atom> args = {}) {
        return text(call(c, className, method, std::move(args)));
    }
    std::string text(Atom a) { return qvmplus::UTF8StringCopy(core->atomToString(a)).c_str(); }
    Atom str(const char* s) { return core->internStaticLatin1(s)->atom(); }

    HeadlessToplevelHost host;
    PlayerToplevelMaker maker;
    PlayerQvmCore* core = nullptr;
    std::vector<std::unique_ptr<Content>> contents;
};

TEST_F(SecurityWorldTest, TheParentUsesTheChildsObjectOnlyThroughCopies) {
    std::string traced;
    TraceCapture capture(player());
    inPlayer([&] {
        Content& parent = load("http://parent.example/parent.qvf");
        Content& child = load("http://child.example/child.qvf");
        ASSERT_NE(parent.toplevel, child.toplevel);
        qvmplus::ScriptObject* exposed = core->atomToScriptObject(call(child, "BridgeChild", "expose"));
        ASSERT_NE(exposed, nullptr);

        // The loader's getters: nothing, the object itself to its own
        // domain, a bridge to any other.
        EXPECT_EQ(SandboxBridgeObject::bridgeFor(parent.toplevel, nullptr), qvmplus::nullObjectAtom);
        EXPECT_EQ(SandboxBridgeObject::bridgeFor(child.toplevel, exposed), exposed->atom());
        const Atom bridge = SandboxBridgeObject::bridgeFor(parent.toplevel, exposed);
        auto* bridgeObject = dynamic_cast<SandboxBridgeObject*>(core->atomToScriptObject(bridge));
        ASSERT_NE(bridgeObject, nullptr);
        EXPECT_EQ(bridgeObject->toplevel(), parent.toplevel);
        EXPECT_EQ(bridgeObject->target(), exposed);
        // Bridges of one toplevel share their type.
        EXPECT_EQ(
            core->atomToScriptObject(SandboxBridgeObject::bridgeFor(parent.toplevel, exposed))->vtable(),
            bridgeObject->vtable());

        call(parent, "BridgeParent", "exercise", {bridge});
        traced = capture.text();
        // The child's object is as it made it; it saw one call with three
        // copies, the first two one object, and a write to its own copy.
        EXPECT_EQ(callText(child, "BridgeChild", "report"), "child 3 2 1 false undefined true false");
    });
    EXPECT_EQ(traced, "nested 1 two 3\n"
                      "copy changed 30 exposed 3\n"
                      "twice true false\n"
                      "self false\n"
                      "pair true one\n"
                      "echo 3 parent's false false\n"
                      "echo call 1 false\n"
                      "called back from child 1\n"
                      "called back to child\n"
                      "made true true\n"
                      "broken true Error broken getter\n"
                      "deep true\n"
                      "holder undefined yes\n"
                      "date true 86400000\n"
                      "typed false 8\n"
                      "typed true 8\n"
                      "error true Error custom kept\n"
                      "pattern true\n"
                      "set undefined false true\n"
                      "delete false true\n"
                      "names callBack,echo,error,holder,maker,nested,pattern,typed,when\n"
                      "values 4\n");
}

TEST_F(SecurityWorldTest, CopiesKeepSharingRebuildErrorsAndStopAtTheDepthLimit) {
    inPlayer([&] {
        Content& a = load("http://one.example/a.qvf");
        Content& b = load("http://two.example/b.qvf");
        qvmplus::ClassClosure* objectA = a.toplevel->objectClass();
        qvmplus::ScriptObject* shared = objectA->constructNoArgs();
        a.toplevel->setPublicProperty(shared->atom(), core->internStaticLatin1("v"), core->intToAtom(7));

        // One call, one set of references: the object passed twice arrives
        // once, in b.
        Atom source[3] = {shared->atom(), shared->atom(), str("text")};
        Atom out[3] = {};
        copyAcrossToplevels(3, source, a.toplevel, b.toplevel, out);
        qvmplus::ScriptObject* copy = core->atomToScriptObject(out[0]);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, shared);
        EXPECT_EQ(out[1], out[0]);
        EXPECT_EQ(copy->toplevel(), b.toplevel);
        EXPECT_EQ(text(b.toplevel->getPublicProperty(out[0], core->internStaticLatin1("v"))), "7");
        EXPECT_EQ(text(out[2]), "text");

        // An Error of a arrives as an Error of b's class with its message.
        qvmplus::ClassClosure* errorA =
            a.toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassTypeError);
        Atom argv[3] = {errorA->atom(), str("bad"), core->intToAtom(9)};
        const Atom error = errorA->construct(2, argv);
        Atom errorCopy = qvmplus::undefinedAtom;
        copyAcrossToplevels(1, &error, a.toplevel, b.toplevel, &errorCopy);
        // (The two toplevels share their types: the prototypes tell them apart.)
        qvmplus::ClassClosure* errorB = b.toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassError);
        qvmplus::ClassClosure* errorOfA =
            a.toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassError);
        auto isErrorOf = [&](Atom value, qvmplus::ClassClosure* cls) {
            return b.toplevel->isInstanceOf(value, cls->atom()) == qvmplus::trueAtom;
        };
        EXPECT_TRUE(isErrorOf(errorCopy, errorB));
        EXPECT_FALSE(isErrorOf(errorCopy, errorOfA));
        EXPECT_EQ(core->atomToScriptObject(errorCopy)->toplevel(), b.toplevel);
        EXPECT_EQ(text(b.toplevel->getPublicProperty(errorCopy, core->internStaticLatin1("message"))), "bad");

        // An exception's copy throws b's Error.
        qvmplus::ScriptException* thrown = qvmplus::ErrorObject::newScriptException(core, error);
        qvmplus::ScriptException* across = copyExceptionAcross(thrown, a.toplevel, b.toplevel);
        EXPECT_TRUE(isErrorOf(across->atom(), errorB));

        // A graph nested deeper than the encoding allows raises, and the
        // error thrown to b's code is b's.
        qvmplus::ScriptObject* deep = objectA->constructNoArgs();
        for (int i = 0; i < 2000; i++) {
            qvmplus::ScriptObject* outer = objectA->constructNoArgs();
            a.toplevel->setPublicProperty(outer->atom(), core->internStaticLatin1("next"), deep->atom());
            deep = outer;
        }
        const Atom deepAtom = deep->atom();
        Atom deepCopy = qvmplus::undefinedAtom;
        qvmplus::TryFrame frame(core);
        try {
            copyAcrossToplevels(1, &deepAtom, a.toplevel, b.toplevel, &deepCopy);
            ADD_FAILURE() << "a graph 2000 deep was copied";
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            auto* raised = dynamic_cast<qvmplus::ErrorObject*>(core->atomToScriptObject(e.exception->atom()));
            ASSERT_NE(raised, nullptr);
            EXPECT_EQ(raised->errorID(), qvmplus::kStackOverflowError);
            qvmplus::TryFrame again(core);
            try {
                throwAcross(e.exception, a.toplevel, b.toplevel);
            } catch (const qvmplus::ScriptThrow& t) {
                again.resumeAfterThrow();
                EXPECT_TRUE(isErrorOf(t.exception->atom(), errorB));
                EXPECT_FALSE(isErrorOf(t.exception->atom(), errorOfA));
            }
        }

        // No proxy for a value that is no function.
        EXPECT_EQ(makeBridgeProxy(shared->atom(), qvmplus::nullObjectAtom, a.toplevel, b.toplevel),
                  qvmplus::nullObjectAtom);
    });
}

TEST_F(SecurityWorldTest, EachSandboxIsToldItsTypeAndWhetherLoadedCodeMayRun) {
    struct Row {
        const char* url;
        int createKind;
        int forcedType; // -1: the table's choice
        const char* expected;
    };
    const Row rows[] = {
        {"http://remote.example/a.qvf", 1, -1, "remote true false"},
        {"file:///content/with-file.qvf", 1, -1, "localWithFile true false"},
        {"file:///content/with-network.qvf", 2, -1, "localWithNetwork true false"},
        {"file:///content/trusted.qvf", 1, kSandboxLocalTrusted, "localTrusted true false"},
        {"http://runtime.example/r.qvf", 1, kSandboxRuntime, "runtime true false"},
        {"app:/main.qvf", 1, -1, "application false true"},
    };
    inPlayer([&] {
        for (const Row& row : rows) {
            Content& c = load(row.url, row.createKind);
            if (row.forcedType >= 0) c.security()->domain()->sandboxType = uint32_t(row.forcedType);
            EXPECT_EQ(callText(c, "SandboxProbe", "probe"), row.expected) << row.url;
        }
    });
}

TEST_F(SecurityWorldTest, AllowDomainLetsTheNamedDomainsScriptTheCaller) {
    inPlayer([&] {
        Content& caller = load("http://caller.example/c.qvf");
        Content& friendly = load("http://friend.example/f.qvf");
        Content& other = load("http://other.example/o.qvf");
        Content& numeric = load("http://12/n.qvf");
        auto reaches = [](Content& from, Content& to) {
            return SecurityContext::canAccess(from.security(), to.security(), 0);
        };
        EXPECT_FALSE(reaches(friendly, caller));
        EXPECT_EQ(callText(caller, "SandboxProbe", "allow", {str("friend.example")}), "allowed");
        EXPECT_TRUE(reaches(friendly, caller));
        EXPECT_FALSE(reaches(other, caller));
        EXPECT_FALSE(reaches(caller, friendly));
        // A number names the host of its decimal text.
        EXPECT_EQ(callText(caller, "SandboxProbe", "allow", {core->intToAtom(12)}), "allowed");
        EXPECT_TRUE(reaches(numeric, caller));
        EXPECT_FALSE(reaches(other, caller));
        EXPECT_EQ(callText(caller, "SandboxProbe", "allow", {str("*")}), "allowed");
        EXPECT_TRUE(reaches(other, caller));
        // The entries are the caller's, with no insecure flag.
        ASSERT_EQ(caller.security()->allowList.size(), 3u);
        EXPECT_EQ(caller.security()->allowList[0].url.url(), "http://friend.example");
        EXPECT_FALSE(caller.security()->allowList[0].insecureAllowed);
        EXPECT_TRUE(caller.security()->allowList[2].wildcard);

        // The caller's context is current only during the call; without an
        // argument nothing changes.
        SecurityContextScope outer(&player()->security(), other.security());
        EXPECT_EQ(callText(caller, "SandboxProbe", "allow", {str("late.example")}), "allowed");
        EXPECT_EQ(player()->security().currentContext(), other.security());
        {
            RunningContent running(core, caller.context.get());
            auto* natives = static_cast<qvmplus::SecurityClass*>(
                caller.toplevel->playerClassNamed("vantel.system:Security"));
            qvmplus::TryFrame frame(core);
            try {
                natives->allowDomain(nullptr, 0, nullptr);
                ADD_FAILURE() << "allowDomain() returned";
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                auto* error =
                    dynamic_cast<qvmplus::ErrorObject*>(core->atomToScriptObject(e.exception->atom()));
                ASSERT_NE(error, nullptr);
                EXPECT_EQ(error->errorID(), 2001);
            }
        }
        EXPECT_EQ(player()->security().currentContext(), other.security());
        EXPECT_EQ(caller.security()->allowList.size(), 4u);

        // Application content is refused before its argument is looked at;
        // other content looks at it.
        Content& application = load("app:/main.qvf");
        EXPECT_EQ(callText(application, "SandboxProbe", "allowNoisy"), "error 3207 Error #3207");
        EXPECT_EQ(player()->security().currentContext(), other.security());
        EXPECT_TRUE(application.security()->allowList.empty());
        EXPECT_EQ(callText(caller, "SandboxProbe", "allowNoisy"), "error 0 looked at");
    });
}

TEST_F(SecurityWorldTest, ExactSettingsLockOnceUsed) {
    inPlayer([&] {
        Content& c = load("http://exact.example/e.qvf");
        EXPECT_EQ(callText(c, "SandboxProbe", "exactSettings", {qvmplus::falseAtom}), "set false");
        EXPECT_EQ(callText(c, "SandboxProbe", "exactSettings", {qvmplus::trueAtom}), "set true");
        // Loading something decides a sandbox with the flag and locks it.
        c.security()->lockExactSettings();
        EXPECT_EQ(callText(c, "SandboxProbe", "exactSettings", {qvmplus::falseAtom}), "error 2054");
        EXPECT_TRUE(c.security()->getExactSettings());
    });
}

TEST_F(SecurityWorldTest, TheLegacyLoadingSwitchNeedsTheRootAndYieldsToTheAdministrator) {
    inPlayer([&] {
        Content& root = load("http://root.example/root.qvf");
        Content& stranger = load("http://stranger.example/s.qvf");
        player()->rootPlayer()->setSecurityContext(root.security());
        EXPECT_EQ(callText(stranger, "SandboxProbe", "legacyLoading", {qvmplus::trueAtom}),
                  "error 2110 false");
        EXPECT_EQ(callText(root, "SandboxProbe", "legacyLoading", {qvmplus::trueAtom}), "set true");
        EXPECT_TRUE(player()->contentHost().forbidLegacyContent());
        // The administrator's setting decides what is reported, and what
        // loads are refused, whatever script code set.
        player()->globals()->settings.disableQVM1Loading = 2;
        EXPECT_EQ(callText(root, "SandboxProbe", "legacyLoading", {qvmplus::trueAtom}), "set false");
        EXPECT_EQ(player()->contentHost().legacyContentSetting(), 2);
        player()->globals()->settings.disableQVM1Loading = 1;
        EXPECT_EQ(callText(root, "SandboxProbe", "legacyLoading", {qvmplus::falseAtom}), "set true");
        player()->globals()->settings.disableQVM1Loading = 0;
        EXPECT_EQ(callText(root, "SandboxProbe", "legacyLoading", {qvmplus::falseAtom}), "set false");
        // Root content that is no QL3 content: nobody may set it.
        root.security()->currentScriptContent = false;
        EXPECT_EQ(callText(root, "SandboxProbe", "legacyLoading", {qvmplus::trueAtom}), "error 2110 false");
    });
}

TEST_F(SecurityWorldTest, PolicyFilesAreRegisteredForTheCaller) {
    inPlayer([&] {
        Content& c = load("http://policy.example/p.qvf");
        qvmplus::ClassClosure* security = c.toplevel->playerClassNamed("vantel.system:Security");
        ASSERT_NE(security, nullptr);
        RunningContent running(core, c.context.get());
        auto* natives = static_cast<qvmplus::SecurityClass*>(security);
        natives->loadPolicyFile(core->internStaticLatin1(""));
        EXPECT_TRUE(player()->urlChecks().policyFileRegistrations().empty());
        natives->loadPolicyFile(core->internStaticLatin1("policy.example/crossdomain.xml"));
        ASSERT_EQ(player()->urlChecks().policyFileRegistrations().size(), 1u);
        EXPECT_EQ(player()->urlChecks().policyFileRegistrations()[0].url,
                  "http://policy.example/crossdomain.xml");
        EXPECT_EQ(player()->urlChecks().policyFileRegistrations()[0].context, c.security());
        // The page domain: no page here.
        EXPECT_EQ(callText(c, "SandboxProbe", "pageDomain"), "null");
    });
}

TEST_F(SecurityWorldTest, WithoutCallingContentTheNativesRaise2000AndTheCopiesGiveNull) {
    inPlayer([&] {
        Content& c = load("http://alone.example/a.qvf");
        auto* natives =
            static_cast<qvmplus::SecurityClass*>(c.toplevel->playerClassNamed("vantel.system:Security"));
        ASSERT_NE(natives, nullptr);
        qvmplus::String* text = core->internStaticLatin1("x");
        Atom argv[1] = {str("*")};
        const std::function<void()> calls[] = {
            [&] { natives->allowDomain(argv, 1, nullptr); },
            [&] { natives->allowInsecureDomain(argv, 1, nullptr); },
            [&] { natives->loadPolicyFile(text); },
            [&] { (void)natives->get_exactSettings(); },
            [&] { natives->set_exactSettings(true); },
            [&] { (void)natives->get_disableQVM1Loading(); },
            [&] { natives->set_disableQVM1Loading(true); },
            [&] { (void)natives->get_sandboxType(); },
            [&] { (void)natives->get_pageDomain(); },
            [&] { natives->showSettings(text); },
        };
        for (size_t i = 0; i < std::size(calls); i++) {
            int32_t id = -1;
            qvmplus::TryFrame frame(core);
            try {
                calls[i]();
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                auto* error =
                    dynamic_cast<qvmplus::ErrorObject*>(core->atomToScriptObject(e.exception->atom()));
                id = error ? error->errorID() : -2;
            }
            EXPECT_EQ(id, 2000) << "native " << i;
        }
        EXPECT_TRUE(c.security()->allowList.empty());
        qvmplus::ScriptObject* box = c.toplevel->objectClass()->constructNoArgs();
        auto* arrays = static_cast<qvmplus::ArrayClass*>(c.toplevel->arrayClass());
        EXPECT_EQ(natives->duplicateSandboxBridgeInputArguments(box->atom(), arrays->newArray(0)), nullptr);
        EXPECT_EQ(natives->duplicateSandboxBridgeOutputArgument(box->atom(), str("v")),
                  qvmplus::nullObjectAtom);
    });
}

TEST_F(SecurityWorldTest, ThePlayerMayMakeTheSecurityDomainThatContentThenReads) {
    inPlayer([&] {
        Content& c = load("http://domain.example/d.qvf");
        qvmplus::ClassClosure* cls = c.toplevel->playerClassNamed("vantel.system:SecurityDomain");
        ASSERT_NE(cls, nullptr);
        // No content runs: the player's construction is allowed and kept.
        Atom argv[1] = {cls->atom()};
        const Atom made = cls->construct(0, argv);
        auto* natives = static_cast<qvmplus::SecurityDomainClass*>(cls);
        EXPECT_EQ(natives->get_currentDomain(), nullptr);
        RunningContent running(core, c.context.get());
        EXPECT_EQ(natives->get_currentDomain()->atom(), made);
    });
}

TEST(PageDomainRule, SiteRootOfTheHostingPageUnlessTheSchemesDisagree) {
    struct Row {
        const char* page;
        const char* caller;
        const char* expected;
    };
    const Row rows[] = {
        {"http://Page.Example:8080/dir/index.html?q", "http://content.example/a.qvf",
         "http://Page.Example:8080/"},
        {"HTTPS://page.example:443/", "https://content.example/a.qvf", "HTTPS://page.example:443/"},
        {"ftp://page.example/index.html", "ftp://content.example/a.qvf", ""},
        {"https://page.example/index.html", "HTTPS://content.example/a.qvf", "https://page.example/"},
        {"https://page.example/index.html", "http://content.example/a.qvf", ""},
        {"http://page.example/index.html", "https://content.example/a.qvf", ""},
        {"http://user:secret@page.example/", "http://content.example/a.qvf", "http://page.example/"},
        {"file:///pages/index.html", "file:///content/a.qvf", ""},
        {"app:/index.html", "app:/a.qvf", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(qvmplus::SecurityClass::pageDomainFor(UrlResolution(row.page), row.caller), row.expected)
            << row.page;
}

} // namespace
} // namespace player::testing
