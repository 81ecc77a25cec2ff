// Streaming-proxy discovery on the local network, once per connect
// attempt: a DHCP inform whose vendor option carries
// "tag=vpadreq;timestamp=…;zone=…;uri=…" goes out as an IPv4 broadcast and
// to the IPv6 all-nodes group on the discovery port; two receiver threads
// ("VPAD") collect the acknowledgements for the wait, and the answer with
// the smallest affinity names the proxy.
//
// The local network is not trusted beyond what the exchange can check: the
// connection object's administrator must have enabled discovery, the
// request shows the URI without its user information, query or fragment,
// an answer must carry the request's transaction id (from the secure
// generator) and one of the two banners whole, and a sender gets no
// answer. A discovered proxy is never used for rtmps (its TLS would end at
// the proxy); the transport decides that.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlatformUdpSocket.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"

namespace player {

class DhcpMessage;
class ThreadList;

// A proxy named by an answer.
struct ProxyDiscoveryRecord {
    // As written (a bracketed IPv6 literal keeps its brackets).
    std::string host;
    // -1 when the answer gave none.
    int32_t port = -1;
    int32_t timestamp = 0;
    int32_t wait = 0;
    int32_t affinity = 0;
    // Every other key=value pair, in order.
    std::vector<std::pair<std::string, std::string>> extras;

    // The pairs after the answer's tag: split at ';', each at its first '='
    // (pairs without one are skipped). Null unless a host was given and
    // the port is not 0.
    static std::unique_ptr<ProxyDiscoveryRecord> parse(std::string_view text);
    std::unique_ptr<ProxyDiscoveryRecord> copy() const;
};

class ProxyDiscovery {
public:
    static constexpr int32_t kIPv4ReceiverKind = 103;
    static constexpr int32_t kIPv6ReceiverKind = 104;
    static constexpr const char* kThreadName = "VPAD";
    static constexpr int32_t kDefaultPort = 67;
    static constexpr int32_t kDefaultWaitMs = 100;
    static constexpr int32_t kDiscoveryOnlyWaitMs = 250;
    static constexpr size_t kMaxDatagram = 1024;
    static constexpr size_t kMaxRequestText = 255;
    // Answers kept of one request; later ones are dropped.
    static constexpr size_t kMaxRecords = 64;
    static constexpr const char* kBanner = "Corvane Vantel Proxy Auto-Discovery";
    static constexpr const char* kOtherBanner = "Halvex Vantel Proxy Auto-Discovery";

    // threads: the player's thread list the receivers register in (may be
    // null).
    explicit ProxyDiscovery(ThreadList* threads);
    // Closes the sockets, signals the event and waits until both receivers
    // have ended.
    ~ProxyDiscovery();
    ProxyDiscovery(const ProxyDiscovery&) = delete;
    ProxyDiscovery& operator=(const ProxyDiscovery&) = delete;

    // Builds and sends the request, starts a receiver for each socket that
    // sent the whole message, waits (unless wait is 0 or nothing was sent),
    // then stops receiving. Answers the sockets that sent (0 to 2).
    int32_t sendRequest(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs, int32_t clockMs);
    // Ends a wait early (the connection stopped).
    void cancel();
    // The record with the smallest affinity (equal ones: either, at
    // random); null without one. Receiving stops first.
    const ProxyDiscoveryRecord* best();
    size_t recordCount();
    uint32_t xid() const { return xid_; }

    // The request message for the text (xid as given).
    static DhcpMessage requestMessage(uint32_t xid, const std::string& text);
    // "tag=vpadreq;timestamp=T;zone=Z;uri=U", cut at 255 characters; the
    // zone as an unsigned 16-bit value, the uri without user information,
    // query and fragment.
    static std::string requestText(int32_t clockMs, int32_t zone, const std::string& uri);
    static std::string uriForRequest(const std::string& uri);
    // The record of an answer to the request with the xid, or null when the
    // datagram is not one.
    static std::unique_ptr<ProxyDiscoveryRecord> acceptAnswer(const uint8_t* bytes, size_t length,
                                                              uint32_t xid);

private:
    struct Receiver {
        ProxyDiscovery* owner = nullptr;
        PlatformUdpSocket socket;
        TSafeThread thread;
        explicit Receiver(int32_t kind) : thread(kind) {}
    };
    static int32_t receiverMain(void* receiver);
    void receive(Receiver& receiver);
    // Under the lock: no more datagrams are taken; the receivers end.
    void stopReceiving();

    ThreadList* threads_;
    PlatformCriticalSection lock_;
    WaitEvent event_;
    uint32_t xid_ = 0;
    std::atomic<bool> receiving_{false};
    Receiver ipv4_{kIPv4ReceiverKind};
    Receiver ipv6_{kIPv6ReceiverKind};
    std::vector<std::unique_ptr<ProxyDiscoveryRecord>> records_;
};

// Sends the discovery's request and waits for answers (the connect
// thread's step before it chooses a transport).
int32_t sendProxyDiscoveryRequest(ProxyDiscovery& discovery, int32_t port, const std::string& uri,
                                  int32_t zone, int32_t waitMs, int32_t clockMs);

} // namespace player
