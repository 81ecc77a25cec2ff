// URL connections against the loopback Python peer: the delegate's calls
// and the threads they come on, redirects offered and refused, challenges
// answered each way, cookies kept in memory, a body held back and let go,
// and a cancel after which the delegate hears nothing; against the secure
// peer whose certificate nobody trusts, server-trust challenges and the one
// certificate a credential accepts.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/url/HTTPCookieStorage.h"
#include "host/foundation/url/URLCache.h"
#include "host/foundation/url/URLConnection.h"
#include "tests/support/peer/Peer.h"

extern char** environ;

namespace hostfoundation {
namespace {

// The peer: its port from its first line; it ends when its input closes.
class Peer {
public:
    explicit Peer(const char* script = "/player/net/url/tests/http_peer.py") {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string python = ::nimbra::test::python3();
        const std::string path = std::string(NIMBRA_SOURCE_DIR) + script;
        const char* argv[] = {python.c_str(), path.c_str(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        for (char c; pid_ > 0;) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0 || ::read(out[0], &c, 1) != 1 || c == '\n') break;
            port_ += c;
        }
        ::close(out[0]);
    }
    ~Peer() {
        if (input_ != -1) ::close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    std::string base() const { return "http://127.0.0.1:" + port_.substr(0, port_.find(' ')); }
    // The second port of a peer that says two.
    std::string secondPort() const { return port_.substr(port_.find(' ') + 1); }
    bool started() const { return !port_.empty(); }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string port_;
};

// Records the calls; the test waits for the end.
class Recorder : public URLConnectionDelegate {
public:
    enum class Redirects { Follow, Refuse };
    enum class Challenges { Right, Wrong, Cancel, Continue };
    Redirects redirects = Redirects::Follow;
    Challenges challenges = Challenges::Continue;

    std::optional<URLRequest> willSendRequest(URLConnection&, const URLRequest& proposed,
                                              const HTTPURLResponse& redirect) override {
        note("redirect " + std::to_string(redirect.statusCode()) + " " + proposed.httpMethod());
        if (redirects == Redirects::Refuse) return std::nullopt;
        return proposed;
    }
    void
    didReceiveAuthenticationChallenge(URLConnection&,
                                      const std::shared_ptr<URLAuthenticationChallenge>& challenge) override {
        note("challenge " + challenge->protectionSpace().realm + " " +
             std::to_string(challenge->previousFailureCount()));
        if (const auto& trust = challenge->protectionSpace().serverTrust) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                trustsSeen.push_back(trust->leafFingerprint());
            }
            if (challenge->previousFailureCount() > 0 || challenges == Challenges::Cancel) {
                challenge->cancel();
            } else if (challenges == Challenges::Continue) {
                challenge->continueWithoutCredential();
            } else {
                URLCredential credential = URLCredential::forTrust(*trust);
                if (accepted) credential.trustedCertificate = accepted;
                challenge->useCredential(credential);
            }
            return;
        }
        switch (challenges) {
        case Challenges::Right:
            challenge->useCredential({"user", "secret", URLCredentialPersistence::None, {}});
            break;
        case Challenges::Wrong:
            // Tried once; the challenge that comes back is given up.
            if (challenge->previousFailureCount() > 0)
                challenge->cancel();
            else
                challenge->useCredential({"user", "guess", URLCredentialPersistence::None, {}});
            break;
        case Challenges::Cancel:
            // Answered from another thread, as a dialog would.
            std::thread([challenge] { challenge->cancel(); }).detach();
            break;
        case Challenges::Continue:
            challenge->continueWithoutCredential();
            break;
        }
    }
    // Server trust: answered when `answersTrust`; the credential is for the
    // challenge's trust, or for `accepted` when set, and a challenge that
    // failed before is cancelled.
    bool answersTrust = false;
    std::optional<hostsec::CertificateFingerprint> accepted;
    std::vector<hostsec::CertificateFingerprint> trustsSeen;
    bool canAuthenticateAgainstProtectionSpace(URLConnection&, const URLProtectionSpace& space) override {
        note("can authenticate " + space.authenticationMethod + " " + space.host);
        return answersTrust;
    }
    void didReceiveResponse(URLConnection&, const HTTPURLResponse& response) override {
        note("response " + std::to_string(response.statusCode()));
    }
    void didReceiveData(URLConnection&, std::vector<uint8_t>&& data) override {
        std::lock_guard<std::mutex> hold(lock_);
        body.append(data.begin(), data.end());
        largestBlock = std::max(largestBlock, data.size());
        blocks++;
        if (blocks == 1) calls.push_back("data");
    }
    void didFinishLoading(URLConnection&) override { end("finished"); }
    void didFailWithError(URLConnection&, const URLError& error) override {
        end("failed " + std::to_string(error.code));
    }

    bool waitForEnd(double seconds = 10) {
        std::unique_lock<std::mutex> hold(lock_);
        return signal_.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return ended_; });
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls;
    }
    std::vector<hostsec::CertificateFingerprint> takeTrusts() {
        std::lock_guard<std::mutex> hold(lock_);
        return trustsSeen;
    }
    std::string takeBody() {
        std::lock_guard<std::mutex> hold(lock_);
        return body;
    }
    int blocksSoFar() {
        std::lock_guard<std::mutex> hold(lock_);
        return blocks;
    }
    size_t takeLargestBlock() {
        std::lock_guard<std::mutex> hold(lock_);
        return largestBlock;
    }

private:
    void note(const std::string& call) {
        std::lock_guard<std::mutex> hold(lock_);
        calls.push_back(call);
    }
    void end(const std::string& call) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls.push_back(call);
            ended_ = true;
        }
        signal_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable signal_;
    bool ended_ = false;
    std::vector<std::string> calls;
    std::string body;
    int blocks = 0;
    size_t largestBlock = 0;
};

using Calls = std::vector<std::string>;

class URLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        peer = std::make_unique<Peer>();
        ASSERT_TRUE(peer->started());
        URLCache::shared().removeAll();
        HTTPCookieStorage::shared().removeAll();
    }
    std::shared_ptr<Recorder> run(const std::string& path,
                                  Recorder::Redirects redirects = Recorder::Redirects::Follow,
                                  Recorder::Challenges challenges = Recorder::Challenges::Continue,
                                  const std::string& method = "GET") {
        auto recorder = std::make_shared<Recorder>();
        recorder->redirects = redirects;
        recorder->challenges = challenges;
        URLRequest request(peer->base() + path);
        request.setHttpMethod(method);
        if (method == "POST") request.setHttpBody({'a', '=', '1'});
        auto connection = URLConnection::create(request, recorder);
        EXPECT_TRUE(connection->start());
        EXPECT_TRUE(recorder->waitForEnd()) << path << " " << ::testing::PrintToString(recorder->takeCalls());
        return recorder;
    }
    std::unique_ptr<Peer> peer;
};

TEST_F(URLConnectionTest, RedirectsAreOfferedAndMayBeRefused) {
    auto followed = run("/redirect", Recorder::Redirects::Follow, {}, "POST");
    // A POST redirected by 302 is offered as a GET.
    EXPECT_EQ(followed->takeCalls(), (Calls{"redirect 302 GET", "response 200", "data", "finished"}));
    EXPECT_EQ(followed->takeBody(), "hello");
    auto refused = run("/redirect", Recorder::Redirects::Refuse);
    EXPECT_EQ(refused->takeCalls(), (Calls{"redirect 302 GET", "response 302", "data", "finished"}));
    EXPECT_EQ(refused->takeBody(), "moved");
}

TEST_F(URLConnectionTest, ChallengesAnsweredEachWay) {
    EXPECT_EQ(run("/auth", {}, Recorder::Challenges::Right)->takeCalls(),
              (Calls{"challenge peer 0", "response 200", "data", "finished"}));
    // A wrong credential brings the challenge back with one failure.
    EXPECT_EQ(run("/auth", {}, Recorder::Challenges::Continue)->takeCalls(),
              (Calls{"challenge peer 0", "response 401", "data", "finished"}));
    EXPECT_EQ(run("/auth", {}, Recorder::Challenges::Cancel)->takeCalls(),
              (Calls{"challenge peer 0", "failed -1012"}));
    EXPECT_EQ(run("/auth", {}, Recorder::Challenges::Wrong)->takeCalls(),
              (Calls{"challenge peer 0", "challenge peer 1", "failed -1012"}));
}

TEST_F(URLConnectionTest, ErrorsOfTheUrlLoadingSystem) {
    auto recorder = std::make_shared<Recorder>();
    // Nobody listens on port 1 of loopback.
    auto refused = URLConnection::create(URLRequest("http://127.0.0.1:1/"), recorder);
    ASSERT_TRUE(refused->start());
    ASSERT_TRUE(recorder->waitForEnd());
    EXPECT_EQ(recorder->takeCalls(), (Calls{"failed -1004"}));
    // Only http: and https: load.
    EXPECT_FALSE(URLConnection::create(URLRequest("ftp://127.0.0.1/x"), recorder)->start());
    EXPECT_FALSE(URLConnection::create(URLRequest("not a url"), recorder)->start());
}

TEST_F(URLConnectionTest, ABodyHeldBackAndLetGoAndACancelEndsEverything) {
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::create(URLRequest(peer->base() + "/bytes?n=16000000"), recorder);
    connection->setReceivePaused(true);
    ASSERT_TRUE(connection->start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder->blocksSoFar(), 0);
    connection->setReceivePaused(false);
    for (int i = 0; i < 500 && recorder->blocksSoFar() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(recorder->blocksSoFar(), 2);
    // Cancelled from this thread while the transfer thread delivers (on a
    // busy machine the transfer may have ended first): nothing comes after
    // the cancel, neither data nor an end.
    connection->cancel();
    const int atCancel = recorder->blocksSoFar();
    const size_t callsAtCancel = recorder->takeCalls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(recorder->blocksSoFar(), atCancel);
    EXPECT_EQ(recorder->takeCalls().size(), callsAtCancel);
}

TEST_F(URLConnectionTest, ABodyOfManySmallWritesComesWholeInOrderThroughHoldsInBlocksOf256KBAtMost) {
    // 4 MB in 32 KB writes without a length: the reads of a pass are
    // gathered into blocks; holds from this thread, which may come while a
    // pass holds gathered bytes, and the end, which may come while held,
    // lose, repeat and reorder nothing.
    constexpr size_t kBytes = 4000000;
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::create(URLRequest(peer->base() + "/unsized?n=4000000"), recorder);
    ASSERT_TRUE(connection->start());
    for (int i = 0; i < 40 && !recorder->waitForEnd(0.005); ++i) {
        connection->setReceivePaused(i % 2 == 0);
        if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    connection->setReceivePaused(false);
    ASSERT_TRUE(recorder->waitForEnd());
    EXPECT_EQ(recorder->takeCalls(), (Calls{"response 200", "data", "finished"}));
    std::string expected;
    for (size_t i = 0; i < kBytes; ++i) expected += char(i % 251);
    const std::string body = recorder->takeBody();
    EXPECT_EQ(body.size(), kBytes);
    EXPECT_TRUE(body == expected);
    EXPECT_LE(recorder->takeLargestBlock(), size_t(262144));
    EXPECT_GT(recorder->takeLargestBlock(), size_t(0));
}

TEST_F(URLConnectionTest, CookiesStayInMemoryForTheirHostAndPath) {
    HTTPCookieStorage& cookies = HTTPCookieStorage::shared();
    cookies.setCookiesFromResponse(
        {"a=1; Path=/", "b=2; Path=/docs", "c=3; Secure", "d=4; Domain=other.test", "e=5; Max-Age=0"},
        "http://127.0.0.1:8080/docs/page");
    EXPECT_EQ(cookies.cookieHeaderFor("http://127.0.0.1:8080/docs/x"), "a=1; b=2");
    EXPECT_EQ(cookies.cookieHeaderFor("http://127.0.0.1:8080/other"), "a=1");
    EXPECT_EQ(cookies.cookieHeaderFor("https://127.0.0.1/docs/x"), "a=1; b=2; c=3");
    EXPECT_EQ(cookies.cookieHeaderFor("http://other.test/"), "");
    // Sent with a request that handles cookies.
    cookies.setCookiesFromResponse({"session=abc; Path=/"}, peer->base() + "/");
    auto echo = run("/echo");
    EXPECT_NE(echo->takeBody().find("session=abc"), std::string::npos);
}

TEST(URLConnectionTrustTest, ARefusedServerIsAChallengeAndACredentialAcceptsItsOneCertificate) {
    NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
    NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent("openssl"), "openssl");
    Peer peer("/tests/content/stage_web_view_trust.py");
    ASSERT_TRUE(peer.started());
    const std::string secure = "https://127.0.0.1:" + peer.secondPort() + "/";
    auto load = [](const std::string& url, bool answers, Recorder::Challenges how,
                   std::optional<hostsec::CertificateFingerprint> accepted = std::nullopt) {
        auto recorder = std::make_shared<Recorder>();
        recorder->answersTrust = answers;
        recorder->challenges = how;
        recorder->accepted = accepted;
        auto connection = URLConnection::create(URLRequest(url), recorder);
        EXPECT_TRUE(connection->start());
        EXPECT_TRUE(recorder->waitForEnd()) << ::testing::PrintToString(recorder->takeCalls());
        return recorder;
    };
    const std::string asked =
        std::string("can authenticate ") + kAuthenticationMethodServerTrust + " 127.0.0.1";
    // Not answered, or answered without a credential: the refusal (a root
    // nobody knows).
    EXPECT_EQ(load(secure, false, Recorder::Challenges::Right)->takeCalls(), (Calls{asked, "failed -1203"}));
    EXPECT_EQ(load(secure, true, Recorder::Challenges::Continue)->takeCalls(),
              (Calls{asked, "challenge  0", "failed -1203"}));
    EXPECT_EQ(load(secure, true, Recorder::Challenges::Cancel)->takeCalls(),
              (Calls{asked, "challenge  0", "failed -1012"}));
    // A credential for the trust: the request goes, once, over a connection
    // that accepts that certificate.
    auto taken = load(secure, true, Recorder::Challenges::Right);
    EXPECT_EQ(taken->takeCalls(), (Calls{asked, "challenge  0", "response 200", "data", "finished"}));
    EXPECT_NE(taken->takeBody().find("Secure one"), std::string::npos);
    ASSERT_EQ(taken->takeTrusts().size(), 1u);
    const hostsec::CertificateFingerprint first = taken->takeTrusts()[0];
    // The server presents another certificate: the first one's credential
    // does not pass it; the challenge comes back once with that other one.
    EXPECT_NE(load(peer.base() + "/switch", false, {})->takeBody().find("Switched"), std::string::npos);
    auto other = load(secure, true, Recorder::Challenges::Right, first);
    EXPECT_EQ(other->takeCalls(), (Calls{asked, "challenge  0", asked, "challenge  1", "failed -1012"}));
    ASSERT_EQ(other->takeTrusts().size(), 2u);
    EXPECT_NE(other->takeTrusts()[0], first);
    EXPECT_EQ(other->takeTrusts()[1], other->takeTrusts()[0]);
}

} // namespace
} // namespace hostfoundation
