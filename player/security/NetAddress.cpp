#include "player/security/NetAddress.h"
#include "bytes/ByteOrder.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace player {

namespace {

int addressHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendDottedQuad(std::string& out, const uint8_t* b) {
    for (int i = 0; i < 4; ++i) {
        if (i) out += '.';
        out += std::to_string(b[i]);
    }
}

bool allZeroBytes(const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

} // namespace

bool parseDottedQuad(std::string_view text, uint8_t out[4]) {
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        int value = 0;
        size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            if (value > 255) return false;
            ++pos;
        }
        if (pos == start) return false;
        out[part] = static_cast<uint8_t>(value);
    }
    return pos == text.size();
}

bool parseIpv6(std::string_view text, int bracketMode, uint8_t out[16]) {
    if (bracketMode == 1) {
        if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
        text = text.substr(1, text.size() - 2);
    } else if (text.find_first_of("[]") != std::string_view::npos) {
        return false;
    }
    if (text.empty()) return false;
    uint8_t head[16] = {};
    uint8_t tail[16] = {};
    int headLen = 0, tailLen = 0;
    bool gap = false;
    bool lastWasGroup = false;
    int entries = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (++entries > 8) return false;
        if (text.compare(pos, 2, "::") == 0) {
            if (gap) return false;
            gap = true;
            lastWasGroup = false;
            pos += 2;
            continue;
        }
        if (lastWasGroup) {
            if (text[pos] != ':' || ++pos == text.size()) return false;
        }
        const size_t end = std::min(text.find(':', pos), text.size());
        const std::string_view group = text.substr(pos, end - pos);
        uint8_t* dst = gap ? tail : head;
        int& len = gap ? tailLen : headLen;
        // Each group and the gap count 2 bytes, the dotted tail 4.
        const int used = headLen + tailLen + (gap ? 2 : 0);
        if (group.find('.') != std::string_view::npos) {
            // A dotted tail runs to the end and is never the first entry.
            if (entries == 1 || used + 4 > 16 || !parseDottedQuad(text.substr(pos), dst + len)) return false;
            len += 4;
            pos = text.size();
            break;
        }
        if (group.empty() || group.size() > 4 || used + 2 > 16) return false;
        int value = 0;
        for (char c : group) {
            const int h = addressHexValue(c);
            if (h < 0) return false;
            value = value * 16 + h;
        }
        dst[len++] = static_cast<uint8_t>(value >> 8);
        dst[len++] = static_cast<uint8_t>(value);
        pos = end;
        lastWasGroup = true;
    }
    if (!gap && headLen != 16) return false;
    std::memset(out, 0, 16);
    std::memcpy(out, head, headLen);
    std::memcpy(out + 16 - tailLen, tail, tailLen);
    return true;
}

void NetAddress::clear() {
    std::memset(bytes_, 0, sizeof bytes_);
    kind_ = kNone;
}

bool NetAddress::parse(std::string_view text, int bracketMode) {
    clear();
    if (text.empty()) return false;
    if (parseIpv6(text, bracketMode, bytes_)) {
        kind_ = kIpv6;
        return true;
    }
    std::memset(bytes_, 0, sizeof bytes_);
    if (parseDottedQuad(text, bytes_)) {
        kind_ = kIpv4;
        return true;
    }
    clear();
    return false;
}

bool NetAddress::fromSocketAddress(const sockaddr* address) {
    clear();
    if (!address) return false;
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        std::memcpy(bytes_, &v6.sin6_addr, 16);
        kind_ = kIpv6;
        return true;
    }
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        std::memcpy(bytes_, &v4.sin_addr, 4);
        kind_ = kIpv4;
        return true;
    }
    return false;
}

void NetAddress::format(std::string& out) const {
    out.clear();
    if (kind_ == kIpv4) {
        appendDottedQuad(out, bytes_);
        return;
    }
    if (kind_ != kIpv6) return;
    out += '[';
    if (isUnspecified()) {
        out += "::";
    } else if (isLoopback()) {
        out += "::1";
    } else if (allZeroBytes(bytes_, 10) && bytes_[10] == 0xFF && bytes_[11] == 0xFF) {
        out += "::ffff:";
        appendDottedQuad(out, bytes_ + 12);
    } else if (isIpv4Compatible()) {
        out += "::";
        appendDottedQuad(out, bytes_ + 12);
    } else {
        static const char digits[] = "0123456789abcdef";
        for (int i = 0; i < 8; ++i) {
            if (i) out += ':';
            unsigned value = bytes::loadBe16(bytes_ + 2 * i);
            char text[4];
            int n = 0;
            do {
                text[n++] = digits[value & 15];
                value >>= 4;
            } while (value);
            while (n) out += text[--n];
        }
    }
    out += ']';
}

bool NetAddress::isLoopback() const {
    if (kind_ == kIpv4) return bytes_[0] == 127 && bytes_[1] == 0 && bytes_[2] == 0 && bytes_[3] == 1;
    return kind_ == kIpv6 && allZeroBytes(bytes_, 15) && bytes_[15] == 1;
}

bool NetAddress::isUnspecified() const {
    return (kind_ == kIpv4 || kind_ == kIpv6) && allZeroBytes(bytes_, 16);
}

bool NetAddress::isIpv4Compatible() const {
    return kind_ == kIpv6 && allZeroBytes(bytes_, 12) && !isUnspecified() && !isLoopback();
}

bool NetAddress::isLinkLocal() const {
    if (kind_ == kIpv4) return bytes_[0] == 169 && bytes_[1] == 254;
    return kind_ == kIpv6 && bytes_[0] == 0xFE && (bytes_[1] & 0xC0) == 0x80;
}

bool NetAddress::isPrivateOrLinkLocal() const {
    if (isLinkLocal()) return true;
    if (kind_ == kIpv4)
        return bytes_[0] == 10 || (bytes_[0] == 172 && (bytes_[1] & 0xF0) == 16) ||
               (bytes_[0] == 192 && bytes_[1] == 168);
    return kind_ == kIpv6 && bytes_[0] == 0xFE && (bytes_[1] & 0xC0) == 0xC0;
}

} // namespace player
