// The one reading of URL syntax: user information, bracketed hosts, ports,
// backslashes and the query's characters, each part as written.
#include <gtest/gtest.h>

#include <string>

#include "host/foundation/UrlSyntax.h"

namespace hostfoundation {
namespace {

struct Parts {
    const char* text;
    const char* scheme;
    const char* userInfo; // nullptr: none
    const char* host;
    int32_t port;
    bool valid;
    const char* path;
    const char* query;    // nullptr: none
    const char* fragment; // nullptr: none
    const char* requestTarget;
};

TEST(UrlSyntax, EachPartByOneRule) {
    const Parts cases[] = {
        {"HTTP://User:Pw@Host.Example:8080/a/b?q=1#f", "HTTP", "User:Pw", "Host.Example", 8080, true, "/a/b",
         "q=1", "f", "/a/b?q=1"},
        // User information runs to the last "@" of the authority; an "@"
        // in the path or query is theirs.
        {"http://a@b@h/p@q?r@s", "http", "a@b", "h", -1, true, "/p@q", "r@s", nullptr, "/p@q?r@s"},
        {"http://a:b@c:d@h:81", "http", "a:b@c:d", "h", 81, true, "", nullptr, nullptr, "/"},
        // A backslash ends the authority like "/".
        {"http://a\\@b.example/x", "http", nullptr, "a", -1, true, "\\@b.example/x", nullptr, nullptr,
         "/@b.example/x"},
        // "?" and "#" end the authority before any "/".
        {"http://h?next=/admin/x", "http", nullptr, "h", -1, true, "", "next=/admin/x", nullptr,
         "/?next=/admin/x"},
        {"http://h#a@b/c", "http", nullptr, "h", -1, true, "", nullptr, "a@b/c", "/"},
        // Brackets: the host runs to "]", a port may follow.
        {"http://[::1]/x", "http", nullptr, "[::1]", -1, true, "/x", nullptr, nullptr, "/x"},
        {"http://u@[fe80::1%25en0]:443", "http", "u", "[fe80::1%25en0]", 443, true, "", nullptr, nullptr,
         "/"},
        {"http://[::1]x/", "http", nullptr, "", -1, false, "/", nullptr, nullptr, "/"},
        {"http://[::1/x", "http", nullptr, "", -1, false, "/x", nullptr, nullptr, "/x"},
        // An empty port is no port; a malformed one leaves no host.
        {"http://h:/", "http", nullptr, "h", -1, true, "/", nullptr, nullptr, "/"},
        {"http://h:65536/", "http", nullptr, "", -1, false, "/", nullptr, nullptr, "/"},
        {"http://h:8o/", "http", nullptr, "", -1, false, "/", nullptr, nullptr, "/"},
        {"http://h:000080/", "http", nullptr, "", -1, false, "/", nullptr, nullptr, "/"},
        // IDNA hosts stay as written.
        {"http://b\xC3\xBC"
         "cher.example/",
         "http", nullptr,
         "b\xC3\xBC"
         "cher.example",
         -1, true, "/", nullptr, nullptr, "/"},
        // No scheme: all path, an authority only after "//".
        {"/a/b?c", "", nullptr, "", -1, true, "/a/b", "c", nullptr, "/a/b?c"},
        {"1http://h/", "", nullptr, "", -1, true, "1http://h/", nullptr, nullptr, "/1http://h/"},
        {"file:///tmp/x", "file", nullptr, "", -1, true, "/tmp/x", nullptr, nullptr, "/tmp/x"},
        {"mailto:a@b", "mailto", nullptr, "", -1, true, "a@b", nullptr, nullptr, "/a@b"},
    };
    for (const Parts& c : cases) {
        SCOPED_TRACE(c.text);
        const UrlSyntax url = parseUrlSyntax(c.text);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.authority.hasUserInfo, c.userInfo != nullptr);
        if (c.userInfo) {
            EXPECT_EQ(url.authority.userInfo, c.userInfo);
        }
        EXPECT_EQ(url.authority.host, c.host);
        EXPECT_EQ(url.authority.port, c.port);
        EXPECT_EQ(url.authority.valid, c.valid);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.hasQuery, c.query != nullptr);
        if (c.query) {
            EXPECT_EQ(url.query, c.query);
        }
        EXPECT_EQ(url.hasFragment, c.fragment != nullptr);
        if (c.fragment) {
            EXPECT_EQ(url.fragment, c.fragment);
        }
        EXPECT_EQ(url.requestTarget(), c.requestTarget);
    }
}

TEST(UrlSyntax, HostsAndPortsAsTheLayersAboveAskForThem) {
    const UrlSyntax v6 = parseUrlSyntax("HTTPS://[::FFFF:1.2.3.4]/");
    EXPECT_EQ(v6.lowerScheme(), "https");
    EXPECT_EQ(v6.lowerHost(), "::ffff:1.2.3.4");
    EXPECT_EQ(v6.effectivePort(), 443);
    EXPECT_TRUE(v6.isNetworkHttp());
    EXPECT_EQ(parseUrlSyntax("http://H:8080").effectivePort(), 8080);
    EXPECT_FALSE(parseUrlSyntax("http:///x").isNetworkHttp());
    EXPECT_FALSE(parseUrlSyntax("ftp://h/").isNetworkHttp());
    EXPECT_FALSE(parseUrlSyntax("http://h:99999/").isNetworkHttp());
    // An authority on its own, as proxy and discovery records write it.
    const UrlAuthority bare = parseUrlAuthority("[fe80::1]:1935");
    EXPECT_EQ(bare.host, "[fe80::1]");
    EXPECT_EQ(bare.bareHost(), "fe80::1");
    EXPECT_EQ(bare.port, 1935);
    EXPECT_EQ(parseUrlAuthority("::1:843").host, "::1");
    EXPECT_EQ(parseUrlPort("65535"), 65535);
    EXPECT_EQ(parseUrlPort(""), -1);
    EXPECT_EQ(parseUrlPort("-1"), -1);
}

} // namespace
} // namespace hostfoundation
