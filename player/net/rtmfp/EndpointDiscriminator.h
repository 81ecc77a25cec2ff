// Who a session is opened to, and who a certificate names: an option list
// holding a peer id (the SHA-256 of a certificate's canonical part), a host
// name and ancillary data (the player puts a connection's "rtmfp:" address
// there). Empty ancillary data is present and means something; a missing
// field is null.
#pragma once

#include <cstdint>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class RtmfpCertificate;

class EndpointDiscriminator : public RefObject {
public:
    static constexpr uint8_t kPeerIdOption = 0x0F;
    static constexpr uint8_t kHostnameOption = 0x00;
    static constexpr uint8_t kAncillaryOption = 0x0A;

    EndpointDiscriminator() = default;
    ~EndpointDiscriminator() override { clear(); }

    void clear();
    // Null clears and answers 1; otherwise an even count of hex digits of
    // either case. Anything else answers 0 and leaves no peer id.
    int setPeerIdText(const char* text);
    // A copy; null clears.
    void setPeerId(const uint8_t* bytes, uint32_t length);
    // A copy kept with its NUL; null clears.
    void setHostname(const char* text);
    // A copy (a zero length keeps an empty value); null clears.
    void setAncillaryData(const uint8_t* bytes, uint32_t length);
    // The peer id of the certificate's canonical part, an empty ancillary
    // value when it accepts ancillary data, and its host name.
    int setFromCertificate(const RtmfpCertificate* certificate);
    // Options to the end: 0x0F peer id, 0x0A ancillary data, 0x00 host name;
    // others and markers skipped. A malformed option answers 0 (the fields
    // read before it stay).
    int parse(const uint8_t* bytes, uint32_t length);
    // Appends peer id, host name (without NUL) and ancillary data, each when
    // present; on failure out keeps its old length.
    int encode(Blob* out) const;

    // Lower-case hex, made on first use; null without a peer id.
    const char* peerIdText() const;
    const uint8_t* peerIdBytes(uint32_t* length) const;
    const Blob* peerId() const { return peerId_; }
    // NUL-terminated, or null.
    const char* hostname() const;
    const Blob* ancillary() const { return ancillary_; }

private:
    static void replace(Ref<Blob>& field, const void* bytes, uint32_t length);

    Ref<Blob> peerId_;
    mutable Ref<Blob> peerIdText_;
    Ref<Blob> hostname_;
    Ref<Blob> ancillary_;
};

// The library's other name for the same type.
using EndpointDescriptor = EndpointDiscriminator;

} // namespace rtmfp
