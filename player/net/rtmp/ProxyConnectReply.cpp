#include "player/net/rtmp/ProxyConnectReply.h"

#include "player/foundation/ContentVersions.h"

namespace player {

bool isSafeConnectHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F) return false;
        if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return false;
    }
    return true;
}

std::string connectRequestText(std::string_view host, int32_t port, int32_t contentVersion) {
    if (!isSafeConnectHost(host) || port <= 0 || port > 65535) return {};
    std::string target(host);
    if (target.find(':') != std::string::npos && target.front() != '[') target = "[" + target + "]";
    std::string text = "CONNECT " + target + ":" + std::to_string(port) + " HTTP/1.1";
    if (contentVersion < contentversion::kConnectLineWithoutSpace) text += ' ';
    text += "\r\n\r\n";
    return text;
}

ProxyConnectReply::State ProxyConnectReply::feed(const uint8_t* bytes, size_t n) {
    if (state_ != kNeedMore) return state_;
    for (size_t i = 0; i < n; ++i) {
        head_.push_back(char(bytes[i]));
        const size_t size = head_.size();
        const bool ended = (size >= 4 && head_.compare(size - 4, 4, "\r\n\r\n") == 0) ||
                           (size >= 2 && head_.compare(size - 2, 2, "\n\n") == 0);
        if (ended) {
            extraOffset_ = i + 1;
            return state_ = parseStatusLine();
        }
        if (size >= kMaxHeaderBytes) return state_ = kMalformed;
    }
    return state_;
}

// "HTTP/1.x SSS ...": three digits after the version and one space.
ProxyConnectReply::State ProxyConnectReply::parseStatusLine() {
    if (head_.size() < 12 || head_.compare(0, 5, "HTTP/") != 0) return kMalformed;
    const size_t space = head_.find(' ');
    if (space == std::string::npos || space + 3 >= head_.size()) return kMalformed;
    int32_t status = 0;
    for (size_t k = space + 1; k < space + 4; ++k) {
        if (head_[k] < '0' || head_[k] > '9') return kMalformed;
        status = status * 10 + (head_[k] - '0');
    }
    const char after = head_[space + 4];
    if (after != ' ' && after != '\r' && after != '\n') return kMalformed;
    status_ = status;
    return kComplete;
}

} // namespace player
