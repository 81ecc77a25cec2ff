// An IP address value: parsing of IPv4 and IPv6 texts, the canonical text
// form that URLs and policy checks compare, and the address classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sockaddr;

namespace player {

class NetAddress {
public:
    enum Kind : int32_t { kIpv4 = 1, kIpv6 = 2, kNone = 3 };

    NetAddress() = default;

    // Bracket mode 1: an IPv6 text must be written in brackets; mode 0: it
    // must be written without them. IPv4 texts are never bracketed. A
    // failure leaves the empty address.
    bool parse(std::string_view text, int bracketMode);
    // IPv4 and IPv6 socket addresses; any other family (or null) fails.
    bool fromSocketAddress(const sockaddr* address);
    // Dotted decimal, or the bracketed IPv6 form; empty for no address.
    void format(std::string& out) const;
    std::string format() const {
        std::string out;
        format(out);
        return out;
    }

    bool isLoopback() const;
    bool isUnspecified() const;
    bool isIpv4Compatible() const;
    bool isLinkLocal() const;
    bool isPrivateOrLinkLocal() const;

    int32_t kind() const { return kind_; }
    const uint8_t* bytes() const { return bytes_; }
    void clear();

private:
    uint8_t bytes_[16] = {};
    int32_t kind_ = kNone;
};

// Exactly four '.'-separated decimal components below 256.
bool parseDottedQuad(std::string_view text, uint8_t out[4]);
bool parseIpv6(std::string_view text, int bracketMode, uint8_t out[16]);

} // namespace player
