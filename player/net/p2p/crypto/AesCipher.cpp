#include "player/net/p2p/crypto/AesCipher.h"

namespace rtmfp {

int AesCipher::setKey(const uint8_t* key, int sizeCode, int decrypt) {
    if (!key || sizeCode < 0 || sizeCode > 2) return 0;
    static const uint32_t kKeyLengths[3] = {16, 24, 32};
    if (!context_.setKey(key, kKeyLengths[sizeCode], !decrypt)) return 0;
    rounds_ = 10 + 2 * sizeCode;
    return 1;
}

int AesCipher::encryptBlock(const uint8_t* in, uint8_t* out) {
    if (!keyedFor(true) || !in || !out) return 0;
    return context_.block(in, out);
}

int AesCipher::decryptBlock(const uint8_t* in, uint8_t* out) {
    if (!keyedFor(false) || !in || !out) return 0;
    return context_.block(in, out);
}

int AesCipher::cbcEncrypt(uint8_t* chaining, const uint8_t* in, uint32_t blocks, uint8_t* out) {
    if (!keyedFor(true) || !chaining || !in || !out) return 0;
    return context_.cbc(chaining, in, blocks, out);
}

int AesCipher::cbcDecrypt(uint8_t* chaining, const uint8_t* in, uint32_t blocks, uint8_t* out) {
    if (!keyedFor(false) || !chaining || !out || !in) return 0;
    return context_.cbc(chaining, in, blocks, out);
}

} // namespace rtmfp
