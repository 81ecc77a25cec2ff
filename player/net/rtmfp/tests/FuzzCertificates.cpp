// Certificates and endpoint discriminators are outside input: any bytes
// parse or are refused, every query of a parsed certificate stays inside its
// bytes, and a parsed discriminator encodes to options that parse back to
// the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "player/net/rtmfp/EndpointDiscriminator.h"
#include "player/net/rtmfp/RtmfpCertificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rtmfp::fuzzing::ensureHeap();
    if (size > 1 << 16) return 0;
    uint32_t length = uint32_t(size);
    {
        rtmfp::RtmfpCertificate cert;
        if (cert.parse(data, length)) {
            if (cert.canonicalLength() > length) std::abort();
            for (int group : {2, 5, 14, 1, -1}) {
                uint32_t keyLength = 0;
                const uint8_t* key = cert.staticKey(group, &keyLength);
                const uint8_t* base = cert.bytes()->bytes();
                if (key && (key < base || key + keyLength > base + length)) std::abort();
                cert.supportsGroup(group);
            }
            if (cert.signingKey() && cert.signingKey() + 32 > cert.bytes()->bytes() + length) std::abort();
            if (cert.hostname()) (void)std::strlen(cert.hostname());
            cert.chooseGroup(&cert, 14);
            rtmfp::EndpointDiscriminator id;
            if (!id.setFromCertificate(&cert) || std::strlen(id.peerIdText()) != 64) std::abort();
        }
    }
    rtmfp::EndpointDiscriminator d;
    if (d.parse(data, length)) {
        rtmfp::Blob encoded;
        if (!d.encode(&encoded)) std::abort();
        rtmfp::EndpointDiscriminator back;
        if (!back.parse(encoded.bytes(), encoded.length())) std::abort();
        if ((d.peerId() == nullptr) != (back.peerId() == nullptr) ||
            (d.peerId() && !d.peerId()->equals(back.peerId())))
            std::abort();
        if ((d.ancillary() == nullptr) != (back.ancillary() == nullptr)) std::abort();
        if (d.peerIdText()) (void)std::strlen(d.peerIdText());
    }
    return 0;
}
