#include "player/net/p2p/crypto/Sha256.h"

#include <cstring>

namespace rtmfp {

Sha256::~Sha256() {
    hostsec::wipe(digest_, sizeof digest_);
}

void Sha256::reset() {
    context_.reset();
    computed_ = false;
    corrupted_ = false;
}

int Sha256::update(const void* bytes, uint32_t count) {
    if (count == 0) return 1;
    if (!bytes || corrupted_) return 0;
    if (computed_) {
        corrupted_ = true;
        return 0;
    }
    context_.update(bytes, count);
    return 1;
}

int Sha256::finish(uint8_t* out) {
    if (!out || corrupted_) return 0;
    if (!computed_) {
        context_.finish(digest_);
        computed_ = true;
    }
    std::memcpy(out, digest_, sizeof digest_);
    return 1;
}

int Sha256::copyFrom(const Sha256* source) {
    if (!source || source->corrupted_) return 0;
    context_ = source->context_;
    std::memcpy(digest_, source->digest_, sizeof digest_);
    computed_ = source->computed_;
    corrupted_ = source->corrupted_;
    return 1;
}

HmacSha256::HmacSha256() {
    context_.setKey(nullptr, 0);
}

HmacSha256::~HmacSha256() {
    hostsec::wipe(mac_, sizeof mac_);
}

int HmacSha256::setKey(const void* key, uint32_t length) {
    if (!key && length) return 0;
    context_.setKey(key, length);
    finished_ = false;
    corrupted_ = false;
    return 1;
}

int HmacSha256::update(const void* bytes, uint32_t count) {
    if (count == 0) return 1;
    if (!bytes || corrupted_) return 0;
    if (finished_) {
        corrupted_ = true;
        return 0;
    }
    context_.update(bytes, count);
    return 1;
}

int HmacSha256::finish(uint8_t* out) {
    if (!out || corrupted_) return 0;
    if (!finished_) {
        context_.finish(mac_);
        finished_ = true;
    }
    std::memcpy(out, mac_, sizeof mac_);
    return 1;
}

void HmacSha256::restart() {
    context_.restart();
    finished_ = false;
    corrupted_ = false;
}

int sha256(const void* bytes, uint32_t count, uint8_t* out) {
    Sha256 hash;
    return hash.update(bytes, count) && hash.finish(out);
}

int hmacSha256(const void* key, uint32_t keyLength, const void* bytes, uint32_t count, uint8_t* out) {
    HmacSha256 mac;
    return mac.setKey(key, keyLength) && mac.update(bytes, count) && mac.finish(out);
}

} // namespace rtmfp
