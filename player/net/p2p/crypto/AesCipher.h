// The cipher of packet protection: AES for one key and one direction,
// keyed once and reused for every packet, in CBC mode over whole blocks (the
// caller pads). The chaining value is updated in place, so a packet can be
// processed in several calls.
#pragma once

#include <cstdint>

#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class AesCipher : public RefObject {
public:
    // 1 when keyed for decryption, or not keyed at all.
    virtual int isDecryptDirection() const { return !context_.encrypts(); }
    // Size code 0, 1, 2: 128-, 192-, 256-bit keys. Another code or a null
    // key answers 0 and keeps the old key.
    virtual int setKey(const uint8_t* key, int sizeCode, int decrypt);
    virtual int encryptBlock(const uint8_t* in, uint8_t* out);
    virtual int decryptBlock(const uint8_t* in, uint8_t* out);
    // out[i] = E(in[i] ^ previous); chaining becomes the last output block.
    // In and out may be the same buffer.
    virtual int cbcEncrypt(uint8_t* chaining, const uint8_t* in, uint32_t blocks, uint8_t* out);
    // out[i] = D(in[i]) ^ previous; chaining becomes the last input block.
    virtual int cbcDecrypt(uint8_t* chaining, const uint8_t* in, uint32_t blocks, uint8_t* out);

    int rounds() const { return rounds_; }

private:
    bool keyedFor(bool encrypt) const { return context_.isKeyed() && context_.encrypts() == encrypt; }

    hostsec::AesCbcContext context_;
    int32_t rounds_ = 0;
};

} // namespace rtmfp
