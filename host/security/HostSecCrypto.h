// The platform's cryptographic primitives, thin over OpenSSL's libcrypto:
// AES-CBC keyed once per direction without padding, SHA-256 and
// HMAC-SHA-256 contexts that copy as plain values (so restarting a keyed MAC
// for the next packet allocates nothing), big numbers with a constant-time
// modular exponentiation, constant-time comparison and wiping. Callers above
// the platform layer reach libcrypto only through these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsec {

// Overwrites count bytes in a way the compiler cannot drop.
void wipe(void* bytes, size_t count);
// 1 when the two runs of count bytes are equal, in time independent of
// where they differ.
int constantTimeEquals(const void* a, const void* b, size_t count);

// AES-256 in GCM mode, one message at a time: a 32-byte key, a 12-byte
// nonce, associated data that is authenticated but not encrypted, and a
// 16-byte tag. seal writes length bytes of ciphertext to out; open writes
// the plaintext and answers 0 when the tag does not match (out is then
// wiped). Both answer 1 on success.
constexpr size_t kAesGcmKeyLength = 32;
constexpr size_t kAesGcmNonceLength = 12;
constexpr size_t kAesGcmTagLength = 16;
int aesGcmSeal(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
               const uint8_t* in, size_t length, uint8_t* out, uint8_t* tag);
int aesGcmOpen(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
               const uint8_t* in, size_t length, const uint8_t* tag, uint8_t* out);

// AES in CBC mode over whole 16-byte blocks, for one key and one direction.
class AesCbcContext {
public:
    AesCbcContext() = default;
    AesCbcContext(const AesCbcContext&) = delete;
    AesCbcContext& operator=(const AesCbcContext&) = delete;
    ~AesCbcContext();

    // Key of 16, 24 or 32 bytes; 0 for another length (the old key stays).
    int setKey(const uint8_t* key, size_t keyLength, bool encrypt);
    bool isKeyed() const { return context_ != nullptr; }
    bool encrypts() const { return encrypt_; }
    // blocks × 16 bytes from in to out (in place allowed when encrypting);
    // chaining is the 16-byte value before the first block and becomes the
    // one after the last, so consecutive calls continue one stream.
    int cbc(uint8_t* chaining, const uint8_t* in, size_t blocks, uint8_t* out);
    // One block of the bare cipher (in place allowed).
    int block(const uint8_t* in, uint8_t* out);

private:
    void* context_ = nullptr;
    bool encrypt_ = false;
};

// SHA-256 state as a value: copy it to fork a hash.
class Sha256Context {
public:
    static constexpr size_t kDigestLength = 32;
    static constexpr size_t kBlockLength = 64;
    Sha256Context() { reset(); }
    ~Sha256Context() { wipe(state_, sizeof state_); }
    void reset();
    void update(const void* bytes, size_t count);
    // The digest; the context must be reset before it is used again.
    void finish(uint8_t* out);

private:
    alignas(8) unsigned char state_[112];
};

// HMAC-SHA-256 (RFC 2104) keyed once: restart begins the next message with
// the same key by copying the keyed states.
class HmacSha256Context {
public:
    HmacSha256Context() = default;
    ~HmacSha256Context();
    void setKey(const void* key, size_t length);
    void restart();
    void update(const void* bytes, size_t count);
    void finish(uint8_t* out);

private:
    Sha256Context inner_;
    Sha256Context outer_;
    Sha256Context working_;
};

// An arbitrary-precision signed integer.
class BigNumber {
public:
    BigNumber();
    BigNumber(const BigNumber&) = delete;
    BigNumber& operator=(const BigNumber&) = delete;
    // Wipes the value.
    ~BigNumber();

    bool valid() const { return number_ != nullptr; }
    // Big-endian magnitude; the value becomes non-negative.
    int setBytes(const uint8_t* bytes, size_t count);
    int setWord(uint64_t value, bool negative);
    // The magnitude big-endian into the last bytesNeeded() bytes of out.
    size_t bytesNeeded() const;
    void writeBytes(uint8_t* out, size_t length) const;
    int bitLength() const;
    bool isNegative() const;
    bool isZero() const;
    bool isOdd() const;
    static int compare(const BigNumber& a, const BigNumber& b);
    static int compareAbs(const BigNumber& a, const BigNumber& b);
    // result = |a| − |b|, which must not be negative.
    static int subtractAbs(BigNumber& result, const BigNumber& a, const BigNumber& b);
    // 0 ≤ result < |m|; 0 for m = 0.
    static int mod(BigNumber& result, const BigNumber& a, const BigNumber& m);
    // result = a^e mod m for an odd positive m, in time that does not depend
    // on the exponent's bits (the exponent may be a private key).
    static int expModConstantTime(BigNumber& result, const BigNumber& a, const BigNumber& e,
                                  const BigNumber& m);

private:
    void* number_;
};

// Ed25519 signatures (RFC 8032): a key pair made from a 32-byte seed, which
// the key keeps only inside libcrypto's key object.
class Ed25519Key {
public:
    static constexpr size_t kSeedLength = 32;
    static constexpr size_t kPublicKeyLength = 32;
    static constexpr size_t kSignatureLength = 64;

    Ed25519Key() = default;
    Ed25519Key(const Ed25519Key&) = delete;
    Ed25519Key& operator=(const Ed25519Key&) = delete;
    ~Ed25519Key();

    // 1 when the seed made a key (the old key is dropped either way).
    int setSeed(const uint8_t* seed, size_t length);
    bool isSet() const { return key_ != nullptr; }
    // 32 bytes.
    int publicKey(uint8_t* out) const;
    // 64 bytes over the whole message.
    int sign(const void* message, size_t length, uint8_t* signature) const;

private:
    void* key_ = nullptr;
};

// 1 when signature (of signatureLength bytes, which must be 64) is the
// Ed25519 signature of message under the 32-byte public key.
int ed25519Verify(const uint8_t* publicKey, const void* message, size_t length, const uint8_t* signature,
                  size_t signatureLength);

// libcrypto's own copy of a MODP prime, big-endian into out: RFC 2409's
// 1024-bit prime for 2, RFC 3526's primes for 5 (1536 bits) and 14 (2048
// bits). Answers the prime's length, 0 for another group or a short out.
size_t libraryModpPrime(int group, uint8_t* out, size_t capacity);

} // namespace hostsec
