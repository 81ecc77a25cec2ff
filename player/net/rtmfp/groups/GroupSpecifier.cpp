#include "player/net/rtmfp/groups/GroupSpecifier.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/RtmfpCrypto.h"

namespace rtmfp::groups {

namespace {

enum : uint64_t {
    kRouting = 0,
    kMulticast = 1,
    kObjectReplication = 2,
    kPosting = 3,
    kPublishHash = 5,
    kPostingHash = 7,
    kMulticastAddress = 10,
    kBootstrapPeer = 11,
    kServerChannel = 12,
    kPeerToPeerDisabled = 13,
    kPublishPassword = 21,
    kPostingPassword = 23,
    kMemberUpdates = 27,
    kStreamKey = 33,
    kVersion = 127,
};

constexpr uint64_t kHighestVersion = 2;
constexpr uint16_t kLowestPort = 1024;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes the digits after "G:" name; false when the text is not that.
bool decodeText(const char* text, std::string* bytes) {
    if (!text || text[0] != 'G' || text[1] != ':') return false;
    size_t length = std::strlen(text + 2);
    if (length % 2) return false;
    bytes->clear();
    bytes->reserve(length / 2);
    for (size_t i = 0; i < length; i += 2) {
        int high = hexValue(text[2 + i]), low = hexValue(text[3 + i]);
        if (high < 0 || low < 0) return false;
        bytes->push_back(char(high << 4 | low));
    }
    return true;
}

struct Option {
    uint64_t type = 0;
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    bool empty = false; // a zero-length option
};

// The next option at `at`; false at a framing error.
bool nextOption(const uint8_t*& at, const uint8_t* end, Option* option) {
    uint32_t length = 0;
    uint32_t used = decodeVluLength(at, &length, end);
    if (!used) return false;
    at += used;
    option->empty = length == 0;
    if (option->empty) return true;
    uint32_t typeUsed = decodeVlu(at, &option->type, at + length);
    if (!typeUsed) return false;
    option->value = at + typeUsed;
    option->length = length - typeUsed;
    at += length;
    return true;
}

std::string textOf(const Option& option) {
    return std::string(reinterpret_cast<const char*>(option.value), option.length);
}

bool readAddress(const Option& option, MulticastAddressEntry* entry) {
    uint32_t family = 0;
    switch (option.length) {
    case 6:
    case 10:
        family = 4;
        break;
    case 18:
    case 34:
        family = 16;
        break;
    default:
        return false;
    }
    const uint8_t* at = option.value;
    entry->value = textOf(option);
    entry->address.assign(reinterpret_cast<const char*>(at), family);
    entry->port = bytes::loadBe16(at + family);
    if (option.length > family + 2)
        entry->source.assign(reinterpret_cast<const char*>(at + family + 2), family);
    return entry->port >= kLowestPort;
}

bool readHash(const Option& option, std::string* salt, std::string* hash) {
    if (option.length < 32) return false;
    salt->assign(reinterpret_cast<const char*>(option.value), option.length - 32);
    hash->assign(reinterpret_cast<const char*>(option.value + option.length - 32), 32);
    return true;
}

std::string lowerHex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

} // namespace

int classifyGroupSpecifier(const char* text) {
    std::string bytes;
    if (!decodeText(text, &bytes)) return 0;
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = at + bytes.size();
    bool disabled = false;
    while (at < end) {
        Option option;
        if (!nextOption(at, end, &option)) return 0;
        if (option.empty) break;
        if (option.type == kPeerToPeerDisabled) disabled = true;
    }
    return disabled ? 2 : 1;
}

bool parseGroupSpecifier(const char* text, GroupSpecifierInfo* out) {
    std::string bytes;
    if (!out || !decodeText(text, &bytes)) return false;
    GroupSpecifierInfo info;
    const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* at = start;
    const uint8_t* end = start + bytes.size();
    bool afterMarker = false;
    size_t definitionBytes = bytes.size();
    while (at < end) {
        Option option;
        if (!nextOption(at, end, &option)) return false;
        if (option.empty) {
            if (!afterMarker) definitionBytes = size_t(at - 1 - start);
            afterMarker = true;
            continue;
        }
        bool definition = !afterMarker;
        switch (option.type) {
        case kMulticastAddress: {
            MulticastAddressEntry entry;
            if (!readAddress(option, &entry)) return false;
            info.multicastAddresses.push_back(entry);
            break;
        }
        case kBootstrapPeer:
            info.bootstrapPeers.insert(textOf(option));
            break;
        case kPublishPassword:
            info.publishPassword = textOf(option);
            info.hasPublishPassword = true;
            break;
        case kPostingPassword:
            info.postingPassword = textOf(option);
            info.hasPostingPassword = true;
            break;
        default:
            if (!definition) break;
            switch (option.type) {
            case kRouting:
                info.routingEnabled = true;
                break;
            case kMulticast:
                info.multicastEnabled = true;
                break;
            case kObjectReplication:
                info.objectReplicationEnabled = true;
                break;
            case kPosting:
                info.postingEnabled = true;
                break;
            case kServerChannel:
                info.serverChannelEnabled = true;
                break;
            case kPeerToPeerDisabled:
                info.peerToPeerDisabled = true;
                break;
            case kMemberUpdates:
                info.ipMulticastMemberUpdatesEnabled = true;
                break;
            case kPublishHash:
                if (!readHash(option, &info.publishSalt, &info.publishHash)) return false;
                info.hasPublishHash = true;
                break;
            case kPostingHash:
                if (!readHash(option, &info.postingSalt, &info.postingHash)) return false;
                info.hasPostingHash = true;
                break;
            case kStreamKey:
                info.streamKeys.insert(textOf(option));
                break;
            case kVersion: {
                uint64_t version = 0;
                if (decodeVlu(option.value, &version, option.value + option.length) != option.length ||
                    version > kHighestVersion)
                    return false;
                info.version = version;
                break;
            }
            default:
                break;
            }
        }
    }
    info.hashedLength = uint32_t(2 + 2 * definitionBytes);
    *out = info;
    return true;
}

bool checkAuthorization(bool flag, bool hasHash, const std::string& salt, const std::string& hash,
                        bool hasPassword, const std::string& password) {
    if (!flag) return false;
    if (!hasHash) return true;
    if (!hasPassword || hash.size() != 32) return false;
    std::string salted = salt + password;
    uint8_t digest[32];
    if (!sha256(salted.data(), uint32_t(salted.size()), digest)) return false;
    return hostsec::constantTimeEquals(digest, hash.data(), 32);
}

bool canPublish(const GroupSpecifierInfo& info) {
    return checkAuthorization(info.multicastEnabled, info.hasPublishHash, info.publishSalt, info.publishHash,
                              info.hasPublishPassword, info.publishPassword);
}

bool canPost(const GroupSpecifierInfo& info) {
    return checkAuthorization(info.postingEnabled, info.hasPostingHash, info.postingSalt, info.postingHash,
                              info.hasPostingPassword, info.postingPassword);
}

bool deriveGroupIdentity(const char* text, const GroupSpecifierInfo& info, RtmfpCryptoAdapter* crypto,
                         GroupIdentity* out) {
    if (!text || !out || std::strlen(text) < info.hashedLength) return false;
    GroupIdentity identity;
    std::string prefix(text, info.hashedLength);
    if (!sha256(prefix.data(), uint32_t(prefix.size()), identity.h)) return false;
    if (info.version >= 2) {
        if (!sha256(identity.h, 32, identity.key)) return false;
    } else {
        std::memcpy(identity.key, identity.h, 32);
    }
    identity.keyText = lowerHex(identity.key, 32);
    identity.passwordText = prefix;
    if (info.peerToPeerDisabled) {
        uint8_t fresh[32];
        if (!crypto || !crypto->fillRandom(fresh, sizeof fresh)) return false;
        identity.passwordText += lowerHex(fresh, sizeof fresh);
    }
    std::memcpy(identity.datagramKey, identity.h, 16);
    identity.datagramMacKey = prefix;
    *out = identity;
    return true;
}

} // namespace rtmfp::groups
