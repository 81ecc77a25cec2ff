// URL parsing and resolution, the free URL text functions and IP address
// values, with urllib.parse, ipaddress and inet_pton as outside answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/security/Idna.h"
#include "player/security/NetAddress.h"
#include "player/security/RedirectedUrl.h"
#include "player/security/UrlResolution.h"

namespace player {
namespace {

struct ParseCase {
    const char* text;
    UrlSchemeKind kind;
    const char* host;
    int port;
    int hostPort;
    const char* path;
};

TEST(UrlResolutionTest, ParsesKindsHostsPortsAndPaths) {
    const ParseCase cases[] = {
        {"HTTP://H:8080/a?b", UrlSchemeKind::kHttp, "h", 8080, 8080, "/a"},
        {"http://h/", UrlSchemeKind::kHttp, "h", 80, -1, "/"},
        {"https://h/x", UrlSchemeKind::kHttp, "h", 443, -1, "/x"},
        {"ftp://h/", UrlSchemeKind::kFtp, "h", 80, -1, "/"},
        {"ftp://h:21/", UrlSchemeKind::kFtp, "h", 21, 21, "/"},
        {"rtmp://h/app", UrlSchemeKind::kRtmp, "h", -1, -1, "/app"},
        {"rtmp://h:1935/app", UrlSchemeKind::kRtmp, "h", 1935, 1935, "/app"},
        {"app:/a/b.qvf", UrlSchemeKind::kApp, "", -1, 80, "a/b.qvf"},
        {"app://localhost/a/b.qvf", UrlSchemeKind::kApp, "", -1, 80, "a/b.qvf"},
        {"app://other/a", UrlSchemeKind::kApp, "", -1, 80, "other/a"},
        {"app-storage:/s/t", UrlSchemeKind::kAppStorage, "", -1, 80, "s/t"},
        {"ad://h/z", UrlSchemeKind::kAd, "h", -1, 80, "/z"},
        {"file:///var/x", UrlSchemeKind::kFile, "", 80, 80, "/var/x"},
        {"\\\\203.0.113.5\\share\\f", UrlSchemeKind::kFileNetworkHost, "203.0.113.5", 80, 80, "\\share\\f"},
        {"\\\\srv\\share", UrlSchemeKind::kFile, "", 80, 80, "\\\\srv\\share"},
        {"//192.168.1.2/x", UrlSchemeKind::kFile, "", 80, 80, "//192.168.1.2/x"},
        {"//169.254.0.9/x", UrlSchemeKind::kFile, "", 80, 80, "//169.254.0.9/x"},
        {"//8.8.8.8/x", UrlSchemeKind::kFileNetworkHost, "8.8.8.8", 80, 80, "/x"},
        {"x:y", UrlSchemeKind::kFile, "", 80, 80, "y"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        UrlResolution url;
        url.setWithBase(c.text, nullptr, false);
        EXPECT_EQ(url.kind(), c.kind);
        EXPECT_EQ(url.host(), c.host);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.hostPort(), c.hostPort);
        EXPECT_EQ(url.path(), c.path);
    }
}

TEST(UrlResolutionTest, UnknownSchemesKeepTheirKindButAreNeverLocalFiles) {
    UrlResolution other("foo:bar");
    EXPECT_EQ(other.kind(), UrlSchemeKind::kFile);
    EXPECT_FALSE(other.isFile());
    EXPECT_FALSE(other.isRecognisedScheme());
    EXPECT_FALSE(UrlResolution("relative/a.png").isFile());
    EXPECT_TRUE(UrlResolution("file:///a").isFile());
    EXPECT_TRUE(UrlResolution("/var/a").isFile());

    UrlResolution base("rtmp://h/app");
    UrlResolution child;
    child.setWithBase("stream", &base, false);
    EXPECT_EQ(child.kind(), UrlSchemeKind::kRtmp);
    EXPECT_FALSE(child.isRecognisedScheme());
}

TEST(UrlResolutionTest, UserInformationStaysOutOfTheDomain) {
    UrlResolution user("http://someone@h/x");
    EXPECT_EQ(user.domainHost(), "h");
    EXPECT_EQ(user.domain(), "h");
    UrlResolution password("http://someone:pw@h:81/x");
    EXPECT_EQ(password.domain(), "h:81");
    EXPECT_EQ(password.port(), 81);
}

TEST(UrlResolutionTest, JarPrefixesAreRemoved) {
    UrlResolution url;
    url.setWithBase("jar:jar:http://h/x", nullptr, false);
    EXPECT_EQ(url.url(), "http://h/x");
    EXPECT_EQ(url.kind(), UrlSchemeKind::kHttp);
}

TEST(UrlResolutionTest, PlatformPathsBecomeFileUrls) {
    EXPECT_EQ(pathToUrl("/var/mobile/x.qvf", false, false), "file:///var/mobile/x.qvf");
    EXPECT_EQ(pathToUrl("HD:My Folder:a.qvf", true, false), "file:///HD/My%20Folder/a.qvf");
    EXPECT_EQ(pathToUrl("HD:\xc3\xa9t\xc3", true, false), "file:///HD/\xc3\xa9t");
    EXPECT_EQ(pathToUrl("a:b?c=d&e", true, true), "file:///a/b?c=d&e");
    EXPECT_EQ(pathToUrl("a:b?c", true, false), "file:///a/b%3Fc");
    EXPECT_EQ(pathToUrl("\\\\srv\\s", false, false), "file:///%5Csrv%5Cs");
    EXPECT_EQ(pathToUrl("\\\\[::1]\\s", false, false), "file:///[::1]%5Cs");
    EXPECT_EQ(pathToUrl("https://h/a b", false, false), "https://h/a b");
    UrlResolution url;
    url.set("HD:My Folder:a.qvf", true, false);
    EXPECT_EQ(url.url(), "file:///HD/My%20Folder/a.qvf");
    EXPECT_TRUE(url.isFile());
}

TEST(UrlResolutionTest, RelativeTextsResolveAgainstTheBase) {
    const char* base = "http://h/a/b/c.qvf?q";
    EXPECT_EQ(resolveRelativeUrl(base, "../d.png", true), "http://h/a/d.png");
    EXPECT_EQ(resolveRelativeUrl(base, "/e.png", true), "http://h/e.png");
    EXPECT_EQ(resolveRelativeUrl(base, "x:y", true), "x:y");
    EXPECT_EQ(resolveRelativeUrl(base, "../../../../f", true), "http://h/f");
    EXPECT_EQ(resolveRelativeUrl(base, "./g", true), "http://h/a/b/./g");
    EXPECT_EQ(resolveRelativeUrl("http://h?x", "g", true), "http://h/g");
    EXPECT_EQ(resolveRelativeUrl("http://h#f", "/g", true), "http://h/g");
    EXPECT_EQ(resolveRelativeUrl("app:/a", "b", false), "app:/a/b");
    EXPECT_EQ(resolveRelativeUrl("", "b", false), "b");

    UrlResolution app("app:/dir");
    EXPECT_FALSE(app.isHierarchical());
    UrlResolution resolved;
    resolved.setWithBase("x.png", &app, true);
    EXPECT_EQ(resolved.url(), "app:/dir/x.png");
    UrlResolution web("http://h/a/b.qvf");
    EXPECT_TRUE(web.isHierarchical());
    resolved.setWithBase("c.png", &web, true);
    EXPECT_EQ(resolved.url(), "http://h/a/c.png");
}

TEST(UrlResolutionTest, DotDotSegmentsInEveryEncoding) {
    struct Case {
        const char* text;
        bool strict;
        bool lenient;
    };
    const Case cases[] = {
        {"a/%2E%2e/b", true, true},       {"a/b?x=../..", false, false},
        {"a?/../..", false, true},        {"a/../b", true, true},
        {"/a/b/../c", true, false},       {"a%2f..%5cb", true, true},
        {"a/%u002e%C0%AE/b", true, true}, {"a/.../b", false, false},
        {"a/..x/b", false, false},        {"..", true, true},
        {"a/./b/c", false, false},        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hasDotDotSegment(c.text, true), c.strict);
        EXPECT_EQ(hasDotDotSegment(c.text, false), c.lenient);
    }
    std::string out;
    EXPECT_TRUE(collapseDotDotSegments("http://h/a/../b", out));
    EXPECT_EQ(out, "http://h/b");
    EXPECT_TRUE(collapseDotDotSegments("http://h/a/%2E%2e/b/./c?x=/../", out));
    EXPECT_EQ(out, "http://h/b/./c?x=/../");
    EXPECT_FALSE(collapseDotDotSegments("http://h/../b", out));
    EXPECT_FALSE(collapseDotDotSegments("h/a/../b", out));
    EXPECT_FALSE(collapseDotDotSegments("http://../b", out));
    std::string many = "http://h";
    for (int i = 0; i < 99; ++i) many += "/s";
    EXPECT_FALSE(collapseDotDotSegments(many, out));
    EXPECT_EQ(decodeDotAndSlashEscapes("a%2E%2fb%41"), "a./b%41");
}

TEST(UrlResolutionTest, PortsSaturateInsteadOfWrapping) {
    std::string host;
    int32_t port = 0;
    EXPECT_EQ(parseHostPort("h:8080/x", host, port), 6u);
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, 8080);
    parseHostPort("h/x", host, port);
    EXPECT_EQ(port, -1);
    // 2^32 + 80 would wrap to 80 in 32 bits.
    parseHostPort("h:4294967376/", host, port);
    EXPECT_EQ(port, INT32_MAX);
    parseHostPort("h:99999999999999999999999999", host, port);
    EXPECT_EQ(port, INT32_MAX);
    EXPECT_EQ(parseHostPort("[::1/x", host, port), std::string::npos);
    EXPECT_EQ(host, "");

    UrlResolution url;
    url.setWithBase("http://h:4294967376/", nullptr, false);
    EXPECT_EQ(url.url(), "http://h:4294967376/");
    EXPECT_TRUE(url.host().empty());
}

TEST(UrlResolutionTest, NumericHostsAreWrittenCanonically) {
    UrlResolution url;
    url.setWithBase("http://[0:0:0:0:0:0:0:1]:8080/a", nullptr, false);
    EXPECT_EQ(url.url(), "http://[::1]:8080/a");
    url.setWithBase("http://010.1.1.1/", nullptr, false);
    EXPECT_EQ(url.url(), "http://10.1.1.1/");
    // A port out of range is kept as written, never dropped for the
    // default one: the URL has no usable host.
    url.setWithBase("http://[fe80::1]:70000/", nullptr, false);
    EXPECT_EQ(url.url(), "http://[fe80::1]:70000/");
    EXPECT_EQ(url.host(), "");
    url.setWithBase("http://u@[fe80::1]:81/", nullptr, false);
    EXPECT_EQ(url.url(), "http://u@[fe80:0:0:0:0:0:0:1]:81/");
    std::string text = "1.2.3.4";
    ipHostToHttpUrl(text);
    EXPECT_EQ(text, "http://1.2.3.4");
    text = "::1";
    ipHostToHttpUrl(text);
    EXPECT_EQ(text, "::1");
    text = "[::1]";
    ipHostToHttpUrl(text);
    EXPECT_EQ(text, "http://[::1]");
    EXPECT_TRUE(hasPortSeparator("h:80"));
    EXPECT_FALSE(hasPortSeparator("[::1]:80"));
}

TEST(UrlResolutionTest, TextsForRequestsComparisonsAndSiteRoots) {
    UrlResolution url("\t http://h/a b c \r\n");
    EXPECT_EQ(url.requestText(), "http://h/a%20b%20c");
    EXPECT_EQ(UrlResolution(" \t").requestText(), "");

    UrlResolution root;
    ASSERT_TRUE(UrlResolution("https://h:8443/a/b").siteRoot(root));
    EXPECT_EQ(root.url(), "https://h:8443/");
    EXPECT_FALSE(UrlResolution("file:///a/b").siteRoot(root));

    EXPECT_EQ(stripDefaultPort("http://h:80/p"), "http://h/p");
    EXPECT_EQ(stripDefaultPort("http://h:8080/p"), "http://h:8080/p");

    std::string out;
    EXPECT_TRUE(normalizeUrlForCompare("FILE:///A//b\\\\c?x#y", out));
    EXPECT_EQ(out, "file:///A/b/c");
    EXPECT_TRUE(normalizeUrlForCompare("C:\\a\\\\b#f", out));
    EXPECT_EQ(out, "C:\\a\\b");
    EXPECT_TRUE(normalizeUrlForCompare("\\\\srv\\\\s", out));
    EXPECT_EQ(out, "\\\\srv\\s");
    EXPECT_TRUE(normalizeUrlForCompare("HTTP://H//x", out));
    EXPECT_EQ(out, "http://H/x");
    EXPECT_TRUE(hasHighByteBeforeQuery("http://h/\xc3\xa9"));
    EXPECT_FALSE(hasHighByteBeforeQuery("http://h/?\xc3\xa9"));

    EXPECT_TRUE(fileUrlToPath(nullptr, "file:///Users/a%20b/c.qvf", out, false, true));
    EXPECT_EQ(out, "/Users/a b/c.qvf");
    EXPECT_TRUE(fileUrlToPath(nullptr, "FILE://LocalHost/X/y/", out, true, false));
    EXPECT_EQ(out, "/x/y");
    EXPECT_FALSE(fileUrlToPath(nullptr, "", out, false, false));

    UrlResolution latin("http://h/\xc3\xa9\xe2\x82\xac\xe4\xb8\x80");
    latin.convertUtf8ToLatin1(true);
    EXPECT_EQ(latin.url(), "http://h/\xe9\x80?");
    EXPECT_TRUE(latin.converted());
}

struct AddressCase {
    const char* text;
    int mode;
    const char* formatted; // null: not an address
};

TEST(NetAddressTest, ParsesAndFormatsAddresses) {
    const AddressCase cases[] = {
        {"192.168.001.010", 0, "192.168.1.10"},
        {"256.1.1.1", 0, nullptr},
        {"1.2.3", 0, nullptr},
        {"1.2.3.", 0, nullptr},
        {"1.2.3.4x", 0, nullptr},
        {"[::1]", 1, "[::1]"},
        {"::1", 1, nullptr},
        {"::1", 0, "[::1]"},
        {"[::1]", 0, nullptr},
        {"1.2.3.4", 1, "1.2.3.4"},
        {"[1:2:3:4:5:6:7:8]", 1, "[1:2:3:4:5:6:7:8]"},
        {"[1:2:3:4:5:6:7::]", 1, "[1:2:3:4:5:6:7:0]"},
        {"[1::2::3]", 1, nullptr},
        {"[1:2:3:4:5:6:7:8:9]", 1, nullptr},
        {"[::12345]", 1, nullptr},
        {"[::ffff:1.2.3.4]", 1, "[::ffff:1.2.3.4]"},
        {"[1.2.3.4::]", 1, nullptr},
        {"[0:0:0:0:0:0:0:0]", 1, "[::]"},
        {"[::0102:0304]", 1, "[::1.2.3.4]"},
        {"[fe80::1]", 1, "[fe80:0:0:0:0:0:0:1]"},
        {"[fe80:0:0:0:0:0:0:1]", 1, "[fe80:0:0:0:0:0:0:1]"},
        {"", 0, nullptr},
        {"[]", 1, nullptr},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        NetAddress address;
        EXPECT_EQ(address.parse(c.text, c.mode), c.formatted != nullptr);
        EXPECT_EQ(address.format(), c.formatted ? c.formatted : "");
        if (!c.formatted) {
            EXPECT_EQ(address.kind(), NetAddress::kNone);
        }
    }
}

TEST(NetAddressTest, ClassifiesAddresses) {
    struct Case {
        const char* text;
        bool loopback, unspecified, compatible, linkLocal, privateOrLinkLocal;
    };
    const Case cases[] = {
        {"127.0.0.1", true, false, false, false, false},
        {"[::1]", true, false, false, false, false},
        {"0.0.0.0", false, true, false, false, false},
        {"[::]", false, true, false, false, false},
        {"[::1.2.3.4]", false, false, true, false, false},
        {"169.254.3.4", false, false, false, true, true},
        {"[fe80::1]", false, false, false, true, true},
        {"172.31.255.255", false, false, false, false, true},
        {"172.32.0.0", false, false, false, false, false},
        {"[fec0::1]", false, false, false, false, true},
        {"8.8.0.0", false, false, false, false, false},
        {"10.9.8.7", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetAddress a;
        ASSERT_TRUE(a.parse(c.text, 1));
        EXPECT_EQ(a.isLoopback(), c.loopback);
        EXPECT_EQ(a.isUnspecified(), c.unspecified);
        EXPECT_EQ(a.isIpv4Compatible(), c.compatible);
        EXPECT_EQ(a.isLinkLocal(), c.linkLocal);
        EXPECT_EQ(a.isPrivateOrLinkLocal(), c.privateOrLinkLocal);
    }
}

TEST(NetAddressTest, ReadsSocketAddresses) {
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::5", &v6.sin6_addr);
    NetAddress a;
    ASSERT_TRUE(a.fromSocketAddress(reinterpret_cast<sockaddr*>(&v6)));
    EXPECT_EQ(a.format(), "[2001:db8:0:0:0:0:0:5]");
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "203.0.113.5", &v4.sin_addr);
    ASSERT_TRUE(a.fromSocketAddress(reinterpret_cast<sockaddr*>(&v4)));
    EXPECT_EQ(a.format(), "203.0.113.5");
    sockaddr other = {};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(a.fromSocketAddress(&other));
    EXPECT_EQ(a.kind(), NetAddress::kNone);
    EXPECT_FALSE(a.fromSocketAddress(nullptr));
}

// UTF-8 text (valid) as UTF-16 units.
std::u16string utf16Of(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? (b & 31) : n == 3 ? (b & 15) : (b & 7);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(text[i + k]) & 63);
        i += size_t(n);
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

struct HostResult {
    int rc;
    int32_t detail;
    std::string ascii;
};

HostResult hostToAscii(const std::u16string& host, int32_t bufferLength = 1024) {
    std::vector<char> buffer(size_t(bufferLength) + 1, 'z');
    int32_t length = bufferLength, detail = -1;
    HostResult r;
    r.rc = idnaHostToAscii(reinterpret_cast<const uint16_t*>(host.data()), int32_t(host.size()),
                           buffer.data(), &length, &detail);
    r.detail = detail;
    if (r.rc == 0) r.ascii.assign(buffer.data(), size_t(length));
    return r;
}

TEST(IdnaTest, HostsToAscii) {
    struct Case {
        std::u16string host;
        int rc;
        int32_t detail;
        const char* ascii;
    };
    const Case cases[] = {
        {u"Www.Example.COM", 0, -1, "Www.Example.COM"},
        {u"www.m\u00fcnchen.de", 0, -1, "www.xn--mnchen-3ya.de"},
        {u"M\u00fcnchen", 0, -1, "xn--Mnchen-3ya"}, // only 'A' is in the mapping table
        {u"a..b.", 0, -1, "a..b."},
        {u"\u4e2d\u6587\u3002com", 0, -1, "xn--fiq228c.com"},
        {u"a_b.com", 4, kIdnaDisallowedAscii, nullptr},
        {u"-ab.com", 4, kIdnaHyphenAtEdge, nullptr},
        {u"ab-", 4, kIdnaHyphenAtEdge, nullptr},
        {std::u16string(64, u'a'), 4, kIdnaLabelLength, nullptr},
        {std::u16string(63, u'a'), 0, -1, nullptr},
        {u"\u00fc\u00a0x", 4, kIdnaDisallowedAscii, nullptr},
        {u"\u00fc\u0085", 4, kIdnaProhibited, nullptr},
        {u"xn--\u00fc", 4, kIdnaAlreadyEncoded, nullptr},
        {u"\u00fc\xd800", 4, kIdnaUnpairedSurrogate, nullptr},
        {u"\xdc00\u00fc", 4, kIdnaUnpairedSurrogate, nullptr},
        {u"\u05be\u00fc", 4, kIdnaBidiEnds, nullptr},
        {u"\u05beB\u00fc\u05be", 4, kIdnaBidiMixed, nullptr},
        {u"\u05be\u00fc\u05be", 0, -1, nullptr},
        {std::u16string(u"\u00fc\u0000", 2), 4, kIdnaZeroCodePoint, nullptr},
        {std::u16string(129, u'\u00fc'), 4, kIdnaTooLong, nullptr},
        {std::u16string(1025, u'a'), 4, kIdnaTooLong, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        const HostResult r = hostToAscii(c.host);
        EXPECT_EQ(r.rc, c.rc);
        if (c.rc == 4) {
            EXPECT_EQ(r.detail, c.detail);
        }
        if (c.ascii) {
            EXPECT_EQ(r.ascii, c.ascii);
        }
    }
    // Hangul syllables decompose and compose back to themselves.
    const HostResult hangul = hostToAscii(u"\ud55c\uad6d\uc5b4");
    EXPECT_EQ(hangul.rc, 0);
    const HostResult jamo = hostToAscii(u"\u1112\u1161\u11ab\uad6d\uc5b4");
    EXPECT_EQ(jamo.ascii, hangul.ascii);

    // Arguments and buffers.
    EXPECT_EQ(hostToAscii(u"a", 255).rc, 1);
    const HostResult small = hostToAscii(u"a", 256);
    EXPECT_EQ(small.rc, 4);
    EXPECT_EQ(small.detail, kIdnaTooLong);
    int32_t length = 1024, detail = 0;
    char buffer[1024];
    EXPECT_EQ(idnaHostToAscii(nullptr, 1, buffer, &length, &detail), 1);
    EXPECT_EQ(idnaHostToAscii(reinterpret_cast<const uint16_t*>(u"a"), 0, buffer, &length, &detail), 1);
}

// The answers url_oracle.py wrote at build time.
struct Oracle {
    std::vector<std::vector<std::string>> rows;
    static std::string text(const std::string& hex) {
        std::string out;
        if (hex == "-") return out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    }
    bool load() {
        std::ifstream in(SECURITY_URL_ORACLE_PATH);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::vector<std::string> row;
            for (std::string f; fields >> f;) row.push_back(f);
            if (!row.empty()) rows.push_back(row);
        }
        return !rows.empty();
    }
};

#define LOAD_ORACLE(oracle)                                                                                  \
    do {                                                                                                     \
        if (!(oracle).load()) {                                                                              \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && std::strcmp(ci, "true") == 0)                                                          \
                FAIL() << "the URL oracle (python3) is required under CI";                                   \
            GTEST_SKIP() << "no URL oracle answers (python3 not found)";                                     \
        }                                                                                                    \
    } while (0)

TEST(UrlResolutionTest, RelativeResolutionAgreesWithUrljoin) {
    Oracle oracle;
    LOAD_ORACLE(oracle);
    int checked = 0;
    for (const auto& row : oracle.rows) {
        if (row[0] != "join") continue;
        const std::string base = Oracle::text(row[1]), rel = Oracle::text(row[2]);
        SCOPED_TRACE(base + " + " + rel);
        UrlResolution baseUrl("http://h/");
        baseUrl.setWithBase(base, nullptr, false);
        EXPECT_EQ(resolveRelativeUrl(base, rel, baseUrl.isHierarchical()), Oracle::text(row[3]));
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(NetAddressTest, ParsesWhatIpaddressAndInetPtonAgreeOn) {
    Oracle oracle;
    LOAD_ORACLE(oracle);
    int checked = 0;
    for (const auto& row : oracle.rows) {
        if (row[0] != "addr") continue;
        const std::string text = Oracle::text(row[1]);
        SCOPED_TRACE(text);
        NetAddress address;
        const bool bare = address.parse(text, 0);
        EXPECT_EQ(bare, row[2] == "1");
        EXPECT_EQ(address.format(), Oracle::text(row[3]));
        if (text.find(':') != std::string::npos) {
            EXPECT_EQ(address.parse("[" + text + "]", 1), bare);
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

} // namespace
} // namespace player

namespace player {
namespace {

TEST(IdnaTest, AgreesWithIdn2AndPythonOnLowerCaseLabels) {
    Oracle oracle;
    LOAD_ORACLE(oracle);
    int checked = 0;
    for (const auto& row : oracle.rows) {
        if (row[0] != "idna") continue;
        const std::string label = Oracle::text(row[1]);
        SCOPED_TRACE(label);
        const HostResult r = hostToAscii(utf16Of(label));
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.ascii, Oracle::text(row[2]));
        ++checked;
    }
    EXPECT_GT(checked, 50) << "idn2 (scripts/install-deps installs it) gave no answers";
}

TEST(IdnaTest, PunycodeOfTheSampleStrings) {
    Oracle oracle;
    LOAD_ORACLE(oracle);
    int checked = 0;
    for (const auto& row : oracle.rows) {
        if (row[0] != "puny") continue;
        std::vector<uint32_t> cps;
        std::stringstream list(row[1]);
        for (std::string item; std::getline(list, item, ',');)
            cps.push_back(uint32_t(std::stoul(item, nullptr, 16)));
        char out[256] = {};
        int32_t written = 0;
        ASSERT_EQ(punycodeEncode(cps.data(), int32_t(cps.size()), out, sizeof out, &written), 0);
        EXPECT_EQ(std::string(out, size_t(written)), row[2]);
        ++checked;
    }
    EXPECT_EQ(checked, 4);
    // An output that would reach the end of its buffer.
    const uint32_t long_[] = {0x4E2D, 0x6587, 0x4E2D, 0x6587};
    char tiny[4];
    int32_t written = 0;
    EXPECT_EQ(punycodeEncode(long_, 4, tiny, sizeof tiny, &written), kIdnaBadArgument);
}

} // namespace
} // namespace player

// A request's URL in the folder or on the site another request was
// redirected to; the site form keeps the request's own scheme when only
// one of the two is plain http.
TEST(RedirectedUrlTest, WholeUrlAndSiteRootForms) {
    struct Row {
        const char* redirect;
        const char* target;
        bool whole;
        const char* expected;
    } rows[] = {
        {"http://cdn.example/v2/files/a.txt", "http://site.example/data/b.xml?x=1", true,
         "http://cdn.example/v2/files/b.xml?x=1"},
        {"http://cdn.example/v2/files/a.txt", "http://site.example/data/b.xml?x=1", false,
         "http://cdn.example/data/b.xml?x=1"},
        {"https://cdn.example:8443/v2/a", "http://site.example/data/b.xml", false,
         "http://cdn.example:8443/data/b.xml"},
        {"http://cdn.example/v2/a", "https://site.example/data/b.xml", false,
         "https://cdn.example/data/b.xml"},
        {"HTTP://cdn.example/v2/a", "http://site.example/", false, "HTTP://cdn.example/"},
        // The target's path is its own, never one read inside its query.
        {"http://cdn.example/v2/a", "http://site.example?next=/a/b", false, "http://cdn.example/?next=/a/b"},
        {"http://cdn.example/v2/a", "http://site.example/p#f", false, "http://cdn.example/p#f"},
        // A target without an http or https site gives nothing to use.
        {"ftp://cdn.example/a", "http://site.example/b", false, ""},
        {"no slash", "http://site.example/b", true, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(player::redirectedRequestUrl(row.redirect, row.target, row.whole), row.expected)
            << row.redirect << " " << row.target << " " << row.whole;
}
