// The platform provider and its adapter against a loopback HTTP peer:
// responses by status and version, redirects not followed, authentication
// answered once and only for the request's own origin, the headers a
// request sends (compared with curl's for the same request), the cache,
// local files on either side of 64 KB, synchronous requests, the blocks in
// flight and the proxy of the system's settings.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cfnetwork/HttpReadStream.h"
#include "host/cfnetwork/ProxySettings.h"
#include "host/cfnetwork/StreamPair.h"
#include "host/foundation/url/URLCache.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/net/url/CocoaURLStreamProvider.h"
#include "player/net/url/PlayerURLAdapter.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

struct Events : UrlStreamClient {
    std::vector<std::string> events;
    std::string body;
    bool ended = false;
    void urlStreamOpened(UrlStreamLoader&) override { events.push_back("opened"); }
    void urlStreamData(UrlStreamLoader&, const uint8_t* data, int32_t length) override {
        body.append(reinterpret_cast<const char*>(data), size_t(length));
        if (events.empty() || events.back() != "data") events.push_back("data");
    }
    void urlStreamSizeKnown(UrlStreamLoader&, int32_t total) override {
        events.push_back("size " + std::to_string(total));
    }
    void urlStreamFinished(UrlStreamLoader&) override {
        events.push_back("finished");
        ended = true;
    }
    void urlStreamFailed(UrlStreamLoader&, int32_t status) override {
        events.push_back("failed " + std::to_string(status));
        ended = true;
    }
};

class UrlStreamProviderTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        std::vector<std::string> argv = {::nimbra::test::python3(), std::string(NIMBRA_SOURCE_DIR) +
                                                                        "/player/net/url/tests/http_peer.py"};
        if (tls()) {
            NIMBRA_REQUIRE_PEER(::nimbra::test::pythonModulesPresent("cryptography"), "python3-cryptography");
            argv.push_back("--tls-set");
        }
        peer = std::make_unique<SpawnedPeer>(argv);
        std::istringstream said(peer->readLine());
        said >> port;
        ASSERT_FALSE(port.empty()) << "the peer did not start";
        base = "http://127.0.0.1:" + port;
        for (std::string word; said >> word;) {
            if (word.rfind("NIMBRA_TRUST_ANCHORS=", 0) == 0)
                anchors = word.substr(word.find('=') + 1);
            else
                securePorts.push_back(word);
        }
        hostfoundation::URLCache::shared().removeAll();
    }
    virtual bool tls() const { return false; }
    void TearDown() override {
        for (UrlStreamLoader* loader : loaders) loader->cancel();
        pump([] { return false; }, 0.05);
        peer.reset();
        CorePlayerTest::TearDown();
    }

    // Delivers the streams' reports until done() or the time is up.
    void pump(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            platform->timerFired(1);
            if (done()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    UrlStreamLoader* makeLoader(Events& client, const std::string& url,
                                UrlStreamRequest::Options options = {}, int32_t version = 13,
                                const std::string& headerText = {}, const std::vector<uint8_t>& body = {},
                                const std::string& requester = {}) {
        auto* loader = new UrlStreamLoader(player()->async().asyncManager(), &player()->async(), &client);
        loaders.push_back(loader);
        if (!requester.empty())
            loader->setSecurity(
                player(), UrlStreamSecurity{player()->settings().contextForUrlOrCreate(
                                                UrlResolution(requester), player()->application().apiLevel()),
                                            0});
        loader->request().setRequest(UrlResolution(url), body.empty() ? nullptr : body.data(),
                                     int64_t(body.size()), headerText.c_str(), 0, version, options);
        return loader;
    }
    // Runs a load through the platform provider to its end.
    Events load(const std::string& url, UrlStreamRequest::Options options = {}, int32_t version = 13,
                const std::string& headerText = {}, const std::vector<uint8_t>& body = {},
                const std::string& requester = {}) {
        Events client;
        UrlStreamLoader* loader = makeLoader(client, url, options, version, headerText, body, requester);
        EXPECT_TRUE(loader->startWith(&factory));
        pump([&] { return client.ended; });
        EXPECT_TRUE(client.ended) << url;
        lastLoader = loader;
        return client;
    }
    std::string hits(const std::string& path) { return load(base + "/hits?p=" + path).body; }

    CocoaURLStreamFactory factory{nullptr};
    std::unique_ptr<SpawnedPeer> peer;
    std::string port, base;
    // With TLS: the ports of the good, wrong-host and expired peers, and
    // the authority that made their certificates.
    std::vector<std::string> securePorts;
    std::string anchors;
    std::vector<UrlStreamLoader*> loaders;
    UrlStreamLoader* lastLoader = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(UrlStreamProviderTest, ResponsesByStatusAndVersion) {
    Events ok = load(base + "/text");
    EXPECT_EQ(ok.events, (Lines{"opened", "size 5", "data", "finished"}));
    EXPECT_EQ(ok.body, "hello");
    EXPECT_EQ(lastLoader->httpStatus(), 200);
    EXPECT_NE(lastLoader->responseHeaders().find("Content-Type: text/plain\r\n"), std::string::npos);

    // 500: up to version 9 only the error; from 10 the response and the
    // body, then the error; with deliverErrorBodies everything and the end.
    EXPECT_EQ(load(base + "/broken", {}, 9).events, (Lines{"failed 500"}));
    Events ten = load(base + "/broken", {}, 10);
    EXPECT_EQ(ten.events, (Lines{"opened", "size 6", "data", "failed 500"}));
    EXPECT_EQ(ten.body, "broken");
    UrlStreamRequest::Options bodies;
    bodies.deliverErrorBodies = true;
    EXPECT_EQ(load(base + "/broken", bodies, 9).events, (Lines{"opened", "size 6", "data", "finished"}));
    EXPECT_EQ(load(base + "/missing", {}, 9).events, (Lines{"failed 404"}));
    EXPECT_EQ(lastLoader->httpStatus(), 404);
}

TEST_F(UrlStreamProviderTest, RedirectsFollowedOrDeliveredAsTheResponse) {
    Events followed = load(base + "/redirect");
    EXPECT_EQ(followed.body, "hello");
    EXPECT_EQ(lastLoader->request().finalUrl(), base + "/text");

    UrlStreamRequest::Options stay;
    stay.followRedirects = false;
    Events kept = load(base + "/redirect", stay);
    EXPECT_EQ(kept.events, (Lines{"opened", "size 5", "finished"}));
    EXPECT_EQ(lastLoader->httpStatus(), 302);
    EXPECT_NE(lastLoader->responseHeaders().find("Location: /text\r\n"), std::string::npos);
}

TEST_F(UrlStreamProviderTest, RedirectsOfCustomHeadersFromOtherContentAreCheckedFirst) {
    const std::string custom = "text/plain\r\nX-Custom: 1";
    const std::string remote = "http://site.test/m.qvf";
    // Checked, then made again for the new URL.
    Events checked = load(base + "/redirect", {}, 13, custom, {}, remote);
    EXPECT_EQ(checked.body, "hello");
    EXPECT_EQ(checked.events.back(), "finished");
    // A redirect that cannot be made again ends in the client's error
    // instead of leaving the load without end.
    Events broken = load(base + "/badredirect", {}, 13, custom, {}, remote);
    EXPECT_EQ(broken.events, (Lines{"failed 0"}));
}

TEST_F(UrlStreamProviderTest, CredentialsAnswerOneChallengeOfTheRequestsOwnOrigin) {
    UrlStreamRequest::Options right;
    right.userName = "user";
    right.password = "secret";
    Events in = load(base + "/auth", right);
    EXPECT_EQ(in.body, "welcome");
    EXPECT_EQ(lastLoader->httpStatus(), 200);

    // A wrong password is tried once; the second challenge ends as 401 with
    // the server's own headers.
    UrlStreamRequest::Options wrong = right;
    wrong.password = "guess";
    EXPECT_EQ(load(base + "/auth", wrong, 9).events, (Lines{"failed 401"}));
    EXPECT_EQ(lastLoader->httpStatus(), 401);
    EXPECT_NE(lastLoader->responseHeaders().find("X-Peer: denied\r\n"), std::string::npos);
    EXPECT_NE(lastLoader->responseHeaders().find("WWW-Authenticate: Basic realm=\"peer\"\r\n"),
              std::string::npos);

    // After a redirect to another origin the credentials are not sent.
    EXPECT_EQ(load(base + "/elsewhere", right, 9).events, (Lines{"failed 401"}));
    // Without credentials the challenge is cancelled at once.
    EXPECT_EQ(load(base + "/auth", {}, 9).events, (Lines{"failed 401"}));
}

// The header lines of an echoed request, without the peer's own framing.
Lines requestLines(const std::string& echo) {
    Lines out;
    std::istringstream in(echo.substr(0, echo.find("body:")));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool hasLine(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool hasName(const Lines& lines, const std::string& name) {
    for (const std::string& line : lines)
        if (line.compare(0, name.size() + 1, name + ":") == 0) return true;
    return false;
}

TEST_F(UrlStreamProviderTest, HeadersOfTheRequest) {
    const std::vector<uint8_t> body = {'a', '=', '1'};
    // The content type with a body, not without one unless asked.
    Lines posted = requestLines(load(base + "/echo", {}, 13, "text/xml\r\nX-Custom: 1", body).body);
    EXPECT_EQ(posted[0], "POST /echo");
    EXPECT_TRUE(hasLine(posted, "Content-Type: text/xml"));
    EXPECT_TRUE(hasLine(posted, "X-Custom: 1"));
    EXPECT_TRUE(hasLine(posted, "x-vantel-version: 11,9,900,169"));
    Lines got = requestLines(load(base + "/echo", {}, 13, "text/xml\r\nX-Custom: 1").body);
    EXPECT_EQ(got[0], "GET /echo");
    EXPECT_FALSE(hasName(got, "Content-Type"));
    UrlStreamRequest::Options always;
    always.alwaysSendContentType = true;
    EXPECT_TRUE(
        hasLine(requestLines(load(base + "/echo", always, 13, "text/xml").body), "Content-Type: text/xml"));
    // A body without header text: the form type.
    EXPECT_TRUE(hasLine(requestLines(load(base + "/echo", {}, 13, "", body).body),
                        "Content-Type: application/x-www-form-urlencoded"));

    // A User-Agent of the header text changes nothing.
    Lines agent = requestLines(load(base + "/echo", {}, 13, "text/plain\r\nUser-Agent: mine").body);
    EXPECT_TRUE(hasLine(agent, std::string("User-Agent: ") + CocoaURLStreamProvider::kDefaultUserAgent));
    EXPECT_FALSE(hasLine(agent, "User-Agent: mine"));

    // Referer: none from https content to http, the content's URL from app:/.
    EXPECT_FALSE(hasName(requestLines(load(base + "/echo", {}, 13, {}, {}, "https://site.test/m.qvf").body),
                         "Referer"));
    EXPECT_TRUE(hasLine(requestLines(load(base + "/echo", {}, 13, {}, {}, "app:/m.qvf").body),
                        "Referer: app:/m.qvf"));
    EXPECT_TRUE(hasLine(requestLines(load(base + "/echo", {}, 13, {}, {}, "http://site.test/m.qvf").body),
                        "Referer: http://site.test/m.qvf"));
}

TEST_F(UrlStreamProviderTest, RequestHeadersMatchCurlsForTheSameRequest) {
    NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent("curl"), "curl");
    Lines ours = requestLines(load(base + "/echo", {}, 13, "text/plain\r\nX-Custom: 1").body);
    const std::string trace = "/tmp/nimbra-url-trace-" + std::to_string(::getpid());
    const std::string command = "curl -s -o /dev/null --trace-ascii " + trace +
                                " -H 'User-Agent: " + CocoaURLStreamProvider::kDefaultUserAgent +
                                "' -H 'X-Custom: 1' -H 'x-vantel-version: 11,9,900,169' " + base + "/echo";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(trace);
    Lines theirs;
    bool inHeader = false, wrapped = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("=> Send header", 0) == 0) {
            inHeader = true;
            continue;
        }
        if (!inHeader) continue;
        if (line.rfind("<=", 0) == 0 || line.rfind("==", 0) == 0) break;
        // "0040: text": rows of 64 bytes continue on the next row.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string text = line.substr(colon + 2);
        if (wrapped && !theirs.empty())
            theirs.back() += text;
        else if (!text.empty())
            theirs.push_back(text);
        wrapped = text.size() == 64;
    }
    std::remove(trace.c_str());
    ASSERT_FALSE(theirs.empty());
    // The request line and every field curl sends (Host, User-Agent, Accept
    // and the custom ones) are sent alike.
    EXPECT_EQ("GET /echo HTTP/1.1", theirs[0]);
    Lines oursFields(ours.begin() + 1, ours.end());
    Lines theirsFields(theirs.begin() + 1, theirs.end());
    std::sort(oursFields.begin(), oursFields.end());
    std::sort(theirsFields.begin(), theirsFields.end());
    EXPECT_EQ(oursFields, theirsFields);
}

TEST_F(UrlStreamProviderTest, ConditionalHeadersBypassTheCache) {
    EXPECT_EQ(load(base + "/text").body, "hello");
    EXPECT_EQ(load(base + "/text").body, "hello");
    EXPECT_EQ(hits("/text"), "1");
    EXPECT_EQ(
        load(base + "/text", {}, 13, "text/plain\r\nIf-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT").body,
        "hello");
    EXPECT_EQ(hits("/text"), "2");
}

TEST_F(UrlStreamProviderTest, LocalFilesInlineUpTo64KBAndOnTheFileThreadAbove) {
    for (const int64_t size : {int64_t(65536), int64_t(65537), int64_t(300000)}) {
        SCOPED_TRACE(size);
        const std::string path =
            "/tmp/nimbra-url-file-" + std::to_string(::getpid()) + "-" + std::to_string(size);
        std::string bytes(size_t(size), '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        std::ofstream(path, std::ios::binary) << bytes;
        Events client;
        UrlStreamLoader* loader = makeLoader(client, "file://" + path);
        ASSERT_TRUE(loader->startWith(&factory));
        auto* provider = static_cast<CocoaURLStreamProvider*>(loader->work());
        EXPECT_EQ(provider->readsOnFileThread(), size > 65536);
        pump([&] { return client.ended; });
        EXPECT_EQ(client.body.size(), bytes.size());
        EXPECT_TRUE(client.body == bytes);
        EXPECT_EQ(client.events.back(), "finished");
        // The file thread never had more than 4 blocks waiting.
        EXPECT_LE(provider->mostMessagesInFlight(), CocoaURLStreamProvider::kMaxMessagesInFlight);
        std::remove(path.c_str());
    }
    EXPECT_EQ(load("file:///nonexistent/nimbra-none").events, (Lines{"failed 0"}));
}

TEST_F(UrlStreamProviderTest, ABigBodyKeepsAtMostFourBlocksInFlight) {
    Events client;
    UrlStreamLoader* loader = makeLoader(client, base + "/bytes?n=3000000");
    ASSERT_TRUE(loader->startWith(&factory));
    auto* provider = static_cast<CocoaURLStreamProvider*>(loader->work());
    // Nobody takes the blocks: the transfer holds back at 4 and stays there.
    for (int i = 0; i < 1000 && provider->messagesInFlight() < CocoaURLStreamProvider::kMaxMessagesInFlight;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(provider->messagesInFlight(), CocoaURLStreamProvider::kMaxMessagesInFlight);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(provider->messagesInFlight(), CocoaURLStreamProvider::kMaxMessagesInFlight);
    pump([&] { return client.ended; });
    EXPECT_EQ(client.body.size(), 3000000u);
    EXPECT_EQ(client.events.back(), "finished");
    EXPECT_LE(provider->mostMessagesInFlight(), CocoaURLStreamProvider::kMaxMessagesInFlight);
}

TEST_F(UrlStreamProviderTest, SynchronousRequestsFromTheMainAndABackgroundThread) {
    UrlStreamRequest::Options sync;
    sync.synchronous = true;
    Events main;
    UrlStreamLoader* loader = makeLoader(main, base + "/text", sync);
    // The request has ended when start returns.
    ASSERT_TRUE(loader->startWith(&factory));
    EXPECT_FALSE(static_cast<CocoaURLStreamProvider*>(loader->work())->adapter()->isRunning());
    pump([&] { return main.ended; });
    EXPECT_EQ(main.body, "hello");

    Events background;
    UrlStreamLoader* other = makeLoader(background, base + "/bytes?n=200000", sync);
    bool started = false;
    std::thread([&] { started = other->startWith(&factory); }).join();
    EXPECT_TRUE(started);
    pump([&] { return background.ended; });
    EXPECT_EQ(background.body.size(), 200000u);
    EXPECT_EQ(background.events.back(), "finished");
}

TEST_F(UrlStreamProviderTest, ALateCallbackAfterClearAdapterDoesNothing) {
    Events client;
    UrlStreamLoader* loader = makeLoader(client, base + "/text");
    CocoaURLStreamProvider provider(*loader);
    provider.adapter();
    auto adapter = std::make_shared<Nimbra_PlayerURLAdapter>(&provider, false, false);
    adapter->clearAdapter();
    auto connection =
        hostfoundation::URLConnection::create(hostfoundation::URLRequest(base + "/text"), adapter);
    adapter->didReceiveResponse(*connection, hostfoundation::HTTPURLResponse(base + "/text", 200, {}));
    adapter->didReceiveData(*connection, std::vector<uint8_t>{1, 2, 3});
    adapter->didFinishLoading(*connection);
    adapter->didFailWithError(*connection, {-1004, "late"});
    EXPECT_FALSE(adapter->willSendRequest(*connection, hostfoundation::URLRequest(base + "/x"),
                                          hostfoundation::HTTPURLResponse(base, 302, {})));
    pump([] { return false; }, 0.1);
    EXPECT_TRUE(client.events.empty());
    EXPECT_EQ(provider.httpStatus(), 0);
}

TEST_F(UrlStreamProviderTest, TheSystemProxyCarriesTheLoad) {
    // The peer answers absolute-form targets as a proxy does.
    hostfoundation::PropertyValue::Dictionary settings;
    settings[hostcfnet::kProxiesHTTPEnable] = int64_t(1);
    settings[hostcfnet::kProxiesHTTPProxy] = std::string("127.0.0.1");
    settings[hostcfnet::kProxiesHTTPPort] = int64_t(std::stoi(port));
    hostcfnet::setProxySettingsForTesting(hostfoundation::PropertyValue(settings));
    Events client = load("http://origin.invalid/page?x=1");
    hostcfnet::setProxySettingsForTesting(std::nullopt);
    EXPECT_EQ(client.body, "proxied http://origin.invalid/page?x=1");
}

class SecureUrlStreamTest : public UrlStreamProviderTest {
protected:
    bool tls() const override { return true; }
    void TearDown() override {
        hostcfnet::setTrustAnchorsFile("");
        UrlStreamProviderTest::TearDown();
    }
    int32_t lastError() { return static_cast<CocoaURLStreamProvider*>(lastLoader->work())->errorCode(); }
};

TEST_F(SecureUrlStreamTest, CertificatesAreVerifiedAgainstTheAuthority) {
    ASSERT_EQ(securePorts.size(), 3u);
    const std::string good = "https://127.0.0.1:" + securePorts[0] + "/text";
    // Against the system's store the test authority is unknown.
    EXPECT_EQ(load(good).events, (Lines{"failed 0"}));
    EXPECT_EQ(lastError(), hostcfnet::kUrlErrorServerCertificateHasUnknownRoot);
    hostcfnet::setTrustAnchorsFile(anchors);
    Events in = load(good);
    EXPECT_EQ(in.body, "hello");
    EXPECT_EQ(in.events.back(), "finished");
    struct Case {
        std::string url;
        int32_t error;
    };
    const Case cases[] = {
        {"https://127.0.0.1:" + securePorts[1] + "/text", hostcfnet::kUrlErrorServerCertificateUntrusted},
        {"https://127.0.0.1:" + securePorts[2] + "/text", hostcfnet::kUrlErrorServerCertificateHasBadDate},
        // TLS spoken to a plain peer.
        {"https://127.0.0.1:" + port + "/text", hostcfnet::kUrlErrorSecureConnectionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(load(c.url).events, (Lines{"failed 0"}));
        EXPECT_EQ(lastError(), c.error);
    }
}

} // namespace
} // namespace player::testing
