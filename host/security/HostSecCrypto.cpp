#include "host/security/HostSecCrypto.h"

// The SHA-256 state is OpenSSL's plain structure, which copies without
// allocating; its functions are deprecated in favour of the allocating EVP
// contexts, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <climits>
#include <cstring>

namespace hostsec {

static_assert(sizeof(SHA256_CTX) <= 112, "the SHA-256 state fits its storage");

void wipe(void* bytes, size_t count) {
    if (bytes && count) OPENSSL_cleanse(bytes, count);
}

int constantTimeEquals(const void* a, const void* b, size_t count) {
    return CRYPTO_memcmp(a, b, count) == 0;
}

namespace {

// One GCM pass; encrypt 1 seals, 0 opens (tag in, checked at the end).
int aesGcm(bool encrypt, const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
           const uint8_t* in, size_t length, uint8_t* out, uint8_t* tag) {
    if (length > size_t(INT_MAX) || aadLength > size_t(INT_MAX)) return 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return 0;
    int written = 0;
    int ok = EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, int(kAesGcmNonceLength), nullptr) == 1 &&
             EVP_CipherInit_ex(context, nullptr, nullptr, key, nonce, -1) == 1;
    if (ok && aadLength > 0) ok = EVP_CipherUpdate(context, nullptr, &written, aad, int(aadLength)) == 1;
    if (ok && length > 0)
        ok = EVP_CipherUpdate(context, out, &written, in, int(length)) == 1 && size_t(written) == length;
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, int(kAesGcmTagLength), tag) == 1;
    uint8_t rest[16];
    if (ok) ok = EVP_CipherFinal_ex(context, rest, &written) == 1 && written == 0;
    if (ok && encrypt)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, int(kAesGcmTagLength), tag) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok && !encrypt && length > 0) wipe(out, length);
    return ok ? 1 : 0;
}

} // namespace

int aesGcmSeal(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
               const uint8_t* in, size_t length, uint8_t* out, uint8_t* tag) {
    return aesGcm(true, key, nonce, aad, aadLength, in, length, out, tag);
}

int aesGcmOpen(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
               const uint8_t* in, size_t length, const uint8_t* tag, uint8_t* out) {
    return aesGcm(false, key, nonce, aad, aadLength, in, length, out, const_cast<uint8_t*>(tag));
}

AesCbcContext::~AesCbcContext() {
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
}

int AesCbcContext::setKey(const uint8_t* key, size_t keyLength, bool encrypt) {
    const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_cbc()
                               : keyLength == 24 ? EVP_aes_192_cbc()
                               : keyLength == 32 ? EVP_aes_256_cbc()
                                                 : nullptr;
    if (!key || !cipher) return 0;
    EVP_CIPHER_CTX* fresh = EVP_CIPHER_CTX_new();
    static const uint8_t kZeroChaining[16] = {};
    if (!fresh || EVP_CipherInit_ex(fresh, cipher, nullptr, key, kZeroChaining, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(fresh, 0) != 1) {
        EVP_CIPHER_CTX_free(fresh);
        return 0;
    }
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
    context_ = fresh;
    encrypt_ = encrypt;
    return 1;
}

int AesCbcContext::cbc(uint8_t* chaining, const uint8_t* in, size_t blocks, uint8_t* out) {
    auto* context = static_cast<EVP_CIPHER_CTX*>(context_);
    if (!context || !chaining || !in || !out) return 0;
    if (blocks == 0) return 1;
    if (blocks > size_t(INT32_MAX) / 16) return 0;
    int length = int(blocks * 16);
    uint8_t lastInput[16];
    if (!encrypt_) std::memcpy(lastInput, in + length - 16, 16);
    int written = 0;
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, chaining, -1) != 1 ||
        EVP_CipherUpdate(context, out, &written, in, length) != 1 || written != length)
        return 0;
    std::memcpy(chaining, encrypt_ ? out + length - 16 : lastInput, 16);
    return 1;
}

int AesCbcContext::block(const uint8_t* in, uint8_t* out) {
    // CBC from a zero chaining value is the bare cipher for one block.
    uint8_t chaining[16] = {};
    return cbc(chaining, in, 1, out);
}

void Sha256Context::reset() {
    SHA256_Init(reinterpret_cast<SHA256_CTX*>(state_));
}

void Sha256Context::update(const void* bytes, size_t count) {
    if (count) SHA256_Update(reinterpret_cast<SHA256_CTX*>(state_), bytes, count);
}

void Sha256Context::finish(uint8_t* out) {
    SHA256_Final(out, reinterpret_cast<SHA256_CTX*>(state_));
}

HmacSha256Context::~HmacSha256Context() = default;

void HmacSha256Context::setKey(const void* key, size_t length) {
    uint8_t block[Sha256Context::kBlockLength] = {};
    if (length > sizeof block) {
        SHA256(static_cast<const unsigned char*>(key), length, block);
    } else if (length) {
        std::memcpy(block, key, length);
    }
    uint8_t pad[sizeof block];
    for (size_t i = 0; i < sizeof block; ++i) pad[i] = block[i] ^ 0x36;
    inner_.reset();
    inner_.update(pad, sizeof pad);
    for (size_t i = 0; i < sizeof block; ++i) pad[i] = block[i] ^ 0x5C;
    outer_.reset();
    outer_.update(pad, sizeof pad);
    wipe(block, sizeof block);
    wipe(pad, sizeof pad);
    working_ = inner_;
}

void HmacSha256Context::restart() {
    working_ = inner_;
}

void HmacSha256Context::update(const void* bytes, size_t count) {
    working_.update(bytes, count);
}

void HmacSha256Context::finish(uint8_t* out) {
    uint8_t innerDigest[Sha256Context::kDigestLength];
    working_.finish(innerDigest);
    Sha256Context outer = outer_;
    outer.update(innerDigest, sizeof innerDigest);
    outer.finish(out);
    wipe(innerDigest, sizeof innerDigest);
}

namespace {
BIGNUM* bn(void* p) {
    return static_cast<BIGNUM*>(p);
}
} // namespace

BigNumber::BigNumber() : number_(BN_secure_new()) {
    if (!number_) number_ = BN_new();
}

BigNumber::~BigNumber() {
    BN_clear_free(bn(number_));
}

int BigNumber::setBytes(const uint8_t* bytes, size_t count) {
    if (!number_ || count > size_t(INT32_MAX)) return 0;
    return BN_bin2bn(bytes, int(count), bn(number_)) != nullptr;
}

int BigNumber::setWord(uint64_t value, bool negative) {
    if (!number_ || BN_set_word(bn(number_), static_cast<BN_ULONG>(value)) != 1) return 0;
    BN_set_negative(bn(number_), negative ? 1 : 0);
    return 1;
}

size_t BigNumber::bytesNeeded() const {
    return size_t(BN_num_bytes(bn(number_)));
}

void BigNumber::writeBytes(uint8_t* out, size_t length) const {
    BN_bn2binpad(bn(number_), out, int(length));
}

int BigNumber::bitLength() const {
    return BN_num_bits(bn(number_));
}

bool BigNumber::isNegative() const {
    return BN_is_negative(bn(number_)) != 0;
}

bool BigNumber::isZero() const {
    return BN_is_zero(bn(number_)) != 0;
}

bool BigNumber::isOdd() const {
    return BN_is_odd(bn(number_)) != 0;
}

int BigNumber::compare(const BigNumber& a, const BigNumber& b) {
    return BN_cmp(bn(a.number_), bn(b.number_));
}

int BigNumber::compareAbs(const BigNumber& a, const BigNumber& b) {
    return BN_ucmp(bn(a.number_), bn(b.number_));
}

int BigNumber::subtractAbs(BigNumber& result, const BigNumber& a, const BigNumber& b) {
    if (BN_ucmp(bn(a.number_), bn(b.number_)) < 0) return 0;
    return BN_usub(bn(result.number_), bn(a.number_), bn(b.number_)) == 1;
}

int BigNumber::mod(BigNumber& result, const BigNumber& a, const BigNumber& m) {
    if (BN_is_zero(bn(m.number_))) return 0;
    BN_CTX* scratch = BN_CTX_secure_new();
    if (!scratch) return 0;
    int ok = BN_nnmod(bn(result.number_), bn(a.number_), bn(m.number_), scratch);
    BN_CTX_free(scratch);
    return ok == 1;
}

int BigNumber::expModConstantTime(BigNumber& result, const BigNumber& a, const BigNumber& e,
                                  const BigNumber& m) {
    if (!BN_is_odd(bn(m.number_)) || BN_is_negative(bn(m.number_))) return 0;
    BN_CTX* scratch = BN_CTX_secure_new();
    BIGNUM* exponent = BN_dup(bn(e.number_));
    BIGNUM* base = BN_new();
    int ok = 0;
    if (scratch && exponent && base) {
        BN_set_flags(exponent, BN_FLG_CONSTTIME);
        // The constant-time path needs a base below the modulus.
        ok = BN_nnmod(base, bn(a.number_), bn(m.number_), scratch) == 1 &&
             BN_mod_exp_mont_consttime(bn(result.number_), base, exponent, bn(m.number_), scratch, nullptr) ==
                 1;
    }
    BN_clear_free(exponent);
    BN_clear_free(base);
    BN_CTX_free(scratch);
    return ok;
}

// ---- Ed25519

namespace {
EVP_PKEY* pkey(void* key) {
    return static_cast<EVP_PKEY*>(key);
}
} // namespace

Ed25519Key::~Ed25519Key() {
    EVP_PKEY_free(pkey(key_));
}

int Ed25519Key::setSeed(const uint8_t* seed, size_t length) {
    EVP_PKEY_free(pkey(key_));
    key_ = nullptr;
    if (!seed || length != kSeedLength) return 0;
    key_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, length);
    return key_ != nullptr;
}

int Ed25519Key::publicKey(uint8_t* out) const {
    size_t length = kPublicKeyLength;
    return key_ && out && EVP_PKEY_get_raw_public_key(pkey(key_), out, &length) == 1 &&
           length == kPublicKeyLength;
}

int Ed25519Key::sign(const void* message, size_t length, uint8_t* signature) const {
    if (!key_ || !signature || (!message && length)) return 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t written = kSignatureLength;
    static const uint8_t kNothing = 0;
    int ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey(key_)) == 1 &&
             EVP_DigestSign(context, signature, &written,
                            message ? static_cast<const uint8_t*>(message) : &kNothing, length) == 1 &&
             written == kSignatureLength;
    EVP_MD_CTX_free(context);
    return ok;
}

int ed25519Verify(const uint8_t* publicKey, const void* message, size_t length, const uint8_t* signature,
                  size_t signatureLength) {
    if (!publicKey || !signature || signatureLength != Ed25519Key::kSignatureLength || (!message && length))
        return 0;
    EVP_PKEY* key =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, Ed25519Key::kPublicKeyLength);
    EVP_MD_CTX* context = key ? EVP_MD_CTX_new() : nullptr;
    static const uint8_t kNothing = 0;
    int ok = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
             EVP_DigestVerify(context, signature, signatureLength,
                              message ? static_cast<const uint8_t*>(message) : &kNothing, length) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

// ---- Published primes

size_t libraryModpPrime(int group, uint8_t* out, size_t capacity) {
    BIGNUM* prime = group == 2    ? BN_get_rfc2409_prime_1024(nullptr)
                    : group == 5  ? BN_get_rfc3526_prime_1536(nullptr)
                    : group == 14 ? BN_get_rfc3526_prime_2048(nullptr)
                                  : nullptr;
    if (!prime) return 0;
    size_t length = size_t(BN_num_bytes(prime));
    if (!out || capacity < length)
        length = 0;
    else
        BN_bn2bin(prime, out);
    BN_free(prime);
    return length;
}

} // namespace hostsec
