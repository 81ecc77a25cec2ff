// Group specifiers: "G:" and hexadecimal digits naming a list of options.
// Options before the first empty one (the authorization marker) define the
// group; options after it are the joining node's authorizations. From a
// specifier come the group's capabilities, the passwords it was given,
// its IP multicast addresses and bootstrap peers, and the group's
// identity: the key that names it and the password its core checks.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace rtmfp {

class RtmfpCryptoAdapter;

namespace groups {

// An IP multicast address of a group: 6, 10, 18 or 34 bytes on the wire
// (address, big-endian port, then a source address of the same family).
struct MulticastAddressEntry {
    std::string value;   // the option's bytes as given
    std::string address; // 4 or 16 bytes
    uint16_t port = 0;
    std::string source; // empty, or 4 or 16 bytes
    bool isIpv6() const { return address.size() == 16; }
    // Once the entry is a group's: its index in the manager's list, and
    // the provider's socket for it (-1 until then).
    int index = -1;
    int socketId = -1;
};

struct GroupSpecifierInfo {
    bool routingEnabled = false;
    bool multicastEnabled = false;
    bool objectReplicationEnabled = false;
    bool postingEnabled = false;
    bool serverChannelEnabled = false;
    bool peerToPeerDisabled = false;
    bool ipMulticastMemberUpdatesEnabled = false;
    bool hasPublishHash = false, hasPostingHash = false;
    std::string publishSalt, publishHash, postingSalt, postingHash;
    bool hasPublishPassword = false, hasPostingPassword = false;
    std::string publishPassword, postingPassword;
    std::vector<MulticastAddressEntry> multicastAddresses;
    std::set<std::string> bootstrapPeers;
    std::set<std::string> streamKeys;
    uint64_t version = 1;
    // Characters of the text that name the group.
    uint32_t hashedLength = 2;
};

// 0 not a specifier (no "G:", odd or bad digits, options that do not
// frame before the marker), 1 a specifier, 2 one that disables
// peer-to-peer before the marker. Nothing after the marker is read.
int classifyGroupSpecifier(const char* text);
// False for any framing error, a bad hash (5, 7), multicast address (10)
// or version (127).
bool parseGroupSpecifier(const char* text, GroupSpecifierInfo* out);
// Flag off: no; on without a hash: yes; otherwise SHA-256(salt ‖
// password) must equal the hash (compared in constant time).
bool checkAuthorization(bool flag, bool hasHash, const std::string& salt, const std::string& hash,
                        bool hasPassword, const std::string& password);
bool canPublish(const GroupSpecifierInfo& info);
bool canPost(const GroupSpecifierInfo& info);

struct GroupIdentity {
    uint8_t h[32] = {};       // SHA-256 of the hashed prefix
    uint8_t key[32] = {};     // h, or SHA-256(h) from version 2
    std::string keyText;      // 64 lower-case digits of the key
    std::string passwordText; // the prefix, with 64 random digits under option 13
    uint8_t datagramKey[16] = {};
    std::string datagramMacKey; // the prefix
};

// The random digits of option 13 come from the crypto adapter's secure
// generator; false when it cannot give them.
bool deriveGroupIdentity(const char* text, const GroupSpecifierInfo& info, RtmfpCryptoAdapter* crypto,
                         GroupIdentity* out);

} // namespace groups
} // namespace rtmfp
