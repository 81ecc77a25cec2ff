// Any bytes as what a host of the local network answers a discovery
// request: the first byte picks the reader. Even, a datagram: the message
// reader (a message read back writes what it read), then the acceptance of
// the rest as an answer to a request whose xid is the next four bytes.
// Odd, the rest as a record's text alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "player/net/rtmp/DhcpMessage.h"
#include "player/net/rtmp/ProxyDiscovery.h"

namespace {

using namespace player;

void datagram(const uint8_t* data, size_t size) {
    if (size < 4) return;
    uint32_t xid = 0;
    std::memcpy(&xid, data, 4);
    data += 4;
    size -= 4;
    DhcpMessage m;
    if (m.parse(data, size)) {
        // A message read back writes what it read, options in code order.
        const std::vector<uint8_t> bytes = m.serialize();
        DhcpMessage again;
        if (!again.parse(bytes.data(), bytes.size()) || again.serialize() != bytes) std::abort();
        for (const DhcpOption& o : m.options())
            if (o.data.size() > DhcpMessage::kMaxOptionBytes) std::abort();
    }
    std::unique_ptr<ProxyDiscoveryRecord> r = ProxyDiscovery::acceptAnswer(data, size, xid);
    if (r && (r->host.empty() || r->port == 0)) std::abort();
}

void record(const uint8_t* data, size_t size) {
    std::unique_ptr<ProxyDiscoveryRecord> r =
        ProxyDiscoveryRecord::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r) return;
    if (r->host.empty() || r->port == 0 || r->host.size() > size) std::abort();
    std::unique_ptr<ProxyDiscoveryRecord> c = r->copy();
    if (c->host != r->host || c->extras != r->extras) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        record(data + 1, size - 1);
    else
        datagram(data + 1, size - 1);
    return 0;
}
