// The library's IPv4 or IPv6 endpoint. Stored as Linux's sockaddr_in or
// sockaddr_in6; what leaves the object keeps the protocol's own layout: the
// wire form (a flags byte, bit 7 for IPv6 and bits 0–1 the origin, then the
// address and the port in network order: 7 or 19 bytes), the hash input
// (a 16- or 28-byte area with the family byte second and the port and
// address in place) and the families it reports (2 for IPv4, 30 for IPv6).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class NetAddress : public RefObject {
public:
    static constexpr int kFamilyIPv4 = 2;
    static constexpr int kFamilyIPv6 = 30;
    static constexpr uint32_t kEncodedIPv4 = 7;
    static constexpr uint32_t kEncodedIPv6 = 19;
    // "[" 8 × 4 hex digits and 7 ":" "]:" 5 digits, and the terminating 0.
    static constexpr uint32_t kMaxTextLength = 47;

    NetAddress();

    // An AF_INET or AF_INET6 address; anything else (or null) answers 0.
    int setSockaddr(const sockaddr* address);
    // The other's address, not its origin.
    int assign(const NetAddress* other);
    // 0 without an address or when *length is below the size needed.
    int copySockaddr(sockaddr* out, socklen_t* length) const;
    uint32_t sockaddrLength() const;
    uint32_t addressLength() const;
    const uint8_t* addressBytes() const;
    uint16_t port() const;
    int setPort(uint16_t port);
    // kFamilyIPv4, kFamilyIPv6, or 0 without an address.
    int family() const;
    int origin() const { return origin_; }
    void setOrigin(int origin) { origin_ = uint8_t(origin & 3); }

    // IPv4 converts to its mapped IPv6 form, a mapped IPv6 address back.
    int canConvertTo(int family) const;
    // Keeps the port; with convert the address carries over (when it can),
    // without it the address becomes zeros.
    int setFamily(int family, int convert);

    // Same family, port and address; flow information and scope are
    // ignored, and an IPv4 address never equals its mapped form.
    int equals(const NetAddress* other) const;
    uint32_t hash() const;

    // 7 or 19 bytes into out (which holds 19); 7 zero bytes without an
    // address.
    uint32_t encode(uint8_t* out) const;
    // Bytes read, 0 when the form does not fit before limit; without a
    // limit 19 bytes are trusted.
    uint32_t decode(const uint8_t* bytes, const uint8_t* limit);

    // Characters written into buffer (kMaxTextLength + 1 bytes), 0 without
    // an address; IPv6 in brackets and ":port" unless addressOnly.
    uint32_t toText(char* buffer, int addressOnly) const;

private:
    union {
        sockaddr_in v4;
        sockaddr_in6 v6;
        sa_family_t family;
    } storage_;
    uint8_t origin_ = 0;
};

// Dotted decimal into buffer (16 bytes); answers its length.
uint32_t formatIPv4(const uint8_t* bytes, char* buffer);

// A new list (retainObject/releaseObject) of a new NetAddress for every
// IPv4 or IPv6 entry, in order; null for a null array with a count.
IndexList* makeAddressList(const sockaddr* const* addresses, uint32_t count);

} // namespace rtmfp
