// The HTTP client against a recording loopback peer: target URLs, the
// request header text, the headers in their order and the body as the peer
// got them, the final status after an interim 100, closing a posted request
// before and after its reply, cookies and the never-accept policy, and the
// ten seconds of silence that end a synchronous read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "host/foundation/url/HTTPCookieStorage.h"
#include "player/foundation/PlayerClock.h"
#include "player/net/http/CFHttpClient.h"
#include "player/net/http/tests/RecorderPeer.h"

namespace player::testing {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

class CFHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        peer = std::make_unique<RecorderPeer>();
        ASSERT_NE(peer->port(), 0) << "the peer did not start";
    }

    // Runs the client's stream events as a poll does, until its status is
    // known and the reply has ended.
    static void pumpUntilAnswered(CFHttpClient& client, bool viaRunLoop = false) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (viaRunLoop)
                hostfoundation::RunLoop::current().runOnce(0.01);
            else
                client.runPendingStreamEvents();
            if (client.statusCode() != 0 && client.statusCode() != 100) {
                // The rest of the body may still be on its way.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (viaRunLoop)
                    hostfoundation::RunLoop::current().runOnce(0.01);
                else
                    client.runPendingStreamEvents();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::unique_ptr<RecorderPeer> peer;
};

TEST(CFHttpClientRules, TargetUrlsAlwaysCarryThePort) {
    EXPECT_EQ(CFHttpClient::urlFor("h", 80, "/open/1", false), "http://h:80/open/1");
    EXPECT_EQ(CFHttpClient::urlFor("h", 80, "/open/1", true), "https://h:80/open/1");
    CFHttpClient client(nullptr, nullptr);
    client.setTarget("h", 80, true);
    ASSERT_EQ(client.buildRequest("/open/1", "", 0, "POST"), 1);
    EXPECT_EQ(client.requestMessage()->url(), "https://h:80/open/1");
    // No network location, or no user agent: no request.
    EXPECT_EQ(client.makeRequest("/relative", "", 0, "POST"), 0);
    EXPECT_EQ(client.makeRequest("http:///nohost", "", 0, "POST"), 0);
    client.userAgent.clear();
    EXPECT_EQ(client.makeRequest("http://h:80/", "", 0, "POST"), 0);
}

TEST(CFHttpClientRules, HeaderTextLines) {
    struct Case {
        const char* text;
        bool ok;
        Fields fields; // expected after Accept-Types, before Content-Length
    };
    const Case cases[] = {
        {"text/plain\r\nX-One: 1\r\nno colon here", true, {{"Content-Type", "text/plain"}, {"X-One", "1"}}},
        {"text/plain\nX-Empty:", false, {}},
        {"text/plain\r\n: value", false, {}},
        // The natives' extra headers begin with a line break: no content type.
        {"\r\nA: b\r\n\r\nC:d", true, {{"A", "b"}, {"C", "d"}}},
        // Only one space is taken off; the value runs to the line's end.
        {"t\rK:  two spaces: and a colon", true, {{"Content-Type", "t"}, {"K", " two spaces: and a colon"}}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        CFHttpClient client(nullptr, nullptr);
        client.setTarget("example.test", 8080, false);
        EXPECT_EQ(client.buildRequest("/p", c.text, 5, "PUT"), c.ok ? 1 : 0) << c.text;
        if (!c.ok) {
            EXPECT_EQ(client.requestMessage(), nullptr);
            continue;
        }
        Fields expected = {{"Connection", "Close"},
                           {"User-Agent", CFHttpClient::kDefaultUserAgent},
                           {"x-vantel-version", "11,9,900,169"},
                           {"Accept-Types", "text/*"}};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        expected.push_back({"Content-Length", "5"});
        ASSERT_NE(client.requestMessage(), nullptr);
        EXPECT_EQ(client.requestMessage()->allFields(), expected) << c.text;
        EXPECT_EQ(client.requestMessage()->method(), "PUT");
    }
}

TEST(CFHttpClientRules, FinalStatusInTheBodyOfAnInterimReply) {
    struct Case {
        int32_t status;
        const char* chunk;
        int32_t after;
    };
    const Case cases[] = {
        {100, "HTTP/1.1 200 OK\r\n", 200}, {100, "HTTP/1.0 404 Not Found", 404},
        {100, "HTTP/1.1 ", 100},           {100, "<html>", 100},
        {201, "HTTP/1.1 500 x", 201},      {100, "HTTP/1.1 20", 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusAfterInterimChunk(c.status, reinterpret_cast<const uint8_t*>(c.chunk),
                                          std::strlen(c.chunk)),
                  c.after)
            << c.chunk;
}

// A body source of a fixed text, read in small pieces.
class TextSource : public HttpBodySource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    int64_t read(uint8_t* out, size_t maximum) override {
        const size_t n = std::min<size_t>({maximum, 7, text_.size() - at_});
        std::memcpy(out, text_.data() + at_, n);
        at_ += n;
        return int64_t(n);
    }

private:
    std::string text_;
    size_t at_ = 0;
};

TEST_F(CFHttpClientTest, AsynchronousRequestAsThePeerGotIt) {
    CFHttpClient client(nullptr, nullptr);
    client.setTarget("127.0.0.1", peer->port(), false);
    const std::string head = "HEAD|", file = "the file's bytes, given by a source", tail = "|TAIL";
    ASSERT_EQ(client.buildRequest("/created?x=1", "text/x-test\r\nX-Extra: yes",
                                  head.size() + file.size() + tail.size(), "POST"),
              1);
    ASSERT_EQ(client.appendBody(reinterpret_cast<const uint8_t*>(head.data()), head.size()), 1);
    ASSERT_EQ(client.appendBodySource(std::make_unique<TextSource>(file), file.size()), 1);
    // Past the content length: refused.
    EXPECT_EQ(client.appendBody(reinterpret_cast<const uint8_t*>("overflow!!"), 10), 0);
    ASSERT_EQ(client.appendBody(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()), 1);
    EXPECT_EQ(client.bodyBytesHeld(), head.size() + tail.size());
    ASSERT_EQ(client.start(), 0);
    // Delivered by the run loop of the thread that started it.
    pumpUntilAnswered(client, true);

    EXPECT_EQ(client.statusCode(), 201);
    EXPECT_EQ(client.responseBody, "thanks for the file");
    EXPECT_EQ(client.redirectLocation, "/files/1");
    EXPECT_NE(client.responseHeaderText.find("Content-Length: 19\r\n"), std::string::npos);
    EXPECT_EQ(client.bytesWritten(), int64_t(head.size() + file.size() + tail.size()));

    RecordedRequest got = peer->record(1);
    EXPECT_EQ(got.requestLine, "POST /created?x=1 HTTP/1.1");
    EXPECT_EQ(got.body, head + file + tail);
    // Our fields in their order (the connection adds Host and Accept).
    Fields ours;
    for (const auto& f : got.fields)
        if (f.first != "Host" && f.first != "Accept") ours.push_back(f);
    EXPECT_EQ(ours, (Fields{{"Connection", "Close"},
                            {"User-Agent", CFHttpClient::kDefaultUserAgent},
                            {"x-vantel-version", "11,9,900,169"},
                            {"Accept-Types", "text/*"},
                            {"Content-Type", "text/x-test"},
                            {"X-Extra", "yes"},
                            {"Content-Length", std::to_string(got.body.size())}}));
    EXPECT_EQ(got.field("Host"), "127.0.0.1:" + std::to_string(peer->port()));
}

TEST_F(CFHttpClientTest, InterimContinueEndsWithTheFinalStatus) {
    CFHttpClient client(nullptr, nullptr);
    client.setTarget("127.0.0.1", peer->port(), false);
    ASSERT_EQ(client.buildRequest("/continue", "", 0, "POST"), 1);
    ASSERT_EQ(client.start(), 0);
    pumpUntilAnswered(client);
    EXPECT_EQ(client.statusCode(), 200);
    EXPECT_EQ(client.responseBody, "hi");
}

TEST_F(CFHttpClientTest, RefusedConnectionIsAStreamError) {
    CFHttpClient client(nullptr, nullptr);
    client.setTarget("127.0.0.1", freeLoopbackPort(), false);
    ASSERT_EQ(client.buildRequest("/ok", "", 0, "POST"), 1);
    ASSERT_EQ(client.start(), 0);
    pumpUntilAnswered(client);
    EXPECT_EQ(client.statusCode(), -1);
}

TEST_F(CFHttpClientTest, SynchronousPostAndRead) {
    CFHttpClient client(nullptr, this);
    const std::string body = "tunnel bytes";
    ASSERT_EQ(client.post("127.0.0.1", "/ok", peer->port(), reinterpret_cast<const uint8_t*>(body.data()),
                          body.size(), false, "application/x-test"),
              1);
    std::string reply;
    uint8_t buffer[64];
    for (int32_t n; (n = client.read(buffer, sizeof buffer)) > 0;)
        reply.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_EQ(reply, "ok");
    EXPECT_EQ(client.statusCode(), 200);
    RecordedRequest got = peer->record(1);
    EXPECT_EQ(got.requestLine, "POST /ok HTTP/1.1");
    EXPECT_EQ(got.field("Content-Type"), "application/x-test");
    EXPECT_EQ(got.body, body);
    // A finished reply: closing reads nothing more and does not wait.
    const auto before = std::chrono::steady_clock::now();
    client.close();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(CFHttpClientTest, ClosingAnUnreadPostWaitsForTheReply) {
    CFHttpClient client(nullptr, this);
    ASSERT_EQ(client.post("127.0.0.1", "/slow", peer->port(), reinterpret_cast<const uint8_t*>("x"), 1, false,
                          nullptr),
              1);
    const auto before = std::chrono::steady_clock::now();
    client.close();
    // The peer answers half a second after it read the request.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_EQ(peer->record(1).requestLine, "POST /slow HTTP/1.1");
    // Closed: nothing more to read, and the client can post again.
    uint8_t byte;
    EXPECT_EQ(client.read(&byte, 1), -1);
    ASSERT_EQ(client.post("127.0.0.1", "/ok", peer->port(), reinterpret_cast<const uint8_t*>("y"), 1, false,
                          nullptr),
              1);
    EXPECT_EQ(client.read(&byte, 1), 1);
}

// A reply that comes faster than it is read (a tunnel reading an earlier
// one): the client holds about a megabyte of it and reads the peer no
// further until its reader takes them; then the whole reply comes through.
TEST_F(CFHttpClientTest, AnUnreadReplyHoldsABoundedPartOfItsBody) {
    CFHttpClient client(nullptr, this);
    ASSERT_EQ(client.post("127.0.0.1", "/flood", peer->port(), reinterpret_cast<const uint8_t*>("x"), 1,
                          false, nullptr),
              1);
    uint8_t byte;
    ASSERT_EQ(client.read(&byte, 1), 1);
    // The peer goes on sending; what the client holds stops growing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t held = client.replyBytesHeld();
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, CFHttpClient::kMaxHeldReplyBytes + 1024 * 1024);
    uint64_t total = 1;
    std::vector<uint8_t> buffer(65536);
    for (int32_t n; (n = client.read(buffer.data(), int32_t(buffer.size()))) > 0;) {
        total += uint64_t(n);
        EXPECT_LE(client.replyBytesHeld(), CFHttpClient::kMaxHeldReplyBytes + 1024 * 1024);
    }
    EXPECT_EQ(total, uint64_t(64) << 20);
}

std::atomic<uint64_t> fakeMicros{0};
uint64_t fakeClock() {
    // Half a second of the player clock on every look.
    return fakeMicros += 500000;
}

TEST_F(CFHttpClientTest, TenSecondsOfSilenceEndTheRead) {
    CFHttpClient client(nullptr, this);
    ASSERT_EQ(client.post("127.0.0.1", "/silent", peer->port(), reinterpret_cast<const uint8_t*>("x"), 1,
                          false, nullptr),
              1);
    fakeMicros = mediaTimeMicros();
    setMediaClockSource(fakeClock);
    uint8_t buffer[16];
    const uint64_t before = timerMsUnwrapped();
    const int32_t got = client.read(buffer, sizeof buffer);
    const uint64_t after = timerMsUnwrapped();
    setMediaClockSource(nullptr);
    EXPECT_EQ(got, -1);
    EXPECT_GT(after - before, CFHttpClient::kReadTimeoutMs);
    // The stream went with the time-out.
    EXPECT_EQ(client.read(buffer, sizeof buffer), -1);
}

TEST_F(CFHttpClientTest, CookiesFromTheSharedStoreUnlessNeverAccepted) {
    hostfoundation::HTTPCookieStorage& store = hostfoundation::HTTPCookieStorage::shared();
    store.removeAll();
    store.setCookiesFromResponse({"sid=abc"}, peer->base() + "/");
    auto exchange = [&](bool enabled) {
        CFHttpClient client(nullptr, nullptr);
        client.setCookiesEnabled(enabled);
        client.setTarget("127.0.0.1", peer->port(), false);
        EXPECT_EQ(client.buildRequest("/cookie", "", 0, "POST"), 1);
        EXPECT_EQ(client.start(), 0);
        pumpUntilAnswered(client);
        return client.responseBody;
    };
    EXPECT_EQ(exchange(true), "sid=abc");
    EXPECT_EQ(exchange(false), "");
    store.setAcceptPolicy(hostfoundation::HTTPCookieStorage::AcceptPolicy::Never);
    EXPECT_EQ(exchange(true), "");
    EXPECT_FALSE(peer->record(3).has("Cookie"));
    store.setAcceptPolicy(hostfoundation::HTTPCookieStorage::AcceptPolicy::Always);
    store.removeAll();
}

} // namespace
} // namespace player::testing
