#include "player/net/rtmp/ProxyDiscovery.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/foundation/UrlSyntax.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/SecureRandom.h"
#include "player/foundation/ThreadWaits.h"
#include "player/net/rtmp/DhcpMessage.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

constexpr const char* kRequestTag = "vpadreq";
constexpr const char* kAnswerTag = "tag=vpadresp";
constexpr int32_t kPollStepMs = 20;

// A decimal integer with an optional leading '-', saturating; what follows
// the digits is ignored.
int32_t decimalValue(std::string_view text) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
        ++at;
    }
    if (negative) return int32_t(std::max<int64_t>(-value, INT32_MIN));
    return int32_t(std::min<int64_t>(value, INT32_MAX));
}

bool randomBytes(uint8_t* out, uint32_t n) {
    std::unique_ptr<SecureRandom> source = newSecureRandom();
    return source && source->fill(out, n) == SecureRandom::kFilled;
}

} // namespace

// ---- Records

std::unique_ptr<ProxyDiscoveryRecord> ProxyDiscoveryRecord::parse(std::string_view text) {
    auto record = std::make_unique<ProxyDiscoveryRecord>();
    bool hostGiven = false;
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view pair = text.substr(0, end);
        text = end < text.size() ? text.substr(end + 1) : std::string_view();
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        if (key == "proxyinfo") {
            std::string host;
            int32_t port = -1;
            if (parseHostPort(value, host, port) == std::string_view::npos) continue;
            record->host = host;
            record->port = port;
            hostGiven = !host.empty();
        } else if (key == "timestamp") {
            record->timestamp = decimalValue(value);
        } else if (key == "wait") {
            record->wait = decimalValue(value);
        } else if (key == "affinity") {
            record->affinity = decimalValue(value);
        } else {
            record->extras.emplace_back(std::string(key), std::string(value));
        }
    }
    if (!hostGiven || record->port == 0) return nullptr;
    return record;
}

std::unique_ptr<ProxyDiscoveryRecord> ProxyDiscoveryRecord::copy() const {
    return std::make_unique<ProxyDiscoveryRecord>(*this);
}

// ---- The request

std::string ProxyDiscovery::uriForRequest(const std::string& uri) {
    std::string out = uri.substr(0, std::min(uri.find_first_of("?#"), uri.size()));
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(out);
    if (syntax.scheme.empty() || !syntax.hasAuthority || !syntax.authority.hasUserInfo) return out;
    // The user information never leaves in a broadcast.
    const size_t start = size_t(syntax.authorityText.data() - out.data());
    out.erase(start, syntax.authority.userInfo.size() + 1);
    return out;
}

std::string ProxyDiscovery::requestText(int32_t clockMs, int32_t zone, const std::string& uri) {
    std::string text = std::string("tag=") + kRequestTag + ";timestamp=" + std::to_string(clockMs) +
                       ";zone=" + std::to_string(uint16_t(zone)) + ";uri=" + uriForRequest(uri);
    if (text.size() > kMaxRequestText) text.resize(kMaxRequestText);
    return text;
}

DhcpMessage ProxyDiscovery::requestMessage(uint32_t xid, const std::string& text) {
    DhcpMessage m;
    m.op = DhcpMessage::kRequest;
    m.xid = xid;
    m.addOption(DhcpMessage::kOptionVendorClass, reinterpret_cast<const uint8_t*>(kBanner),
                std::strlen(kBanner));
    m.addOption(DhcpMessage::kOptionEnd, nullptr, 0);
    const uint8_t inform = DhcpMessage::kDhcpInform;
    m.addOption(DhcpMessage::kOptionMessageType, &inform, 1);
    const uint8_t wanted = DhcpMessage::kOptionVendorInfo;
    m.addOption(DhcpMessage::kOptionParameterList, &wanted, 1);
    m.addOption(DhcpMessage::kOptionVendorInfo, reinterpret_cast<const uint8_t*>(text.data()),
                std::min(text.size(), kMaxRequestText));
    return m;
}

// ---- Answers

std::unique_ptr<ProxyDiscoveryRecord> ProxyDiscovery::acceptAnswer(const uint8_t* bytes, size_t length,
                                                                   uint32_t xid) {
    DhcpMessage m;
    if (!m.parse(bytes, length)) return nullptr;
    // The whole banner: a prefix would let any short text pass.
    const DhcpOption* banner = m.findOption(DhcpMessage::kOptionVendorClass);
    if (!banner) return nullptr;
    const std::string_view text(reinterpret_cast<const char*>(banner->data.data()), banner->data.size());
    if (text != kBanner && text != kOtherBanner) return nullptr;
    if (m.op != DhcpMessage::kReply || m.xid != xid) return nullptr;
    const DhcpOption* type = m.findOption(DhcpMessage::kOptionMessageType);
    if (!type || type->data.size() != 1 || type->data[0] != DhcpMessage::kDhcpAck) return nullptr;
    const DhcpOption* vendor = m.findOption(DhcpMessage::kOptionVendorInfo);
    if (!vendor || vendor->data.empty()) return nullptr;
    std::string_view info(reinterpret_cast<const char*>(vendor->data.data()), vendor->data.size());
    info = info.substr(0, std::min(info.find('\0'), info.size()));
    const size_t semicolon = info.find(';');
    if (semicolon == std::string_view::npos || info.substr(0, semicolon) != kAnswerTag) return nullptr;
    return ProxyDiscoveryRecord::parse(info.substr(semicolon + 1));
}

// ---- The exchange

ProxyDiscovery::ProxyDiscovery(ThreadList* threads) : threads_(threads), event_(this) {
    ipv4_.owner = ipv6_.owner = this;
}

ProxyDiscovery::~ProxyDiscovery() {
    {
        CriticalSectionGuard hold(lock_);
        stopReceiving();
    }
    event_.signal();
    while (ipv4_.thread.isRunning() || ipv6_.thread.isRunning()) sleepMs(10);
    // The receivers have ended: nothing reads the descriptors any more.
    ipv4_.socket.close();
    ipv6_.socket.close();
}

void ProxyDiscovery::stopReceiving() {
    receiving_.store(false);
    // A shut-down socket wakes a receiver at once; the descriptors stay
    // until the receivers have ended, so none is read after it is reused.
    for (Receiver* r : {&ipv4_, &ipv6_})
        if (r->socket.isOpen()) ::shutdown(r->socket.fd(), SHUT_RDWR);
}

int32_t ProxyDiscovery::sendRequest(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs,
                                    int32_t clockMs) {
    uint8_t id[4];
    if (!randomBytes(id, sizeof id)) return 0;
    std::memcpy(&xid_, id, sizeof id);
    const std::vector<uint8_t> bytes = requestMessage(xid_, requestText(clockMs, zone, uri)).serialize();
    const int length = int(bytes.size());
    int32_t sent = 0;
    receiving_.store(true);
    for (Receiver* r : {&ipv4_, &ipv6_}) {
        const int family = r == &ipv4_ ? AF_INET : AF_INET6;
        if (r->socket.broadcast(bytes.data(), length, port, family) != length) continue;
        ++sent;
        r->thread.start(&ProxyDiscovery::receiverMain, r, TSafeThread::kModeNormal, kThreadName, threads_);
    }
    if (sent > 0 && waitMs > 0) event_.wait(uint32_t(waitMs));
    CriticalSectionGuard hold(lock_);
    stopReceiving();
    return sent;
}

void ProxyDiscovery::cancel() {
    event_.signal();
}

int32_t ProxyDiscovery::receiverMain(void* receiver) {
    auto* r = static_cast<Receiver*>(receiver);
    r->owner->receive(*r);
    return 0;
}

void ProxyDiscovery::receive(Receiver& r) {
    uint8_t datagram[kMaxDatagram];
    const int fd = r.socket.fd();
    while (receiving_.load()) {
        r.thread.suspendPoint();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollStepMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, datagram, sizeof datagram, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // An empty datagram is ignored; a shut-down socket reads 0 too, and
        // receiving_ tells them apart.
        if (n < 0) break;
        if (n == 0) continue;
        std::unique_ptr<ProxyDiscoveryRecord> record = acceptAnswer(datagram, size_t(n), xid_);
        if (!record) continue;
        CriticalSectionGuard hold(lock_);
        if (receiving_.load() && records_.size() < kMaxRecords) records_.push_back(std::move(record));
    }
}

const ProxyDiscoveryRecord* ProxyDiscovery::best() {
    CriticalSectionGuard hold(lock_);
    stopReceiving();
    const ProxyDiscoveryRecord* choice = nullptr;
    for (const auto& record : records_) {
        if (!choice || record->affinity < choice->affinity) {
            choice = record.get();
        } else if (record->affinity == choice->affinity) {
            uint8_t coin = 0;
            randomBytes(&coin, 1);
            if (coin & 1) choice = record.get();
        }
    }
    return choice;
}

size_t ProxyDiscovery::recordCount() {
    CriticalSectionGuard hold(lock_);
    return records_.size();
}

int32_t sendProxyDiscoveryRequest(ProxyDiscovery& discovery, int32_t port, const std::string& uri,
                                  int32_t zone, int32_t waitMs, int32_t clockMs) {
    return discovery.sendRequest(port, uri, zone, waitMs, clockMs);
}

} // namespace player
