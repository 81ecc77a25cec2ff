#include "player/storage/sql/SqlPageCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pthread.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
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

// Counts the forks of this process (in the child): a pool drawn before a
// fork is not used after it. Asking the process's id at every nonce would
// be a system call a page.
std::atomic<uint64_t> gForks{0};

void countFork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t forksSoFar() {
    static const bool registered = pthread_atfork(nullptr, nullptr, countFork) == 0;
    if (!registered) abort();
    return gForks.load(std::memory_order_relaxed);
}

// A fresh nonce from the system's random generator. The generator is asked
// for many at once (one call costs as much as encrypting a page); a process
// made by fork draws its own rather than the parent's left-overs.
void freshNonce(uint8_t* nonce) {
    struct Pool {
        uint8_t bytes[kNonceBytes * 64];
        size_t used = sizeof bytes;
        uint64_t forks = 0;
    };
    thread_local Pool pool;
    const uint64_t forks = forksSoFar();
    if (pool.used == sizeof pool.bytes || pool.forks != forks) {
        if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1) abort();
        pool.used = 0;
        pool.forks = forks;
    }
    memcpy(nonce, pool.bytes + pool.used, kNonceBytes);
    // Each nonce is handed out once.
    memset(pool.bytes + pool.used, 0, kNonceBytes);
    pool.used += kNonceBytes;
}

#if defined(__x86_64__)
#define CODEC_AES_TARGET __attribute__((target("aes,sse4.1")))

bool cpuHasAes() {
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    return has;
}

CODEC_AES_TARGET __m128i expandStep(__m128i key, __m128i assist) {
    assist = _mm_shuffle_epi32(assist, 0xff);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// The AES-128 key schedule: 11 round keys of 16 bytes.
CODEC_AES_TARGET void expandKey(const uint8_t* key, uint8_t* rounds) {
    __m128i k[11];
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
#define CODEC_EXPAND(i, rcon) k[i] = expandStep(k[i - 1], _mm_aeskeygenassist_si128(k[i - 1], rcon))
    CODEC_EXPAND(1, 0x01);
    CODEC_EXPAND(2, 0x02);
    CODEC_EXPAND(3, 0x04);
    CODEC_EXPAND(4, 0x08);
    CODEC_EXPAND(5, 0x10);
    CODEC_EXPAND(6, 0x20);
    CODEC_EXPAND(7, 0x40);
    CODEC_EXPAND(8, 0x80);
    CODEC_EXPAND(9, 0x1b);
    CODEC_EXPAND(10, 0x36);
#undef CODEC_EXPAND
    for (int i = 0; i < 11; i++) _mm_storeu_si128(reinterpret_cast<__m128i*>(rounds + 16 * i), k[i]);
    OPENSSL_cleanse(k, sizeof k);
}

// N CBC chains over blocks of 16 bytes, one round of every chain before the
// next round, so the AES unit always has N independent blocks in flight.
template <size_t N>
CODEC_AES_TARGET void chains(const uint8_t* rounds, const uint8_t* const* data, size_t blocks,
                             const uint8_t* const* nonces, uint8_t* const* out) {
    __m128i k[11];
    for (int i = 0; i < 11; i++) k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(rounds + 16 * i));
    __m128i s[N];
    // The chain starts from E(nonce) and takes each block xor the state.
    for (size_t l = 0; l < N; l++) s[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nonces[l]));
    for (size_t b = 0; b <= blocks; b++) {
        for (size_t l = 0; l < N; l++) {
            if (b > 0)
                s[l] = _mm_xor_si128(
                    s[l], _mm_loadu_si128(reinterpret_cast<const __m128i*>(data[l] + 16 * (b - 1))));
            s[l] = _mm_xor_si128(s[l], k[0]);
        }
        for (int r = 1; r < 10; r++)
            for (size_t l = 0; l < N; l++) s[l] = _mm_aesenc_si128(s[l], k[r]);
        for (size_t l = 0; l < N; l++) s[l] = _mm_aesenclast_si128(s[l], k[10]);
    }
    for (size_t l = 0; l < N; l++) _mm_storeu_si128(reinterpret_cast<__m128i*>(out[l]), s[l]);
    OPENSSL_cleanse(k, sizeof k);
}

// N blocks of counter mode: out = in xor E(counter) for blocks first ..
// first + N - 1, all N in flight at once.
template <size_t N>
CODEC_AES_TARGET void counterGroup(const __m128i* k, __m128i nonce, uint16_t start, size_t first,
                                   const uint8_t* in, uint8_t* out) {
    __m128i s[N];
    for (size_t l = 0; l < N; l++)
        s[l] = _mm_xor_si128(_mm_insert_epi16(nonce, int(uint16_t(start + first + l)), 2), k[0]);
    for (int r = 1; r < 10; r++)
        for (size_t l = 0; l < N; l++) s[l] = _mm_aesenc_si128(s[l], k[r]);
    for (size_t l = 0; l < N; l++) {
        s[l] = _mm_aesenclast_si128(s[l], k[10]);
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * l), _mm_xor_si128(s[l], data));
    }
}

CODEC_AES_TARGET void counterBlocks(const uint8_t* rounds, const uint8_t* nonceBytes, size_t first,
                                    const uint8_t* in, uint8_t* out, size_t blocks) {
    __m128i k[11];
    for (int i = 0; i < 11; i++) k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(rounds + 16 * i));
    const __m128i nonce = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nonceBytes));
    const auto start = uint16_t(nonceBytes[4] | (nonceBytes[5] << 8));
    size_t b = 0;
    for (; b + 8 <= blocks; b += 8) counterGroup<8>(k, nonce, start, first + b, in + 16 * b, out + 16 * b);
    if (b + 4 <= blocks) {
        counterGroup<4>(k, nonce, start, first + b, in + 16 * b, out + 16 * b);
        b += 4;
    }
    if (b + 2 <= blocks) {
        counterGroup<2>(k, nonce, start, first + b, in + 16 * b, out + 16 * b);
        b += 2;
    }
    if (b < blocks) counterGroup<1>(k, nonce, start, first + b, in + 16 * b, out + 16 * b);
    OPENSSL_cleanse(k, sizeof k);
}

// The same on the wide AES instructions, four counters a register: groups
// of 32 blocks, then of 4, the last few blocks on the narrow path.
#define CODEC_WIDE_AES_TARGET __attribute__((target("aes,sse4.1,avx512f,avx512bw,vaes")))

bool cpuHasWideAes() {
    static const bool has = __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw");
    return has;
}

template <size_t N>
CODEC_WIDE_AES_TARGET void counterGroupWide(const __m512i* k, __m512i& counters, __m512i step,
                                            const uint8_t* in, uint8_t* out) {
    __m512i s[N];
    for (size_t l = 0; l < N; l++) {
        s[l] = _mm512_xor_si512(counters, k[0]);
        counters = _mm512_add_epi16(counters, step);
    }
    for (int r = 1; r < 10; r++)
        for (size_t l = 0; l < N; l++) s[l] = _mm512_aesenc_epi128(s[l], k[r]);
    for (size_t l = 0; l < N; l++) {
        s[l] = _mm512_aesenclast_epi128(s[l], k[10]);
        const __m512i data = _mm512_loadu_si512(in + 64 * l);
        _mm512_storeu_si512(out + 64 * l, _mm512_xor_si512(s[l], data));
    }
}

CODEC_WIDE_AES_TARGET void counterBlocksWide(const uint8_t* rounds, const uint8_t* nonceBytes, size_t first,
                                             const uint8_t* in, uint8_t* out, size_t blocks) {
    __m512i k[11];
    for (int i = 0; i < 11; i++)
        k[i] = _mm512_maskz_broadcast_i32x4(
            0xffff, _mm_load_si128(reinterpret_cast<const __m128i*>(rounds + 16 * i)));
    const auto start = uint16_t(nonceBytes[4] | (nonceBytes[5] << 8));
    const __m128i nonce = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nonceBytes));
    // Register lane j holds block first + j's counter; the 16-bit adds wrap
    // within the counter's own bytes, as the narrow path's do.
    __m512i counters =
        _mm512_maskz_broadcast_i32x4(0xffff, _mm_insert_epi16(nonce, int(uint16_t(start + first)), 2));
    counters = _mm512_add_epi16(counters, _mm512_set_epi16(0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                                           0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i step = _mm512_set_epi16(0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0,
                                          0, 0, 0, 0, 0, 0, 4, 0, 0);
    size_t b = 0;
    for (; b + 32 <= blocks; b += 32) counterGroupWide<8>(k, counters, step, in + 16 * b, out + 16 * b);
    for (; b + 4 <= blocks; b += 4) counterGroupWide<1>(k, counters, step, in + 16 * b, out + 16 * b);
    OPENSSL_cleanse(k, sizeof k);
    if (b < blocks) counterBlocks(rounds, nonceBytes, first + b, in + 16 * b, out + 16 * b, blocks - b);
}

// Block `offset` of four buffers, one to a lane.
CODEC_WIDE_AES_TARGET __m512i gatherLanes(const uint8_t* const* p, size_t offset) {
    __m512i v = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + offset)));
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + offset)), 1);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + offset)), 2);
    return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + offset)), 3);
}

// 16 CBC chains, four a register, one round of every register before the
// next round: four registers in flight, where eight narrow blocks left the
// wide unit half idle.
CODEC_WIDE_AES_TARGET void chainsWide(const uint8_t* rounds, const uint8_t* const* data, size_t blocks,
                                      const uint8_t* const* nonces, uint8_t* const* out) {
    constexpr size_t kRegisters = 4;
    __m512i k[11];
    for (int i = 0; i < 11; i++)
        k[i] = _mm512_maskz_broadcast_i32x4(
            0xffff, _mm_load_si128(reinterpret_cast<const __m128i*>(rounds + 16 * i)));
    __m512i s[kRegisters];
    for (size_t l = 0; l < kRegisters; l++) s[l] = gatherLanes(nonces + 4 * l, 0);
    for (size_t b = 0; b <= blocks; b++) {
        for (size_t l = 0; l < kRegisters; l++) {
            if (b > 0) s[l] = _mm512_xor_si512(s[l], gatherLanes(data + 4 * l, 16 * (b - 1)));
            s[l] = _mm512_xor_si512(s[l], k[0]);
        }
        for (int r = 1; r < 10; r++)
            for (size_t l = 0; l < kRegisters; l++) s[l] = _mm512_aesenc_epi128(s[l], k[r]);
        for (size_t l = 0; l < kRegisters; l++) s[l] = _mm512_aesenclast_epi128(s[l], k[10]);
    }
    for (size_t l = 0; l < kRegisters; l++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * l]),
                         _mm512_maskz_extracti32x4_epi32(0xf, s[l], 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * l + 1]),
                         _mm512_maskz_extracti32x4_epi32(0xf, s[l], 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * l + 2]),
                         _mm512_maskz_extracti32x4_epi32(0xf, s[l], 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * l + 3]),
                         _mm512_maskz_extracti32x4_epi32(0xf, s[l], 3));
    }
    OPENSSL_cleanse(k, sizeof k);
}
#endif

// The widest units keys set from now on may take.
std::atomic<uint8_t> gUnitsCap{uint8_t(SqlCodecUnits::Wide)};

} // namespace

SqlCodecUnits sqlCodecUnitsAvailable() {
#if defined(__x86_64__)
    if (cpuHasAes()) return cpuHasWideAes() ? SqlCodecUnits::Wide : SqlCodecUnits::Narrow;
#endif
    return SqlCodecUnits::Library;
}

SqlCodecUnits capSqlCodecUnits(SqlCodecUnits cap) {
    return SqlCodecUnits(gUnitsCap.exchange(uint8_t(cap)));
}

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
#if defined(__x86_64__)
    const auto units = std::min(sqlCodecUnitsAvailable(), SqlCodecUnits(gUnitsCap.load()));
    if (units != SqlCodecUnits::Library) {
        expandKey(bytes_.data(), rounds_.data());
        hasRounds_ = true;
        wide_ = units == SqlCodecUnits::Wide;
    }
#endif
    generation_ = ++gKeyGenerations;
}

void SqlCodecKey::clear() {
    // Freeing a context cleanses its key schedule.
    EVP_CIPHER_CTX_free(blocks_);
    EVP_CIPHER_CTX_free(chain_);
    blocks_ = nullptr;
    chain_ = nullptr;
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    OPENSSL_cleanse(rounds_.data(), rounds_.size());
    hasRounds_ = false;
    wide_ = false;
    length_ = 0;
    generation_ = ++gKeyGenerations;
}

void SqlCodecKey::encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) const {
    int n = 0;
    if (EVP_EncryptUpdate(blocks_, out, &n, in, int(blocks * 16)) != 1) abort();
}

void SqlCodecKey::counterXor(const uint8_t* nonce, size_t first, const uint8_t* in, uint8_t* out,
                             size_t blocks) const {
#if defined(__x86_64__)
    if (hasRounds_) {
        if (wide_)
            counterBlocksWide(rounds_.data(), nonce, first, in, out, blocks);
        else
            counterBlocks(rounds_.data(), nonce, first, in, out, blocks);
        return;
    }
#endif
    // The counters laid in a buffer and encrypted in place, then xored in.
    thread_local std::vector<uint8_t> stream;
    stream.resize(blocks * 16);
    const auto start = uint16_t(nonce[4] | (nonce[5] << 8));
    for (size_t k = 0; k < blocks; k++) {
        uint8_t* c = stream.data() + k * 16;
        memcpy(c, nonce, 16);
        const auto v = uint16_t(start + first + k);
        c[4] = uint8_t(v & 0xff);
        c[5] = uint8_t(v >> 8);
    }
    encryptBlocks(stream.data(), stream.data(), blocks);
    if (out != in) memmove(out, in, blocks * 16);
    xorInto(out, stream.data(), blocks * 16);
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

void SqlCodecKey::macMany(const uint8_t* const* data, size_t length, const uint8_t* const* nonces,
                          uint8_t* const* out, size_t count) const {
#if defined(__x86_64__)
    if (hasRounds_) {
        const size_t blocks = length / 16;
        // Groups of 16 on the wide instructions, of 8, then of 4, 2 and 1
        // for what is left.
        size_t i = 0;
        if (wide_)
            for (; i + 16 <= count; i += 16)
                chainsWide(rounds_.data(), data + i, blocks, nonces + i, out + i);
        for (; i + 8 <= count; i += 8) chains<8>(rounds_.data(), data + i, blocks, nonces + i, out + i);
        if (i + 4 <= count) {
            chains<4>(rounds_.data(), data + i, blocks, nonces + i, out + i);
            i += 4;
        }
        if (i + 2 <= count) {
            chains<2>(rounds_.data(), data + i, blocks, nonces + i, out + i);
            i += 2;
        }
        if (i < count) chains<1>(rounds_.data(), data + i, blocks, nonces + i, out + i);
        return;
    }
#endif
    for (size_t i = 0; i < count; i++) mac(data[i], length, nonces[i], out[i]);
}

bool SqlPageCodec::canEncrypt(int pageSize, int reserved) {
    int usable = pageSize - reserved;
    return reserved >= kReservedBytes && usable > 0 && usable % 16 == 0;
}

void SqlPageCodec::encode(const SqlCodecKey& key, const uint8_t* page, uint8_t* out, int pageSize,
                          int reserved, uint32_t pageNumber) {
    encodeMany(key, &page, &out, &pageNumber, 1, pageSize, reserved);
}

bool SqlPageCodec::decode(const SqlCodecKey& key, uint8_t* page, int pageSize, int reserved,
                          uint32_t pageNumber) {
    bool ok = false;
    decodeMany(key, &page, &pageNumber, 1, pageSize, reserved, &ok);
    return ok;
}

void SqlPageCodec::encodeMany(const SqlCodecKey& key, const uint8_t* const* pages, uint8_t* const* outs,
                              const uint32_t* pageNumbers, size_t count, int pageSize, int reserved) {
    auto usable = size_t(pageSize - reserved);
    size_t covered = usable + kMacBytes;
    for (size_t first = 0; first < count; first += kBatch) {
        const size_t n = std::min(kBatch, count - first);
        const uint8_t* const* page = pages + first;
        uint8_t* const* out = outs + first;
        const uint8_t* nonces[kBatch];
        uint8_t tags[kBatch][kMacBytes];
        uint8_t* tagOut[kBatch];
        for (size_t i = 0; i < n; i++) {
            uint8_t* nonce = out[i] + covered;
            freshNonce(nonce);
            nonces[i] = nonce;
            tagOut[i] = tags[i];
        }
        key.macMany(page, usable, nonces, tagOut, n);
        for (size_t i = 0; i < n; i++) {
            key.counterXor(nonces[i], 0, page[i], out[i], usable / 16);
            key.counterXor(nonces[i], usable / 16, tags[i], out[i] + usable, 1);
            // Reserved bytes past the nonce pass as they are.
            size_t tail = covered + kNonceBytes;
            memcpy(out[i] + tail, page[i] + tail, size_t(pageSize) - tail);
            if (pageNumbers[first + i] == 1)
                memcpy(out[i] + kPlainHeaderStart, page[i] + kPlainHeaderStart,
                       kPlainHeaderEnd - kPlainHeaderStart);
        }
    }
}

void SqlPageCodec::decodeMany(const SqlCodecKey& key, uint8_t* const* pages, const uint32_t* pageNumbers,
                              size_t count, int pageSize, int reserved, bool* ok) {
    auto usable = size_t(pageSize - reserved);
    size_t covered = usable + kMacBytes;
    for (size_t first = 0; first < count; first += kBatch) {
        const size_t n = std::min(kBatch, count - first);
        uint8_t* const* page = pages + first;
        const uint8_t* nonces[kBatch];
        const uint8_t* plain[kBatch];
        uint8_t expected[kBatch][kMacBytes];
        uint8_t* expectedOut[kBatch];
        for (size_t i = 0; i < n; i++) {
            const uint8_t* nonce = page[i] + covered;
            const bool pageOne = pageNumbers[first + i] == 1;
            uint8_t header[kPlainHeaderEnd - kPlainHeaderStart];
            if (pageOne) memcpy(header, page[i] + kPlainHeaderStart, sizeof header);
            key.counterXor(nonce, 0, page[i], page[i], covered / 16);
            if (pageOne) memcpy(page[i] + kPlainHeaderStart, header, sizeof header);
            nonces[i] = nonce;
            plain[i] = page[i];
            expectedOut[i] = expected[i];
        }
        key.macMany(plain, usable, nonces, expectedOut, n);
        for (size_t i = 0; i < n; i++)
            ok[first + i] = CRYPTO_memcmp(expected[i], page[i] + usable, kMacBytes) == 0;
    }
}

} // namespace player::sql
