// Any bytes as what a proxy or a tunnel server answers. The first byte
// picks the reader: even, the reply to a CONNECT, fed in pieces whose sizes
// the next byte picks; odd, a tunnel's open reply (a header text, then the
// session line after the first NUL) and the first bytes of its data
// replies. The readers stay within their bounds and answer only what the
// bytes allow.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/net/rtmp/ProxyConnectReply.h"
#include "player/net/rtmp/RtmptTunnel.h"

namespace {

using namespace player;

void proxyReply(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const size_t piece = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    ProxyConnectReply reply;
    size_t fed = 0;
    while (fed < size && reply.state() == ProxyConnectReply::kNeedMore) {
        const size_t n = size - fed < piece ? size - fed : piece;
        if (reply.feed(data + fed, n) == ProxyConnectReply::kComplete) {
            if (reply.extraOffset() > n) std::abort();
            if (reply.status() < 0 || reply.status() > 999) std::abort();
        }
        fed += n;
    }
    if (reply.headerBytes() > ProxyConnectReply::kMaxHeaderBytes) std::abort();
    if (reply.state() != ProxyConnectReply::kComplete && reply.status() != 0) std::abort();
}

void tunnelReplies(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* nul = data;
    while (nul < end && *nul) ++nul;
    const std::string headers(reinterpret_cast<const char*>(data), size_t(nul - data));
    const int32_t limit = pipeliningLimitFrom(headers, 1);
    if (limit < 1 || limit > kMaxPipelinedRequests) std::abort();
    const uint8_t* at = nul < end ? nul + 1 : end;
    TunnelLineReader session(RtmptTunnel::kMaxSessionId, true);
    while (at < end && session.feed(*at) == TunnelLineReader::kMore) ++at;
    if (session.line().size() > RtmptTunnel::kMaxSessionId) std::abort();
    if (session.state() == TunnelLineReader::kDone && session.line().empty()) std::abort();
    for (; at < end; ++at) {
        int32_t interval = -1;
        const bool sound = readPollByte(*at, &interval);
        if (sound != bool(*at & 1)) std::abort();
        if (sound && (interval < 0 || interval > 4064)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        tunnelReplies(data + 1, size - 1);
    else
        proxyReply(data + 1, size - 1);
    return 0;
}
