// The player's URL decisions: the classification of URLs by context and
// request kind, the security checks of other domains' data, script access
// between contexts and to the hosting page, navigation and window names,
// URL-encoded variables and level targets, and the URL request queue.
#include <optional>
#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlEncoded.h"
#include "player/core/UrlSecurity.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/VantelString.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

// The platform's answers the URL decisions ask for, and what they told it.
class UrlTestPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    bool securityDebuggerAttached() const override { return true; }
    void noteLocalSecurityDialog(const std::string& accessor, const std::string* target, bool) override {
        dialogs.push_back(accessor + " -> " + (target ? *target : "<none>"));
    }
    void reportSecurityViolation(int, const std::string& first, const std::string& second) override {
        reports.push_back(first + " | " + second);
    }
    int32_t hostPageForScripting(std::string& url) override {
        url = hostPage.value_or("");
        return hostPage ? 0 : 1;
    }
    int32_t hostPageForNavigation(std::string& url) override { return hostPageForScripting(url); }
    std::vector<std::string> dialogs;
    std::vector<std::string> reports;
    std::optional<std::string> hostPage;
};

// What a native function saw, and the clip it was called on.
struct CallLog {
    int calls = 0;
    std::vector<std::string> arguments;
    uintptr_t thisWord = 0;
};
CallLog gCalls;

void recordingNative(LegacyPlayer& player, LegacyNativeCall& call) {
    ++gCalls.calls;
    gCalls.thisWord = call.thisAtom.word();
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        VantelString text;
        player.atomToVantelString(call.argument(i), text);
        gCalls.arguments.emplace_back(text.c_str());
    }
}

class CoreUrlTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(new UrlTestPlayer(globals.get(), gc));
        gCalls = CallLog();
    }
    UrlTestPlayer& p() { return *static_cast<UrlTestPlayer*>(player()); }
    // A context of content loaded from the URL (create kind 1 gives
    // local-with-file for file URLs, 2 local-with-network).
    SecurityContext* context(const char* url, int version = 9, int createKind = kCreateLocalWithFile) {
        return p().settings().securityContexts()->contextForUrl(UrlResolution(url), version, false,
                                                                createKind, nullptr, 0, nullptr, true);
    }
    // A fresh player whose root movie has the version (the first header
    // fixes it for the player's life).
    void freshPlayer(int version) {
        platform = std::make_unique<HeadlessPlatform>(new UrlTestPlayer(globals.get(), gc));
        loadRootVersion(version);
    }
    void loadRootVersion(int version) {
        uint8_t header[8] = {'U', 'Q', 'V', uint8_t(version), 64, 0, 0, 0};
        inCollector(gc, [&] { p().rootPlayer()->pushData(header, 8, 1); });
        ASSERT_EQ(p().rootContentVersion(), version);
    }
    template <class Body>
    void inPlayer(Body&& body) {
        ASSERT_TRUE(enterPlayer(p(), [&] { body(p()); }));
    }
};

// ---- Classification

TEST_F(CoreUrlTest, EveryClassificationFromAUrlOfItsOwn) {
    p().settings().securitySettings().adminTrustPaths = {"/trusted"};
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    SecurityContext* withFile = context("file:///home/u/m.qvf", 7);
    SecurityContext* withNetwork = context("file:///home/u/n.qvf", 9, kCreateLocalWithNetwork);
    SecurityContext* trusted = context("file:///trusted/m.qvf");
    SecurityContext* application = context("app:/main.qvf");
    ASSERT_EQ(withFile->sandboxType(), kSandboxLocalWithFile);
    ASSERT_EQ(withNetwork->sandboxType(), kSandboxLocalWithNetwork);
    ASSERT_EQ(trusted->sandboxType(), kSandboxLocalTrusted);
    ASSERT_EQ(application->sandboxType(), kSandboxApplication);
    using K = PlayerUrlChecks::UrlRequestKind;
    struct Case {
        const char* name;
        SecurityContext* context;
        const char* url;
        int32_t kind;
        int32_t expected;
    } cases[] = {
        {"no URL", remote, "", K::kUrlKindLoad, 0},
        {"no context", nullptr, "http://b.example.com/", K::kUrlKindLoad, 0},
        {"a plain load", remote, "http://b.example.com/d.txt", K::kUrlKindLoad, 1},
        {"http on port 21", remote, "http://b.example.com:21/", K::kUrlKindLoad, 9},
        {"ftp on port 21", remote, "ftp://b.example.com:21/", K::kUrlKindLoad, 1},
        {"port 6000", remote, "http://b.example.com:6000/", K::kUrlKindLoad, 9},
        {"port 5999", remote, "http://b.example.com:5999/", K::kUrlKindLoad, 1},
        {"port 6001", remote, "http://b.example.com:6001/", K::kUrlKindLoad, 1},
        {"ports do not bind local-trusted content", trusted, "http://b.example.com:6000/", K::kUrlKindLoad,
         1},
        {"a dot before the colon", remote, "a.b:c", K::kUrlKindLoad, 7},
        {"mhtml", remote, "mhtml:http://b.example.com/x", K::kUrlKindNavigate, 7},
        {"telnet from local-with-file", withFile, "telnet://b.example.com", K::kUrlKindNavigate, 6},
        {"telnet from remote", remote, "telnet://b.example.com", K::kUrlKindNavigate, 1},
        {"a scripting URL loaded", remote, "javascript:x()", K::kUrlKindLoad, 10},
        {"a scripting URL for data", remote, "vbscript:x", K::kUrlKindObjectData, 10},
        {"a scripting URL navigated", remote, "javascript:x()", K::kUrlKindNavigate, 1},
        {"remote reading a file", remote, "file:///etc/passwd", K::kUrlKindLoad, 5},
        {"local-with-file reading a file", withFile, "file:///home/u/d.txt", K::kUrlKindLoad, 1},
        {"local-with-network loading a file", withNetwork, "file:///home/u/d.qvf", K::kUrlKindLoad, 1},
        {"local-with-network reading file data", withNetwork, "file:///home/u/d.txt", K::kUrlKindObjectData,
         5},
        {"local-with-network navigating to a file", withNetwork, "file:///home/u/d.txt", K::kUrlKindNavigate,
         5},
        {"local-with-network reading http", withNetwork, "http://b.example.com/", K::kUrlKindObjectData, 1},
        {"local-trusted reading a file", trusted, "file:///home/u/d.txt", K::kUrlKindObjectData, 1},
        {"application content", application, "file:///home/u/d.txt", K::kUrlKindObjectData, 1},
    };
    inPlayer([&](CorePlayer& player) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(player.urlChecks().classifyUrl(c.url, c.context, c.kind), c.expected);
        }
        // A privileged request from a context that is not privileged, and
        // the same while the user acts.
        EXPECT_EQ(player.urlChecks().classifyUrl("http://b.example.com/", remote, K::kUrlKindLoad, true), 11);
        EXPECT_EQ(player.urlChecks().classifyUrl("http://b.example.com/", application, K::kUrlKindLoad, true),
                  1);
        player.urlChecks().setUserActionInProgress(true);
        EXPECT_EQ(player.urlChecks().classifyUrl("http://b.example.com/", remote, K::kUrlKindLoad, true), 1);
        player.urlChecks().setUserActionInProgress(false);
        EXPECT_EQ(player.urlChecks().localSandboxMode(), 0);
    });
}

TEST_F(CoreUrlTest, LocalWithFileContentReachingTheNetworkRaisesTheLocalDialog) {
    SecurityContext* withFile = context("file:///home/u/m.qvf", 7);
    inPlayer([&](CorePlayer& player) {
        EXPECT_EQ(
            player.urlChecks().classifyUrl("file:///home/u/d.txt", withFile, PlayerUrlChecks::kUrlKindLoad),
            1);
        EXPECT_TRUE(p().dialogs.empty());
        EXPECT_EQ(player.urlChecks().classifyUrl("http://b.example.com/d.txt", withFile,
                                                 PlayerUrlChecks::kUrlKindLoad),
                  6);
    });
    ASSERT_EQ(p().dialogs.size(), 1u);
    EXPECT_NE(p().dialogs[0].find("/home/u/m.qvf -> b.example.com"), std::string::npos) << p().dialogs[0];
}

// ---- Security checks

TEST_F(CoreUrlTest, ChecksOfOtherDomainsWaitForAPolicyFileThatNeverComes) {
    SecurityContext* remote = context("http://www.example.com/m.qvf");
    SecurityContext* withFile = context("file:///home/u/m.qvf");
    SecurityContext* withNetwork = context("file:///home/u/n.qvf", 9, kCreateLocalWithNetwork);
    struct Case {
        SecurityContext* context;
        const char* url;
        int expected;
        bool policyFile;
    } cases[] = {
        {remote, "http://www.example.com/data.txt", 1, false},
        {remote, "data.txt", 1, false}, // resolved against the content's URL
        {remote, "http://cdn.example.com/data.txt", 4, true},
        {remote, "https://www.example.com/data.txt", 4, true}, // https from http content
        {remote, "www.example.com:843", 4, true},              // a socket
        {remote, "mailto:x@example.com", 1, false},            // no listed scheme: nothing to protect
        {withFile, "http://cdn.example.com/", 1, false},
        {withNetwork, "file:///home/u/x.txt", 1, false},
        {withNetwork, "http://cdn.example.com/", 4, true},
    };
    // A provider that refuses every check, as the player does without one,
    // and counts the checks that reached it.
    struct Refusing : PolicyFileProvider {
        std::vector<std::string> urls;
        void checkPolicy(SecurityCheckRequest* check, const std::string& url) override {
            urls.push_back(url);
            SecurityCheckRequest::complete(check, 0);
        }
        int verdictNow(SecurityCheckRequest*, const std::string& url) override {
            urls.push_back(url);
            return 0;
        }
    } provider;
    inPlayer([&](CorePlayer& player) {
        player.urlChecks().setPolicyFileProvider(&provider);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            provider.urls.clear();
            EXPECT_EQ(player.security().checkUrlSecurityNow(c.context, c.url), c.expected);
            EXPECT_EQ(provider.urls.size(), c.policyFile ? 1u : 0u);
        }
        player.urlChecks().setPolicyFileProvider(nullptr);
    });
}

// With a policy provider, asynchronous checks wait for its answer; a
// synchronous one takes what it can say at once, and one it cannot answer
// without a document is dropped (3), never answered later into the
// finished call.
TEST_F(CoreUrlTest, APolicyProviderAnswersChecksNowOrLater) {
    struct Provider : PolicyFileProvider {
        int now = -1;
        std::vector<SecurityCheckRequest*> held;
        void checkPolicy(SecurityCheckRequest* check, const std::string&) override { held.push_back(check); }
        int verdictNow(SecurityCheckRequest*, const std::string&) override { return now; }
    } provider;
    SecurityContext* remote = context("http://www.example.com/m.qvf");
    inPlayer([&](CorePlayer& player) {
        player.urlChecks().setPolicyFileProvider(&provider);
        EXPECT_EQ(player.security().checkUrlSecurityNow(remote, "http://cdn.example.com/a.txt"), 3);
        provider.now = 1;
        EXPECT_EQ(player.security().checkUrlSecurityNow(remote, "http://cdn.example.com/a.txt"), 1);
        provider.now = 0;
        EXPECT_EQ(player.security().checkUrlSecurityNow(remote, "http://cdn.example.com/a.txt"), 4);
        EXPECT_TRUE(provider.held.empty());
        int answered = -1;
        auto* check = new SecurityCheckRequest(
            &player.security(), remote,
            [](SecurityCheckRequest* r, int result) { *static_cast<int*>(r->userData) = result; },
            remote->urlText(), "http://cdn.example.com/b.txt", "", "", 1, false, false);
        check->userData = &answered;
        player.urlChecks().checkUrlSecurity(check);
        ASSERT_EQ(provider.held.size(), 1u);
        EXPECT_EQ(answered, -1);
        SecurityCheckRequest::complete(provider.held[0], 1);
        EXPECT_EQ(answered, 1);
        player.urlChecks().setPolicyFileProvider(nullptr);
    });
}

// A check that grants by the loose domain comparison never lets one site
// under a public suffix read another's data.
TEST_F(CoreUrlTest, LooseChecksCompareRegistrableDomains) {
    NIMBRA_REQUIRE_PEER(registrableDomain("www.example.com") == "example.com",
                        "the public suffix list (publicsuffix)");
    SecurityContext* remote = context("http://x.co.uk/m.qvf");
    SecurityContext* example = context("http://a.example.com/m.qvf");
    struct Case {
        SecurityContext* context;
        const char* url;
        int expected;
    } cases[] = {
        {remote, "http://y.co.uk/data.txt", 0},
        {remote, "http://x.co.uk/data.txt", 1},
        {example, "http://b.example.com/data.txt", 1},
    };
    inPlayer([&](CorePlayer& player) {
        // Other sites are refused without a policy provider.
        player.urlChecks().setPolicyFileProvider(nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            int result = -1;
            auto* check = new SecurityCheckRequest(
                &player.security(), c.context,
                [](SecurityCheckRequest* r, int v) { *static_cast<int*>(r->userData) = v; },
                c.context->urlText(), c.url, {}, {}, 0, false, false);
            check->userData = &result;
            player.urlChecks().checkUrlSecurity(check);
            EXPECT_EQ(result, c.expected);
        }
    });
}

// Legacy domain matching lets old content of one registrable domain read
// another host's data when the administrator or the domain allows it.
TEST_F(CoreUrlTest, LegacyDomainDecisions) {
    SecurityContext* old = context("http://www.example.com/m.qvf", 6);
    struct Case {
        const char* name;
        int32_t setting; // 0 unset, 2 refuse, 3 allow
        const char* url;
        int32_t mode;
        bool downgrade;
        int expected; // -1: left waiting on the domain
    } cases[] = {
        {"allowed by the administrator", 3, "http://cdn.example.com/d.txt", 2, true, 1},
        {"refused by the administrator", 2, "http://cdn.example.com/d.txt", 2, true, 0},
        {"left to the user", 0, "http://cdn.example.com/d.txt", 2, true, -1},
        {"another site under one suffix", 3, "http://www.example.co.uk/d.txt", 2, true, 0},
        {"not a downgrade", 3, "http://cdn.example.com/d.txt", 2, false, 0},
        {"an exact check", 3, "http://cdn.example.com/d.txt", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p().globals()->settings.legacyDomainMatching = c.setting;
        int result = -1;
        inPlayer([&](CorePlayer& player) {
            auto* check = new SecurityCheckRequest(
                &player.security(), old,
                [](SecurityCheckRequest* r, int v) { *static_cast<int*>(r->userData) = v; }, old->urlText(),
                c.url, {}, {}, c.mode, c.downgrade, false);
            check->userData = &result;
            player.urlChecks().legacyDomainDecision(check);
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(old->domain()->hasPendingRequests(), c.expected == -1);
        old->domain()->dropPendingRequests();
    }
}

// ---- Script access and the hosting page

// What script reads of a URL (a loaded file's url, a request's url, the
// URL in an error text) is the text as written, resolved against the
// reading content's own URL; the site root another site's code is told
// keeps the written case and port. The host and domain the security
// decisions compare stay in their strict form beside it.
TEST_F(CoreUrlTest, ScriptReadsUrlsAsWrittenWhileDecisionsUseTheStrictForm) {
    SecurityContext* root = context("HTTP://Site.Example:8080/Dir/Root.qvf?x=1#top");
    struct Case {
        const char* text;
        const char* read;     // what script reads
        const char* siteRoot; // what another site's code is told
        const char* host;     // what security compares
        const char* domain;
    } cases[] = {
        {"HTTP://H:8080/a?b", "HTTP://H:8080/a?b", "HTTP://H:8080/", "h", "h:8080"},
        {"img/a%20b.png", "HTTP://Site.Example:8080/Dir/img/a%20b.png", "HTTP://Site.Example:8080/",
         "site.example", "site.example:8080"},
        {"../Up.png", "HTTP://Site.Example:8080/Up.png", "HTTP://Site.Example:8080/", "site.example",
         "site.example:8080"},
        {"../../../x.png", "HTTP://Site.Example:8080/x.png", "HTTP://Site.Example:8080/", "site.example",
         "site.example:8080"},
        {"sub/./x/../y.png", "HTTP://Site.Example:8080/Dir/sub/y.png", "HTTP://Site.Example:8080/",
         "site.example", "site.example:8080"},
        {"%2E%2E/z.png", "HTTP://Site.Example:8080/Dir/%2E%2E/z.png", "HTTP://Site.Example:8080/",
         "site.example", "site.example:8080"},
        {"/abs.png?Q=R#F", "HTTP://Site.Example:8080/abs.png?Q=R#F", "HTTP://Site.Example:8080/",
         "site.example", "site.example:8080"},
        {"#Frag", "HTTP://Site.Example:8080/Dir/Root.qvf?x=1#Frag", "HTTP://Site.Example:8080/",
         "site.example", "site.example:8080"},
        {"?y=%41", "HTTP://Site.Example:8080/Dir/Root.qvf?y=%41", "HTTP://Site.Example:8080/", "site.example",
         "site.example:8080"},
        {"//Other.Example:81/o.png", "HTTP://Other.Example:81/o.png", "HTTP://Other.Example:81/",
         "other.example", "other.example:81"},
        {"https://H:443/p", "https://H:443/p", "https://H:443/", "h", "h"},
        {"http://User:Secret@H/a", "http://User:Secret@H/a", "http://H/", "h", "h"},
        {"ftp://H/f.txt", "ftp://H/f.txt", "", "h", "h"},
    };
    inPlayer([&](CorePlayer& player) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const UrlResolution resolved = player.urlChecks().resolveUrl(c.text, root);
            EXPECT_EQ(resolved.url(), c.read);
            // A file loaded from it reads the same text as its own URL.
            SecurityContext* loaded = p().settings().securityContexts()->contextForUrl(
                resolved, 9, false, kCreateLocalWithFile, nullptr, 0, nullptr, true);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->urlText(), c.read);
            EXPECT_EQ(scriptSiteRoot(resolved.url()), c.siteRoot);
            EXPECT_EQ(resolved.host(), c.host);
            EXPECT_EQ(resolved.domain(), c.domain);
        }
    });
}

TEST_F(CoreUrlTest, ScriptAccessBetweenContexts) {
    SecurityContext* a = context("http://a.example.com/m.qvf");
    SecurityContext* a2 = context("http://a.example.com/other.qvf");
    SecurityContext* b = context("http://b.example.org/m.qvf");
    inPlayer([&](CorePlayer& player) {
        ScriptObject* objects[3] = {player.legacy().createScriptObject(4),
                                    player.legacy().createScriptObject(4),
                                    player.legacy().createScriptObject(4)};
        HXgc::GCRoot root(gc, objects, sizeof objects);
        objects[0]->setSecurityContext(a);
        objects[1]->setSecurityContext(a2);
        objects[2]->setSecurityContext(b);
        SecurityContextScope scope(&player.security(), a);
        EXPECT_TRUE(player.legacy().canScriptAccess(objects[0]));
        EXPECT_TRUE(player.legacy().canScriptAccess(objects[1])); // one domain
        EXPECT_FALSE(player.legacy().canScriptAccess(objects[2]));
        EXPECT_TRUE(player.legacy().canScriptAccess(objects[2], 2));
        EXPECT_TRUE(player.legacy().canScriptAccess(nullptr, 1));
        // The objects' lookups and sets, the current context's answered
        // without the check, refuse as the check does once it changes.
        const ScriptAtom v = player.legacy().nameToAtom("v");
        ASSERT_NE(objects[0]->setVariable(v, ScriptAtom::fromInt(1, gc)), nullptr);
        EXPECT_NE(objects[1]->setVariable(v, ScriptAtom::fromInt(1, gc)), nullptr);
        EXPECT_EQ(objects[2]->setVariable(v, ScriptAtom::fromInt(1, gc)), nullptr);
        {
            SecurityContextScope inB(&player.security(), b);
            EXPECT_EQ(objects[0]->findVariable(v), nullptr);
            EXPECT_EQ(objects[0]->setVariable(v, ScriptAtom::fromInt(2, gc)), nullptr);
            EXPECT_NE(objects[2]->setVariable(v, ScriptAtom::fromInt(2, gc)), nullptr);
        }
        objects[0]->setOverrideContext(b);
        EXPECT_EQ(objects[0]->findVariable(v), nullptr);
        objects[0]->setOverrideContext(nullptr);
        ASSERT_NE(objects[0]->findVariable(v), nullptr);
        EXPECT_EQ(objects[0]->findVariable(v)->value.intValue(), 1);
        EXPECT_EQ(objects[2]->findVariable(v), nullptr);
        objects[2]->setSecurityContext(nullptr); // the player's own object
        EXPECT_TRUE(player.legacy().canScriptAccess(objects[2]));
    });
}

TEST_F(CoreUrlTest, HostPageAccessByScriptAccessValue) {
    SecurityContext* content = context("http://a.example.com/m.qvf");
    SecurityContext* secureContent = context("https://a.example.com/m.qvf");
    SecurityContext* other = context("http://b.example.org/m.qvf");
    SecurityContext* trusted = nullptr;
    p().settings().securitySettings().adminTrustPaths = {"/trusted"};
    trusted = context("file:///trusted/m.qvf");
    SecurityContext* withFile = context("file:///home/u/m.qvf");
    enum { kUnset = 0, kAlways = 1, kNever = 2, kSame = 3 };
    struct Case {
        const char* name;
        int32_t access;
        int32_t networking;
        const char* page; // null: the page is not known
        SecurityContext* content;
        bool navigation;
        bool expected;
    } cases[] = {
        {"same domain, sameDomain", kSame, 0, "http://a.example.com/page.html", content, false, true},
        {"same domain, unset", kUnset, 0, "http://a.example.com/page.html", content, false, true},
        {"same domain, never", kNever, 0, "http://a.example.com/page.html", content, false, false},
        {"same domain, never, navigation", kNever, 0, "http://a.example.com/page.html", content, true, false},
        {"local-trusted, never", kNever, 0, "http://a.example.com/page.html", trusted, false, false},
        {"local-trusted, sameDomain", kSame, 0, "http://a.example.com/page.html", trusted, false, true},
        {"other domain, sameDomain", kSame, 0, "http://a.example.com/page.html", other, false, false},
        {"other domain, always", kAlways, 0, "http://a.example.com/page.html", other, false, true},
        {"internal networking", kAlways, 1, "http://a.example.com/page.html", content, false, false},
        {"no networking", kSame, 2, "http://a.example.com/page.html", content, true, false},
        {"https page, http content", kSame, 0, "https://a.example.com/page.html", content, false, false},
        {"https page, https content", kSame, 0, "https://a.example.com/page.html", secureContent, false,
         true},
        {"unknown page, remote", kSame, 0, nullptr, content, false, true},
        {"unknown page, local-with-file scripting", kSame, 0, nullptr, withFile, false, false},
        {"unknown page, local-with-file navigating", kSame, 0, nullptr, withFile, true, true},
        {"local-with-file under a remote page", kAlways, 0, "http://a.example.com/page.html", withFile, false,
         false},
        {"remote under a local-trusted page", kAlways, 0, "file:///trusted/page.html", content, false, true},
        {"remote under a local-trusted page, sameDomain", kSame, 0, "file:///trusted/page.html", content,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p().urlChecks().setHostPermissions(c.access, c.networking, true, true);
        p().hostPage = c.page ? std::optional<std::string>(c.page) : std::nullopt;
        inPlayer([&](CorePlayer& player) {
            EXPECT_EQ(player.urlChecks().canAccessHostPage(c.content, c.navigation), c.expected);
        });
    }
    EXPECT_FALSE(p().urlChecks().canAccessHostPage(nullptr, false));
    p().urlChecks().setHostPermissions(2, 1, false, true);
    EXPECT_EQ(p().urlChecks().allowScriptAccessText(), "never");
    EXPECT_EQ(p().urlChecks().allowNetworkingText(), "internal");
    EXPECT_TRUE(p().urlChecks().isFullScreenAllowed());
    p().urlChecks().setHostPermissions(0, 0, false, false);
    EXPECT_EQ(p().urlChecks().allowScriptAccessText(), "");
    EXPECT_FALSE(p().urlChecks().isFullScreenAllowed());
}

TEST_F(CoreUrlTest, UnknownPageRefusalsOfLocalContentAreReported) {
    SecurityContext* withFile = context("file:///home/u/m.qvf");
    p().security().setReportsViolations(true);
    inPlayer(
        [&](CorePlayer& player) { EXPECT_FALSE(player.urlChecks().canAccessHostPage(withFile, false)); });
    ASSERT_EQ(p().reports.size(), 1u);
    EXPECT_EQ(p().reports[0], "file:///home/u/m.qvf | <unknown>");
}

TEST_F(CoreUrlTest, NavigationPrefixesBySandboxAndUserAction) {
    p().settings().securitySettings().adminTrustPaths = {"/trusted"};
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    SecurityContext* withFile = context("file:///home/u/m.qvf");
    SecurityContext* withNetwork = context("file:///home/u/n.qvf", 9, kCreateLocalWithNetwork);
    SecurityContext* application = context("app:/main.qvf");
    struct Case {
        SecurityContext* context;
        const char* url;
        bool user;
        bool expected;
    } cases[] = {
        {remote, "http://b.example.com/", false, false},
        {remote, "http://b.example.com/", true, true},
        {remote, "ftp://b.example.com/", true, false},
        {remote, "mailto:x@example.com", true, true},
        {remote, "page.html", true, true}, // resolved against the content
        {withFile, "file:///home/u/a.html", true, true},
        {withFile, "http://b.example.com/", true, false},
        {withNetwork, "file:x.html", true, true},
        {withNetwork, "https://b.example.com/", true, true},
        {application, "ftp://b.example.com/", false, true},
    };
    inPlayer([&](CorePlayer& player) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            EXPECT_EQ(player.urlChecks().isNavigationAllowed(c.url, c.context, c.user), c.expected);
        }
    });
}

TEST_F(CoreUrlTest, WindowNamesMapToOnePrivateNameEach) {
    const std::string news = p().urlChecks().mapWindowName("news");
    ASSERT_EQ(news.size(), 15u);
    EXPECT_EQ(news.substr(0, 7), "_vantel");
    EXPECT_EQ(news.find_first_not_of("0123456789ABCDEF", 7), std::string::npos) << news;
    EXPECT_EQ(p().urlChecks().mapWindowName("news"), news);
    EXPECT_EQ(p().urlChecks().mapWindowName("NEWS"), news);
    EXPECT_NE(p().urlChecks().mapWindowName("sport"), news);
}

TEST_F(CoreUrlTest, NoDomainIsTrustedByName) {
    EXPECT_FALSE(p().urlChecks().isTrustedDomainContent());
    p().globals()->settings.disableDeviceFontEnumeration = 1;
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    SecurityContext* application = context("app:/main.qvf");
    EXPECT_TRUE(p().urlChecks().isDeviceFontEnumerationDisabled(remote));
    EXPECT_FALSE(p().urlChecks().isDeviceFontEnumerationDisabled(application));
}

// ---- URL-encoded variables and level targets

TEST_F(CoreUrlTest, OneEncodedUnitAtATime) {
    struct Case {
        const char* text;
        int version;
        bool keepNul;
        bool keepSpecials;
        std::string expected;
    } cases[] = {
        {"%41%42", 9, false, false, "AB"},
        {"%", 9, false, false, ""},
        {"%4", 9, false, false, ""},
        {"%zz", 9, false, false, "z"},
        {"%4z", 9, false, false, ""},
        {"a%zzb", 9, false, false, "azb"},
        {"+", 9, false, false, " "},
        {"+", 9, false, true, "+"},
        {"%26%3D%25%2B%41", 9, false, true, "%26%3D%25%2BA"},
        {"%00", 9, false, false, "%00"},
        {"%00", 8, true, false, "%00"},
        {"\xC3\xA9x", 9, false, false, "\xC3\xA9x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VantelString out;
        for (const char* at = c.text; *at;)
            at = decodeUrlEncodedChar(at, out, c.version, false, c.keepNul, c.keepSpecials, false);
        EXPECT_EQ(std::string(out.text() ? out.text() : "", size_t(out.length())), c.expected);
    }
    // A NUL escape of older content becomes a NUL byte.
    VantelString nul;
    decodeUrlEncodedChar("%00", nul, 8, false, false, false, false);
    ASSERT_EQ(nul.length(), 1);
    EXPECT_EQ(nul.text()[0], '\0');
}

TEST_F(CoreUrlTest, CodePageRunsDecodeAsOneText) {
    VantelString out;
    for (const char* at = "%E9%E8"; *at;) at = decodeUrlEncodedChar(at, out, 9, true, false, false, true);
    // Mac Roman: 0xE9 is E with grave, 0xE8 E with diaeresis.
    EXPECT_STREQ(out.c_str(), "\xC3\x88\xC3\x8B");
    VantelString dropped;
    for (const char* at = "%E9%E8%zz"; *at;)
        at = decodeUrlEncodedChar(at, dropped, 9, true, false, false, true);
    EXPECT_STREQ(dropped.c_str(), "z");
}

// Frame listeners that hear of clickTag variables.
struct ClickTagListener : FrameListener {
    void frameTick(CorePlayer&) override {}
    void clickTag(CorePlayer&, const char* text) override { heard.emplace_back(text); }
    std::vector<std::string> heard;
};

TEST_F(CoreUrlTest, EncodedPairsBecomeStringVariables) {
    ClickTagListener listener;
    p().frameTick().addFrameListener(&listener);
    inPlayer([&](CorePlayer& player) {
        ScriptObject* target = player.legacy().createScriptObject(8);
        HXgc::GCRoot root(gc, &target, sizeof target);
        player.setVariablesFromUrlEncoded(target, "a=1&b=%41+c&&=x&d", false, 9, true, false);
        auto text = [&](const char* name) -> std::optional<std::string> {
            ScriptVariable* slot = target->findVariableNamed(name);
            if (!slot || !slot->value.isStringLike()) return std::nullopt;
            VantelString out;
            player.legacy().atomToVantelString(slot->value, out);
            return std::string(out.c_str());
        };
        EXPECT_EQ(text("a"), "1");
        EXPECT_EQ(text("b"), "A c");
        EXPECT_EQ(text("d"), "");
        EXPECT_EQ(text("x"), std::nullopt);
        EXPECT_EQ(target->findVariableNamed(""), nullptr); // the empty name is dropped
        for (const char* announced : {"clickTAG=http://x/", "a=1&clickTag=u", "a=1;clicktag=u"})
            player.setVariablesFromUrlEncoded(target, announced, false, 9, true, false);
        for (const char* silent : {"myclicktag=u&clickTag=v", "a=1"})
            player.setVariablesFromUrlEncoded(target, silent, false, 9, true, false);
    });
    p().frameTick().removeFrameListener(&listener);
    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"clickTAG=http://x/", "a=1&clickTag=u", "a=1;clicktag=u"}));
}

TEST_F(CoreUrlTest, LevelTargets) {
    loadRootVersion(6); // older content ignores the case of the prefix
    EXPECT_EQ(p().legacy().parseLevelTarget("_LEVEL1", false), 1);
    freshPlayer(9);
    inPlayer([&](CorePlayer& player) {
        struct Case {
            const char* text;
            bool exact;
            int32_t expected;
        } cases[] = {
            {"_level0", false, 0},     {"_level12", false, 12},  {"_level3/", false, 3},
            {"_level12/a", false, -1}, {"_level12/a", true, 12}, {"_vantel2", false, 2},
            {"_LEVEL1", false, -1},    {"_levelx", false, -1},   {"level1", false, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(player.legacy().parseLevelTarget(c.text, c.exact), c.expected);
            std::u16string units(c.text, c.text + std::strlen(c.text));
            StringRep16* string = StringRep16::create(gc, units.data(), int(units.size()), false);
            EXPECT_EQ(player.levelOfTargetAtom(ScriptAtom::fromStringRep(string), c.exact), c.expected);
        }
        EXPECT_EQ(player.levelOfTargetAtom(ScriptAtom::fromInt(3, gc), false), -1);
    });
}

// ---- The request queue

class CoreUrlQueueTest : public CoreUrlTest {
protected:
    URLRequest* request(const char* url, SecurityContext* context) {
        auto* r = new URLRequest(&p(), url);
        r->securityContext = context;
        return r;
    }
};

TEST_F(CoreUrlQueueTest, HeaderTextsOf8192CharactersAreDropped) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    inPlayer([&](CorePlayer& player) {
        URLRequest* fits = request("http://a.example.com/d.txt", remote);
        fits->headers = std::string(8191, 'h');
        EXPECT_EQ(player.urlRequests().queueUrlRequest(fits), 1);
        URLRequest* tooLong = request("http://a.example.com/d.txt", remote);
        tooLong->headers = std::string(8192, 'h');
        EXPECT_EQ(player.urlRequests().queueUrlRequest(tooLong), 0);
        EXPECT_EQ(player.urlRequests().queueUrlRequest(request("ZSCommand:quit", remote)), 0);
        EXPECT_EQ(player.urlRequests().queueUrlRequest(nullptr), 0);
        EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), 1);
    });
}

TEST_F(CoreUrlQueueTest, ReplacementByTargetAndVersion) {
    struct Case {
        int version;
        uint32_t flags;
        bool sameObject;
        int32_t queued;
    } cases[] = {
        {7, 0, true, 2},     {7, 0x800, true, 1}, {7, 0x1000, true, 1}, {7, 0x4000, true, 1},
        {7, 0x804, true, 2}, {8, 0, true, 1},     {8, 0, false, 2}, // other objects stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " flags " << c.flags);
        freshPlayer(c.version);
        SecurityContext* remote = context("http://a.example.com/m.qvf");
        inPlayer([&](CorePlayer& player) {
            ScriptObject* objects[2] = {player.legacy().createScriptObject(4),
                                        player.legacy().createScriptObject(4)};
            HXgc::GCRoot root(gc, objects, sizeof objects);
            URLRequest* first = request("http://a.example.com/1.txt", remote);
            first->setTargetObject(objects[0]);
            first->flags = c.flags;
            URLRequest* second = request("http://a.example.com/2.txt", remote);
            second->setTargetObject(objects[c.sameObject ? 0 : 1]);
            second->flags = c.flags;
            EXPECT_EQ(player.urlRequests().queueUrlRequest(first), 1);
            EXPECT_EQ(player.urlRequests().queueUrlRequest(second), 1);
            EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), c.queued);
            player.urlRequests().processUrlRequests(true);
            EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), 0);
        });
    }
    // Window names: version 9 replaces, version 8 keeps both unless the
    // flags are exactly 0x40.
    for (int version : {8, 9}) {
        for (uint32_t flags : {0u, 0x40u}) {
            SCOPED_TRACE(::testing::Message() << "window, version " << version << " flags " << flags);
            freshPlayer(version);
            SecurityContext* remote = context("http://a.example.com/m.qvf");
            inPlayer([&](CorePlayer& player) {
                for (const char* url : {"http://a.example.com/1.html", "http://a.example.com/2.html"}) {
                    URLRequest* r = request(url, remote);
                    r->target = "news";
                    r->flags = flags;
                    player.urlRequests().queueUrlRequest(r);
                }
                EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), version > 8 || flags == 0x40 ? 1 : 2);
                player.urlRequests().processUrlRequests(true);
            });
        }
    }
}

TEST_F(CoreUrlQueueTest, FunctionUrlsCallTheRequestingClip) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    struct Case {
        const char* url;
        bool allowed;
        int calls;
        std::vector<std::string> arguments;
    } cases[] = {
        {"qlfunction:doIt,abc", true, 1, {"abc"}},
        {"QLFunction:doIt,a,b", true, 1, {"a,b"}},
        {"qlfunction:doIt", true, 1, {}},
        {"qlfunction:doIt,abc", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        gCalls = CallLog();
        inPlayer([&](CorePlayer& player) {
            ScriptObject* objects[2] = {player.legacy().createScriptObject(4),
                                        player.legacy().createScriptObject(4)};
            HXgc::GCRoot root(gc, objects, sizeof objects);
            for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
            objects[0]->setSecurityContext(remote);
            objects[1]->setNativeFunction(recordingNative);
            objects[0]->setVariable(player.legacy().nameToAtom("doIt"),
                                    ScriptAtom::fromObjectPointer(objects[1]));
            URLRequest* r = request(c.url, remote);
            r->setRequester(objects[0]);
            r->allowsFunctionUrls = c.allowed ? 1 : 0;
            const size_t depth = player.legacy().operandStack().size();
            ASSERT_EQ(player.urlRequests().queueUrlRequest(r), 1);
            player.urlRequests().processUrlRequests(false);
            EXPECT_EQ(player.legacy().operandStack().size(), depth);
            EXPECT_EQ(gCalls.calls, c.calls);
            EXPECT_EQ(gCalls.arguments, c.arguments);
            if (c.calls) {
                EXPECT_EQ(gCalls.thisWord, ScriptAtom::fromObjectPointer(objects[0]).word());
            }
            for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        });
    }
}

// A request queued by a call the queue made waits for the next run.
ScriptObject* gRequeueClip = nullptr;
SecurityContext* gRequeueContext = nullptr;

void requeueingNative(LegacyPlayer& player, LegacyNativeCall& call) {
    recordingNative(player, call);
    auto& core = static_cast<PlayerLegacy&>(player).player();
    auto* again = new URLRequest(&core, "qlfunction:doIt,again");
    again->securityContext = gRequeueContext;
    again->setRequester(gRequeueClip);
    again->allowsFunctionUrls = 1;
    core.urlRequests().queueUrlRequest(again);
}

TEST_F(CoreUrlQueueTest, RequestsMadeWhileTheQueueRunsWaitForTheNextRun) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    inPlayer([&](CorePlayer& player) {
        ScriptObject* objects[2] = {player.legacy().createScriptObject(4),
                                    player.legacy().createScriptObject(4)};
        HXgc::GCRoot root(gc, objects, sizeof objects);
        for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
        objects[1]->setNativeFunction(requeueingNative);
        objects[0]->setVariable(player.legacy().nameToAtom("doIt"),
                                ScriptAtom::fromObjectPointer(objects[1]));
        gRequeueClip = objects[0];
        gRequeueContext = remote;
        URLRequest* r = request("qlfunction:doIt,first", remote);
        r->setRequester(objects[0]);
        r->allowsFunctionUrls = 1;
        player.urlRequests().queueUrlRequest(r);
        player.urlRequests().processUrlRequests(false);
        EXPECT_EQ(gCalls.arguments, std::vector<std::string>{"first"});
        EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), 1);
        player.urlRequests().processUrlRequests(false);
        EXPECT_EQ(gCalls.arguments, (std::vector<std::string>{"first", "again"}));
        player.urlRequests().processUrlRequests(true); // the third is released unrun
        EXPECT_EQ(gCalls.calls, 2);
        EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), 0);
        for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
    });
}

TEST_F(CoreUrlQueueTest, NavigationsReachThePlatformOncePerTick) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    inPlayer([&](CorePlayer& player) {
        struct Made {
            const char* url;
            const char* target;
            bool user;
        } made[] = {
            {"http://b.example.com/page.html", "news", true}, // a user's click
            {"http://b.example.com/", "_blank", false},       // nobody asked
            {"http://a.example.com/top.html", "_self", true}, // the page is not known: it may be replaced
            {"javascript:alert(1)", "_top", true},            // no window is navigated to script
            {"ftp://b.example.com/", "_blank", true},
        };
        for (const Made& m : made) {
            URLRequest* r = request(m.url, remote);
            r->target = m.target;
            r->allowsFunctionUrls = m.user ? 1 : 0;
            player.urlRequests().queueUrlRequest(r);
        }
        EXPECT_TRUE(p().navigations().empty());
        // The frame tick runs the queue once, after its frames.
        player.frameTick().advanceFrames();
        EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), 0);
    });
    ASSERT_EQ(p().navigations().size(), 2u);
    EXPECT_EQ(p().navigations()[0].url, "http://b.example.com/page.html");
    EXPECT_EQ(p().navigations()[0].target, "news");
    EXPECT_EQ(p().navigations()[1].url, "http://a.example.com/top.html");
    EXPECT_EQ(p().navigations()[1].target, "_self");
}

// Local-with-file content gets a private name for a named window.
TEST_F(CoreUrlQueueTest, LocalContentNavigatesPrivateWindows) {
    SecurityContext* withFile = context("file:///home/u/m.qvf");
    inPlayer([&](CorePlayer& player) {
        for (const char* target : {"news", "_blank"}) {
            URLRequest* r = request("file:///home/u/page.html", withFile);
            r->target = target;
            r->allowsFunctionUrls = 1;
            player.urlRequests().queueUrlRequest(r);
        }
        player.urlRequests().processUrlRequests(false);
    });
    ASSERT_EQ(p().navigations().size(), 2u);
    EXPECT_EQ(p().navigations()[0].target, p().urlChecks().mapWindowName("news"));
    EXPECT_EQ(p().navigations()[1].target, "_blank");
}

TEST_F(CoreUrlQueueTest, RefusedRequestsTellTheirObjects) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    loadRootVersion(7); // both requests stay queued for the one object
    inPlayer([&](CorePlayer& player) {
        ScriptObject* objects[2] = {player.legacy().createScriptObject(4),
                                    player.legacy().createScriptObject(4)};
        HXgc::GCRoot root(gc, objects, sizeof objects);
        for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
        objects[0]->setKind(10); // a variables object
        objects[0]->setSecurityContext(remote);
        objects[1]->setNativeFunction(recordingNative);
        objects[0]->setVariable(player.legacy().nameToAtom("onData"),
                                ScriptAtom::fromObjectPointer(objects[1]));
        URLRequest* r = request("http://a.example.com:22/vars.txt", remote);
        r->setTargetObject(objects[0]);
        r->flags = 0x4;
        player.urlRequests().queueUrlRequest(r);
        // A multipart body with a file part is not sent either.
        URLRequest* upload = request("http://a.example.com/up", remote);
        upload->setTargetObject(objects[0]);
        upload->flags = 0x4;
        upload->headers = "content-type: multipart/form-data; boundary=B\r\n";
        upload->data =
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\ny\r\n--B--\r\n";
        player.urlRequests().queueUrlRequest(upload);
        EXPECT_EQ(player.urlRequests().queuedUrlRequestCount(), 2);
        const size_t depth = player.legacy().operandStack().size();
        player.urlRequests().processUrlRequests(false);
        EXPECT_EQ(player.legacy().operandStack().size(), depth);
        EXPECT_EQ(gCalls.calls, 2);
        for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
    });
}

// A loader's listener hears onLoadError(target, "IllegalRequest", 0).
struct ListenerLoader : UrlRequestLoader {
    ScriptObject* object = nullptr;
    int* releases = nullptr;
    ScriptObject* listener() const override { return object; }
    void release() override {
        ++*releases;
        delete this;
    }
};

TEST_F(CoreUrlQueueTest, RefusedLoadsReportIllegalRequestToTheLoader) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    int releases = 0;
    inPlayer([&](CorePlayer& player) {
        ScriptObject* objects[2] = {player.legacy().createScriptObject(4),
                                    player.legacy().createScriptObject(4)};
        HXgc::GCRoot root(gc, objects, sizeof objects);
        for (ScriptObject* o : objects) ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
        objects[1]->setNativeFunction(recordingNative);
        objects[0]->setVariable(player.legacy().nameToAtom("broadcastMessage"),
                                ScriptAtom::fromObjectPointer(objects[1]));
        auto* loader = new ListenerLoader;
        loader->object = objects[0];
        loader->releases = &releases;
        URLRequest* r = request("file:///etc/passwd", remote);
        r->target = "_level1";
        r->loader = loader;
        player.urlRequests().queueUrlRequest(r);
        player.urlRequests().processUrlRequests(false);
        for (ScriptObject* o : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
    });
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(gCalls.calls, 1);
    EXPECT_EQ(gCalls.arguments,
              (std::vector<std::string>{"onLoadError", "undefined", "IllegalRequest", "0"}));
}

TEST_F(CoreUrlQueueTest, ShutdownReleasesQueuedRequestsUnrun) {
    SecurityContext* remote = context("http://a.example.com/m.qvf");
    int releases = 0;
    inPlayer([&](CorePlayer& player) {
        for (int i = 0; i < 2; ++i) {
            URLRequest* r = request("http://a.example.com/x.html", remote);
            r->target = i ? "one" : "two";
            auto* loader = new ListenerLoader;
            loader->releases = &releases;
            r->loader = loader;
            player.urlRequests().queueUrlRequest(r);
        }
    });
    platform->destroyPlayer();
    EXPECT_EQ(releases, 2);
}

} // namespace
} // namespace player::testing
