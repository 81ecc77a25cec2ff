// Protected packets are outside input: any bytes given to a session's
// decryption, under the default keys (checksum) and under fixed session keys
// with HMAC and sequence numbers, are refused or give a plaintext that fits
// in the packet, and a packet the session protects still reads back
// afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/rtmfp/RtmfpCrypto.h"

namespace {

// Fixed keys: both ends' random bytes from one seeded generator.
class FixedRandom : public rtmfp::RandomSource {
public:
    int fill(uint8_t* buffer, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) buffer[i] = uint8_t(generator_.next() >> 5);
        return 1;
    }

private:
    rtmfp::ParkMillerRandom generator_;
};

// Made once and kept for the process (reachable from here).
struct Keys {
    rtmfp::RtmfpCryptoAdapter* crypto;
    rtmfp::RtmfpCryptoAdapter* peer;
    rtmfp::RtmfpCertificate* own;
    rtmfp::RtmfpCertificate* far;
    rtmfp::SessionCrypto* sender;
    rtmfp::SessionCrypto* receiver;
};

Keys& keys() {
    static Keys made = [] {
        rtmfp::fuzzing::ensureHeap();
        auto* random = new FixedRandom;
        Keys k;
        k.crypto = new rtmfp::RtmfpCryptoAdapter(1, nullptr, random);
        auto* peer = k.peer = new rtmfp::RtmfpCryptoAdapter(1, nullptr, random);
        k.crypto->preferredGroup = peer->preferredGroup = 2;
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        rtmfp::RtmfpCertificate* own = k.own = k.crypto->copyCertificate(&k.crypto->certificate());
        rtmfp::RtmfpCertificate* far = k.far = k.crypto->copyCertificate(&peer->certificate());
        if (!k.crypto->makeInitiatorKeying(far, &k.sender, &bytes, &length)) std::abort();
        std::vector<uint8_t> component(bytes, bytes + length);
        player::fixedAllocFree(bytes);
        if (!peer->makeResponderKeying(own, component.data(), uint32_t(component.size()), &k.receiver, &bytes,
                                       &length) ||
            !k.crypto->completeInitiatorKeyAgreement(far, bytes, length, k.sender))
            std::abort();
        player::fixedAllocFree(bytes);
        return k;
    }();
    return made;
}

void decryptAny(rtmfp::SessionCrypto* s, const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out(input.size());
    uint32_t length = uint32_t(out.size());
    if (s->decrypt(input.data(), uint32_t(input.size()), out.data(), &length) && length > input.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Keys& k = keys();
    if (size > 1 << 16) return 0;
    std::vector<uint8_t> input(data, data + size);
    decryptAny(k.crypto->defaultSessionCrypto(), input);
    decryptAny(k.receiver, input);
    // The session still works.
    uint8_t plain[20] = {1, 2, 3};
    uint8_t packet[20 + rtmfp::SessionCrypto::kMaxOverhead];
    uint32_t length = sizeof packet;
    if (!k.sender->encrypt(plain, sizeof plain, packet, &length)) std::abort();
    uint8_t back[sizeof packet];
    uint32_t backLength = sizeof back;
    if (!k.receiver->decrypt(packet, length, back, &backLength) ||
        std::memcmp(back, plain, sizeof plain) != 0)
        std::abort();
    return 0;
}
