// The access checks between contexts, the URL matching of domains and the
// sandbox type a URL gets.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "player/security/DomainMatch.h"
#include "player/security/LegacySecurityObject.h"
#include "player/security/tests/SecurityTestSupport.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

using testing::SecurityWorld;

struct Side {
    const char* url;
    int version;
    int createKind = kCreateLocalWithFile;
    bool runtime = false;
};

struct AccessCase {
    const char* name;
    Side accessor;
    Side target;
    bool expected;
    std::function<void(SecurityWorld&, SecurityContext* a, SecurityContext* t)> setup = nullptr;
};

void allowFrom(SecurityWorld& world, SecurityContext* context, const char* host, bool insecure) {
    SecurityContextScope scope(&world.player, context);
    legacySecurityObjectHandler(&world.player, insecure ? kLegacyAllowInsecureDomain : kLegacyAllowDomain,
                                {LegacyArgument::ofText(host)});
}

SecurityContext* make(SecurityWorld& world, const Side& side) {
    SecurityContext* context = world.load(side.url, side.version, side.createKind);
    if (side.runtime) context->currentDomain->makeRuntime(nullptr);
    return context;
}

// A file URL with a version and create kind 1 gives localWithFile, create
// kind 2 localWithNetwork; "trusted" paths are on the admin trust list.
const Side kHttpA{"http://a.example.com/m.qvf", 9};
const Side kHttpA2{"http://a.example.com/other.qvf", 9};
const Side kHttpsA{"https://a.example.com/m.qvf", 9};
const Side kHttpB{"http://b.example.org/m.qvf", 9};
const Side kHttpsB{"https://b.example.org/m.qvf", 9};
const Side kHttpB7{"http://b.example.org/m.qvf", 7};
const Side kFile{"file:///home/u/movie.qvf", 9, kCreateLocalWithFile};
const Side kFile2{"file:///home/u/other.qvf", 9, kCreateLocalWithFile};
const Side kNetFile{"file:///home/u/net.qvf", 9, kCreateLocalWithNetwork};
const Side kTrusted{"file:///trusted/movie.qvf", 9};
const Side kApp{"app:/main.qvf", 9};
const Side kRuntime{"http://runtime.invalid/rt.qvf", 9, kCreateLocalWithFile, true};
const Side kLegacyHttpA{"http://a.example.com/old.qvf", 6};
const Side kLegacyHttpsA{"https://a.example.com/old.qvf", 6};
const Side kLegacyWwwA{"http://www.example.com/old.qvf", 6};
const Side kLegacyCdnA{"http://cdn.example.com/old.qvf", 6};
const Side kWww9{"http://www.example.com/new.qvf", 9};
const Side kCdn9{"http://cdn.example.com/new.qvf", 9};

const AccessCase kAccessCases[] = {
    {"http same host", kHttpA, kHttpA2, true},
    {"http to https same host", kHttpA, kHttpsA, false},
    {"https to http same host", kHttpsA, kHttpA, true},
    {"http to https same host with allowInsecureDomain", kHttpA, kHttpsA, true,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", true); }},
    {"http to https same host with allowDomain", kHttpA, kHttpsA, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", false); }},
    {"http other host", kHttpA, kHttpB, false},
    {"http other host with allowDomain", kHttpA, kHttpB, true,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", false); }},
    {"a host allowed by name admits it at any port", Side{"http://127.0.0.1:8123/m.qvf", 9},
     Side{"http://127.0.0.2:8123/m.qvf", 9}, true,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "127.0.0.1", false); }},
    {"a host allowed at a port admits that port", Side{"http://a.example.com:8123/m.qvf", 9}, kHttpB, true,
     [](auto&, auto*, auto* t) { t->addAllowEntry(UrlResolution("http://a.example.com:8123"), false); }},
    {"a host allowed at a port refuses another port", Side{"http://a.example.com:8124/m.qvf", 9}, kHttpB,
     false,
     [](auto&, auto*, auto* t) { t->addAllowEntry(UrlResolution("http://a.example.com:8123"), false); }},
    {"a host allowed by name does not admit its subdomain", Side{"http://www.a.example.com:81/m.qvf", 9},
     kHttpB, false, [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", false); }},
    {"allow entry for another host", kHttpA, kHttpB, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "c.example.net", false); }},
    {"allow entry of a version 7 target's domain", kHttpA, kHttpB7, true,
     [](auto&, auto*, auto* t) {
         t->currentDomain->addAllowEntry(UrlResolution("http://a.example.com"), false);
     }},
    {"domain entry ignored for a version 9 target", kHttpA, kHttpB, false,
     [](auto&, auto*, auto* t) {
         t->currentDomain->addAllowEntry(UrlResolution("http://a.example.com"), false);
     }},
    {"http to https other host with allowDomain", kHttpA, kHttpsB, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", false); }},
    {"http to https other host with allowInsecureDomain", kHttpA, kHttpsB, true,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", true); }},
    {"wildcard allow", kHttpA, kHttpB, true, [](auto& w, auto*, auto* t) { allowFrom(w, t, "*", false); }},
    {"wildcard allow does not open https to http", kHttpA, kHttpsB, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "*", false); }},
    {"localWithFile same domain", kFile, kFile2, true},
    {"localWithFile to remote", kFile, kHttpA, false},
    {"localWithFile to remote with wildcard", kFile, kHttpA, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "*", true); }},
    {"remote to localWithFile", kHttpA, kFile, false},
    {"remote to localWithFile that allowed it", kHttpA, kFile, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "*", true); }},
    {"localWithFile to localWithNetwork", kFile, kNetFile, false},
    {"localWithNetwork to localWithFile", kNetFile, kFile, false},
    {"localWithNetwork to remote", kNetFile, kHttpA, false},
    {"localWithNetwork to remote with wildcard", kNetFile, kHttpA, true,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "*", false); }},
    {"remote to localWithNetwork", kHttpA, kNetFile, false},
    {"localTrusted to remote", kTrusted, kHttpA, true},
    {"localTrusted to localWithFile", kTrusted, kFile, true},
    {"localTrusted to application", kTrusted, kApp, false},
    {"localTrusted allowed to application", kTrusted, kApp, true,
     [](auto&, auto* a, auto*) { a->localTrustedMayAccessApplication = true; }},
    {"remote to localTrusted", kHttpA, kTrusted, false},
    {"application to remote", kApp, kHttpA, true},
    {"application to localWithFile", kApp, kFile, true},
    {"remote to application", kHttpA, kApp, false},
    {"remote to application with wildcard", kHttpA, kApp, false,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "*", true); }},
    {"runtime to application", kRuntime, kApp, true},
    {"runtime to remote", kRuntime, kHttpA, true},
    {"remote to runtime", kHttpA, kRuntime, false},
    {"application to runtime", kApp, kRuntime, false},
    {"access override 1", kHttpA, kHttpB, true, [](auto&, auto*, auto* t) { t->accessOverride = 1; }},
    {"access override 2", kHttpA, kHttpA2, false, [](auto&, auto*, auto* t) { t->accessOverride = 2; }},
    {"access override 2 from localTrusted", kTrusted, kHttpA, false,
     [](auto&, auto*, auto* t) { t->accessOverride = 2; }},
    {"open target", kHttpA, kHttpB, true, [](auto&, auto*, auto* t) { t->openTarget = true; }},
    {"version 6 http and https share a domain", kLegacyHttpA, kLegacyHttpsA, true},
    {"version 6 sibling hosts match loosely", kLegacyWwwA, kLegacyCdnA, true},
    {"version 9 sibling hosts do not", kWww9, kCdn9, false},
    {"version 6 other host", kLegacyHttpA, Side{"http://b.example.org/old.qvf", 6}, false},
    {"version 6 with allowDomain", kLegacyHttpA, Side{"http://b.example.org/old.qvf", 6}, true,
     [](auto& w, auto*, auto* t) { allowFrom(w, t, "a.example.com", false); }},
    {"version 6 to version 9 of the same URL uses current domains", kLegacyHttpA,
     Side{"https://a.example.com/x", 9}, false},
    {"privileged settings context to anything", Side{"", 0}, kFile, true},
    {"anything to the privileged settings context", kHttpA, Side{"", 0}, false},
};

class AccessTable : public ::testing::TestWithParam<AccessCase> {};

TEST_P(AccessTable, GivesTheVerdict) {
    const AccessCase& c = GetParam();
    SecurityWorld world;
    world.settings.adminTrustPaths = {"/trusted"};
    SecurityContext* a = c.accessor.url[0] ? make(world, c.accessor) : world.table.settingsContext();
    SecurityContext* t = c.target.url[0] ? make(world, c.target) : world.table.settingsContext();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(t, nullptr);
    if (c.setup) c.setup(world, a, t);
    EXPECT_EQ(SecurityContext::canAccess(a, t, 0), c.expected);
    EXPECT_EQ(SecurityContext::canAccess(a, t, 1), c.expected) << "mode 1 never changes the answer";
    EXPECT_TRUE(SecurityContext::canAccess(a, a, 0)) << "a context always reaches itself";
}

INSTANTIATE_TEST_SUITE_P(Security, AccessTable, ::testing::ValuesIn(kAccessCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(SecurityAccess, SandboxTypesOfTheTableSides) {
    SecurityWorld world;
    world.settings.adminTrustPaths = {"/trusted"};
    EXPECT_STREQ(make(world, kHttpA)->sandboxTypeName(), "remote");
    EXPECT_STREQ(make(world, kFile)->sandboxTypeName(), "localWithFile");
    EXPECT_STREQ(make(world, kNetFile)->sandboxTypeName(), "localWithNetwork");
    EXPECT_STREQ(make(world, kTrusted)->sandboxTypeName(), "localTrusted");
    EXPECT_STREQ(make(world, kRuntime)->sandboxTypeName(), "runtime");
    EXPECT_STREQ(make(world, kApp)->sandboxTypeName(), "application");
    EXPECT_EQ(sandboxTypeName(6), nullptr);
}

TEST(SecurityAccess, ReportsOnlyInModeOneAndWhileReportingIsOn) {
    SecurityWorld world;
    SecurityContext* a = make(world, kHttpA);
    SecurityContext* t = make(world, kHttpB);
    EXPECT_FALSE(SecurityContext::canAccess(a, t, 1));
    EXPECT_TRUE(world.player.reports.empty());
    {
        ReportingFlagScope reporting(&world.player, true);
        EXPECT_FALSE(SecurityContext::canAccess(a, t, 0));
        EXPECT_TRUE(world.player.reports.empty());
        EXPECT_FALSE(SecurityContext::canAccess(a, t, 1));
        ASSERT_EQ(world.player.reports.size(), 1u);
        EXPECT_EQ(world.player.reports[0].code, kReportAccessRefused);
        EXPECT_FALSE(SecurityContext::canAccess(a, world.table.settingsContext(), 1));
        EXPECT_EQ(world.player.reports.back().code, kReportTargetPrivileged);
    }
    EXPECT_FALSE(world.player.reportsViolations());
}

TEST(SecurityAccess, RemoteToLocalFileIsReportedTargetFirst) {
    SecurityWorld world;
    SecurityContext* a = make(world, kHttpA);
    SecurityContext* t = make(world, kFile);
    allowFrom(world, t, "*", true);
    ReportingFlagScope reporting(&world.player, true);
    EXPECT_FALSE(SecurityContext::canAccess(a, t, 1));
    ASSERT_EQ(world.player.reports.size(), 1u);
    EXPECT_EQ(world.player.reports[0].first, t->urlText());
    EXPECT_EQ(world.player.reports[0].second, a->urlText());
}

TEST(SecurityAccess, AccessResultTo) {
    SecurityWorld world;
    SecurityContext* remote = make(world, kHttpA);
    SecurityContext* other = make(world, kHttpB);
    SecurityContext* net = make(world, kNetFile);
    EXPECT_EQ(SecurityContext::accessResultTo(remote, nullptr), 2);
    EXPECT_EQ(SecurityContext::accessResultTo(remote, other), 2);
    EXPECT_EQ(SecurityContext::accessResultTo(remote, make(world, kHttpA2)), 1);
    other->accessOverride = 7;
    EXPECT_EQ(SecurityContext::accessResultTo(remote, other), 7);
    // Open resources: local-with-network content reaching a local one gets 5,
    // everything else the player's URL check.
    SecurityContext* resource =
        world.table.contextForUrlOrCreate(UrlResolution("file:///home/u/picture.png"), 0);
    ASSERT_TRUE(resource->openTarget);
    EXPECT_EQ(SecurityContext::accessResultTo(net, resource), 5);
    world.player.urlCheckAnswer = 4;
    EXPECT_EQ(SecurityContext::accessResultTo(remote, resource), 4);
}

TEST(SecurityAccess, ScriptingBetweenOldContentSkipsTheChecks) {
    SecurityWorld world;
    SecurityContext* a = make(world, Side{"http://a.example.com/x", 8});
    SecurityContext* b = make(world, Side{"http://b.example.org/x", 8});
    EXPECT_TRUE(SecurityContext::canScriptBetween(a, b));
    b->currentScriptContent = true;
    EXPECT_FALSE(SecurityContext::canScriptBetween(a, b));
    world.player.root = b;
    EXPECT_FALSE(a->canScriptRoot(true));
    a->currentScriptContent = true;
    allowFrom(world, b, "a.example.com", false);
    EXPECT_TRUE(a->canScriptRoot(true));
}

// Remote domains compare hosts; a look-alike never matches.
struct MatchCase {
    const char* origin;
    const char* url;
    bool strict;
    bool expected;
};

const MatchCase kMatchCases[] = {
    {"http://good.com/m.qvf", "http://good.com/other", true, true},
    {"http://good.com/m.qvf", "http://GOOD.Com/other", true, true},
    {"http://good.com/m.qvf", "https://good.com/other", true, true},
    {"http://good.com/m.qvf", "http://good.com:80/x", true, true},
    {"http://good.com/m.qvf", "http://good.com:8080/x", true, false},
    {"http://good.com/m.qvf", "http://evilgood.com/", true, false},
    {"http://good.com/m.qvf", "http://evilgood.com/", false, false},
    {"http://good.com/m.qvf", "http://good.com.evil.net/", true, false},
    {"http://good.com/m.qvf", "http://good.com@evil.net/", true, false},
    {"http://good.com/m.qvf", "http://good.com:x@evil.net/", true, false},
    {"http://good.com/m.qvf", "http://evil.net@good.com/", true, true},
    {"http://good.com/m.qvf", "http://evil.net\\@good.com/", true, false},
    {"http://good.com/m.qvf", "http://good%2ecom/", true, false},
    {"http://good.com/m.qvf", "http://good%2Ecom/", false, false},
    {"http://good.com/m.qvf", "http://good.com./", true, false},
    {"http://www.good.com/m.qvf", "http://www.good.com./", false, true},
    {"http://good.com/m.qvf", "http://good.co\xC3\xA7/", true, false},
    {"http://good.com/m.qvf", "http:good.com/", true, false},
    {"http://good.com/m.qvf", "http://", true, false},
    {"http://www.good.com/m.qvf", "http://cdn.good.com/", false, true},
    {"http://www.good.com/m.qvf", "http://cdn.good.com/", true, false},
    {"http://www.good.com/m.qvf", "http://cdn.evil.com/", false, false},
    {"http://127.0.0.1/m.qvf", "http://0.0.1/", false, false},
    {"http://[::1]/m.qvf", "http://[0:0::1]/x", true, true},
    {"http://good.com/m.qvf", "ftp://good.com/x", true, true},
    {"http://good.com/m.qvf", "mailto:x@good.com", true, false},
    {"file:///home/u/m.qvf", "file:///tmp/x", true, true},
    {"file:///home/u/m.qvf", "http://good.com/", true, false},
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.origin << " ~ " << c.url << (c.strict ? " strict" : " loose");
}

class UrlMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(UrlMatching, RefusesLookAlikes) {
    const MatchCase& c = GetParam();
    SecurityWorld world;
    SandboxDomain* domain =
        world.table.domainFor(UrlResolution(c.origin), kSandboxRemote, c.strict, nullptr, 0, nullptr);
    EXPECT_EQ(domain->matchesUrl(c.url, c.strict), c.expected) << c.origin << " ~ " << c.url;
}

INSTANTIATE_TEST_SUITE_P(Security, UrlMatching, ::testing::ValuesIn(kMatchCases));

TEST(UrlMatching, PrivilegedDomainsMatchOnlyTheSettingsUrl) {
    SecurityWorld world;
    SandboxDomain* privileged = world.table.settingsContext()->currentDomain;
    SandboxDomain* remote = world.table.domainFor(UrlResolution(world.settings.settingsUrl + "?x"),
                                                  kSandboxRemote, true, nullptr, 0, nullptr);
    ASSERT_NE(privileged, remote);
    EXPECT_EQ(world.table.domainFor(UrlResolution(world.settings.settingsUrl), kSandboxRemote, true, nullptr,
                                    0, nullptr),
              privileged);
    EXPECT_TRUE(privileged->matchesUrl(world.settings.settingsUrl, true));
    EXPECT_FALSE(privileged->matchesUrl(world.settings.settingsUrl + "?x", true));
    EXPECT_FALSE(remote->matchesUrl(world.settings.settingsUrl, true));
    EXPECT_TRUE(remote->matchesUrl(world.settings.settingsUrl + "?x", true));
}

TEST(UrlMatching, ApplicationDomainsMatchAppUrlsOnly) {
    SecurityWorld world;
    SandboxDomain* app = world.load("app:/main.qvf", 9)->currentDomain;
    EXPECT_TRUE(app->matchesUrl("APP:/lib/x.qvf", true));
    EXPECT_FALSE(app->matchesUrl("http://good.com/", true));
    SandboxDomain* remote = world.load("http://good.com/m.qvf", 9)->currentDomain;
    EXPECT_FALSE(remote->matchesUrl("app:/main.qvf", true));
}

// Sites under one public suffix never pass for one site; hosts of one
// registrable domain do when the comparison is loose.
TEST(DomainText, LooseFormComparesRegistrableDomains) {
    NIMBRA_REQUIRE_PEER(registrableDomain("www.example.com") == "example.com",
                        "the public suffix list (publicsuffix)");
    struct Case {
        const char* a;
        const char* b;
        bool loose;
        bool exact;
    } cases[] = {
        {"http://x.co.uk/data", "http://y.co.uk/data", false, false},
        {"http://co.uk/", "http://x.co.uk/", false, false},
        {"http://a.example.com/m.qvf", "http://b.example.com/data", true, false},
        {"http://A.Example.COM/m.qvf", "http://a.example.com./data", true, false},
        {"http://a.example.com/", "http://a.example.com/other", true, true},
        {"http://a.example.com:8080/", "http://a.example.com/", false, false},
        {"http://127.0.0.1/", "http://127.0.0.2/", false, false},
        {"http://a.example.com/", "https://a.example.com/", true, true},
        {"xmlsocket://a.example.com:9000", "http://a.example.com:9000/", true, true},
        {"file:///a", "file:///a", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sameDomain(c.a, c.b, false), c.loose);
        EXPECT_EQ(sameDomain(c.a, c.b, true), c.exact);
    }
    EXPECT_EQ(domainUrlOf("http://a.b.c.d/", true), "a.b.c.d");
    EXPECT_EQ(domainUrlOf("http://a.b.c.d/", false), "c.d");
    EXPECT_EQ(domainUrlOf("http://www.city.kawasaki.jp/", false), "city.kawasaki.jp"); // an exception rule
    EXPECT_EQ(domainUrlOf("http://b.c/x", false), "b.c");
    EXPECT_EQ(domainUrlOf("http://1.2.3.4/x", false), "1.2.3.4");
    EXPECT_EQ(domainUrlOf("http://[0:0::1]:8080/x", true), "[::1]:8080");
    EXPECT_EQ(domainUrlOf("xmlsocket://Host.example.com:1234", true), "host.example.com:1234");
    EXPECT_EQ(domainUrlOf("mailto:x", true), "mailto:x");
    EXPECT_FALSE(sameDomain("http://@/x", "http:///y", true)) << "empty hosts never match";
    EXPECT_FALSE(isSameDomainUrl("file:///a", "file:///a", false));
    EXPECT_TRUE(isSameDomainUrl("http://a.example.com/", "http://b.example.com/", false));
}

// The sandbox type by scheme, version and create kind.
struct TypeCase {
    const char* url;
    int version;
    int createKind;
    uint32_t expected;
    std::function<void(SecurityWorld&)> setup = nullptr;
};

const TypeCase kTypeCases[] = {
    {"http://a.example.com/m.qvf", 9, 1, kSandboxRemote},
    {"https://a.example.com/m.qvf", 6, 2, kSandboxRemote},
    {"ftp://a.example.com/m.qvf", 9, 1, kSandboxRemote},
    {"rtmp://a.example.com/app", 9, 1, kSandboxRemote},
    {"file://server/share/m.qvf", 9, 1, kSandboxRemote},
    {"app:/m.qvf", 9, 1, kSandboxApplication},
    {"APP:/m.qvf", 6, 2, kSandboxApplication},
    {"file:///home/u/m.qvf", 9, 1, kSandboxLocalWithFile},
    {"file:///home/u/m.qvf", 9, 2, kSandboxLocalWithNetwork},
    {"file:///home/u/m.qvf", 6, 2, kSandboxLocalWithNetwork},
    {"file:///home/u/m.qvf", 6, 1, kSandboxLocalWithFile},
    {"file:///home/u/m.qvf", 6, 1, kSandboxLocalTrusted,
     [](auto& w) { w.settings.localFileLegacyAction = 3; }},
    {"file:///home/u/m.qvf", 6, 1, kSandboxLocalWithFile,
     [](auto& w) { w.settings.localFileLegacyAction = 2; }},
    {"file:///home/u/m.qvf", 9, 1, kSandboxLocalWithFile,
     [](auto& w) { w.settings.localFileLegacyAction = 3; }},
    {"/home/u/m.qvf", 9, 1, kSandboxLocalWithFile},
    {"file:///home/u/m.qvf", 9, 1, kSandboxLocalTrusted, [](auto& w) { w.enforcement.set(false); }},
    {"app-storage:/m.qvf", 9, 1, kSandboxLocalWithFile},
    {"app-storage:/m.qvf", 9, 1, kSandboxLocalTrusted, [](auto& w) { w.enforcement.set(false); }},
    {"file:///trusted/m.qvf", 9, 1, kSandboxLocalTrusted},
    {"file:///Trusted/sub/m.qvf", 9, 1, kSandboxLocalTrusted},
    {"file:///trustedx/m.qvf", 9, 1, kSandboxLocalWithFile},
    {"file:///trusted/../etc/m.qvf", 9, 1, kSandboxLocalWithFile},
    {"file:///trusted/%2e%2e/etc/m.qvf", 9, 1, kSandboxLocalWithFile},
    {"file:///user/m.qvf", 9, 1, kSandboxLocalTrusted},
    {"file:///user/m.qvf", 9, 1, kSandboxLocalWithFile,
     [](auto& w) { w.settings.allowUserLocalTrust = false; }},
    {"file:///home/u/m.qvf", 9, 1, kSandboxLocalTrusted,
     [](auto& w) { w.player.setLoadingPreloadList(true); }},
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.url << " version " << c.version << " create kind " << c.createKind;
}

class SandboxTypeForUrl : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SandboxTypeForUrl, ByScheme) {
    const TypeCase& c = GetParam();
    SecurityWorld world;
    world.settings.adminTrustPaths = {"/trusted/"};
    world.settings.userTrustPaths = {"/user"};
    if (c.setup) c.setup(world);
    EXPECT_EQ(world.table.sandboxTypeForUrl(UrlResolution(c.url), c.version, c.createKind), c.expected)
        << c.url;
}

INSTANTIATE_TEST_SUITE_P(Security, SandboxTypeForUrl, ::testing::ValuesIn(kTypeCases));

TEST(SandboxTypeForUrl, EnforcementIsFixedOnceUsed) {
    SecurityWorld world;
    world.table.sandboxTypeForUrl(UrlResolution("http://a/"), 9, 1);
    world.enforcement.set(false);
    EXPECT_EQ(world.table.sandboxTypeForUrl(UrlResolution("file:///x"), 9, 1), kSandboxLocalWithFile);
}

TEST(TrustedPaths, MatchAtPathBoundaries) {
    SecuritySettings settings;
    settings.adminTrustPaths = {"/a/b"};
    EXPECT_EQ(isTrustedLocalPath(settings, "file:///a/b"), 3);
    EXPECT_EQ(isTrustedLocalPath(settings, "file:///a/b/c"), 3);
    EXPECT_EQ(isTrustedLocalPath(settings, "file:///a/bc"), 0);
    EXPECT_EQ(isTrustedLocalPath(settings, "file:///a/b/c/../../bc"), 0);
    EXPECT_EQ(isTrustedLocalPath(settings, "file:///a/b%00/x"), 0);
    EXPECT_EQ(isTrustedLocalPath(settings, "http://x/a/b"), 0);
    EXPECT_EQ(fileUrlToPath("file:///../x"), "");
}

} // namespace
} // namespace player
