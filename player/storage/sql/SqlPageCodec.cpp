#include "player/storage/sql/SqlPageCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace player::sql {
namespace {

constexpr int kNonceBytes = 16;
constexpr int kMacBytes = 16;
// Bytes 16..23 of page 1: page size, format versions, reserved count and
// payload fractions, read by the engine before anything else.
constexpr int kPlainHeaderStart = 16;
constexpr int kPlainHeaderEnd = 24;

std::atomic<uint64_t> gKeyGenerations{0};

EVP_CIPHER_CTX* makeContext(const EVP_CIPHER* cipher, const uint8_t* key) {
    static const uint8_t zeroIv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_EncryptInit_ex(ctx, cipher, nullptr, key, zeroIv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        abort();
    }
    return ctx;
}

// Writes the keystream of a page into out: E(counter) for each 16-byte
// block, the counter being the nonce with a 16-bit block number added in
// bytes 4 and 5. The counters are laid in out and encrypted in place.
void keystream(const SqlCodecKey& key, const uint8_t* nonce, uint8_t* out, size_t blocks) {
    uint16_t start = uint16_t(nonce[4] | (nonce[5] << 8));
    for (size_t k = 0; k < blocks; k++) {
        uint8_t* c = out + k * 16;
        memcpy(c, nonce, 16);
        auto v = uint16_t(start + k);
        c[4] = uint8_t(v & 0xff);
        c[5] = uint8_t(v >> 8);
    }
    key.encryptBlocks(out, out, blocks);
}

// n is a multiple of 16: whole words at a time (a loop of bytes is not
// widened at every optimisation level, and cost as much as the keystream).
void xorInto(uint8_t* __restrict out, const uint8_t* __restrict in, size_t n) {
    for (size_t i = 0; i < n; i += 16) {
        uint64_t a[2], b[2];
        memcpy(a, out + i, 16);
        memcpy(b, in + i, 16);
        a[0] ^= b[0];
        a[1] ^= b[1];
        memcpy(out + i, a, 16);
    }
}

// A fresh nonce from the system's random generator. The generator is asked
// for many at once (one call costs as much as encrypting a page); a process
// made by fork draws its own rather than the parent's left-overs.
void freshNonce(uint8_t* nonce) {
    struct Pool {
        uint8_t bytes[kNonceBytes * 64];
        size_t used = sizeof bytes;
        pid_t owner = 0;
    };
    thread_local Pool pool;
    pid_t self = getpid();
    if (pool.used == sizeof pool.bytes || pool.owner != self) {
        if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1) abort();
        pool.used = 0;
        pool.owner = self;
    }
    memcpy(nonce, pool.bytes + pool.used, kNonceBytes);
    // Each nonce is handed out once.
    memset(pool.bytes + pool.used, 0, kNonceBytes);
    pool.used += kNonceBytes;
}

} // namespace

SqlCodecKey::~SqlCodecKey() {
    clear();
}

SqlCodecKey::SqlCodecKey(const SqlCodecKey& other) {
    *this = other;
}

SqlCodecKey& SqlCodecKey::operator=(const SqlCodecKey& other) {
    if (this == &other) return *this;
    if (other.hasKey()) {
        set(other.bytes_.data(), other.length_);
        // The same key as the other's, so the same generation.
        generation_ = other.generation_;
    } else {
        clear();
    }
    return *this;
}

void SqlCodecKey::set(const uint8_t* key, size_t length) {
    uint8_t bytes[16];
    size_t n = length < 16 ? length : 16;
    if (key && length > 0) {
        for (size_t i = 0; i < 16; i++) bytes[i] = key[i % n];
    }
    clear();
    if (!key || length == 0) return;
    length_ = n;
    memcpy(bytes_.data(), bytes, 16);
    OPENSSL_cleanse(bytes, sizeof bytes);
    blocks_ = makeContext(EVP_aes_128_ecb(), bytes_.data());
    chain_ = makeContext(EVP_aes_128_cbc(), bytes_.data());
    generation_ = ++gKeyGenerations;
}

void SqlCodecKey::clear() {
    // Freeing a context cleanses its key schedule.
    EVP_CIPHER_CTX_free(blocks_);
    EVP_CIPHER_CTX_free(chain_);
    blocks_ = nullptr;
    chain_ = nullptr;
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    length_ = 0;
    generation_ = ++gKeyGenerations;
}

void SqlCodecKey::encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) const {
    int n = 0;
    if (EVP_EncryptUpdate(blocks_, out, &n, in, int(blocks * 16)) != 1) abort();
}

void SqlCodecKey::mac(const uint8_t* data, size_t length, const uint8_t* nonce, uint8_t* out) const {
    uint8_t iv[16];
    encryptBlocks(nonce, iv, 1);
    if (length == 0) {
        memcpy(out, iv, 16);
        return;
    }
    thread_local std::vector<uint8_t> chain;
    chain.resize(length);
    int n = 0;
    if (EVP_EncryptInit_ex(chain_, nullptr, nullptr, nullptr, iv) != 1 ||
        EVP_EncryptUpdate(chain_, chain.data(), &n, data, int(length)) != 1) {
        abort();
    }
    memcpy(out, chain.data() + length - 16, 16);
}

bool SqlPageCodec::canEncrypt(int pageSize, int reserved) {
    int usable = pageSize - reserved;
    return reserved >= kReservedBytes && usable > 0 && usable % 16 == 0;
}

void SqlPageCodec::encode(const SqlCodecKey& key, const uint8_t* page, uint8_t* out, int pageSize,
                          int reserved, uint32_t pageNumber) {
    auto usable = size_t(pageSize - reserved);
    size_t covered = usable + kMacBytes;
    uint8_t* nonce = out + covered;
    freshNonce(nonce);
    uint8_t tag[kMacBytes];
    key.mac(page, usable, nonce, tag);
    keystream(key, nonce, out, covered / 16);
    xorInto(out, page, usable);
    xorInto(out + usable, tag, kMacBytes);
    // Reserved bytes past the nonce pass as they are.
    size_t tail = covered + kNonceBytes;
    memcpy(out + tail, page + tail, size_t(pageSize) - tail);
    if (pageNumber == 1)
        memcpy(out + kPlainHeaderStart, page + kPlainHeaderStart, kPlainHeaderEnd - kPlainHeaderStart);
}

bool SqlPageCodec::decode(const SqlCodecKey& key, uint8_t* page, int pageSize, int reserved,
                          uint32_t pageNumber) {
    auto usable = size_t(pageSize - reserved);
    size_t covered = usable + kMacBytes;
    const uint8_t* nonce = page + covered;
    thread_local std::vector<uint8_t> buffer;
    buffer.resize(covered);
    uint8_t* stream = buffer.data();
    keystream(key, nonce, stream, covered / 16);
    uint8_t header[kPlainHeaderEnd - kPlainHeaderStart];
    if (pageNumber == 1) memcpy(header, page + kPlainHeaderStart, sizeof header);
    xorInto(page, stream, covered);
    if (pageNumber == 1) memcpy(page + kPlainHeaderStart, header, sizeof header);
    uint8_t expected[kMacBytes];
    key.mac(page, usable, nonce, expected);
    return CRYPTO_memcmp(expected, page + usable, kMacBytes) == 0;
}

} // namespace player::sql
