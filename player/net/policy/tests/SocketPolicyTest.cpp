// Socket policies through the player's URL check and its policy file
// manager, against policy servers of the test's own on loopback. Port 843
// is a privileged port, so the cases run in a user and network namespace
// the test makes (unshare -rn): the test runs itself there and reports
// what the inner run found.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/cfnetwork/StreamPair.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/VantelFileString.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/net/policy/PolicyFileManager.h"
#include "player/net/policy/tests/SocketTestSupport.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

// What the completions of the test's checks said, in order.
struct Decision {
    std::string target;
    int result;
    std::string address;
    int32_t origin;
};
std::vector<Decision> gDecisions;

void recordDecision(SecurityCheckRequest* request, int result) {
    std::string address;
    if (!request->targetAddress.empty()) {
        SocketAddress a;
        a.setRaw(request->targetAddress.data(), int(request->targetAddress.size()));
        char text[64] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a.raw());
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        address = std::string(text) + ":" + std::to_string(a.port());
    }
    gDecisions.push_back({request->secondUrl(), result, address, request->addressOrigin});
}

class SocketPolicies : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gDecisions.clear();
        globals->settings.errorReportingEnable = 1;
        log = std::tmpfile();
        player()->setErrorStream(log);
    }
    void TearDown() override {
        CorePlayerTest::TearDown();
        std::fclose(log);
    }
    PolicyFileManager* manager() {
        return static_cast<PolicyFileManager*>(player()->services().get(PlayerServiceSlot::policyFiles));
    }
    // A socket check of remote content at http://localhost/ for target.
    void check(const std::string& target, bool tls = false) {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            SecurityContext* context = player()->settings().securityContexts()->contextForUrlOrCreate(
                UrlResolution("http://localhost/main.qvf"), 10);
            ASSERT_NE(context, nullptr);
            auto* request =
                new SecurityCheckRequest(&player()->security(), context, recordDecision, context->urlText(),
                                         target, context->urlText(), target, 2, true, false);
            request->tls = tls;
            player()->urlChecks().checkUrlSecurity(request);
        }));
    }
    // The frame timer: the managers tick and the completions are delivered.
    void tick() { ASSERT_TRUE(platform->timerFired()); }
    // Ticks (1 ms apart in real time, the player clock still) until n
    // decisions arrived; at most five seconds.
    void tickUntilDecided(size_t n) {
        for (int i = 0; i < 5000 && gDecisions.size() < n; ++i) {
            tick();
            usleep(1000);
        }
        ASSERT_GE(gDecisions.size(), n);
    }
    // Ticks until the file of that location is in the state.
    void tickUntilState(const std::string& location, int32_t state) {
        for (int i = 0; i < 5000; ++i) {
            for (const auto& f : manager()->files())
                if (f->url == location && f->state == state) return;
            tick();
            usleep(1000);
        }
        FAIL() << location << " never reached state " << state;
    }
    std::string logged() { return textOf(log); }

    FILE* log = nullptr;
};

// A first connection to 127.0.0.1:9000 waits on the host's master at port
// 843 and is granted on the tick after the answer; two waiting checks are
// decided in order; a TLS connection is not granted by that plain policy.
TEST_F(SocketPolicies, MasterAnswerGrantsWaitingChecksInOrder) {
    IN_NETWORK_NAMESPACE();
    {
        PolicyServer master(843, PolicyServer::Mode::kAnswer, policyGranting("9000") + '\0');
        ASSERT_TRUE(master.bound());
        check("xmlsocket://127.0.0.1:9000");
        check("xmlsocket://127.0.0.1:9001");
        EXPECT_TRUE(gDecisions.empty());
        ASSERT_FALSE(manager()->files().empty());
        EXPECT_EQ(manager()->files().front()->url, "xmlsocket://127.0.0.1:843");
        tickUntilState("xmlsocket://127.0.0.1:843", PolicyFile::kReleasePending);
        EXPECT_TRUE(gDecisions.empty()) << "the answer is used on the next tick";
        tick();
        ASSERT_GE(gDecisions.size(), 1u);
        // Both waiting checks are decided in the order they came: the first
        // granted at the address the policy server was reached at; the
        // second, whose port the master does not grant, goes on to its own
        // port's policy, which has no server.
        EXPECT_EQ(gDecisions[0].target, "xmlsocket://127.0.0.1:9000");
        EXPECT_EQ(gDecisions[0].result, 1);
        EXPECT_EQ(gDecisions[0].address, "127.0.0.1:9000");
        EXPECT_EQ(gDecisions[0].origin, 3);
        tickUntilDecided(2);
        EXPECT_EQ(gDecisions[1].target, "xmlsocket://127.0.0.1:9001");
        EXPECT_EQ(gDecisions[1].result, 0);
        const std::vector<std::string> requests = master.requests();
        ASSERT_EQ(requests.size(), 1u) << "the master is asked once";
        EXPECT_EQ(requests[0], std::string("<policy-file-request/>") + '\0');
        EXPECT_EQ(requests[0].size(), 23u);

        // A TLS connection is not granted by a plain socket policy.
        check("tlssocket://127.0.0.1:9000", true);
        ASSERT_EQ(gDecisions.size(), 3u);
        EXPECT_EQ(gDecisions[2].result, 0);
        EXPECT_NE(
            logged().find(
                "IDS_CONSOLE_PREFIX_ERROR IDS_CONSOLE_REQUEST_DENIED_NO_POLICY tlssocket://127.0.0.1:9000"),
            std::string::npos)
            << logged();
    }
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// A master that accepts the connection and never answers is given up after
// 3,000 ms of the player clock; the check then tries the policy of the
// port itself, which grants it.
TEST_F(SocketPolicies, SilentMasterTimesOutThenThePortsOwnPolicyIsTried) {
    IN_NETWORK_NAMESPACE();
    PolicyServer master(843, PolicyServer::Mode::kSilent, "");
    PolicyServer own(9000, PolicyServer::Mode::kAnswer, policyGranting("9000") + '\0');
    ASSERT_TRUE(master.bound() && own.bound());
    check("xmlsocket://127.0.0.1:9000");
    for (int i = 0; i < 5000 && master.requests().empty(); ++i) {
        tick();
        usleep(1000);
    }
    ASSERT_EQ(master.requests().size(), 1u);
    player()->advanceClock(2999);
    tick();
    EXPECT_TRUE(gDecisions.empty());
    EXPECT_EQ(logged().find("IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT"), std::string::npos);
    player()->advanceClock(1);
    tick();
    EXPECT_NE(
        logged().find(
            "IDS_CONSOLE_PREFIX_WARNING IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT xmlsocket://127.0.0.1:843"),
        std::string::npos)
        << logged();
    tickUntilDecided(1);
    EXPECT_EQ(gDecisions[0].result, 1);
    EXPECT_EQ(own.requests().size(), 1u);
    // The failed master is forgotten 10,000 ms after it failed.
    auto hasMaster = [&] {
        for (const auto& f : manager()->files())
            if (f->url == "xmlsocket://127.0.0.1:843") return true;
        return false;
    };
    player()->advanceClock(9999);
    check("xmlsocket://127.0.0.1:9000");
    EXPECT_TRUE(hasMaster());
    player()->advanceClock(1);
    gDecisions.clear();
    check("xmlsocket://127.0.0.1:9000");
    EXPECT_FALSE(hasMaster() && manager()->files().front()->state == PolicyFile::kFailed);
}

// An answer of more than 20,480 bytes is refused.
TEST_F(SocketPolicies, AnswerTooBig) {
    IN_NETWORK_NAMESPACE();
    {
        std::string big = "<cross-domain-policy>";
        while (big.size() < 30000 - 22) big += "<x/>";
        big.resize(30000 - 22);
        big += "</cross-domain-policy>";
        ASSERT_EQ(big.size(), 30000u);
        PolicyServer master(843, PolicyServer::Mode::kAnswer, big + '\0');
        ASSERT_TRUE(master.bound());
        check("xmlsocket://127.0.0.1:9000");
        tickUntilDecided(1);
        EXPECT_EQ(gDecisions[0].result, 0);
        EXPECT_NE(logged().find(
                      "IDS_CONSOLE_PREFIX_ERROR IDS_CONSOLE_POLICY_FILE_TOO_BIG xmlsocket://127.0.0.1:843"),
                  std::string::npos)
            << logged();
        bool rejected = false;
        for (const auto& f : manager()->files())
            if (f->url == "xmlsocket://127.0.0.1:843") rejected = f->state == PolicyFile::kRejected;
        EXPECT_TRUE(rejected);
    }
}

TEST_F(SocketPolicies, AnswerEndedByClosingIsParsed) {
    IN_NETWORK_NAMESPACE();
    PolicyServer master(843, PolicyServer::Mode::kAnswerAndClose, policyGranting("8000-9000"));
    ASSERT_TRUE(master.bound());
    check("xmlsocket://127.0.0.1:9000");
    tickUntilDecided(1);
    EXPECT_EQ(gDecisions[0].result, 1);
    EXPECT_EQ(logged().find("IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY"), std::string::npos)
        << "OK lines stay off the trace output";
}

TEST_F(SocketPolicies, AnswerThatIsNoPolicyDocument) {
    IN_NETWORK_NAMESPACE();
    PolicyServer master(843, PolicyServer::Mode::kAnswer, "HTTP/1.1 400 Bad Request\r\n\r\n");
    ASSERT_TRUE(master.bound());
    check("xmlsocket://127.0.0.1:9000");
    tickUntilDecided(1);
    EXPECT_EQ(gDecisions[0].result, 0);
    EXPECT_NE(
        logged().find("IDS_CONSOLE_PREFIX_WARNING IDS_CONSOLE_BAD_POLICY_FILE xmlsocket://127.0.0.1:843"),
        std::string::npos)
        << logged();
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// The policy log: with "PolicyFileLog" every line goes to policyfiles.txt
// in the log folder, OK lines included; the trace output takes warnings and
// errors only, and only with "ErrorReportingEnable".
TEST_F(SocketPolicies, PolicyLogFile) {
    char root[] = "/tmp/policy-log-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    ::setenv("NIMBRA_USER_ROOT", root, 1);
    globals->settings.errorReportingEnable = 0;
    globals->settings.policyFileLog = 1;
    // No site answers here: the master cannot be fetched and the check is
    // refused.
    check("http://127.0.0.1:9/data");
    tickUntilDecided(1);
    EXPECT_EQ(gDecisions[0].result, 0);
    VantelFileString folder;
    ASSERT_TRUE(player()->fileManager()->getLogsFolder(&folder));
    std::string text;
    if (FILE* f = std::fopen((std::string(folder.utf8()) + "/policyfiles.txt").c_str(), "rb")) {
        text = textOf(f);
        std::fclose(f);
    }
    ::unsetenv("NIMBRA_USER_ROOT");
    std::system((std::string("rm -rf ") + root).c_str());
    EXPECT_NE(text.find("IDS_CONSOLE_PREFIX_OK IDS_CONSOLE_POLICY_REASON_DATA http://127.0.0.1:9/data "
                        "http://localhost/main.qvf\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("IDS_CONSOLE_PREFIX_ERROR IDS_CONSOLE_REQUEST_DENIED_NO_POLICY http://127.0.0.1:9/data "
                  "http://localhost/main.qvf\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(logged(), "") << "no error reporting, nothing on the trace output";
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// Secure socket policies: the master of a "tlssocket://" request is asked
// over TLS on port 843, answered by openssl s_server with a certificate for
// 127.0.0.1 that a test authority signed. The authority (and a second one
// that signed nothing) is made inside the namespace run, with the openssl
// tool.
class SecureSocketPolicies : public SocketPolicies {
protected:
    void TearDown() override {
        hostcfnet::setTrustAnchorsFile("");
        SocketPolicies::TearDown();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    bool makeAuthorities() {
        char pattern[] = "/tmp/nimbra-policy-tls-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        dir = pattern;
        auto openssl = [](std::vector<std::string> args) {
            args.insert(args.begin(), "openssl");
            return player::testing::runCommand(args);
        };
        std::ofstream(dir + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
        const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                              "-nodes"};
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.begin() + 1, key.begin(), key.end());
            return args;
        };
        return openssl(with({"req", "-x509", "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem", "-days",
                             "2", "-subj", "/CN=Nimbra Policy Test Authority"})) &&
               openssl(with({"req", "-x509", "-keyout", dir + "/other.key", "-out", dir + "/other.pem",
                             "-days", "2", "-subj", "/CN=Other Authority"})) &&
               openssl(with({"req", "-keyout", dir + "/server.key", "-out", dir + "/server.csr", "-subj",
                             "/CN=127.0.0.1"})) &&
               openssl({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey",
                        dir + "/ca.key", "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2",
                        "-extfile", dir + "/ext.cnf"});
    }
    // s_server on 127.0.0.1:843 for one connection, sending the answer (its
    // standard input) once the handshake is done and printing what the
    // client sent.
    std::unique_ptr<SpawnedPeer> secureServer(const std::string& answer) {
        auto peer = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            "openssl", "s_server", "-accept", "127.0.0.1:843", "-cert", dir + "/server.pem", "-key",
            dir + "/server.key", "-naccept", "1", "-tls1_2"});
        if (!peer->waitFor("ACCEPT")) return nullptr;
        peer->write(answer);
        return peer;
    }
    int32_t stateOf(const std::string& location) {
        for (const auto& f : manager()->files())
            if (f->url == location) return f->state;
        return -1;
    }

    std::string dir;
};

TEST_F(SecureSocketPolicies, TlsPolicyOnTheSecurePortGrantsATlsRequest) {
    IN_NETWORK_NAMESPACE();
    ASSERT_TRUE(makeAuthorities());
    hostcfnet::setTrustAnchorsFile(dir + "/ca.pem");
    auto server = secureServer(policyGranting("9000") + '\0');
    ASSERT_TRUE(server);
    check("tlssocket://127.0.0.1:9000", true);
    EXPECT_TRUE(gDecisions.empty());
    ASSERT_FALSE(manager()->files().empty());
    EXPECT_EQ(manager()->files().front()->url, "tlssocket://127.0.0.1:843");
    tickUntilDecided(1);
    EXPECT_EQ(gDecisions[0].target, "tlssocket://127.0.0.1:9000");
    EXPECT_EQ(gDecisions[0].result, 1) << logged();
    EXPECT_EQ(gDecisions[0].address, "127.0.0.1:9000");
    EXPECT_EQ(stateOf("tlssocket://127.0.0.1:843"), PolicyFile::kLoaded);
    // The request went over the secure connection, once.
    EXPECT_TRUE(server->waitFor(std::string("<policy-file-request/>") + '\0', 5));
    EXPECT_EQ(logged().find("IDS_CONSOLE_PREFIX_ERROR"), std::string::npos) << logged();
}

// A policy server whose certificate the trust anchors do not vouch for is
// never asked: the handshake ends the connection, the master fails as one
// without a server, and the request, with no address of a server reached,
// is denied.
TEST_F(SecureSocketPolicies, UnvouchedTlsPolicyServerIsRefused) {
    IN_NETWORK_NAMESPACE();
    ASSERT_TRUE(makeAuthorities());
    hostcfnet::setTrustAnchorsFile(dir + "/other.pem");
    auto server = secureServer(policyGranting("9000") + '\0');
    ASSERT_TRUE(server);
    check("tlssocket://127.0.0.1:9000", true);
    tickUntilDecided(1);
    EXPECT_EQ(gDecisions[0].result, 0);
    EXPECT_EQ(stateOf("tlssocket://127.0.0.1:843"), PolicyFile::kFailed);
    EXPECT_EQ(logged().find("IDS_CONSOLE_GOOD_POLICY_FILE"), std::string::npos) << logged();
    EXPECT_NE(
        logged().find("IDS_CONSOLE_PREFIX_ERROR IDS_CONSOLE_SOCKET_UNAVAILABLE tlssocket://127.0.0.1:9000"),
        std::string::npos)
        << logged();
    EXPECT_FALSE(server->waitFor("<policy-file-request/>", 5));
}

} // namespace
} // namespace player::testing
