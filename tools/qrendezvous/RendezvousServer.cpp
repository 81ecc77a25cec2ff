#include "tools/qrendezvous/RendezvousServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/EndpointDiscriminator.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace qrendezvous {

namespace {

constexpr int kForwardedHelloChunk = 0x0F;
constexpr int kMaxDepth = 16;

// The few QMF0 values a connection's commands carry.
struct Value {
    enum Kind { kNumber, kBoolean, kString, kObject, kNull, kUndefined, kArray, kOther };
    Kind kind = kUndefined;
    double number = 0;
    std::string text;
    std::vector<std::pair<std::string, Value>> properties;
    std::vector<Value> items;
    const Value* property(const std::string& name) const {
        for (const auto& p : properties)
            if (p.first == name) return &p.second;
        return nullptr;
    }
};

// Reads over the toolkit's cursor: a value that runs past the end of the
// command fails the reader, and so does a marker this server does not read.
class Reader {
public:
    Reader(const uint8_t* bytes, uint32_t length) : in_(bytes, length) {}
    bool atEnd() const { return in_.atEnd(); }
    bool failed() const { return in_.failed(); }

    bool read(Value* out, int depth = 0) {
        if (depth > kMaxDepth || in_.atEnd()) return fail();
        const uint8_t marker = in_.u8();
        switch (marker) {
        case 0: {
            const uint64_t bits = in_.be64();
            if (in_.failed()) return false;
            std::memcpy(&out->number, &bits, 8);
            out->kind = Value::kNumber;
            return true;
        }
        case 1: {
            const uint8_t value = in_.u8();
            if (in_.failed()) return false;
            out->kind = Value::kBoolean;
            out->number = value ? 1 : 0;
            return true;
        }
        case 2:
            out->kind = Value::kString;
            return text(2, &out->text);
        case 12:
            out->kind = Value::kString;
            return text(4, &out->text);
        case 3:
            out->kind = Value::kObject;
            return properties(out, depth);
        case 8:
            if (!in_.skip(4)) return false;
            out->kind = Value::kObject;
            return properties(out, depth);
        case 10: {
            const uint32_t count = in_.be32();
            if (in_.failed()) return false;
            out->kind = Value::kArray;
            for (uint32_t i = 0; i < count; ++i) {
                Value item;
                if (!read(&item, depth + 1)) return false;
                out->items.push_back(std::move(item));
            }
            return true;
        }
        case 5:
            out->kind = Value::kNull;
            return true;
        case 6:
            out->kind = Value::kUndefined;
            return true;
        default:
            // Anything else ends what this server reads of the command.
            return fail();
        }
    }

private:
    bool fail() {
        in_.fail();
        return false;
    }
    bool text(int lengthBytes, std::string* out) {
        const uint32_t length = lengthBytes == 2 ? in_.be16() : in_.be32();
        const std::string_view text = in_.text(length);
        if (in_.failed()) return false;
        out->assign(text);
        return true;
    }
    bool properties(Value* out, int depth) {
        for (;;) {
            std::string name;
            if (!text(2, &name)) return false;
            if (name.empty()) return in_.u8() == 9 || fail();
            Value value;
            if (!read(&value, depth + 1)) return false;
            out->properties.emplace_back(std::move(name), std::move(value));
        }
    }

    bytes::ByteCursor in_;
};

struct Writer {
    std::vector<uint8_t> b;
    void name(const std::string& s) {
        b.push_back(uint8_t(s.size() >> 8));
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    Writer& str(const std::string& s) {
        b.push_back(2);
        name(s);
        return *this;
    }
    Writer& num(double v) {
        b.push_back(0);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    Writer& null() {
        b.push_back(5);
        return *this;
    }
    Writer& begin() {
        b.push_back(3);
        return *this;
    }
    Writer& key(const std::string& k) {
        name(k);
        return *this;
    }
    Writer& end() {
        b.insert(b.end(), {0, 0, 9});
        return *this;
    }
    // A value as read (numbers, texts, null, anything else undefined).
    Writer& value(const Value& v) {
        switch (v.kind) {
        case Value::kNumber:
            return num(v.number);
        case Value::kString:
            return str(v.text);
        case Value::kNull:
            return null();
        case Value::kBoolean:
            b.push_back(1);
            b.push_back(v.number ? 1 : 0);
            return *this;
        default:
            b.push_back(6);
            return *this;
        }
    }
};

// "a.b.c.d:port" or "[v6]:port".
bool parseAddress(const std::string& text, sockaddr_storage* out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    const int port = std::atoi(text.c_str() + colon + 1);
    if (port <= 0 || port > 65535) return false;
    sockaddr_storage& raw = *out;
    raw = sockaddr_storage{};
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        auto* a = reinterpret_cast<sockaddr_in6*>(&raw);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(uint16_t(port));
        if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) return false;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&raw);
        a->sin_family = AF_INET;
        a->sin_port = htons(uint16_t(port));
        if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) return false;
    }
    return true;
}

} // namespace

RendezvousServer::RendezvousServer(const ServerOptions& options) : options_(options) {
    in_addr parsed{};
    if (options.address4.find(':') != std::string::npos ||
        inet_pton(AF_INET, options.address4.c_str(), &parsed) != 1)
        return;
    if (!bindSocket(socket4_, options.address4.c_str(), options.port)) return;
    // The IPv6 socket takes the same port when it is free.
    if (options.address4 == "127.0.0.1" && !bindSocket(socket6_, "::1", port_) &&
        !bindSocket(socket6_, "::1", 0))
        socket6_.close();
    crypto_ =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    instance_ = rtmfp::Ref<rtmfp::RtmfpInstance>::adopt(new rtmfp::RtmfpInstance(this, this, crypto_));
    interface4_ = instance_->addInterface(1);
    if (socket6_.isOpen()) interface6_ = instance_->addInterface(2);
}

RendezvousServer::~RendezvousServer() {
    // In order: the flows, the peers' sessions, the instance once its
    // closing work has run, what work is left, the crypto adapter.
    for (auto& entry : groupFlows_)
        if (entry.second.reply) entry.second.reply->close();
    groupFlows_.clear();
    for (auto& entry : flows_)
        if (entry.second.reply) entry.second.reply->close();
    flows_.clear();
    peers_.clear();
    if (instance_) {
        instance_->close(rtmfp::RtmfpSession::kAbort);
        runWork();
        instance_.reset();
    }
    work_.clear();
    crypto_.reset();
}

bool RendezvousServer::bindSocket(player::PlatformUdpSocket& socket, const char* text, uint16_t port) {
    sockaddr_storage raw{};
    socklen_t length = 0;
    const bool six = std::strchr(text, ':') != nullptr;
    if (six) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&raw);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        inet_pton(AF_INET6, text, &a->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&raw);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, text, &a->sin_addr);
        length = sizeof(sockaddr_in);
    }
    player::SocketAddress bindTo;
    bindTo.setRaw(&raw, int(length));
    if (!socket.open(six ? AF_INET6 : AF_INET) || !socket.bind(bindTo)) {
        socket.close();
        return false;
    }
    if (!six) port_ = uint16_t(socket.localPort());
    return true;
}

bool RendezvousServer::ready() const {
    return instance_ && instance_->ready() && socket4_.isOpen();
}

std::string RendezvousServer::peerId() const {
    return crypto_ && crypto_->localPeerIdText() ? crypto_->localPeerIdText() : "";
}

uint32_t RendezvousServer::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000);
}

bool RendezvousServer::postWork(rtmfp::RtmfpWork type, void* object) {
    work_.emplace_back(type, rtmfp::Ref<rtmfp::RefObject>(static_cast<rtmfp::RefObject*>(object)));
    return true;
}

void RendezvousServer::runWork() {
    while (!work_.empty()) {
        const auto item = std::move(work_.front());
        work_.erase(work_.begin());
        instance_->doWork(item.first, item.second);
    }
}

bool RendezvousServer::wantWritable(int kind) {
    if (kind != 1 && kind != 2) return false;
    writable_[kind] = true;
    return true;
}

void RendezvousServer::sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::NetAddress& address,
                                  int kind) {
    player::PlatformUdpSocket& socket = kind == 2 ? socket6_ : socket4_;
    sockaddr_storage raw{};
    socklen_t rawLength = sizeof raw;
    if (!socket.isOpen() || !address.copySockaddr(reinterpret_cast<sockaddr*>(&raw), &rawLength)) return;
    player::SocketAddress to;
    to.setRaw(&raw, int(rawLength));
    socket.sendTo(bytes, int(length), to);
}

void RendezvousServer::readDatagrams(player::PlatformUdpSocket& socket, int interfaceId) {
    uint8_t datagram[rtmfp::RtmfpInstance::kBufferSize];
    for (;;) {
        player::SocketAddress sender;
        const int got = socket.receiveFrom(datagram, sizeof datagram, &sender);
        if (got <= 0) return;
        rtmfp::NetAddress from;
        if (from.setSockaddr(sender.raw()))
            instance_->receivePacket(datagram, uint32_t(got), from, interfaceId);
    }
}

void RendezvousServer::run(const std::function<bool()>& stop, int stopFd) {
    if (!ready()) return;
    while (!stop || !stop()) {
        runWork();
        for (int kind : {1, 2}) {
            const int id = kind == 1 ? interface4_ : interface6_;
            while (writable_[kind] && id > 0) {
                writable_[kind] = false;
                if (instance_->onInterfaceWritable(id)) writable_[kind] = true;
            }
        }
        int32_t wait = std::min<int32_t>(instance_->pollTimeout(true), 100);
        if (!work_.empty()) wait = 0;
        pollfd fds[3] = {{socket4_.fd(), POLLIN, 0}, {socket6_.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int n = poll(fds, stopFd >= 0 ? 3 : 2, wait < 0 ? 0 : wait);
        if (n > 0) {
            if (fds[0].revents & POLLIN) readDatagrams(socket4_, interface4_);
            if (socket6_.isOpen() && (fds[1].revents & POLLIN)) readDatagrams(socket6_, interface6_);
            if (stopFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
                char c;
                if (read(stopFd, &c, 1) <= 0) return;
            }
        }
        instance_->runTimers();
    }
}

// ---- Flows

void RendezvousServer::onIncomingFlow(rtmfp::RtmfpRecvFlow* flow) {
    const rtmfp::FlowMetadata* metadata = flow->metadata();
    if (metadata && metadata->kind() == rtmfp::FlowMetadata::kGroupControl) {
        GroupMember& member = groupFlows_[flow];
        member.in.reset(flow);
        flow->accept(rtmfp::RtmfpRecvFlow::kPlayerCapacity, nullptr, 0);
        return;
    }
    uint32_t streamId = 0;
    if (!metadata || metadata->kind() != rtmfp::FlowMetadata::kStream || !metadata->value(&streamId)) return;
    Answering& entry = flows_[flow];
    entry.in.reset(flow);
    entry.streamId = streamId;
    flow->accept(rtmfp::RtmfpRecvFlow::kPlayerCapacity, nullptr, 0);
}

void RendezvousServer::reply(Answering& flow, uint8_t type, const std::vector<uint8_t>& payload) {
    rtmfp::RtmfpSession* session = flow.in->session();
    if (!session) return;
    if (!flow.reply) {
        uint8_t* key = nullptr;
        uint32_t keyLength = 0;
        if (!session->farCertificate() ||
            !crypto_->makePeerIdOption(session->farCertificate(), &key, &keyLength))
            return;
        const rtmfp::NetAddress* addresses[1] = {&session->farAddress()};
        rtmfp::Ref<rtmfp::FlowMetadata> metadata = rtmfp::Ref<rtmfp::FlowMetadata>::adopt(
            rtmfp::FlowMetadataCodec::makeStreamMetadata(0, flow.streamId));
        flow.reply = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(instance_->openFlowToEpd(
            addresses, 1, 0, key, keyLength, metadata, rtmfp::RtmfpRecvFlow::kPlayerCapacity, 7, nullptr));
        metadata.reset();
        player::fixedAllocFree(key);
        if (!flow.reply) return;
        flow.reply->setReturnFlow(flow.in);
    }
    std::vector<uint8_t> message{type};
    bytes::appendBe32(message, 0);
    message.insert(message.end(), payload.begin(), payload.end());
    flow.reply->write(message.data(), uint32_t(message.size()));
}

std::string RendezvousServer::peerIdOf(const rtmfp::RtmfpSession* session) const {
    rtmfp::EndpointDiscriminator identity;
    if (!session || !session->farCertificate() || !identity.setFromCertificate(session->farCertificate()) ||
        !identity.peerIdText())
        return {};
    return identity.peerIdText();
}

void RendezvousServer::onCommand(Answering& flow, const uint8_t* bytes, uint32_t length, uint8_t type) {
    if (type == 17) {
        if (!length) return;
        ++bytes, --length;
    }
    Reader reader(bytes, length);
    Value name, id;
    if (!reader.read(&name) || name.kind != Value::kString || !reader.read(&id)) return;
    std::vector<Value> values;
    while (!reader.atEnd()) {
        Value v;
        if (!reader.read(&v)) break;
        values.push_back(std::move(v));
    }
    if (options_.trace)
        std::fprintf(stderr, "qrendezvous: %s on stream %u\n", name.text.c_str(), flow.streamId);
    const std::vector<uint8_t> lead = type == 17 ? std::vector<uint8_t>{0} : std::vector<uint8_t>{};
    if (name.text == "connect") {
        double encoding = 0;
        if (!values.empty())
            if (const Value* e = values[0].property("objectEncoding"); e && e->kind == Value::kNumber)
                encoding = e->number;
        Writer w;
        w.b = lead;
        w.str("_result").num(id.number);
        w.begin().key("fmsVer").str("QRV/1,0").key("capabilities").num(31).end();
        w.begin().key("level").str("status").key("code").str("NetConnection.Connect.Success");
        w.key("description").str("Connection succeeded.").key("objectEncoding").num(encoding).end();
        reply(flow, type, w.b);
        Peer& peer = peers_[peerIdOf(flow.in->session())];
        if (!peer.session) peer.session.reset(flow.in->session());
        if (options_.serverKeepalive || options_.peerKeepalive) {
            std::vector<uint8_t> event{0, 0x29};
            bytes::appendBe32(event, options_.serverKeepalive);
            bytes::appendBe32(event, options_.peerKeepalive);
            reply(flow, 4, event);
        }
        return;
    }
    if (name.text == "setPeerInfo") {
        Peer& peer = peers_[peerIdOf(flow.in->session())];
        peer.addresses.clear();
        for (const Value& v : values) {
            sockaddr_storage address;
            if (v.kind == Value::kString && parseAddress(v.text, &address)) peer.addresses.push_back(address);
        }
        return;
    }
    // Any other call that wants an answer gets its first argument back.
    if (id.kind == Value::kNumber && id.number > 0) {
        Writer w;
        w.b = lead;
        w.str("_result").num(id.number).null();
        if (values.size() >= 2)
            w.value(values[1]);
        else
            w.null();
        reply(flow, type, w.b);
    }
}

// A group's server channel: 1, then the option {21, the group key}. The
// newcomer hears of every member of that key and they of it (11 and the
// peer id).
void RendezvousServer::onGroupMessage(GroupMember& member, const uint8_t* bytes, uint32_t length) {
    if (!member.key.empty() || length < 2 || bytes[0] != 1) return;
    const uint8_t* at = bytes + 1;
    const uint8_t* end = bytes + length;
    uint32_t optionLength = 0;
    uint32_t used = rtmfp::decodeVluLength(at, &optionLength, end);
    if (!used || optionLength < 2) return;
    at += used;
    uint64_t type = 0;
    uint32_t typeUsed = rtmfp::decodeVlu(at, &type, at + optionLength);
    if (!typeUsed || type != 21 || optionLength - typeUsed != 32) return;
    rtmfp::EndpointDiscriminator identity;
    rtmfp::RtmfpSession* session = member.in->session();
    uint32_t idLength = 0;
    const uint8_t* id =
        session && session->farCertificate() && identity.setFromCertificate(session->farCertificate())
            ? identity.peerIdBytes(&idLength)
            : nullptr;
    if (!id || idLength != 32) return;
    member.key.assign(reinterpret_cast<const char*>(at + typeUsed), 32);
    member.peerId.assign(reinterpret_cast<const char*>(id), 32);
    if (options_.trace) std::fprintf(stderr, "qrendezvous: group member %s\n", peerIdOf(session).c_str());
    for (auto& entry : groupFlows_) {
        GroupMember& other = entry.second;
        if (&other == &member || other.key != member.key || other.peerId == member.peerId) continue;
        sendHint(member, other.peerId);
        sendHint(other, member.peerId);
    }
}

void RendezvousServer::sendHint(GroupMember& to, const std::string& peerId) {
    rtmfp::RtmfpSession* session = to.in->session();
    if (!session) return;
    if (!to.reply) {
        rtmfp::Ref<rtmfp::FlowMetadata> metadata =
            rtmfp::Ref<rtmfp::FlowMetadata>::adopt(rtmfp::FlowMetadataCodec::makeEmptyMetadata());
        rtmfp::FlowMetadataCodec::setKind(metadata, rtmfp::FlowMetadata::kGroupControl);
        to.reply = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(instance_->openFlowOnSession(
            session, metadata, rtmfp::RtmfpRecvFlow::kPlayerCapacity, 3, nullptr));
        metadata.reset();
        if (!to.reply) return;
        to.reply->setReturnFlow(to.in);
    }
    std::vector<uint8_t> message{11};
    message.insert(message.end(), peerId.begin(), peerId.end());
    to.reply->write(message.data(), uint32_t(message.size()));
}

void RendezvousServer::onFlowMessage(rtmfp::RtmfpRecvFlow* flow, void*, const uint8_t* bytes, uint32_t length,
                                     uint64_t, uint32_t) {
    received_.fetch_add(length, std::memory_order_relaxed);
    auto member = groupFlows_.find(flow);
    if (member != groupFlows_.end()) {
        onGroupMessage(member->second, bytes, length);
        return;
    }
    auto found = flows_.find(flow);
    if (found == flows_.end() || length < 5) return;
    const uint8_t type = bytes[0];
    if (type == 20 || type == 17) onCommand(found->second, bytes + 5, length - 5, type);
}

void RendezvousServer::forget(rtmfp::RtmfpSession* session) {
    for (auto at = peers_.begin(); at != peers_.end();) {
        if (at->second.session == session) {
            at = peers_.erase(at);
        } else {
            ++at;
        }
    }
}

void RendezvousServer::onRecvFlowClosed(rtmfp::RtmfpRecvFlow* flow, void*, int error) {
    auto member = groupFlows_.find(flow);
    if (member != groupFlows_.end()) {
        if (member->second.reply) member->second.reply->close();
        groupFlows_.erase(member);
        return;
    }
    auto found = flows_.find(flow);
    if (found == flows_.end()) return;
    if (error) forget(flow->session());
    if (found->second.reply) found->second.reply->close();
    flows_.erase(found);
}

void RendezvousServer::onSendFlowClosed(rtmfp::RtmfpSendFlow* flow, void*, int) {
    for (auto& entry : flows_) {
        if (entry.second.reply != flow) continue;
        entry.second.reply.reset();
    }
    for (auto& entry : groupFlows_) {
        if (entry.second.reply != flow) continue;
        entry.second.reply.reset();
    }
}

void RendezvousServer::onForeignHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag,
                                      uint32_t tagLength, const rtmfp::NetAddress& from, int interfaceId) {
    rtmfp::EndpointDiscriminator wanted;
    if (!wanted.parse(epd, epdLength) || !wanted.peerIdText()) return;
    auto found = peers_.find(wanted.peerIdText());
    if (found == peers_.end() || !found->second.session ||
        found->second.session->state() != rtmfp::RtmfpSession::kOpen)
        return;
    Peer& peer = found->second;
    const size_t count = peer.addresses.size() + 1;
    auto destinations = std::make_unique<rtmfp::NetAddress[]>(count);
    for (size_t i = 0; i + 1 < count; ++i)
        destinations[i].setSockaddr(reinterpret_cast<const sockaddr*>(&peer.addresses[i]));
    destinations[count - 1].assign(&peer.session->farAddress());
    instance_->sendRedirect(tag, tagLength, &from, interfaceId, destinations.get(), int(count));
    // The peer hears of the hello and answers the initiator directly.
    rtmfp::Blob chunk;
    uint8_t address[19];
    const uint32_t addressLength = from.encode(address);
    if (rtmfp::appendVlu(epdLength, &chunk) && chunk.append(epd, epdLength) &&
        chunk.append(address, addressLength) && chunk.append(tag, tagLength))
        peer.session->queueFlowChunk(kForwardedHelloChunk, chunk.bytes(), chunk.length());
    if (options_.trace) std::fprintf(stderr, "qrendezvous: introduced %s\n", wanted.peerIdText());
}

} // namespace qrendezvous
