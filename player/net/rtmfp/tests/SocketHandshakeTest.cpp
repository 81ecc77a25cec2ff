// The handshake and a flow between two processes through the socket host,
// on the real clock, over IPv4 and IPv6 loopback: the child is the
// responder and hands its port and certificate to the parent through a
// pipe, then receives one message of 200 KB.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "../../p2p/tests/P2pTestSupport.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/testing/SocketHost.h"

namespace rtmfp {
namespace {

class SocketHandshakeTest : public testing::LibraryFixture {};

constexpr uint32_t kMessageLength = 200 * 1024;

uint8_t messageByte(uint32_t i) {
    return uint8_t(i * 7 + (i >> 9));
}

// The responder's side, in the child: answers until its session has been
// open for a second, at most 20 s. Exits 0 when a session opened.
[[noreturn]] void respond(const char* loopback, int pipeOut) {
    auto* crypto = new RtmfpCryptoAdapter(1, nullptr, nullptr);
    crypto->preferredGroup = 2;
    auto* host = new testing::SocketHost(loopback, crypto);
    uint8_t* certificate = nullptr;
    uint32_t length = 0;
    if (!host->ready() || !crypto->copyOwnCertificate(&certificate, &length)) _exit(2);
    uint16_t port = host->address().port();
    std::vector<uint8_t> message(6 + length);
    std::memcpy(message.data(), &port, 2);
    std::memcpy(message.data() + 2, &length, 4);
    std::memcpy(message.data() + 6, certificate, length);
    if (write(pipeOut, message.data(), message.size()) != ssize_t(message.size())) _exit(3);
    close(pipeOut);
    bool received = false;
    host->onMessage = [&received](RtmfpRecvFlow*, const uint8_t* bytes, uint32_t size) {
        bool same = size == kMessageLength;
        for (uint32_t i = 0; same && i < size; ++i) same = bytes[i] == messageByte(i);
        received = received || same;
    };
    bool ok = host->runUntil([&received] { return received; }, 20000);
    // Long enough for the sender to hear the last acknowledgement.
    host->runUntil([] { return false; }, ok ? 1000 : 0);
    _exit(ok ? 0 : 1);
}

TEST_F(SocketHandshakeTest, TwoProcessesOpenASessionOverLoopback) {
    for (const char* loopback : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(loopback);
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            respond(loopback, channel[1]);
        }
        close(channel[1]);
        std::vector<uint8_t> message;
        uint8_t chunk[4096];
        for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;)
            message.insert(message.end(), chunk, chunk + got);
        close(channel[0]);
        ASSERT_GE(message.size(), 6u);
        uint16_t port = 0;
        uint32_t length = 0;
        std::memcpy(&port, message.data(), 2);
        std::memcpy(&length, message.data() + 2, 4);
        ASSERT_EQ(message.size(), 6u + length);

        Ref<RtmfpCryptoAdapter> crypto =
            Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
        crypto->preferredGroup = 2;
        {
            testing::SocketHost host(loopback, crypto);
            ASSERT_TRUE(host.ready());
            RtmfpCertificate* far = crypto->parseCertificate(message.data() + 6, length);
            ASSERT_NE(far, nullptr);
            uint8_t* key = nullptr;
            uint32_t keyLength = 0;
            crypto->makePeerIdOption(far, &key, &keyLength);
            crypto->releaseCertificate(far);
            NetAddress to;
            to.assign(&host.address());
            to.setPort(port);
            Ref<FlowMetadata> metadata =
                Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeStreamMetadata(0, 1));
            const NetAddress* addresses[1] = {&to};
            Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::adopt(host.instance()->openFlowToEpd(
                addresses, 1, 0, key, keyLength, metadata, 1 << 20, 0, nullptr));
            metadata.reset();
            player::fixedAllocFree(key);
            ASSERT_NE(flow, nullptr);
            EXPECT_TRUE(host.runUntil([flow] { return flow->isWritable(); }, 15000));
            RtmfpSession* session = flow->session();
            ASSERT_NE(session, nullptr);
            EXPECT_TRUE(session->farAddress().equals(&to));
            std::vector<uint8_t> payload(kMessageLength);
            for (uint32_t i = 0; i < kMessageLength; ++i) payload[i] = messageByte(i);
            EXPECT_TRUE(flow->write(payload.data(), kMessageLength));
            RtmfpSendFlow* sending = flow;
            EXPECT_TRUE(host.runUntil([sending] { return sending->queuedFragments() == 0; }, 15000));
            flow.reset();
        }
        crypto.reset();
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

} // namespace
} // namespace rtmfp
