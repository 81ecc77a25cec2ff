// The page codec of keyed databases: every page is encrypted in counter mode
// with AES-128 and authenticated with a CBC-MAC of its plain text, both
// under one key, with a fresh nonce at each write. Layout of a page of size
// P with R >= 32 reserved bytes at its end, U = P - R a multiple of 16:
// bytes 0..U-1 the encrypted data, U..U+15 the encrypted MAC, U+16..U+31 the
// plain nonce. Page 1 keeps bytes 16..23 of the database header plain so the
// page size can be read before the key is applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace player::sql {

// Which instructions the codec's cipher runs on: the crypto library's
// alone, the processor's 128-bit AES instructions, or its 512-bit ones. The
// codec takes the widest the processor has.
enum class SqlCodecUnits : uint8_t { Library, Narrow, Wide };
SqlCodecUnits sqlCodecUnitsAvailable();
// Caps the units every key set from now on runs on (the widest by default),
// so one processor can check each path it has against the others; answers
// the cap before.
SqlCodecUnits capSqlCodecUnits(SqlCodecUnits cap);

// One AES-128 key schedule; no key means pages pass unchanged.
class SqlCodecKey {
public:
    SqlCodecKey() = default;
    ~SqlCodecKey();
    SqlCodecKey(const SqlCodecKey& other);
    SqlCodecKey& operator=(const SqlCodecKey& other);

    // A key shorter than 16 bytes is repeated, a longer one cut to 16 bytes;
    // none (or a length of 0) leaves no key.
    void set(const uint8_t* key, size_t length);
    void clear();
    bool hasKey() const { return length_ > 0; }
    // Changes with every set or clear (a copy takes the original's), so a
    // result worked out under a key can tell whether the key is still the
    // same.
    uint64_t generation() const { return generation_; }
    // The units this key's cipher runs on.
    SqlCodecUnits units() const {
        return wide_ ? SqlCodecUnits::Wide : hasRounds_ ? SqlCodecUnits::Narrow : SqlCodecUnits::Library;
    }

    // AES-128 encryption of whole 16-byte blocks, each on its own (ECB).
    void encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) const;
    // out = in xor the counter-mode keystream of this nonce, from its block
    // `first` on, for `blocks` blocks of 16 bytes: block k's counter is the
    // nonce with the 16-bit little-endian number in bytes 4 and 5 advanced
    // by k. in and out may be the same bytes.
    void counterXor(const uint8_t* nonce, size_t first, const uint8_t* in, uint8_t* out, size_t blocks) const;
    // The CBC-MAC of the data (a multiple of 16 bytes) started from E(nonce).
    void mac(const uint8_t* data, size_t length, const uint8_t* nonce, uint8_t* out) const;
    // The MACs of count buffers of the same length, each from its own nonce.
    // Each chain is serial, but independent chains run side by side on the
    // CPU's AES instructions where it has them (one chain alone waits on the
    // latency of every round).
    void macMany(const uint8_t* const* data, size_t length, const uint8_t* const* nonces, uint8_t* const* out,
                 size_t count) const;

private:
    size_t length_ = 0;
    uint64_t generation_ = 0;
    std::array<uint8_t, 16> bytes_{};
    // The key schedule, made once per key: one context for single blocks,
    // one for the MAC's chain.
    EVP_CIPHER_CTX* blocks_ = nullptr;
    EVP_CIPHER_CTX* chain_ = nullptr;
    // The expanded round keys for the side-by-side chains (set only where
    // the CPU has AES instructions).
    alignas(16) std::array<uint8_t, 176> rounds_{};
    bool hasRounds_ = false;
    bool wide_ = false; // the rounds run on the 512-bit instructions
};

class SqlPageCodec {
public:
    static constexpr int kReservedBytes = 32;

    // True when a page of this size with this many reserved bytes has room
    // for the MAC and the nonce.
    static bool canEncrypt(int pageSize, int reserved);

    // Encrypts the plain page into out (page size bytes) with a new nonce.
    static void encode(const SqlCodecKey& key, const uint8_t* page, uint8_t* out, int pageSize, int reserved,
                       uint32_t pageNumber);
    // Decrypts the page in place; false when its MAC does not match.
    static bool decode(const SqlCodecKey& key, uint8_t* page, int pageSize, int reserved,
                       uint32_t pageNumber);

    // encode and decode of up to kBatch pages at once, their MACs computed
    // side by side; the same bytes as one call a page.
    static constexpr size_t kBatch = 16;
    static void encodeMany(const SqlCodecKey& key, const uint8_t* const* pages, uint8_t* const* outs,
                           const uint32_t* pageNumbers, size_t count, int pageSize, int reserved);
    // ok[i] tells whether page i's MAC matched.
    static void decodeMany(const SqlCodecKey& key, uint8_t* const* pages, const uint32_t* pageNumbers,
                           size_t count, int pageSize, int reserved, bool* ok);
};

} // namespace player::sql
