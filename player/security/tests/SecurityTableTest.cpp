// The context table's lookups and special contexts, the violation handling,
// the scopes, check requests, the legacy security handler and the policies.
#include <gtest/gtest.h>

#include "player/security/LegacySecurityObject.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityPattern.h"
#include "player/security/tests/SecurityTestSupport.h"

namespace player {
namespace {

using testing::SecurityWorld;

SecurityContext* find(SecurityWorld& w, const std::string& url, int version, int createKind,
                      bool currentScript = false) {
    return w.table.lookupOrCreate(UrlResolution(url), version, currentScript, 0, createKind, nullptr, 0,
                                  nullptr, false);
}

TEST(ContextTable, LocalFileOfTheOtherLocalKindIsRefused) {
    SecurityWorld w;
    SecurityContext* first = find(w, "file:///home/u/m.qvf", 9, kCreateLocalWithFile);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(find(w, "file:///home/u/m.qvf", 9, kCreateLocalWithFile), first);
    EXPECT_EQ(find(w, "file:///home/u/m.qvf", 9, kCreateLocalWithNetwork), nullptr);
    EXPECT_EQ(find(w, "file:///home/u/m.qvf", 9, kCreateLocalWithFile, true), nullptr)
        << "a differing currentScript flag refuses the lookup";
    EXPECT_EQ(find(w, "file:///home/u/other.qvf", 0, kCreateLocalWithFile), nullptr)
        << "no version: no creation";
}

TEST(ContextTable, ProvisionalContextIsAdoptedByTheFirstLoad) {
    SecurityWorld w;
    SecurityContext* provisional = w.table.provisionalContextForUrl(UrlResolution("file:///home/u/m.qvf"));
    ASSERT_TRUE(provisional->provisional);
    EXPECT_EQ(provisional->version, 5);
    EXPECT_EQ(w.table.provisionalContextForUrl(UrlResolution("file:///home/u/m.qvf")), provisional);
    size_t count = w.table.contexts().size();
    SecurityContext* loaded = find(w, "file:///home/u/m.qvf", 9, kCreateLocalWithNetwork);
    EXPECT_EQ(loaded, provisional);
    EXPECT_FALSE(loaded->provisional);
    EXPECT_EQ(loaded->version, 9);
    EXPECT_TRUE(loaded->getExactSettings());
    EXPECT_EQ(loaded->sandboxType(), kSandboxLocalWithNetwork)
        << "create kind 2 moves it to localWithNetwork";
    EXPECT_EQ(w.table.contexts().size(), count);
}

TEST(ContextTable, VersionIsRaisedNeverLowered) {
    SecurityWorld w;
    SecurityContext* c = find(w, "http://a.example.com/m.qvf", 8, kCreateLocalWithFile);
    EXPECT_EQ(find(w, "http://a.example.com/m.qvf", 10, kCreateLocalWithFile), c);
    EXPECT_EQ(c->version, 10);
    EXPECT_EQ(find(w, "http://a.example.com/m.qvf", 8, kCreateLocalWithFile), c);
    EXPECT_EQ(c->version, 10);
}

TEST(ContextTable, DomainsAreSharedByOriginAndScheme) {
    SecurityWorld w;
    SecurityContext* http = w.load("http://a.example.com/one.qvf", 6);
    SecurityContext* https = w.load("https://a.example.com/two.qvf", 6);
    SecurityContext* again = w.load("http://a.example.com/three.qvf", 9);
    EXPECT_NE(http, https) << "skip lookup gives every load its own context";
    EXPECT_NE(http->currentDomain, https->currentDomain);
    EXPECT_EQ(http->legacyDomain, https->legacyDomain);
    EXPECT_EQ(again->currentDomain, http->currentDomain);
    EXPECT_EQ(again->legacyDomain, nullptr);
    EXPECT_EQ(http->domain(), http->legacyDomain);
    EXPECT_EQ(again->domain(), again->currentDomain);
    EXPECT_NE(w.load("http://evil.a.example.com.net/x.qvf", 9)->currentDomain, http->currentDomain);
}

TEST(ContextTable, PrivateDomainsAreSharedWithNobody) {
    struct Private : SecuredContent {
        bool wantsPrivateDomain() const override { return true; }
    } content;
    SecurityWorld w;
    SecurityContext* shared = w.load("http://a.example.com/one.qvf", 9);
    SecurityContext* own = w.table.contextForUrl(UrlResolution("http://a.example.com/two.qvf"), 9, false, 1,
                                                 &content, 0, nullptr, true);
    EXPECT_NE(own->currentDomain, shared->currentDomain);
    EXPECT_EQ(own->currentDomain->policy(), nullptr);
    EXPECT_EQ(w.table.domains().size(), 1u);
}

TEST(ContextTable, OwnerModeSeparatesDomainsByCodeContextOwner) {
    SecurityWorld w;
    int ownerA = 0, ownerB = 0;
    UrlResolution url("http://a.example.com/m.qvf");
    SecurityContext* a = w.table.contextForUrl(url, 9, false, 1, nullptr, 1, &ownerA, true);
    SecurityContext* b = w.table.contextForUrl(url, 9, false, 1, nullptr, 1, &ownerB, true);
    SecurityContext* a2 = w.table.contextForUrl(url, 9, false, 1, nullptr, 1, &ownerA, true);
    EXPECT_NE(a->currentDomain, b->currentDomain);
    EXPECT_EQ(a->currentDomain, a2->currentDomain);
    EXPECT_EQ(w.table.findCodeContextOwner(a->currentDomain), &ownerA);
}

TEST(ContextTable, SpecialContexts) {
    SecurityWorld w;
    SecurityContext* settings = w.table.contextForUrl(UrlResolution(w.settings.settingsUrl + "?a=1"), 9,
                                                      false, 1, nullptr, 0, nullptr, true);
    EXPECT_EQ(settings, w.table.settingsContext());
    EXPECT_TRUE(settings->isDomainPrivileged());
    EXPECT_EQ(settings->version, 7);

    SecurityContext* base = w.load("http://host1/dir/movie.qvf", 9);
    SecurityContext* d1 = w.table.dynamicContext(base, false, false, nullptr);
    SecurityContext* d2 = w.table.dynamicContext(d1, true, true, nullptr);
    EXPECT_EQ(d1->urlText(), "http://host1/dir/movie.qvf/[[DYNAMIC]]/1");
    EXPECT_EQ(d2->urlText(), d1->urlText() + "/[[DYNAMIC]]/2");
    EXPECT_EQ(d2->effectiveUrlText(), base->urlText());
    EXPECT_EQ(d2->currentDomain, base->currentDomain);
    EXPECT_TRUE(d2->openTarget);

    SecurityContext* imported =
        w.table.importContext(base, UrlResolution("http://host2/lib.qvf"), false, nullptr);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->urlText(), "http://host1/[[IMPORT]]/host2/lib.qvf");
    EXPECT_EQ(imported->effectiveUrlText(), "http://host2/lib.qvf");
    EXPECT_EQ(imported->currentDomain, base->currentDomain);
    EXPECT_TRUE(imported->currentScriptContent);
    EXPECT_EQ(w.table.importContext(base, UrlResolution("http://host2/lib.qvf"), false, nullptr), imported);
    EXPECT_EQ(w.table.importContext(base, UrlResolution("lib.qvf"), false, nullptr), nullptr);
    EXPECT_EQ(w.table.importContext(w.load("file:movie", 9), UrlResolution("http://h/x"), false, nullptr),
              nullptr);

    SecurityContext* copy = w.table.cloneContext(base);
    EXPECT_TRUE(copy->cloned);
    EXPECT_EQ(copy->self, base);
    EXPECT_EQ(copy->currentDomain, base->currentDomain);
    EXPECT_EQ(w.table.lookupOrCreate(base->url, 0, false, 0, 0, nullptr, 0, nullptr, false), base)
        << "lookups skip copies";
}

TEST(ContextTable, DomainForHostText) {
    SecurityWorld w;
    SandboxDomain* byHost = w.table.domainForUrl("a.example.com");
    ASSERT_NE(byHost, nullptr);
    EXPECT_EQ(byHost, w.load("http://a.example.com/m.qvf", 9)->currentDomain);
    EXPECT_EQ(w.table.domainForUrl("file:///etc/passwd"), nullptr);
    EXPECT_EQ(w.table.domainForUrl("rtmp://a.example.com/app"), nullptr);
    EXPECT_EQ(w.table.domainForUrl("10.0.0.1")->origin.host(), "10.0.0.1");
}

TEST(ContextTable, RemovalUnlinks) {
    SecurityWorld w;
    SecurityContext* base = w.load("http://a.example.com/m.qvf", 9);
    SecurityContext* child = w.table.dynamicContext(base, false, false, nullptr);
    w.player.setCurrentContext(base);
    w.table.removeContext(base);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(w.player.currentContext(), nullptr);
    EXPECT_EQ(w.table.contexts().size(), 1u);
    SandboxDomain* domain = child->currentDomain;
    w.table.removeDomain(domain);
    EXPECT_EQ(child->currentDomain, nullptr);
    EXPECT_FALSE(SecurityContext::canAccess(child, w.load("http://b/x", 9), 1));
}

TEST(LocalViolation, LegacyActionFalseEndsTheDialogsWithoutShowing) {
    SecurityWorld w;
    w.settings.localFileLegacyAction = 2;
    w.player.debugger = true;
    SecurityContext* local = w.load("file:///home/u/m.qvf", 6);
    SecurityContext* remote = w.load("http://a.example.com/m.qvf", 6);
    EXPECT_FALSE(SecurityContext::canAccess(local, remote, 1));
    EXPECT_EQ(w.table.dialogState(), 2);
    EXPECT_TRUE(w.player.dialogs.empty());
    EXPECT_FALSE(SecurityContext::canAccess(local, remote, 1));
    EXPECT_TRUE(w.player.dialogs.empty());
}

TEST(LocalViolation, DialogIsRaisedOnceWithADebuggerAndItsAnswerComesFromTheSettings) {
    SecurityWorld w;
    w.player.debugger = true;
    w.settings.localSecurityDialogAnswer = 2;
    SecurityContext* local = w.load("file:///home/u/m%20x.qvf", 6);
    SecurityContext* remote = w.load("http://a.example.com/m.qvf", 6);
    {
        DialogFlagScope noDialogs(&w.player, false);
        EXPECT_FALSE(SecurityContext::canAccess(local, remote, 1));
        EXPECT_EQ(w.table.dialogState(), 0);
    }
    EXPECT_FALSE(SecurityContext::canAccess(local, remote, 0));
    EXPECT_EQ(w.table.dialogState(), 0) << "mode 0 runs no handling";
    EXPECT_FALSE(SecurityContext::canAccess(local, remote, 1));
    ASSERT_EQ(w.player.dialogs.size(), 1u);
    EXPECT_EQ(w.player.dialogs[0], "/home/u/m x.qvf|a.example.com|other");
    EXPECT_EQ(w.player.stored, (std::vector<std::string>{"localSecPath", "localSecPathTime"}));
    ASSERT_EQ(w.player.opened.size(), 1u);
    EXPECT_EQ(w.player.opened[0],
              w.settings.settingsBaseUrl + w.settings.localSecurityPagePath + "en_user _blank");
    EXPECT_EQ(w.table.dialogState(), 2);
    EXPECT_FALSE(SecurityContext::canAccess(local, remote, 1));
    EXPECT_EQ(w.player.dialogs.size(), 1u);
}

TEST(LocalViolation, CurrentContentShowsNothing) {
    SecurityWorld w;
    w.player.debugger = true;
    EXPECT_FALSE(SecurityContext::canAccess(w.load("file:///x.qvf", 9), w.load("http://a/x.qvf", 9), 1));
    EXPECT_TRUE(w.player.dialogs.empty());
    EXPECT_EQ(w.table.dialogState(), 0);
}

TEST(Scopes, EnterRestoreAndNest) {
    SecurityWorld w;
    SecurityContext* a = w.load("http://a/x.qvf", 9);
    SecurityContext* b = w.load("http://b/x.qvf", 9);
    {
        SecurityContextScope outer(&w.player, a);
        EXPECT_TRUE(outer.active());
        EXPECT_EQ(w.player.currentContext(), a);
        EXPECT_EQ(w.player.currentLegacyContext(), a);
        {
            SecurityContextScope same(&w.player, a);
            EXPECT_FALSE(same.active()) << "the current context itself changes nothing";
            SecurityContextScope inner(&w.player, b);
            EXPECT_EQ(w.player.currentContext(), b);
            {
                NoSecurityContextScope none(&w.player);
                EXPECT_EQ(w.player.currentContext(), nullptr);
            }
            EXPECT_EQ(w.player.currentContext(), b);
            b->openTarget = true;
            SecurityContextScope open(&w.player, b);
            EXPECT_FALSE(open.active());
        }
        EXPECT_EQ(w.player.currentContext(), a);
        EXPECT_EQ(w.player.currentLegacyContext(), a);
    }
    EXPECT_EQ(w.player.currentContext(), nullptr);
}

TEST(Scopes, CopiesOfTheRootKeepTheCallerForOldContent) {
    SecurityWorld w;
    SecurityContext* old = w.load("http://a/x.qvf", 6);
    SecurityContext* copy = w.table.cloneContext(w.load("http://a/y.qvf", 6));
    SecurityContextScope caller(&w.player, old);
    {
        SecurityContextScope scope(&w.player, copy);
        EXPECT_TRUE(scope.active());
        EXPECT_EQ(w.player.currentContext(), copy);
        EXPECT_EQ(w.player.currentLegacyContext(), old);
    }
    SecurityContext* current = w.load("http://a/z.qvf", 9);
    SecurityContext* currentCopy = w.table.cloneContext(w.load("http://a/w.qvf", 9));
    SecurityContextScope caller2(&w.player, current);
    SecurityContextScope scope(&w.player, currentCopy);
    EXPECT_FALSE(scope.active());
}

TEST(Scopes, SettingsScopeRunsInTheSettingsContextInsideACallFrame) {
    SecurityWorld w;
    SecurityContext* a = w.load("http://a/x.qvf", 9);
    SecurityContextScope caller(&w.player, a);
    {
        SettingsScope settings(&w.player);
        EXPECT_EQ(w.player.frames, 1);
        EXPECT_EQ(w.player.currentContext(), w.table.settingsContext());
    }
    EXPECT_EQ(w.player.frames, 0);
    EXPECT_EQ(w.player.currentContext(), a);
}

struct CountingRequest : SecurityCheckRequest {
    using SecurityCheckRequest::SecurityCheckRequest;
    static inline int destroyed = 0;
    ~CountingRequest() override { ++destroyed; }
};

TEST(CheckRequests, CompleteOnceAndOnlyWhileThePlayerRuns) {
    SecurityWorld w;
    static int calls, lastResult;
    calls = 0;
    auto callback = [](SecurityCheckRequest*, int result) {
        ++calls;
        lastResult = result;
    };
    CountingRequest::destroyed = 0;
    auto* request = new CountingRequest(&w.player, nullptr, callback, "http://a:80/x", "https://b:443/y",
                                        "m1", "m2", 0, false, false);
    EXPECT_EQ(request->firstUrl(), "http://a/x");
    EXPECT_EQ(request->secondUrl(), "https://b/y");
    SecurityCheckRequest::complete(request, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(CountingRequest::destroyed, 1);

    w.player.closing = true;
    SecurityCheckRequest::complete(
        new CountingRequest(&w.player, nullptr, callback, "http://a/", "http://b/", "", "", 0, false, false),
        0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CountingRequest::destroyed, 2);

    SandboxDomain* domain = w.load("http://a/x.qvf", 9)->currentDomain;
    domain->queueRequest(new CountingRequest(&w.player, nullptr, callback, "", "", "", "", 0, false, false));
    EXPECT_TRUE(domain->hasPendingRequests());
    w.table.dropPendingRequests();
    EXPECT_FALSE(domain->hasPendingRequests());
    EXPECT_EQ(CountingRequest::destroyed, 3);
    EXPECT_EQ(calls, 1);
}

TEST(LegacySecurity, AllowDomainFillsTheListsByVersion) {
    SecurityWorld w;
    using Kind = LegacyResult::Kind;
    EXPECT_FALSE(
        legacySecurityObjectHandler(&w.player, kLegacyAllowDomain, {LegacyArgument::ofText("*")}).boolean)
        << "no current context";

    SecurityContext* old = w.load("http://a/x.qvf", 6);
    {
        SecurityContextScope scope(&w.player, old);
        LegacyResult result = legacySecurityObjectHandler(
            &w.player, kLegacyAllowDomain,
            {LegacyArgument::ofText("*"), LegacyArgument{}, LegacyArgument::ofText("b.com")});
        EXPECT_EQ(result.kind, Kind::Bool);
        EXPECT_TRUE(result.boolean);
        ASSERT_EQ(old->allowList.size(), 1u);
        EXPECT_TRUE(old->allowList[0].wildcard);
        EXPECT_TRUE(old->allowList[0].insecureAllowed) << "version 6 allows insecure access";
        ASSERT_EQ(old->currentDomain->allowList.size(), 1u);
        ASSERT_EQ(old->legacyDomain->allowList.size(), 1u);
        EXPECT_EQ(old->legacyDomain->allowList[0].url.url(), "http://b.com");
        EXPECT_FALSE(legacySecurityObjectHandler(&w.player, kLegacyAllowDomain, {LegacyArgument{}}).boolean);
    }
    SecurityContext* v7 = w.load("http://c/x.qvf", 7);
    SecurityContext* v9 = w.load("http://d/x.qvf", 9);
    {
        SecurityContextScope scope(&w.player, v7);
        legacySecurityObjectHandler(&w.player, kLegacyAllowDomain, {LegacyArgument::ofText("b.com")});
        EXPECT_FALSE(v7->currentDomain->allowList.at(0).insecureAllowed);
        EXPECT_TRUE(v7->allowList.empty());
    }
    {
        SecurityContextScope scope(&w.player, v9);
        legacySecurityObjectHandler(&w.player, kLegacyAllowInsecureDomain,
                                    {LegacyArgument::ofText("https://b.com")});
        EXPECT_TRUE(v9->allowList.at(0).insecureAllowed);
        EXPECT_EQ(v9->allowList.at(0).url.url(), "https://b.com");
        EXPECT_EQ(v9->currentDomain->allowList.size(), 1u);
    }
}

TEST(LegacySecurity, PolicyFilesSandboxTypeAndSettingsOperations) {
    SecurityWorld w;
    using Kind = LegacyResult::Kind;
    EXPECT_EQ(legacySecurityObjectHandler(&w.player, kLegacySandboxType, {}).kind, Kind::NotStored);
    SecurityContext* local = w.load("file:///x.qvf", 9, kCreateLocalWithNetwork);
    {
        SecurityContextScope scope(&w.player, local);
        EXPECT_EQ(legacySecurityObjectHandler(&w.player, kLegacySandboxType, {}).text, "localWithNetwork");
        EXPECT_TRUE(legacySecurityObjectHandler(&w.player, kLegacyLoadPolicyFile,
                                                {LegacyArgument::ofText("a.com/crossdomain.xml")})
                        .boolean);
        EXPECT_FALSE(
            legacySecurityObjectHandler(&w.player, kLegacyLoadPolicyFile, {LegacyArgument::ofText("")})
                .boolean);
        EXPECT_EQ(w.player.policyFiles, (std::vector<std::string>{"http://a.com/crossdomain.xml"}));
        EXPECT_EQ(
            legacySecurityObjectHandler(&w.player, kLegacySettingsHostText, {LegacyArgument::ofText("x")})
                .kind,
            Kind::NotStored)
            << "settings operations need the settings sandbox";
        EXPECT_EQ(
            legacySecurityObjectHandler(&w.player, kLegacySettingsRequest, {LegacyArgument::ofNumber(1)})
                .kind,
            Kind::NotStored);
    }
    SettingsScope settings(&w.player);
    auto hostText = [&](const char* text) {
        return legacySecurityObjectHandler(&w.player, kLegacySettingsHostText, {LegacyArgument::ofText(text)})
            .text;
    };
    EXPECT_EQ(hostText("http:a b/c"), "http:a%20b%2Fc");
    EXPECT_EQ(hostText("https:10.0.0.1"), "https:10.0.0.1");
    EXPECT_EQ(hostText("x.com"), "x%2Ecom");
    EXPECT_EQ(
        legacySecurityObjectHandler(&w.player, kLegacySettingsRequest, {LegacyArgument::ofNumber(1)}).kind,
        Kind::Undefined);
    EXPECT_EQ(w.player.modalWaits, 1);
    EXPECT_EQ(legacySecurityObjectHandler(&w.player, 9, {}).kind, Kind::NotStored);
}

TEST(Policies, LoadChecks) {
    SecurityWorld w;
    SecurityContext* remote = w.load("http://a/x.qvf", 9);
    SecurityContext* app = w.load("app:/a.qvf", 9);
    SecurityContext* app2 = w.load("app:/b.qvf", 9);
    SecurityContext* file = w.load("file:///f.qvf", 9);
    SecurityContext* net = w.load("file:///n.qvf", 9, kCreateLocalWithNetwork);
    SecurityContext* trusted = w.load("file:///t.qvf", 6);
    w.settings.localFileLegacyAction = 3;
    trusted = w.load("file:///t2.qvf", 6);
    ASSERT_EQ(trusted->sandboxType(), kSandboxLocalTrusted);
    SecurityContext* runtime = w.load("http://rt/x.qvf", 9);
    runtime->currentDomain->makeRuntime(nullptr);
    SandboxPolicy* appPolicy = app->domainPolicy();
    EXPECT_EQ(appPolicy->loadedLoadCheck(remote, app), kErrorCannotLoadOtherLocalType);
    EXPECT_EQ(appPolicy->loadedLoadCheck(app2, app), 0);
    EXPECT_EQ(appPolicy->loadedLoadCheck(runtime, app), 0);
    SandboxPolicy* localPolicy = file->domainPolicy();
    EXPECT_EQ(localPolicy->loadedLoadCheck(net, file), kErrorCannotLoadOtherLocalType);
    EXPECT_EQ(localPolicy->loadedLoadCheck(file, net), kErrorCannotLoadOtherLocalType);
    EXPECT_EQ(localPolicy->loadedLoadCheck(trusted, file), 0);
    EXPECT_EQ(localPolicy->loadedLoadCheck(trusted, net), 0);
    EXPECT_EQ(remote->domainPolicy(), nullptr);
    EXPECT_TRUE(runtime->currentDomain->hasTrustFlag());
}

TEST(Policies, ApplicationSettingsAndNames) {
    struct Host : ApplicationHost {
        std::string applicationId() const override { return "com.example.game"; }
        std::string publisherId() const override { return "PUB1"; }
        std::optional<std::string> applicationConnectionName() const override {
            return "app#com.example.game";
        }
        std::string storageRoot() const override { return "/data/store"; }
    } host;
    RuntimeSandboxPolicy runtimePolicy(&host);
    EXPECT_EQ(runtimePolicy.localConnectionName(nullptr), "runtime#com.example.game.PUB1");
    EXPECT_EQ(RuntimeSandboxPolicy(nullptr).localConnectionName(nullptr), "runtime##runtime");

    SecurityWorld w;
    SecurityContextTable table(&w.player, &w.settings, &w.enforcement, &host);
    SecurityContext* app =
        table.contextForUrl(UrlResolution("app:/a.qvf"), 9, false, 1, nullptr, 0, nullptr, true);
    SecurityContext* remote =
        table.contextForUrl(UrlResolution("http://a/x.qvf"), 9, false, 1, nullptr, 0, nullptr, true);
    SandboxPolicy* policy = app->domainPolicy();
    EXPECT_EQ(policy->sharedObjectRoot(app), "/data/store/com.example.game.PUB1/Local Store");
    EXPECT_EQ(policy->sharedObjectFolder(app), "#SharedObjects");
    EXPECT_EQ(policy->sharedObjectAppPath(app), "#appid/com.example.game");
    EXPECT_EQ(policy->localConnectionName(app), "app#com.example.game");
    EXPECT_EQ(policy->sharedObjectRoot(remote), std::nullopt);
    EXPECT_TRUE(policy->storeSetting(app, "allow", {}, false));

    using Kind = SettingAnswer::Kind;
    struct AnswerCase {
        const char* name;
        SettingAnswer refused, granted;
    };
    const AnswerCase cases[] = {
        {"allow", {Kind::Bool, 0}, {Kind::Bool, 1}},
        {"defaultalways", {Kind::Bool, 0}, {Kind::Bool, 1}},
        {"p2palways", {Kind::Bool, 0}, {Kind::Bool, 1}},
        {"klimit", {Kind::Int, -2}, {Kind::Int, -2}},
        {"windowlessDisable", {Kind::Bool, 0}, {Kind::Bool, 0}},
        {"gain", {Kind::Null, 0}, {Kind::Null, 0}},
        {"Allow", {Kind::Null, 0}, {Kind::Null, 0}},
    };
    for (const AnswerCase& c : cases) {
        SettingAnswer out{Kind::Int, 99};
        w.settings.applicationPrivacy = ApplicationPrivacyAnswer::Refuse;
        ASSERT_TRUE(policy->answerSetting(app, c.name, out));
        EXPECT_EQ(out, c.refused) << c.name;
        w.settings.applicationPrivacy = ApplicationPrivacyAnswer::Grant;
        ASSERT_TRUE(policy->answerSetting(app, c.name, out));
        EXPECT_EQ(out, c.granted) << c.name;
    }
    SettingAnswer out;
    EXPECT_FALSE(policy->answerSetting(remote, "allow", out)) << "only application content gets answers";
}

TEST(ExactSettings, OwnBytesFromVersionEightDomainBytesBefore) {
    SecurityWorld w;
    SecurityContext* v8 = w.load("http://a/x.qvf", 8);
    SecurityContext* v7a = w.load("http://b/x.qvf", 7);
    SecurityContext* v7b = w.load("http://b/y.qvf", 7);
    EXPECT_TRUE(v8->getExactSettings());
    v8->lockExactSettings();
    v8->setExactSettings(false);
    EXPECT_TRUE(v8->getExactSettings());
    v7a->setExactSettings(true);
    EXPECT_TRUE(v7b->getExactSettings()) << "shared through the domain";
    v7b->lockExactSettings();
    EXPECT_TRUE(v7a->isExactSettingsLocked());
}

TEST(SecurityPattern, QuotedTextMatchesOnlyItself) {
    for (std::string text : {std::string("a.b*c"), std::string("(x|y) #z"), std::string("\\E\\Q["),
                             std::string("nul\0byte", 8)}) {
        auto pattern = SecurityPattern::compile("^" + SecurityPattern::quote(text) + "$", true);
        ASSERT_NE(pattern, nullptr) << text;
        EXPECT_TRUE(pattern->match(text).has_value()) << text;
        EXPECT_FALSE(pattern->match(text + "x").has_value()) << text;
        EXPECT_FALSE(pattern->match("axb*c").has_value());
    }
    EXPECT_EQ(SecurityPattern::compile("(", false), nullptr);
}

} // namespace
} // namespace player
