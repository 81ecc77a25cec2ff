// One side of a finite-field Diffie–Hellman agreement: g^x mod p to send,
// y^x mod p from the peer's y. Numbers are big-endian without leading zero
// bytes. Setting the generator, the prime or the private key drops both
// derived values; the private key and the secret are wiped when replaced or
// destroyed. A peer value is refused unless 2^24 < y < p − 2^24 and its bits
// below the top one hold at least 16 ones and 16 zeros.
#pragma once

#include <cstdint>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/crypto/RandomSource.h"

namespace rtmfp {

class DiffieHellman : public RefObject {
public:
    static constexpr uint8_t kGenerator = 1;
    static constexpr uint8_t kPrime = 2;
    static constexpr uint8_t kPrivateKey = 4;
    static constexpr uint8_t kPublicKey = 8;
    static constexpr uint8_t kSharedSecret = 16;

    DiffieHellman();
    ~DiffieHellman() override;

    int setGenerator(int32_t g);
    int setPrime(const uint8_t* bytes, uint32_t count);
    int setPrivateKey(const uint8_t* bytes, uint32_t count);
    // count bytes from source; a failing source leaves no private key.
    int generatePrivateKey(uint32_t count, RandomSource* source);
    // Computed on first use; null without generator, prime and private key.
    const uint8_t* publicKey(uint32_t* length);
    int computeSharedSecret(const uint8_t* peerValue, uint32_t count);
    const uint8_t* sharedSecret(uint32_t* length) const;
    uint8_t flags() const { return flags_; }

private:
    void replaceSecret(Ref<Blob>& blob, const uint8_t* bytes, uint32_t count);

    int32_t generator_ = 0;
    Ref<Blob> prime_;
    Ref<Blob> privateKey_;
    Ref<Blob> publicKey_;
    Ref<Blob> sharedSecret_;
    uint8_t flags_ = 0;
};

} // namespace rtmfp
