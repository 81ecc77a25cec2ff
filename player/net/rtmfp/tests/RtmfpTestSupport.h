// Helpers of the protocol's tests: byte vectors, hex, option lists, a
// seeded random source that records what it handed out, and a pair of
// keyed sessions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/ParkMillerRandom.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/RandomSource.h"
#include "player/net/rtmfp/RtmfpCrypto.h"

namespace rtmfp::testing {

using Bytes = std::vector<uint8_t>;

inline std::string hexOf(const uint8_t* bytes, size_t count) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}
inline std::string hexOf(const Bytes& bytes) {
    return hexOf(bytes.data(), bytes.size());
}

inline Bytes bytesOfHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes option(uint64_t type, const Bytes& value) {
    Blob blob;
    appendOption(type, value.data(), uint32_t(value.size()), &blob);
    return Bytes(blob.bytes(), blob.bytes() + blob.length());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes over a fixedAllocAlloc block.
inline Bytes adopt(uint8_t* block, uint32_t length) {
    Bytes out(block, block + length);
    player::fixedAllocFree(block);
    return out;
}

// Deterministic bytes; each fill is recorded.
class RecordingRandom : public RandomSource {
public:
    explicit RecordingRandom(uint32_t seed) { generator_.setSeed(seed); }
    int fill(uint8_t* buffer, uint32_t count) override {
        Bytes drawn;
        for (uint32_t i = 0; i < count; ++i) drawn.push_back(uint8_t(generator_.next() >> 3));
        std::copy(drawn.begin(), drawn.end(), buffer);
        draws.push_back(drawn);
        return 1;
    }
    // The last draw of count bytes.
    Bytes lastOf(size_t count) const {
        for (auto it = draws.rbegin(); it != draws.rend(); ++it)
            if (it->size() == count) return *it;
        return {};
    }
    std::vector<Bytes> draws;

private:
    ParkMillerRandom generator_;
};

// A random source that fails.
class FailingRandom : public RandomSource {
public:
    int fill(uint8_t*, uint32_t) override { return 0; }
};

struct KeyingResult {
    Ref<SessionCrypto> initiator;
    Ref<SessionCrypto> responder;
    Bytes initiatorComponent;
    Bytes responderComponent;
    bool ok = false;
};

// The three steps of a keying between two crypto objects, each far
// certificate read from the other's bytes as a peer would.
inline void runKeying(RtmfpCryptoAdapter& a, RtmfpCryptoAdapter& b, KeyingResult& out) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    a.copyOwnCertificate(&bytes, &length);
    RtmfpCertificate* certA = b.parseCertificate(bytes, length);
    player::fixedAllocFree(bytes);
    b.copyOwnCertificate(&bytes, &length);
    RtmfpCertificate* certB = a.parseCertificate(bytes, length);
    player::fixedAllocFree(bytes);
    SessionCrypto* made = nullptr;
    out.ok = certA && certB && a.makeInitiatorKeying(certB, &made, &bytes, &length);
    out.initiator = Ref<SessionCrypto>::adopt(made);
    if (out.ok) {
        out.initiatorComponent = adopt(bytes, length);
        made = nullptr;
        out.ok = b.makeResponderKeying(certA, out.initiatorComponent.data(),
                                       uint32_t(out.initiatorComponent.size()), &made, &bytes, &length);
        out.responder = Ref<SessionCrypto>::adopt(made);
    }
    if (out.ok) {
        out.responderComponent = adopt(bytes, length);
        out.ok = a.completeInitiatorKeyAgreement(certB, out.responderComponent.data(),
                                                 uint32_t(out.responderComponent.size()), out.initiator);
    }
    a.releaseCertificate(certB);
    b.releaseCertificate(certA);
}

// Protects plaintext with one session and hands the bytes back.
inline Bytes protect(SessionCrypto* s, const Bytes& plaintext) {
    Bytes out(plaintext.size() + SessionCrypto::kMaxOverhead);
    uint32_t length = uint32_t(out.size());
    if (!s->encrypt(plaintext.data(), uint32_t(plaintext.size()), out.data(), &length)) return {};
    out.resize(length);
    return out;
}

// The plaintext (padding included), or nothing when refused.
inline bool unprotect(SessionCrypto* s, const Bytes& packet, Bytes* plaintext) {
    Bytes out(packet.size() + 1);
    uint32_t length = uint32_t(out.size());
    if (!s->decrypt(packet.data(), uint32_t(packet.size()), out.data(), &length)) return false;
    out.resize(length);
    if (plaintext) *plaintext = out;
    return true;
}

} // namespace rtmfp::testing
