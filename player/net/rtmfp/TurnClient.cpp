#include "player/net/rtmfp/TurnClient.h"

#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/net/p2p/Timer.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"

namespace rtmfp {

namespace {

constexpr size_t kMaxOutstanding = 32;
constexpr uint16_t kResponseClassBits = 0x0110;
constexpr uint16_t kErrorClass = 0x0110;
constexpr uint16_t kSuccessClass = 0x0100;

uint32_t sockaddrLength(const sockaddr* address) {
    return address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool sameAddress(const sockaddr* a, const sockaddr_storage& b) {
    if (a->sa_family != b.ss_family) return false;
    if (a->sa_family == AF_INET) {
        const auto* x = reinterpret_cast<const sockaddr_in*>(a);
        const auto* y = reinterpret_cast<const sockaddr_in*>(&b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    if (a->sa_family == AF_INET6) {
        const auto* x = reinterpret_cast<const sockaddr_in6*>(a);
        const auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
        return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, 16) == 0;
    }
    return false;
}

// An XOR address attribute's value into a socket address.
bool decodeAddress(const uint8_t* value, uint32_t length, const uint8_t* header, sockaddr_storage* out) {
    if (length < 2) return false;
    const uint8_t family = value[1];
    const uint32_t need = family == 1 ? 8 : family == 2 ? 20 : 0;
    if (!need || length < need) return false;
    *out = sockaddr_storage{};
    const uint16_t port = uint16_t(bytes::loadBe16(value + 2) ^ (TurnClient::kMagicCookie >> 16));
    if (family == 1) {
        auto* a = reinterpret_cast<sockaddr_in*>(out);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value[4 + i] ^ header[4 + i]);
        std::memcpy(&a->sin_addr, bytes, 4);
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(out);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        for (int i = 0; i < 16; ++i) a->sin6_addr.s6_addr[i] = uint8_t(value[4 + i] ^ header[4 + i]);
    }
    return true;
}

std::string transactionKey(const uint8_t* transaction) {
    return std::string(reinterpret_cast<const char*>(transaction), 12);
}

} // namespace

TurnClient::TurnClient(RtmfpInstance* instance, TurnListener* listener, void* word)
    : instance_(instance), listener_(listener), word_(word) {
    if (!instance_ || !listener_) std::abort();
    uint8_t seed[8] = {};
    if (instance_->crypto()) instance_->crypto()->fillRandom(seed, sizeof seed);
    transaction_ = bytes::loadBe64(seed);
}

TurnClient::~TurnClient() {
    release();
}

uint32_t TurnClient::now() const {
    return instance_->now();
}

uint32_t TurnClient::nextPollAt() const {
    return pollTimer_ ? pollTimer_->deadline() : 0;
}

std::string TurnClient::keyOf(const sockaddr* address) {
    return std::string(reinterpret_cast<const char*>(address), sockaddrLength(address));
}

int TurnClient::setRelayServer(const sockaddr* server, int family) {
    if (closed() || (family != 2 && family != 30)) return 0;
    release();
    family_ = family;
    hasServer_ = false;
    if (!server) return 1;
    std::memcpy(&server_, server, sockaddrLength(server));
    hasServer_ = true;
    pollTimer_ = Ref<Timer>::adopt(instance_->scheduleTimer(0, int32_t(kPollMs), onPoll, this, 0));
    return 1;
}

int TurnClient::setSoftwareText(const char* text) {
    software_.clear();
    hasSoftware_ = false;
    if (!text) return 1;
    if (std::strlen(text) > kMaxSoftwareText) return 0;
    software_ = text;
    hasSoftware_ = true;
    return 1;
}

std::vector<uint8_t> TurnClient::header(uint16_t type, const uint8_t transaction[12]) {
    std::vector<uint8_t> out;
    bytes::appendBe16(out, type);
    bytes::appendBe16(out, 0);
    bytes::appendBe32(out, kMagicCookie);
    out.insert(out.end(), transaction, transaction + 12);
    return out;
}

void TurnClient::appendAttribute(std::vector<uint8_t>& message, uint16_t type, const uint8_t* value,
                                 uint32_t length) {
    bytes::appendBe16(message, type);
    bytes::appendBe16(message, uint16_t(length));
    if (length) message.insert(message.end(), value, value + length);
    while (message.size() % 4) message.push_back(0);
}

void TurnClient::appendAddress(std::vector<uint8_t>& message, uint16_t type, const sockaddr* address) {
    std::vector<uint8_t> value{0};
    const uint8_t* header = message.data();
    if (address->sa_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(address);
        value.push_back(1);
        bytes::appendBe16(value, uint16_t(ntohs(a->sin_port) ^ (kMagicCookie >> 16)));
        const auto* bytes = reinterpret_cast<const uint8_t*>(&a->sin_addr);
        for (int i = 0; i < 4; ++i) value.push_back(uint8_t(bytes[i] ^ header[4 + i]));
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
        value.push_back(2);
        bytes::appendBe16(value, uint16_t(ntohs(a->sin6_port) ^ (kMagicCookie >> 16)));
        for (int i = 0; i < 16; ++i) value.push_back(uint8_t(a->sin6_addr.s6_addr[i] ^ header[4 + i]));
    }
    appendAttribute(message, type, value.data(), uint32_t(value.size()));
}

void TurnClient::finish(std::vector<uint8_t>& message) {
    const uint32_t length = uint32_t(message.size() - kHeaderBytes);
    message[2] = uint8_t(length >> 8);
    message[3] = uint8_t(length);
}

std::vector<uint8_t> TurnClient::request(uint16_t type) {
    uint8_t transaction[12];
    const uint32_t high = uint32_t(transaction_ >> 32), low = uint32_t(transaction_);
    for (int i = 0; i < 4; ++i) {
        transaction[i] = uint8_t(high >> (24 - 8 * i));
        transaction[4 + i] = uint8_t(high >> (24 - 8 * i));
        transaction[8 + i] = uint8_t(low >> (24 - 8 * i));
    }
    ++transaction_;
    return header(type, transaction);
}

void TurnClient::send(const std::vector<uint8_t>& message) {
    if (!hasServer_) return;
    listener_->relaySend(this, word_, message.data(), uint32_t(message.size()),
                         reinterpret_cast<const sockaddr*>(&server_),
                         sockaddrLength(reinterpret_cast<const sockaddr*>(&server_)));
}

void TurnClient::onPoll(Timer*, uint32_t, void* self) {
    static_cast<TurnClient*>(self)->poll();
}

void TurnClient::onGiveUp(Timer*, uint32_t, void* self) {
    static_cast<TurnClient*>(self)->giveUp();
}

void TurnClient::poll() {
    if (!giveUpTimer_)
        giveUpTimer_ = Ref<Timer>::adopt(instance_->scheduleTimer(kGiveUpMs, 0, onGiveUp, this, 0));
    std::vector<uint8_t> message = request(allocated() ? kRefresh : kAllocate);
    if (!allocated()) {
        const uint8_t udp[4] = {17, 0, 0, 0};
        appendAttribute(message, kRequestedTransport, udp, 4);
        if (family_ == 30) {
            const uint8_t six[4] = {2, 0, 0, 0};
            appendAttribute(message, kRequestedFamily, six, 4);
        }
        if (hasSoftware_)
            appendAttribute(message, kSoftware, reinterpret_cast<const uint8_t*>(software_.data()),
                            uint32_t(software_.size()));
    }
    finish(message);
    if (outstanding_.size() >= kMaxOutstanding) outstanding_.erase(outstanding_.begin());
    outstanding_[transactionKey(message.data() + 8)] = {bytes::loadBe16(message.data()), {}};
    send(message);
}

void TurnClient::giveUp() {
    stopTimer(giveUpTimer_);
    flags_ &= uint8_t(~kAllocated);
    release();
    listener_->relayFailed(this, word_);
}

void TurnClient::release() {
    stopTimer(pollTimer_);
    stopTimer(giveUpTimer_);
    hasRelayed_ = false;
    if (allocated()) {
        std::vector<uint8_t> message = request(kRefresh);
        const uint8_t zero[4] = {0, 0, 0, 0};
        appendAttribute(message, kLifetime, zero, 4);
        finish(message);
        send(message);
        flags_ &= uint8_t(~kAllocated);
    }
    outstanding_.clear();
    permissions_.clear();
}

void TurnClient::closeRelay() {
    release();
    flags_ |= kClosed;
}

int TurnClient::copyRelayedAddress(sockaddr_storage* out, uint32_t* length) const {
    if (!hasRelayed_ || !out || !length) return 0;
    *out = relayed_;
    *length = sockaddrLength(reinterpret_cast<const sockaddr*>(&relayed_));
    return 1;
}

void TurnClient::askPermission(const std::string& key, const sockaddr* peer) {
    Permission& permission = permissions_[key];
    std::vector<uint8_t> message = request(kCreatePermission);
    appendAddress(message, kXorPeerAddress, peer);
    finish(message);
    if (outstanding_.size() >= kMaxOutstanding) outstanding_.erase(outstanding_.begin());
    outstanding_[transactionKey(message.data() + 8)] = {kCreatePermission, key};
    permission.asked = true;
    permission.askedAt = now();
    send(message);
}

bool TurnClient::sendIndication(const uint8_t* bytes, uint32_t length, const sockaddr* peer) {
    std::vector<uint8_t> message = request(kSendIndication);
    appendAddress(message, kXorPeerAddress, peer);
    appendAttribute(message, kData, bytes, length);
    finish(message);
    if (message.size() < kHeaderBytes || message.size() > kMaxMessage || message.size() % 4) return false;
    send(message);
    return true;
}

int TurnClient::sendThroughRelay(const uint8_t* bytes, uint32_t length, const sockaddr* peer) {
    if (!allocated() || length > kMaxData || (!bytes && length) || !peer ||
        (peer->sa_family != AF_INET && peer->sa_family != AF_INET6))
        return 0;
    const std::string key = keyOf(peer);
    Permission& permission = permissions_[key];
    const uint32_t at = now();
    if (!permission.granted) {
        // A relay drops what is sent to a peer it has no permission for:
        // the datagram waits for the answer.
        if (!permission.asked || at - permission.askedAt >= kPollMs) askPermission(key, peer);
        if (permission.waiting.size() >= kMaxWaitingDatagrams) permission.waiting.pop_front();
        permission.waiting.emplace_back(bytes, bytes + length);
        return 1;
    }
    if (at - permission.grantedAt >= kPermissionRefreshMs &&
        (!permission.asked || at - permission.askedAt >= kPollMs))
        askPermission(key, peer);
    return sendIndication(bytes, length, peer) ? 1 : 0;
}

void TurnClient::receiveDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* source,
                                 uint32_t sourceLength, int socket) {
    const bool stun = bytes && length >= kHeaderBytes && bytes[0] <= 63 &&
                      (bytes::loadBe16(bytes + 2) & 3) == 0 && bytes::loadBe32(bytes + 4) == kMagicCookie;
    if (!stun) {
        listener_->relayReceive(this, word_, bytes, length, source, sourceLength, socket);
        return;
    }
    // Only the configured server speaks STUN to this socket.
    if (closed() || !pollTimer_ || !hasServer_ || !source || !sameAddress(source, server_)) return;
    const uint32_t messageLength = bytes::loadBe16(bytes + 2);
    if (kHeaderBytes + messageLength > length) return;
    const uint16_t type = bytes::loadBe16(bytes);
    const bool response =
        (type & kResponseClassBits) == kSuccessClass || (type & kResponseClassBits) == kErrorClass;
    std::string answered;
    uint16_t requestType = 0;
    if (response) {
        auto found = outstanding_.find(transactionKey(bytes + 8));
        if (found == outstanding_.end()) return;
        requestType = found->second.type;
        answered = found->second.peer;
        outstanding_.erase(found);
        if ((type & 0x3EEF) != requestType) return;
    }
    uint32_t errorCode = 0, lifetime = 0;
    bool hasLifetime = false, hasPeer = false, hasRelayed = false;
    sockaddr_storage peer{}, relayed{};
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    const uint8_t* at = bytes + kHeaderBytes;
    const uint8_t* end = at + messageLength;
    while (end - at > 3) {
        const uint16_t attribute = bytes::loadBe16(at);
        const uint32_t size = bytes::loadBe16(at + 2);
        const uint8_t* value = at + 4;
        if (uint32_t(end - value) < size) return;
        switch (attribute) {
        case kErrorCode:
            if (size >= 4) errorCode = uint32_t(value[2] & 7) * 100 + value[3];
            break;
        case kLifetime:
            if (size >= 4) {
                lifetime = bytes::loadBe32(value);
                hasLifetime = true;
            }
            break;
        case kXorPeerAddress:
            if (!decodeAddress(value, size, bytes, &peer)) return;
            hasPeer = true;
            break;
        case kXorRelayedAddress:
            if (!decodeAddress(value, size, bytes, &relayed)) return;
            hasRelayed = true;
            break;
        case kData:
            data = value;
            dataLength = size;
            break;
        default:
            break;
        }
        at = value + ((size + 3) & ~3u);
    }
    if ((type & kResponseClassBits) == kErrorClass || errorCode) {
        // A refusal ends what it answers: an allocation gives up at once,
        // a permission drops what waited for it.
        if (requestType == kCreatePermission) {
            permissions_.erase(answered);
        } else if (requestType == kAllocate || requestType == kRefresh) {
            giveUp();
        }
        return;
    }
    if (type == kDataIndication) {
        if (hasPeer && data)
            listener_->relayReceive(this, word_, data, dataLength, reinterpret_cast<const sockaddr*>(&peer),
                                    sockaddrLength(reinterpret_cast<const sockaddr*>(&peer)), socket);
        return;
    }
    if (type == kPermissionSuccess) {
        auto found = permissions_.find(answered);
        if (found == permissions_.end()) return;
        Permission& permission = found->second;
        permission.granted = true;
        permission.asked = false;
        permission.grantedAt = now();
        std::deque<std::vector<uint8_t>> waiting;
        waiting.swap(permission.waiting);
        sockaddr_storage to{};
        std::memcpy(&to, answered.data(), answered.size());
        for (const std::vector<uint8_t>& datagram : waiting)
            sendIndication(datagram.data(), uint32_t(datagram.size()),
                           reinterpret_cast<const sockaddr*>(&to));
        return;
    }
    if (type == kAllocateSuccess && !allocated()) {
        flags_ |= kAllocated;
        hasRelayed_ = hasRelayed;
        if (hasRelayed) relayed_ = relayed;
        stopTimer(giveUpTimer_);
        listener_->relayAllocated(this, word_);
    }
    if ((type == kRefreshSuccess || type == kAllocateSuccess) && allocated()) {
        uint32_t next = kLongLifetimeMs;
        if (!hasLifetime) lifetime = 0;
        if (lifetime < 3601) next = lifetime * 7 / 8 * 1000 + 1000;
        if (pollTimer_) pollTimer_->setDeadline(now() + next);
        stopTimer(giveUpTimer_);
    }
}

} // namespace rtmfp
