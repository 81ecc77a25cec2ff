// Awkward URLs through every layer that reads a URL's host or path: the
// security resolution, the URL loading system's origin and cookie path,
// the proxy choice, the HTTP client's check, the socket policy's reading
// and the proxy discovery request give one answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/cfnetwork/HttpReadStream.h"
#include "host/cfnetwork/ProxySettings.h"
#include "host/foundation/url/HTTPCookieStorage.h"
#include "host/foundation/url/URLRequest.h"
#include "player/net/http/CFHttpClient.h"
#include "player/net/policy/PolicyFile.h"
#include "player/net/rtmp/ProxyDiscovery.h"
#include "player/security/UrlResolution.h"

namespace player {
namespace {

struct Reading {
    const char* url;
    // The host every layer reads, lower-cased, without IPv6 brackets; ""
    // when every layer refuses the URL.
    const char* host;
    int32_t port;
    // The default path of a cookie the URL sets.
    const char* cookiePath;
};

std::string bare(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

TEST(UrlReadings, EveryLayerReadsOneHostAndPath) {
    const Reading cases[] = {
        // "@" in the user information, the path and the query.
        {"http://u@v@Host.Example:81/p@q/r?s=@t#u@w", "host.example", 81, "/p@q"},
        {"http://user:pw@h.example/a/b/c", "h.example", 80, "/a/b"},
        // A backslash ends the authority.
        {"http://good.example\\@evil.example/x/y", "good.example", 80, "/@evil.example/x"},
        // "?" and "#" before any "/".
        {"http://h.example?next=/admin/x", "h.example", 80, "/"},
        {"http://h.example#@evil.example/x", "h.example", 80, "/"},
        // Brackets without a port, and with one.
        {"http://[::1]/a/b", "::1", 80, "/a"},
        {"https://[2001:db8::1]:8443/a", "2001:db8::1", 8443, "/"},
        // An IDNA host, as written.
        {"http://b\xC3\xBC"
         "cher.example/x",
         "b\xC3\xBC"
         "cher.example",
         80, "/"},
        {"http://xn--bcher-kva.example/x", "xn--bcher-kva.example", 80, "/"},
        // No usable host.
        {"http://[::1]x/a", "", 0, ""},
        {"http://h.example:65536/a", "", 0, ""},
        {"http:///a", "", 0, ""},
    };
    hostfoundation::HTTPCookieStorage& cookies = hostfoundation::HTTPCookieStorage::shared();
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.url);
        const bool usable = *c.host != '\0';
        // Security decisions.
        EXPECT_EQ(bare(UrlResolution(c.url).host()), c.host);
        // The URL loading system's origin.
        std::string scheme, host;
        int32_t port = 0;
        EXPECT_EQ(hostfoundation::urlOrigin(c.url, &scheme, &host, &port), usable);
        if (usable) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
        // The HTTP client's network location check.
        CFHttpClient client(nullptr, nullptr);
        EXPECT_EQ(client.makeRequest(c.url, "", 0, "GET"), usable ? 1 : 0);
        // The proxy choice: the exception list names the host read.
        hostfoundation::PropertyValue::Dictionary settings;
        settings[hostcfnet::kProxiesHTTPEnable] = int64_t(1);
        settings[hostcfnet::kProxiesHTTPSEnable] = int64_t(1);
        settings[hostcfnet::kProxiesHTTPProxy] = std::string("proxy.test");
        settings[hostcfnet::kProxiesHTTPSProxy] = std::string("proxy.test");
        settings[hostcfnet::kProxiesHTTPPort] = int64_t(3128);
        settings[hostcfnet::kProxiesHTTPSPort] = int64_t(3128);
        const hostfoundation::PropertyValue plain{settings};
        settings[hostcfnet::kProxiesExceptionsList] =
            hostfoundation::PropertyValue::Array{hostfoundation::PropertyValue{std::string(c.host)}};
        const hostfoundation::PropertyValue excepted{settings};
        if (usable) {
            EXPECT_EQ(hostcfnet::proxyForUrl(&plain, c.url), "http://proxy.test:3128");
            EXPECT_EQ(hostcfnet::proxyForUrl(&excepted, c.url), "");
        }
        // The cookie's default path, from the path alone.
        cookies.removeAll();
        cookies.setCookiesFromResponse({"k=v"}, c.url);
        const std::vector<hostfoundation::HTTPCookie> kept = cookies.cookies();
        ASSERT_EQ(kept.size(), usable ? 1u : 0u);
        if (usable) {
            EXPECT_EQ(kept[0].domain, c.host);
            EXPECT_EQ(kept[0].path, c.cookiePath);
        }
        // The proxy discovery request drops the user information only.
        const std::string sent = ProxyDiscovery::uriForRequest(c.url);
        EXPECT_EQ(sent.find("@v@"), std::string::npos);
        EXPECT_EQ(bare(UrlResolution(sent).host()), c.host);
    }
    cookies.removeAll();
}

TEST(UrlReadings, SocketUrlsReadTheirHostLikeEveryOtherUrl) {
    struct Case {
        const char* url;
        const char* host; // "" when refused
        int32_t port;
    };
    const Case cases[] = {
        {"xmlsocket://h.example:843", "h.example", 843},
        {"XMLSOCKET://[::1]:843", "[::1]", 843},
        {"xmlsocket://u@h.example:843", "", 0},
        {"xmlsocket://h.example\\@evil.example:843", "", 0},
        {"xmlsocket://h.example:843/x", "", 0},
        {"xmlsocket://h.example:843?x", "", 0},
        {"xmlsocket://h.example:0", "", 0},
        {"xmlsocket://h.example", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host;
        int32_t port = 0;
        const bool usable = *c.host != '\0';
        EXPECT_EQ(parseXmlSocketUrl(c.url, &host, &port), usable);
        if (!usable) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(UrlResolution(c.url).host(), c.host);
    }
}

} // namespace
} // namespace player
