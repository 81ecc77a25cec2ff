// Several instances in one process, joined by an in-memory datagram network
// on a fake clock that only the test moves (nothing sleeps). Each host is
// the platform and listener of one instance with one interface and one
// address; the network delivers what they send, as the test's script says:
// at once, later, twice, or not at all.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/net/p2p/NetAddress.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPlatform.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp::testing {

class InMemoryNetwork;

// A copyable address for the test's own records.
class Address {
public:
    Address() : address_(std::make_shared<NetAddress>()) {}
    Address(const NetAddress& other) : Address() { address_->assign(&other); }
    Address(const Address& other) : Address() { address_->assign(other.address_.get()); }
    Address& operator=(const Address& other) {
        address_->assign(other.address_.get());
        return *this;
    }
    operator const NetAddress&() const { return *address_; }
    bool equals(const NetAddress* other) const { return address_->equals(other); }
    bool equals(const Address& other) const { return address_->equals(other.address_.get()); }

private:
    std::shared_ptr<NetAddress> address_;
};

struct Datagram {
    Address from;
    Address to;
    std::vector<uint8_t> bytes;
    uint32_t sentAt = 0;
    uint32_t deliverAt = 0;
};

class TestHost : public RtmfpPlatform, public RtmfpListener {
public:
    TestHost(InMemoryNetwork& network, const char* address, RtmfpCryptoAdapter* crypto);
    ~TestHost() override;

    RtmfpInstance* instance() const { return instance_; }
    int interfaceId() const { return interfaceId_; }
    const NetAddress& address() const { return address_; }
    // A second address, of the other family, on an interface of its own
    // (as a player's IPv4 and IPv6 sockets); what goes out on that family
    // leaves from it.
    void addSecondAddress(const char* address);
    const NetAddress& secondAddress() const { return second_; }
    int secondInterfaceId() const { return secondInterface_; }
    // The interface that takes datagrams sent to address, or -1.
    int interfaceFor(const NetAddress& address) const;
    // Opens a session to the far host by its peer id.
    RtmfpSession* open(const TestHost& far);
    // The sessions of the instance in the given state.
    int sessionsIn(int state) const;
    RtmfpSession* firstSession(int state) const;

    uint32_t now() override;
    void wake() override { ++wakes; }
    bool postWork(RtmfpWork type, void* object) override;
    bool wantWritable(int) override {
        writable = true;
        return true;
    }
    void sendPacket(const uint8_t* bytes, uint32_t length, const NetAddress& address, int kind) override;
    void onClosed() override { ++closedReports; }
    void onForeignHello(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const NetAddress&, int) override {
        ++foreignHellos;
    }
    void onUnmatchedReply(const uint8_t*, uint32_t, const NetAddress&) override { ++unmatchedReplies; }
    // Flow events: incoming flows are accepted (or not) as the fields
    // below say and kept until the host goes; messages are recorded.
    void onIncomingFlow(RtmfpRecvFlow* flow) override;
    void onFlowMessage(RtmfpRecvFlow* flow, void* userContext, const uint8_t* bytes, uint32_t length,
                       uint64_t firstSequenceNumber, uint32_t fragmentCount) override;
    void onRecvFlowClosed(RtmfpRecvFlow* flow, void* userContext, int error) override;
    int onSendFlowWritable(RtmfpSendFlow* flow, void* userContext) override;
    void onSendFlowClosed(RtmfpSendFlow* flow, void* userContext, int exceptionCode) override;

    // A flow to the far host by its peer id, with stream metadata.
    RtmfpSendFlow* openFlow(const TestHost& far, uint32_t bufferCapacity = 1 << 20, int priority = 0);

    // Runs posted work until none is left; answers whether any ran.
    bool runWork();
    bool hasWork() const { return !work_.empty(); }

    int wakes = 0;
    int closedReports = 0;
    int foreignHellos = 0;
    int unmatchedReplies = 0;
    bool writable = false;

    struct Message {
        RtmfpRecvFlow* flow;
        std::vector<uint8_t> bytes;
        uint64_t sequence;
        uint32_t fragments;
    };
    bool acceptFlows = true;
    uint32_t acceptCapacity = RtmfpRecvFlow::kPlayerCapacity;
    int acceptMode = RtmfpRecvFlow::kSequenced;
    // Whether to record message bytes (benchmarks only count them).
    bool keepMessages = true;
    uint64_t messageCount = 0;
    uint64_t messageBytes = 0;
    std::vector<Ref<RtmfpRecvFlow>> incoming;
    std::vector<Message> messages;
    std::vector<std::pair<RtmfpRecvFlow*, int>> recvClosed;
    std::vector<std::pair<RtmfpSendFlow*, int>> sendClosed;
    int writableReports = 0;
    // Answer of onSendFlowWritable (0 stops the reports).
    std::function<int(RtmfpSendFlow*)> onWritable;

private:
    InMemoryNetwork& network_;
    NetAddress address_;
    NetAddress second_;
    Ref<RtmfpInstance> instance_;
    int interfaceId_ = -1;
    int secondInterface_ = -1;
    std::deque<std::pair<RtmfpWork, Ref<RefObject>>> work_;
};

class InMemoryNetwork {
public:
    // What the script does with a datagram.
    enum Fate { kDeliver, kDrop, kDuplicate, kDelay };

    uint32_t clock = 1000;
    // Decides each datagram's fate when sent; kDelay waits delayMs.
    std::function<Fate(const Datagram&)> script;
    uint32_t delayMs = 100;
    // Every datagram sent, in order.
    std::vector<Datagram> sent;

    void attach(TestHost* host) { hosts_.push_back(host); }
    void detach(TestHost* host);
    void send(const NetAddress& from, const uint8_t* bytes, uint32_t length, const NetAddress& to);
    // Serves writable interfaces, delivers what is due and runs work until
    // nothing moves.
    void settle();
    // Moves the clock by ms, firing every timer at its own time.
    void advance(uint32_t ms);
    // Delivers bytes to the host at to, as if from from.
    void inject(const NetAddress& from, const std::vector<uint8_t>& bytes, const NetAddress& to);
    // Told true when a call into an instance begins and false when it
    // ends (sending a datagram counts as leaving it), so that a benchmark
    // can tell the library's work from the network's bookkeeping.
    void (*libraryMeter)(bool inLibrary) = nullptr;
    void enterLibrary() const {
        if (libraryMeter) libraryMeter(true);
    }
    void leaveLibrary() const {
        if (libraryMeter) libraryMeter(false);
    }
    // Whether to keep every datagram in `sent`.
    bool keepLog = true;
    // Datagrams sent from one host to another since index first.
    std::vector<const Datagram*> between(const TestHost& from, const TestHost& to, size_t first = 0) const;

private:
    TestHost* hostAt(const NetAddress& address) const;
    std::vector<TestHost*> hosts_;
    std::deque<Datagram> inFlight_;
};

// The plaintext of a datagram under the default key (header and chunks), or
// nothing when it is not a default-key packet.
std::vector<uint8_t> openWithDefaultKey(RtmfpCryptoAdapter& crypto, const std::vector<uint8_t>& datagram);
// The chunks of a plaintext packet: {type, payload}.
std::vector<std::pair<int, std::vector<uint8_t>>> chunksOf(const std::vector<uint8_t>& plaintext);

Address addressOf(const char* text);

} // namespace rtmfp::testing
