// Keying and packet protection of the protocol. BM_Keying: one whole keying
// per iteration, both sides, with the signatures a handshake makes and
// checks (initiator keying and its signature, the responder's check, keying
// and signature, the initiator's check and completion), per group.
// BM_Protect*: one 1,195-byte packet protected by one session and
// unprotected by the other (sequence number, 10-byte HMAC), beside the bare
// libcrypto calls that do the same cipher and MAC work, in the same run.
#include <benchmark/benchmark.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/rtmfp/RtmfpCrypto.h"

namespace {

constexpr uint32_t kPacket = 1195;

std::vector<uint8_t> ownCertificate(rtmfp::RtmfpCryptoAdapter& c) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    c.copyOwnCertificate(&bytes, &length);
    std::vector<uint8_t> out(bytes, bytes + length);
    player::fixedAllocFree(bytes);
    return out;
}

struct Pair {
    rtmfp::RtmfpCryptoAdapter a{1, nullptr, nullptr};
    rtmfp::RtmfpCryptoAdapter b{1, nullptr, nullptr};
    rtmfp::RtmfpCertificate* certA = nullptr; // as b reads it
    rtmfp::RtmfpCertificate* certB = nullptr;
    explicit Pair(int group) {
        a.preferredGroup = b.preferredGroup = group;
        std::vector<uint8_t> bytes = ownCertificate(a);
        certA = b.parseCertificate(bytes.data(), uint32_t(bytes.size()));
        bytes = ownCertificate(b);
        certB = a.parseCertificate(bytes.data(), uint32_t(bytes.size()));
    }
    ~Pair() {
        b.releaseCertificate(certA);
        a.releaseCertificate(certB);
    }
    // One keying; the sessions are handed back.
    bool key(rtmfp::SessionCrypto** si, rtmfp::SessionCrypto** sr) {
        uint8_t *ic = nullptr, *rc = nullptr, *sigI = nullptr, *sigR = nullptr;
        uint32_t icLength = 0, rcLength = 0, sigILength = 0, sigRLength = 0;
        bool ok = a.makeInitiatorKeying(certB, si, &ic, &icLength) &&
                  a.sign(ic, icLength, &sigI, &sigILength) &&
                  b.verifySignature(certA, ic, icLength, sigI, sigILength) &&
                  b.makeResponderKeying(certA, ic, icLength, sr, &rc, &rcLength) &&
                  b.sign(rc, rcLength, &sigR, &sigRLength) &&
                  a.verifySignature(certB, rc, rcLength, sigR, sigRLength) &&
                  a.completeInitiatorKeyAgreement(certB, rc, rcLength, *si);
        for (uint8_t* block : {ic, rc, sigI, sigR}) player::fixedAllocFree(block);
        return ok;
    }
};

void BM_Keying(benchmark::State& state) {
    benchsupport::benchHeap(1024);
    int group = int(state.range(0));
    Pair pair(group);
    for (auto _ : state) {
        rtmfp::SessionCrypto *si = nullptr, *sr = nullptr;
        if (!pair.key(&si, &sr)) state.SkipWithError("keying failed");
        rtmfp::releaseObject(si);
        rtmfp::releaseObject(sr);
    }
    state.SetLabel("group " + std::to_string(group));
}
BENCHMARK(BM_Keying)->Arg(2)->Arg(5)->Arg(14)->Unit(benchmark::kMicrosecond);

void BM_ProtectUnprotect(benchmark::State& state) {
    benchsupport::benchHeap(1024);
    Pair pair(2);
    rtmfp::SessionCrypto *si = nullptr, *sr = nullptr;
    if (!pair.key(&si, &sr)) {
        state.SkipWithError("keying failed");
        return;
    }
    std::vector<uint8_t> packet(kPacket, 0x5A), wire(kPacket + rtmfp::SessionCrypto::kMaxOverhead),
        back(wire.size());
    for (auto _ : state) {
        uint32_t length = uint32_t(wire.size());
        uint32_t backLength = uint32_t(back.size());
        if (!si->encrypt(packet.data(), kPacket, wire.data(), &length) ||
            !sr->decrypt(wire.data(), length, back.data(), &backLength))
            state.SkipWithError("protection failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
    rtmfp::releaseObject(si);
    rtmfp::releaseObject(sr);
}
BENCHMARK(BM_ProtectUnprotect);

// The same work with libcrypto alone: pad, AES-128-CBC with a zero IV,
// HMAC-SHA-256 of the ciphertext; then the MAC check and decryption.
void BM_ProtectUnprotectBareLibcrypto(benchmark::State& state) {
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, macKey[32] = {7};
    uint8_t zero[16] = {};
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(enc, EVP_aes_128_cbc(), nullptr, key, zero, 1);
    EVP_CipherInit_ex(dec, EVP_aes_128_cbc(), nullptr, key, zero, 0);
    EVP_CIPHER_CTX_set_padding(enc, 0);
    EVP_CIPHER_CTX_set_padding(dec, 0);
    HMAC_CTX* sendMac = HMAC_CTX_new();
    HMAC_CTX* receiveMac = HMAC_CTX_new();
    HMAC_Init_ex(sendMac, macKey, 32, EVP_sha256(), nullptr);
    HMAC_Init_ex(receiveMac, macKey, 32, EVP_sha256(), nullptr);
    std::vector<uint8_t> packet(kPacket, 0x5A), wire(kPacket + 64), back(wire.size());
    const uint32_t body = (2 + kPacket + 15) / 16 * 16;
    for (auto _ : state) {
        wire[0] = 0x01;
        wire[1] = 0x02;
        std::memcpy(wire.data() + 2, packet.data(), kPacket);
        std::memset(wire.data() + 2 + kPacket, 0xFF, body - 2 - kPacket);
        int written = 0;
        EVP_CipherInit_ex(enc, nullptr, nullptr, nullptr, zero, -1);
        EVP_CipherUpdate(enc, wire.data(), &written, wire.data(), int(body));
        uint8_t mac[32], check[32];
        unsigned int macLength = 0;
        HMAC_Init_ex(sendMac, nullptr, 0, nullptr, nullptr);
        HMAC_Update(sendMac, wire.data(), body);
        HMAC_Final(sendMac, mac, &macLength);
        std::memcpy(wire.data() + body, mac, 10);
        HMAC_Init_ex(receiveMac, nullptr, 0, nullptr, nullptr);
        HMAC_Update(receiveMac, wire.data(), body);
        HMAC_Final(receiveMac, check, &macLength);
        if (CRYPTO_memcmp(check, wire.data() + body, 10) != 0) state.SkipWithError("mac");
        EVP_CipherInit_ex(dec, nullptr, nullptr, nullptr, zero, -1);
        EVP_CipherUpdate(dec, back.data(), &written, wire.data(), int(body));
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
    HMAC_CTX_free(sendMac);
    HMAC_CTX_free(receiveMac);
}
BENCHMARK(BM_ProtectUnprotectBareLibcrypto);

} // namespace

BENCHMARK_MAIN();
