#include "player/net/rtmfp/testing/SocketHost.h"

#include <arpa/inet.h>
#include <poll.h>
#include <time.h>

#include <cstring>

namespace rtmfp::testing {

SocketHost::SocketHost(const char* text, RtmfpCryptoAdapter* crypto) {
    sockaddr_storage raw{};
    socklen_t rawLength = 0;
    int family = std::strchr(text, ':') ? AF_INET6 : AF_INET;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&raw);
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &a->sin6_addr);
        rawLength = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&raw);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, text, &a->sin_addr);
        rawLength = sizeof(sockaddr_in);
    }
    player::SocketAddress bindTo;
    bindTo.setRaw(&raw, int(rawLength));
    if (!socket_.open(family) || !socket_.bind(bindTo)) {
        socket_.close();
        return;
    }
    getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&raw), &rawLength);
    address_.setSockaddr(reinterpret_cast<sockaddr*>(&raw));
    instance_ = Ref<RtmfpInstance>::adopt(new RtmfpInstance(this, this, crypto));
    interfaceId_ = instance_->addInterface(family == AF_INET6 ? 2 : 1);
}

SocketHost::~SocketHost() {
    if (instance_) {
        instance_->close(RtmfpSession::kAbort);
        runWork();
        instance_.reset();
    }
    work_.clear();
}

uint32_t SocketHost::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000);
}

bool SocketHost::postWork(RtmfpWork type, void* object) {
    work_.emplace_back(type, Ref<RefObject>(static_cast<RefObject*>(object)));
    return true;
}

void SocketHost::runWork() {
    while (!work_.empty()) {
        auto [type, object] = std::move(work_.front());
        work_.pop_front();
        instance_->doWork(type, object);
    }
}

void SocketHost::sendPacket(const uint8_t* bytes, uint32_t length, const NetAddress& address, int) {
    sockaddr_storage raw{};
    socklen_t rawLength = sizeof raw;
    if (!address.copySockaddr(reinterpret_cast<sockaddr*>(&raw), &rawLength)) return;
    player::SocketAddress to;
    to.setRaw(&raw, int(rawLength));
    socket_.sendTo(bytes, int(length), to);
}

int32_t SocketHost::serve() {
    runWork();
    while (writable_) {
        writable_ = false;
        if (instance_->onInterfaceWritable(interfaceId_)) writable_ = true;
    }
    int32_t wait = instance_->pollTimeout(true);
    return !work_.empty() || writable_ ? 0 : wait;
}

void SocketHost::readAll(uint8_t* datagram) {
    for (;;) {
        player::SocketAddress sender;
        int got = socket_.receiveFrom(datagram, RtmfpInstance::kBufferSize, &sender);
        if (got <= 0) break;
        NetAddress from;
        if (from.setSockaddr(sender.raw()))
            instance_->receivePacket(datagram, uint32_t(got), from, interfaceId_);
    }
}

bool SocketHost::runUntil(const std::function<bool()>& done, uint32_t ms) {
    return runTogether({this}, done, ms);
}

bool SocketHost::runTogether(const std::vector<SocketHost*>& hosts, const std::function<bool()>& done,
                             uint32_t ms) {
    for (SocketHost* host : hosts)
        if (!host->ready()) return false;
    if (hosts.empty()) return done();
    uint32_t end = hosts[0]->now() + ms;
    std::vector<uint8_t> datagram(RtmfpInstance::kBufferSize);
    std::vector<pollfd> descriptors(hosts.size());
    while (!done() && timeBefore(hosts[0]->now(), end)) {
        int32_t wait = int32_t(end - hosts[0]->now());
        if (wait < 0) wait = 0;
        for (size_t i = 0; i < hosts.size(); ++i) {
            int32_t own = hosts[i]->serve();
            if (own >= 0 && own < wait) wait = own;
            descriptors[i] = pollfd{hosts[i]->socket_.fd(), POLLIN, 0};
        }
        if (poll(descriptors.data(), nfds_t(descriptors.size()), wait) > 0)
            for (size_t i = 0; i < hosts.size(); ++i)
                if (descriptors[i].revents & POLLIN) hosts[i]->readAll(datagram.data());
        for (SocketHost* host : hosts) host->instance_->runTimers();
    }
    return done();
}

} // namespace rtmfp::testing
