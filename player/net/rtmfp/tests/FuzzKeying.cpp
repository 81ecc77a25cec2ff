// The far end's key component is outside input: any bytes handed to the
// responder's keying maker (as an initiator's component) and to the
// initiator's completion (as a responder's component) are used or refused,
// never read past their end. The crypto objects are made once; their keys
// are random, which changes nothing about the parsing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/rtmfp/RtmfpCrypto.h"

namespace {

struct Ends {
    rtmfp::RtmfpCryptoAdapter* initiator;
    rtmfp::RtmfpCryptoAdapter* responder;
    rtmfp::RtmfpCertificate* initiatorCert; // as the responder sees it
    rtmfp::RtmfpCertificate* responderCert;
};

rtmfp::RtmfpCertificate* farCopy(rtmfp::RtmfpCryptoAdapter& of, rtmfp::RtmfpCryptoAdapter& reader) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    of.copyOwnCertificate(&bytes, &length);
    rtmfp::RtmfpCertificate* cert = reader.parseCertificate(bytes, length);
    player::fixedAllocFree(bytes);
    return cert;
}

Ends& ends() {
    static Ends made = [] {
        rtmfp::fuzzing::ensureHeap();
        Ends e;
        e.initiator = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
        e.responder = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
        // Group 2 keeps each run cheap; the options are read the same way.
        e.initiator->preferredGroup = e.responder->preferredGroup = 2;
        e.initiatorCert = farCopy(*e.initiator, *e.responder);
        e.responderCert = farCopy(*e.responder, *e.initiator);
        return e;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ends& e = ends();
    if (size > 4096) return 0;
    // A private copy of exactly the input's length, so that any read past
    // the end is caught.
    std::vector<uint8_t> input(data, data + size);
    rtmfp::SessionCrypto* session = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (e.responder->makeResponderKeying(e.initiatorCert, input.data(), uint32_t(size), &session, &bytes,
                                         &length)) {
        rtmfp::Ref<rtmfp::SessionCrypto> held = rtmfp::Ref<rtmfp::SessionCrypto>::adopt(session);
        if (!bytes || !session->isKeyed()) std::abort();
        player::fixedAllocFree(bytes);
    }
    session = nullptr;
    if (!e.initiator->makeInitiatorKeying(e.responderCert, &session, &bytes, &length)) std::abort();
    rtmfp::Ref<rtmfp::SessionCrypto> held = rtmfp::Ref<rtmfp::SessionCrypto>::adopt(session);
    player::fixedAllocFree(bytes);
    if (e.initiator->completeInitiatorKeyAgreement(e.responderCert, input.data(), uint32_t(size), session) &&
        !session->isKeyed())
        std::abort();
    return 0;
}
