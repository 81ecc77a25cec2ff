#include "player/net/p2p/crypto/DiffieHellman.h"

#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/crypto/BigInt.h"

namespace rtmfp {

namespace {

// Peer values within this distance of 0 or p are refused.
constexpr int64_t kPeerValueBound = int64_t(1) << 24;

// At least 16 ones and 16 zeros among the bits from the top one bit down.
bool hasEnoughMixedBits(const uint8_t* bytes, uint32_t count) {
    int ones = 0, significant = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bool set = bytes[i] >> bit & 1;
            if (set || significant) ++significant;
            if (set) ++ones;
        }
        if (ones >= 16 && significant - ones >= 16) return true;
    }
    return false;
}

void wipeBlob(Blob* blob) {
    if (blob && blob->bytes()) hostsec::wipe(blob->bytes(), blob->length());
}

// y = base^exponent mod modulus into out, at its own length.
bool exponentiate(const BigInt& base, const Blob& exponent, const Blob& modulus, Ref<Blob>& out) {
    BigInt e, p, y;
    bigIntInit({&e, &p, &y});
    bool ok = bigIntReadBytes(&e, exponent.bytes(), exponent.length()) == kBigIntOk &&
              bigIntReadBytes(&p, modulus.bytes(), modulus.length()) == kBigIntOk &&
              bigIntExpMod(&y, &base, &e, &p) == kBigIntOk;
    size_t length = 0;
    if (ok) ok = bigIntWriteBytes(&y, nullptr, &length) == kBigIntBufferShort || length == 0;
    if (ok) {
        wipeBlob(out);
        out = Ref<Blob>::adopt(new Blob);
        ok = out->setLength(uint32_t(length)) && bigIntWriteBytes(&y, out->bytes(), &length) == kBigIntOk &&
             length == out->length();
    }
    bigIntFree({&e, &p, &y});
    return ok;
}

} // namespace

DiffieHellman::DiffieHellman()
    : prime_(Ref<Blob>::adopt(new Blob)), privateKey_(Ref<Blob>::adopt(new Blob)),
      publicKey_(Ref<Blob>::adopt(new Blob)), sharedSecret_(Ref<Blob>::adopt(new Blob)) {}

DiffieHellman::~DiffieHellman() {
    wipeBlob(privateKey_);
    wipeBlob(sharedSecret_);
}

void DiffieHellman::replaceSecret(Ref<Blob>& blob, const uint8_t* bytes, uint32_t count) {
    // A fresh blob each time: growing one in place would leave the old
    // bytes behind in the block it moved away from.
    wipeBlob(blob);
    blob = Ref<Blob>::adopt(new Blob(bytes, count, 0));
}

int DiffieHellman::setGenerator(int32_t g) {
    if (g < 2) return 0;
    generator_ = g;
    flags_ = uint8_t((flags_ & ~(kPublicKey | kSharedSecret)) | kGenerator);
    return 1;
}

int DiffieHellman::setPrime(const uint8_t* bytes, uint32_t count) {
    if (count == 0 || !bytes) return 0;
    flags_ &= uint8_t(~(kPublicKey | kSharedSecret));
    prime_ = Ref<Blob>::adopt(new Blob(bytes, count, 0));
    if (prime_->length() == count)
        flags_ |= kPrime;
    else
        flags_ &= uint8_t(~kPrime);
    return (flags_ & kPrime) != 0;
}

int DiffieHellman::setPrivateKey(const uint8_t* bytes, uint32_t count) {
    if (count == 0 || !bytes) return 0;
    flags_ &= uint8_t(~(kPublicKey | kSharedSecret | kPrivateKey));
    replaceSecret(privateKey_, bytes, count);
    if (privateKey_->length() == count) flags_ |= kPrivateKey;
    return (flags_ & kPrivateKey) != 0;
}

int DiffieHellman::generatePrivateKey(uint32_t count, RandomSource* source) {
    if (count == 0 || !source) return 0;
    flags_ &= uint8_t(~(kPublicKey | kSharedSecret | kPrivateKey));
    replaceSecret(privateKey_, nullptr, count);
    if (privateKey_->length() != count) return 0;
    if (!source->fill(privateKey_->bytes(), count)) {
        // Whatever the source left there is no key.
        wipeBlob(privateKey_);
        return 0;
    }
    flags_ |= kPrivateKey;
    return 1;
}

const uint8_t* DiffieHellman::publicKey(uint32_t* length) {
    if ((flags_ & (kGenerator | kPrime | kPrivateKey)) != (kGenerator | kPrime | kPrivateKey)) return nullptr;
    if (!(flags_ & kPublicKey)) {
        BigInt g;
        bigIntInit({&g});
        bool ok =
            bigIntSetInt(&g, generator_) == kBigIntOk && exponentiate(g, *privateKey_, *prime_, publicKey_);
        bigIntFree({&g});
        if (!ok) return nullptr;
        flags_ |= kPublicKey;
    }
    if (length) *length = publicKey_->length();
    return publicKey_->bytes();
}

int DiffieHellman::computeSharedSecret(const uint8_t* peerValue, uint32_t count) {
    if ((flags_ & (kPrime | kPrivateKey)) != (kPrime | kPrivateKey) || !peerValue || count == 0) return 0;
    flags_ &= uint8_t(~kSharedSecret);
    BigInt y, p, bound, upper;
    bigIntInit({&y, &p, &bound, &upper});
    bool ok = bigIntReadBytes(&y, peerValue, count) == kBigIntOk &&
              bigIntReadBytes(&p, prime_->bytes(), prime_->length()) == kBigIntOk &&
              bigIntSetInt(&bound, kPeerValueBound) == kBigIntOk && bigIntCompare(&y, &bound) > 0 &&
              bigIntSubAbs(&upper, &p, &bound) == kBigIntOk && bigIntCompare(&y, &upper) < 0 &&
              hasEnoughMixedBits(peerValue, count) && exponentiate(y, *privateKey_, *prime_, sharedSecret_);
    bigIntFree({&y, &p, &bound, &upper});
    if (ok) flags_ |= kSharedSecret;
    return ok;
}

const uint8_t* DiffieHellman::sharedSecret(uint32_t* length) const {
    if (!(flags_ & kSharedSecret)) return nullptr;
    if (length) *length = sharedSecret_->length();
    return sharedSecret_->bytes();
}

} // namespace rtmfp
