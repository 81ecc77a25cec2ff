// The CONNECT exchange with an HTTP proxy: the request line for a target,
// and the reader of the proxy's reply. The reply is read up to its blank
// line, however it arrives in pieces and however long its headers are (up
// to kMaxHeaderBytes); the bytes after the blank line already belong to the
// tunnelled stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace player {

// A host that may stand in the request line: not empty, no space, control
// byte or DEL, nothing that ends or splits the line.
bool isSafeConnectHost(std::string_view host);
// "CONNECT host:port HTTP/1.1\r\n\r\n" (an IPv6 host in brackets); content
// below version 17 writes a space before the line end. Empty when the host
// is not safe or the port is out of range.
std::string connectRequestText(std::string_view host, int32_t port, int32_t contentVersion);

class ProxyConnectReply {
public:
    static constexpr size_t kMaxHeaderBytes = 8192;
    enum State { kNeedMore, kComplete, kMalformed };

    // Takes the next bytes of the reply; answers the state after them. Once
    // complete, the bytes of this call past the blank line are the
    // stream's (extraOffset() into it).
    State feed(const uint8_t* bytes, size_t n);
    State state() const { return state_; }
    // The status code of a complete reply (0 before).
    int32_t status() const { return status_; }
    size_t extraOffset() const { return extraOffset_; }
    size_t headerBytes() const { return head_.size(); }

private:
    State parseStatusLine();

    std::string head_;
    State state_ = kNeedMore;
    int32_t status_ = 0;
    size_t extraOffset_ = 0;
};

} // namespace player
