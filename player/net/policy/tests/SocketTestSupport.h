// What the socket cases share: a loopback policy server of the test's own,
// the namespace the cases run in (port 843 is privileged: each case runs
// itself in a user and network namespace made with unshare -rn), and the
// text of a temporary stream.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/peer/Peer.h"

namespace player::testing {

inline constexpr const char* kInsideVariable = "NIMBRA_POLICY_NAMESPACE";

// A loopback policy server: for each connection it reads the request up to
// its zero byte, then answers, or stays silent, and closes or keeps the
// connection open as told.
class PolicyServer {
public:
    enum class Mode { kAnswer, kAnswerAndClose, kSilent };

    PolicyServer(int port, Mode mode, std::string answer) : mode_(mode), answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ =
            ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
        if (bound_) thread_ = std::thread([this] { run(); });
    }
    ~PolicyServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : open_) ::close(c);
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    // Every request read, in order.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (size_t i = 0; i < requestCount_.load(); ++i) out.push_back(requests_[i]);
        return out;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char byte;
            while (::recv(c, &byte, 1, 0) == 1) {
                request += byte;
                if (byte == 0) break;
            }
            // Stored before it is counted: the test's thread reads every
            // request counted.
            const size_t count = requestCount_.load();
            if (count < kMostRequests) {
                requests_[count] = request;
                requestCount_.store(count + 1);
            }
            if (mode_ != Mode::kSilent) {
                for (size_t at = 0; at < answer_.size();) {
                    const ssize_t n = ::send(c, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    at += size_t(n);
                }
            }
            if (mode_ == Mode::kAnswerAndClose)
                ::close(c);
            else
                open_.push_back(c);
        }
    }

    static constexpr size_t kMostRequests = 16;
    int fd_ = -1;
    bool bound_ = false;
    Mode mode_;
    std::string answer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> open_;
    std::string requests_[kMostRequests];
    std::atomic<size_t> requestCount_{0};
};

inline std::string textOf(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

// Outside the namespace: runs this one test of this executable inside a new
// one and passes on what it found. True when the caller is inside.
inline bool runInsideNamespace() {
    if (std::getenv(kInsideVariable)) return true;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    char exe[4096] = {};
    if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
        ADD_FAILURE() << "no path of this executable";
        return false;
    }
    const std::string command = std::string("unshare -rn sh -c 'ip link set lo up && ") + kInsideVariable +
                                "=1 exec \"" + exe + "\" --gtest_filter=" + name + "' 2>&1";
    FILE* run = ::popen(command.c_str(), "r");
    if (!run) {
        ADD_FAILURE() << "cannot run " << command;
        return false;
    }
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) output.append(buffer, n);
    const int status = ::pclose(run);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return false;
}

// The first statement of each case: outside, the case runs in a namespace
// of its own (unshare must work: under CI its absence fails the case).
#define IN_NETWORK_NAMESPACE()                                                                               \
    do {                                                                                                     \
        if (!std::getenv(kInsideVariable))                                                                   \
            NIMBRA_REQUIRE_PEER(nimbra::test::commandSucceeds("unshare -rn true"), "unshare -rn");           \
        if (!runInsideNamespace()) return;                                                                   \
    } while (0)

inline std::string policyGranting(const std::string& ports) {
    return "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"" + ports +
           "\"/></cross-domain-policy>";
}

} // namespace player::testing
