// Packet protection's primitives per packet (1,195 bytes, padded to 75 AES
// blocks): AES-128-CBC and HMAC-SHA-256 through the library's objects beside
// the bare libcrypto calls that do the same work, in the same run; then the
// public-key computation of Diffie–Hellman in groups 2, 5 and 14. "allocs"
// counts libcrypto's and the C++ heap's allocations per packet.
#include <benchmark/benchmark.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/net/p2p/crypto/AesCipher.h"
#include "player/net/p2p/crypto/DiffieHellman.h"
#include "player/net/p2p/crypto/Sha256.h"

namespace {

std::atomic<uint64_t> gAllocations{0};

void* countedMalloc(size_t size, const char*, int) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void* countedRealloc(void* p, size_t size, const char*, int) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::realloc(p, size);
}
void countedFree(void* p, const char*, int) {
    std::free(p);
}
const bool gCountingLibcrypto = CRYPTO_set_mem_functions(countedMalloc, countedRealloc, countedFree) == 1;

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

constexpr uint32_t kBlocks = 75;
constexpr uint32_t kPacket = 1195;

struct Packet {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kBlocks * 16, 0x5A);
    uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t chaining[16] = {};
};

void reportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs"] = double(gAllocations.load() - before) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}

void BM_AesCbcThroughAesCipher(benchmark::State& state) {
    benchsupport::benchHeap(1024);
    Packet packet;
    rtmfp::AesCipher cipher;
    cipher.setKey(packet.key, 0, 0);
    uint64_t before = gAllocations.load();
    for (auto _ : state) {
        cipher.cbcEncrypt(packet.chaining, packet.bytes.data(), kBlocks, packet.bytes.data());
        benchmark::DoNotOptimize(packet.bytes.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_AesCbcThroughAesCipher);

void BM_AesCbcBareLibcrypto(benchmark::State& state) {
    Packet packet;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, packet.key, packet.chaining, 1);
    EVP_CIPHER_CTX_set_padding(context, 0);
    uint64_t before = gAllocations.load();
    for (auto _ : state) {
        int written = 0;
        EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, packet.chaining, -1);
        EVP_CipherUpdate(context, packet.bytes.data(), &written, packet.bytes.data(), int(kBlocks * 16));
        std::memcpy(packet.chaining, packet.bytes.data() + kBlocks * 16 - 16, 16);
        benchmark::DoNotOptimize(packet.bytes.data());
    }
    reportAllocations(state, before);
    EVP_CIPHER_CTX_free(context);
}
BENCHMARK(BM_AesCbcBareLibcrypto);

void BM_HmacThroughHmacSha256(benchmark::State& state) {
    benchsupport::benchHeap(1024);
    Packet packet;
    rtmfp::HmacSha256 mac;
    mac.setKey(packet.key, 32);
    uint8_t out[32];
    uint64_t before = gAllocations.load();
    for (auto _ : state) {
        mac.restart();
        mac.update(packet.bytes.data(), kPacket);
        mac.finish(out);
        benchmark::DoNotOptimize(out);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_HmacThroughHmacSha256);

void BM_HmacBareLibcryptoContext(benchmark::State& state) {
    Packet packet;
    HMAC_CTX* context = HMAC_CTX_new();
    HMAC_Init_ex(context, packet.key, 32, EVP_sha256(), nullptr);
    uint8_t out[32];
    unsigned int length = 0;
    uint64_t before = gAllocations.load();
    for (auto _ : state) {
        HMAC_Init_ex(context, nullptr, 0, nullptr, nullptr);
        HMAC_Update(context, packet.bytes.data(), kPacket);
        HMAC_Final(context, out, &length);
        benchmark::DoNotOptimize(out);
    }
    reportAllocations(state, before);
    HMAC_CTX_free(context);
}
BENCHMARK(BM_HmacBareLibcryptoContext);

void BM_HmacBareLibcryptoOneShot(benchmark::State& state) {
    Packet packet;
    uint8_t out[32];
    unsigned int length = 0;
    uint64_t before = gAllocations.load();
    for (auto _ : state) {
        HMAC(EVP_sha256(), packet.key, 32, packet.bytes.data(), kPacket, out, &length);
        benchmark::DoNotOptimize(out);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_HmacBareLibcryptoOneShot);

// The MODP primes of groups 2 (RFC 2409), 5 and 14 (RFC 3526).
const char* const kGroupPrimes[] = {
    // group 2, 1,024 bits
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF",
    // group 5, 1,536 bits
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF",
    // group 14, 2,048 bits
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF",
};

void BM_DiffieHellmanPublicKey(benchmark::State& state) {
    benchsupport::benchHeap(1024);
    std::string hex = kGroupPrimes[state.range(0)];
    std::vector<uint8_t> prime;
    for (size_t i = 0; i < hex.size(); i += 2)
        prime.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    rtmfp::DefaultRandom random;
    for (auto _ : state) {
        rtmfp::DiffieHellman dh;
        dh.setGenerator(2);
        dh.setPrime(prime.data(), uint32_t(prime.size()));
        dh.generatePrivateKey(uint32_t(prime.size()), &random);
        benchmark::DoNotOptimize(dh.publicKey(nullptr));
    }
    state.SetLabel(state.range(0) == 0 ? "group 2" : state.range(0) == 1 ? "group 5" : "group 14");
}
BENCHMARK(BM_DiffieHellmanPublicKey)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
