#include "player/net/rtmfp/testing/InMemoryNetwork.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "player/foundation/FixedMalloc.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"

namespace rtmfp::testing {

Address addressOf(const char* text) {
    std::string s = text;
    NetAddress address;
    sockaddr_storage raw{};
    size_t colon = s.rfind(':');
    uint16_t port = uint16_t(std::stoi(s.substr(colon + 1)));
    std::string host = s.substr(0, colon);
    if (!host.empty() && host.front() == '[') {
        auto* a = reinterpret_cast<sockaddr_in6*>(&raw);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a->sin6_addr);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&raw);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &a->sin_addr);
    }
    address.setSockaddr(reinterpret_cast<sockaddr*>(&raw));
    return Address(address);
}

TestHost::TestHost(InMemoryNetwork& network, const char* address, RtmfpCryptoAdapter* crypto)
    : network_(network) {
    address_.assign(&static_cast<const NetAddress&>(addressOf(address)));
    instance_ = Ref<RtmfpInstance>::adopt(new RtmfpInstance(this, this, crypto));
    interfaceId_ = instance_->addInterface(address_.family() == 30 ? 2 : 1);
    network_.attach(this);
}

TestHost::~TestHost() {
    incoming.clear();
    network_.detach(this);
    instance_->close(RtmfpSession::kAbort);
    runWork();
    instance_.reset();
}

uint32_t TestHost::now() {
    return network_.clock;
}

bool TestHost::postWork(RtmfpWork type, void* object) {
    work_.emplace_back(type, Ref<RefObject>(static_cast<RefObject*>(object)));
    return true;
}

bool TestHost::runWork() {
    bool ran = false;
    while (!work_.empty()) {
        auto [type, object] = std::move(work_.front());
        work_.pop_front();
        instance_->doWork(type, object);
        ran = true;
    }
    return ran;
}

void TestHost::addSecondAddress(const char* address) {
    second_.assign(&static_cast<const NetAddress&>(addressOf(address)));
    secondInterface_ = instance_->addInterface(second_.family() == 30 ? 2 : 1);
}

int TestHost::interfaceFor(const NetAddress& address) const {
    if (address_.equals(&address)) return interfaceId_;
    if (secondInterface_ >= 0 && second_.equals(&address)) return secondInterface_;
    return -1;
}

void TestHost::sendPacket(const uint8_t* bytes, uint32_t length, const NetAddress& address, int) {
    network_.leaveLibrary();
    const bool second = secondInterface_ >= 0 && address.family() == second_.family();
    network_.send(second ? second_ : address_, bytes, length, address);
    network_.enterLibrary();
}

RtmfpSession* TestHost::open(const TestHost& far) {
    RtmfpSession* session = instance_->newSession();
    if (!session) return nullptr;
    uint8_t* key = nullptr;
    uint32_t length = 0;
    far.instance()->crypto()->makePeerIdOption(&far.instance()->crypto()->certificate(), &key, &length);
    session->startOpening(key, length);
    player::fixedAllocFree(key);
    session->addCandidateAddress(far.address(), 0);
    return session;
}

void TestHost::onIncomingFlow(RtmfpRecvFlow* flow) {
    incoming.emplace_back(flow);
    if (acceptFlows) flow->accept(acceptCapacity, this, acceptMode);
}

void TestHost::onFlowMessage(RtmfpRecvFlow* flow, void*, const uint8_t* bytes, uint32_t length,
                             uint64_t firstSequenceNumber, uint32_t fragmentCount) {
    ++messageCount;
    messageBytes += length;
    if (keepMessages)
        messages.push_back(
            {flow, std::vector<uint8_t>(bytes, bytes + length), firstSequenceNumber, fragmentCount});
}

void TestHost::onRecvFlowClosed(RtmfpRecvFlow* flow, void*, int error) {
    recvClosed.emplace_back(flow, error);
}

int TestHost::onSendFlowWritable(RtmfpSendFlow* flow, void*) {
    ++writableReports;
    return onWritable ? onWritable(flow) : 0;
}

void TestHost::onSendFlowClosed(RtmfpSendFlow* flow, void*, int exceptionCode) {
    sendClosed.emplace_back(flow, exceptionCode);
}

RtmfpSendFlow* TestHost::openFlow(const TestHost& far, uint32_t bufferCapacity, int priority) {
    Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeStreamMetadata(0, 3));
    const NetAddress* addresses[1] = {&far.address()};
    // The caller holds the flow's reference.
    return instance_->openFlow(addresses, 1, 0, &far.instance()->crypto()->identity(), metadata,
                               bufferCapacity, priority, this);
}

int TestHost::sessionsIn(int state) const {
    int count = 0;
    for (int32_t id = instance_->firstSession(); id > 0; id = instance_->nextSession(id))
        if (instance_->sessionAt(id)->state() == state) ++count;
    return count;
}

RtmfpSession* TestHost::firstSession(int state) const {
    for (int32_t id = instance_->firstSession(); id > 0; id = instance_->nextSession(id))
        if (instance_->sessionAt(id)->state() == state) return instance_->sessionAt(id);
    return nullptr;
}

void InMemoryNetwork::detach(TestHost* host) {
    hosts_.erase(std::remove(hosts_.begin(), hosts_.end(), host), hosts_.end());
}

TestHost* InMemoryNetwork::hostAt(const NetAddress& address) const {
    for (TestHost* host : hosts_)
        if (host->interfaceFor(address) >= 0) return host;
    return nullptr;
}

void InMemoryNetwork::send(const NetAddress& from, const uint8_t* bytes, uint32_t length,
                           const NetAddress& to) {
    Datagram d;
    d.from = Address(from);
    d.to = Address(to);
    d.bytes.assign(bytes, bytes + length);
    d.sentAt = d.deliverAt = clock;
    if (keepLog) sent.push_back(d);
    Fate fate = script ? script(d) : kDeliver;
    if (fate == kDrop) return;
    if (fate == kDelay) d.deliverAt = clock + delayMs;
    inFlight_.push_back(d);
    if (fate == kDuplicate) inFlight_.push_back(d);
}

void InMemoryNetwork::inject(const NetAddress& from, const std::vector<uint8_t>& bytes,
                             const NetAddress& to) {
    if (TestHost* host = hostAt(to)) {
        enterLibrary();
        host->instance()->receivePacket(bytes.data(), uint32_t(bytes.size()), from, host->interfaceFor(to));
        leaveLibrary();
    }
    settle();
}

void InMemoryNetwork::settle() {
    for (int rounds = 0; rounds < 100000; ++rounds) {
        bool moved = false;
        for (TestHost* host : std::vector<TestHost*>(hosts_)) {
            // Timers due now, as a host's loop would run them.
            enterLibrary();
            host->instance()->runTimers();
            while (host->writable) {
                host->writable = false;
                if (host->instance()->onInterfaceWritable(host->interfaceId())) host->writable = true;
                if (host->secondInterfaceId() >= 0 &&
                    host->instance()->onInterfaceWritable(host->secondInterfaceId()))
                    host->writable = true;
                moved = true;
            }
            moved = host->runWork() || moved;
            leaveLibrary();
        }
        for (size_t i = 0; i < inFlight_.size();) {
            if (timeBefore(clock, inFlight_[i].deliverAt)) {
                ++i;
                continue;
            }
            Datagram d = inFlight_[i];
            inFlight_.erase(inFlight_.begin() + long(i));
            if (TestHost* host = hostAt(d.to)) {
                enterLibrary();
                host->instance()->receivePacket(d.bytes.data(), uint32_t(d.bytes.size()), d.from,
                                                host->interfaceFor(d.to));
                leaveLibrary();
            }
            moved = true;
        }
        if (!moved) return;
    }
}

void InMemoryNetwork::advance(uint32_t ms) {
    uint32_t target = clock + ms;
    settle();
    for (;;) {
        uint32_t next = target;
        for (TestHost* host : hosts_) {
            uint32_t due = clock + uint32_t(host->instance()->pollTimeout(false));
            if (timeBefore(due, next)) next = due;
        }
        for (const Datagram& d : inFlight_)
            if (timeBefore(d.deliverAt, next)) next = d.deliverAt;
        if (timeBefore(clock, next)) clock = next;
        enterLibrary();
        for (TestHost* host : hosts_) host->instance()->runTimers();
        leaveLibrary();
        settle();
        if (clock == target) return;
    }
}

std::vector<const Datagram*> InMemoryNetwork::between(const TestHost& from, const TestHost& to,
                                                      size_t first) const {
    std::vector<const Datagram*> out;
    for (size_t i = first; i < sent.size(); ++i)
        if (sent[i].from.equals(&from.address()) && sent[i].to.equals(&to.address())) out.push_back(&sent[i]);
    return out;
}

std::vector<uint8_t> openWithDefaultKey(RtmfpCryptoAdapter& crypto, const std::vector<uint8_t>& datagram) {
    if (datagram.size() < 4) return {};
    std::vector<uint8_t> out(datagram.size());
    uint32_t length = uint32_t(out.size());
    if (!crypto.decrypt(nullptr, datagram.data() + 4, uint32_t(datagram.size() - 4), out.data(), &length))
        return {};
    out.resize(length);
    return out;
}

std::vector<std::pair<int, std::vector<uint8_t>>> chunksOf(const std::vector<uint8_t>& plaintext) {
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    if (plaintext.empty()) return out;
    size_t at = 1 + ((plaintext[0] & 0x08) ? 2 : 0) + ((plaintext[0] & 0x04) ? 2 : 0);
    while (at + 3 <= plaintext.size() && plaintext[at] != 0xFF) {
        size_t size = size_t(plaintext[at + 1]) << 8 | plaintext[at + 2];
        if (at + 3 + size > plaintext.size()) break;
        out.emplace_back(plaintext[at], std::vector<uint8_t>(plaintext.begin() + long(at + 3),
                                                             plaintext.begin() + long(at + 3 + size)));
        at += 3 + size;
    }
    return out;
}

} // namespace rtmfp::testing
