// SHA-256 and HMAC-SHA-256 as the library uses them: peer ids, group
// specifiers, key and nonce derivation and packet signatures. A context
// that produced its digest writes the same digest again; input after that
// corrupts it (later updates and finishes fail) until it is reset. A MAC
// keyed once signs each packet after a restart, without re-hashing the key.
#pragma once

#include <cstdint>

#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

constexpr uint32_t kSha256Length = 32;

class Sha256 : public RefObject {
public:
    Sha256() { reset(); }
    ~Sha256() override;

    void reset();
    int update(const void* bytes, uint32_t count);
    int finish(uint8_t* out);
    // 0 for a null or corrupted source.
    int copyFrom(const Sha256* source);

    int isCorrupted() const { return corrupted_; }

private:
    hostsec::Sha256Context context_;
    uint8_t digest_[kSha256Length];
    bool computed_ = false;
    bool corrupted_ = false;
};

class HmacSha256 : public RefObject {
public:
    // Keyed with the empty key until setKey.
    HmacSha256();
    ~HmacSha256() override;
    // Keys above 64 bytes are hashed first; null with a length answers 0.
    int setKey(const void* key, uint32_t length);
    int update(const void* bytes, uint32_t count);
    int finish(uint8_t* out);
    // The next message, with the same key.
    void restart();

private:
    hostsec::HmacSha256Context context_;
    uint8_t mac_[kSha256Length];
    bool finished_ = false;
    bool corrupted_ = false;
};

int sha256(const void* bytes, uint32_t count, uint8_t* out);
// Key first, then the message, then the output.
int hmacSha256(const void* key, uint32_t keyLength, const void* bytes, uint32_t count, uint8_t* out);

} // namespace rtmfp
