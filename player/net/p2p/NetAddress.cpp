#include "player/net/p2p/NetAddress.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/Comparators.h"

namespace rtmfp {

namespace {

const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

const NetAddress* asAddress(const void* key) {
    return static_cast<const NetAddress*>(static_cast<const RefObject*>(key));
}

} // namespace

NetAddress::NetAddress() {
    std::memset(&storage_, 0, sizeof storage_);
}

int NetAddress::family() const {
    if (storage_.family == AF_INET) return kFamilyIPv4;
    if (storage_.family == AF_INET6) return kFamilyIPv6;
    return 0;
}

int NetAddress::setSockaddr(const sockaddr* address) {
    if (!address) return 0;
    if (address->sa_family == AF_INET) {
        std::memset(&storage_, 0, sizeof storage_);
        std::memcpy(&storage_.v4, address, sizeof(sockaddr_in));
        return 1;
    }
    if (address->sa_family == AF_INET6) {
        std::memset(&storage_, 0, sizeof storage_);
        std::memcpy(&storage_.v6, address, sizeof(sockaddr_in6));
        return 1;
    }
    return 0;
}

int NetAddress::assign(const NetAddress* other) {
    if (!other || !other->family()) return 0;
    storage_ = other->storage_;
    return 1;
}

uint32_t NetAddress::sockaddrLength() const {
    switch (family()) {
    case kFamilyIPv4:
        return sizeof(sockaddr_in);
    case kFamilyIPv6:
        return sizeof(sockaddr_in6);
    default:
        return 0;
    }
}

uint32_t NetAddress::addressLength() const {
    switch (family()) {
    case kFamilyIPv4:
        return 4;
    case kFamilyIPv6:
        return 16;
    default:
        return 0;
    }
}

const uint8_t* NetAddress::addressBytes() const {
    switch (family()) {
    case kFamilyIPv4:
        return reinterpret_cast<const uint8_t*>(&storage_.v4.sin_addr);
    case kFamilyIPv6:
        return storage_.v6.sin6_addr.s6_addr;
    default:
        return nullptr;
    }
}

int NetAddress::copySockaddr(sockaddr* out, socklen_t* length) const {
    uint32_t size = sockaddrLength();
    if (!size || (length && *length < size)) return 0;
    if (out) std::memcpy(out, &storage_, size);
    if (length) *length = size;
    return 1;
}

uint16_t NetAddress::port() const {
    switch (family()) {
    case kFamilyIPv4:
        return ntohs(storage_.v4.sin_port);
    case kFamilyIPv6:
        return ntohs(storage_.v6.sin6_port);
    default:
        return 0;
    }
}

int NetAddress::setPort(uint16_t port) {
    switch (family()) {
    case kFamilyIPv4:
        storage_.v4.sin_port = htons(port);
        return 1;
    case kFamilyIPv6:
        storage_.v6.sin6_port = htons(port);
        return 1;
    default:
        return 0;
    }
}

int NetAddress::canConvertTo(int target) const {
    int current = family();
    if (!current) return 0;
    if (target == current) return 1;
    if (current == kFamilyIPv6 && target == kFamilyIPv4)
        return std::memcmp(storage_.v6.sin6_addr.s6_addr, kMappedPrefix, 12) == 0;
    return current == kFamilyIPv4 && target == kFamilyIPv6;
}

int NetAddress::setFamily(int target, int convert) {
    int current = family();
    if (current && target == current) return 1;
    if (convert && !canConvertTo(target)) return 0;
    if (target != kFamilyIPv4 && target != kFamilyIPv6) return 0;
    uint16_t keptPort = port();
    uint8_t address[16] = {};
    uint32_t oldLength = addressLength();
    if (oldLength) std::memcpy(address, addressBytes(), oldLength);
    std::memset(&storage_, 0, sizeof storage_);
    if (target == kFamilyIPv4) {
        storage_.v4.sin_family = AF_INET;
        if (convert) std::memcpy(&storage_.v4.sin_addr, address + 12, 4);
    } else {
        storage_.v6.sin6_family = AF_INET6;
        if (convert) {
            std::memcpy(storage_.v6.sin6_addr.s6_addr, kMappedPrefix, 12);
            std::memcpy(storage_.v6.sin6_addr.s6_addr + 12, address, 4);
        }
    }
    setPort(keptPort);
    return 1;
}

int NetAddress::equals(const NetAddress* other) const {
    if (!other) return 0;
    int current = family();
    if (!current || current != other->family() || port() != other->port()) return 0;
    return std::memcmp(addressBytes(), other->addressBytes(), addressLength()) == 0;
}

uint32_t NetAddress::hash() const {
    // The protocol's layout: length byte 0, family, port, then (IPv6) the
    // flow information as zeros, the address, and the scope as zeros.
    uint8_t area[28] = {};
    int current = family();
    if (!current) return 0;
    area[1] = uint8_t(current);
    area[2] = uint8_t(port() >> 8);
    area[3] = uint8_t(port());
    if (current == kFamilyIPv4) {
        std::memcpy(area + 4, addressBytes(), 4);
        return hashBytes(area, 16);
    }
    std::memcpy(area + 8, addressBytes(), 16);
    return hashBytes(area, 28);
}

uint32_t NetAddress::encode(uint8_t* out) const {
    int current = family();
    if (!current) {
        std::memset(out, 0, kEncodedIPv4);
        return kEncodedIPv4;
    }
    uint32_t length = addressLength();
    out[0] = uint8_t(origin_ | (current == kFamilyIPv6 ? 0x80 : 0));
    std::memcpy(out + 1, addressBytes(), length);
    out[1 + length] = uint8_t(port() >> 8);
    out[2 + length] = uint8_t(port());
    return length + 3;
}

uint32_t NetAddress::decode(const uint8_t* bytes, const uint8_t* limit) {
    if (!bytes || (limit && limit <= bytes)) return 0;
    bool ipv6 = bytes[0] & 0x80;
    uint32_t size = ipv6 ? kEncodedIPv6 : kEncodedIPv4;
    if (limit && uint64_t(limit - bytes) < size) return 0;
    std::memset(&storage_, 0, sizeof storage_);
    origin_ = bytes[0] & 3;
    if (ipv6) {
        storage_.v6.sin6_family = AF_INET6;
        std::memcpy(storage_.v6.sin6_addr.s6_addr, bytes + 1, 16);
    } else {
        storage_.v4.sin_family = AF_INET;
        std::memcpy(&storage_.v4.sin_addr, bytes + 1, 4);
    }
    setPort(bytes::loadBe16(bytes + size - 2));
    return size;
}

uint32_t formatIPv4(const uint8_t* bytes, char* buffer) {
    return uint32_t(std::snprintf(buffer, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]));
}

namespace {

// The compressed form: the longest run of two or more zero groups (the first
// of equal runs) becomes "::"; ::a.b.c.d and ::ffff:a.b.c.d end in dotted
// IPv4.
uint32_t formatIPv6(const uint8_t* bytes, char* buffer) {
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = bytes::loadBe16(bytes + 2 * i);
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && !groups[j]) ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    if (runLength < 2) runStart = -1;
    bool dottedTail = runStart == 0 && (runLength == 6 || (runLength == 5 && groups[5] == 0xFFFF));
    int groupCount = dottedTail ? 6 : 8;
    char* out = buffer;
    for (int i = 0; i < groupCount; ++i) {
        if (i == runStart) {
            *out++ = ':';
            if (i == 0) *out++ = ':';
            i += runLength - 1;
            continue;
        }
        out += std::sprintf(out, "%x", groups[i]);
        if (i + 1 < groupCount || dottedTail) *out++ = ':';
    }
    if (dottedTail) out += formatIPv4(bytes + 12, out);
    *out = '\0';
    return uint32_t(out - buffer);
}

} // namespace

uint32_t NetAddress::toText(char* buffer, int addressOnly) const {
    int current = family();
    if (!current) return 0;
    char* out = buffer;
    if (current == kFamilyIPv6) {
        if (!addressOnly) *out++ = '[';
        out += formatIPv6(addressBytes(), out);
        if (!addressOnly) *out++ = ']';
    } else {
        out += formatIPv4(addressBytes(), out);
    }
    if (!addressOnly) out += std::sprintf(out, ":%u", unsigned(port()));
    *out = '\0';
    return uint32_t(out - buffer);
}

IndexList* makeAddressList(const sockaddr* const* addresses, uint32_t count) {
    if (count && !addresses) return nullptr;
    auto* list = new IndexList(retainObject, releaseObject);
    for (uint32_t i = 0; i < count; ++i) {
        if (!addresses[i]) continue;
        Ref<NetAddress> address = Ref<NetAddress>::adopt(new NetAddress);
        if (address->setSockaddr(addresses[i])) list->append(static_cast<RefObject*>(address.get()));
    }
    return list;
}

int addressHashBefore(const void* a, const void* b) {
    return asAddress(a)->hash() < asAddress(b)->hash();
}

int addressEqual(const void* a, const void* b) {
    return asAddress(a)->equals(asAddress(b));
}

} // namespace rtmfp
