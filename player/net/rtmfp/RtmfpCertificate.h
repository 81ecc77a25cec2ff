// A parsed endpoint certificate: an option list whose canonical part (up to
// the first marker) names the endpoint's Diffie–Hellman groups or static
// public keys, extra randomness, whether it accepts ancillary data, a host
// name and the endpoint's Ed25519 signing key. The peer id is the SHA-256 of
// the canonical part, so it commits to the signing key.
#pragma once

#include <cstdint>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class RtmfpCertificate : public RefObject {
public:
    // Option types of the canonical part.
    static constexpr uint8_t kHostnameOption = 0x00;
    static constexpr uint8_t kAncillaryOption = 0x0A;
    static constexpr uint8_t kExtraRandomnessOption = 0x0E;
    static constexpr uint8_t kGroupOption = 0x15;
    static constexpr uint8_t kStaticKeyOption = 0x1D;
    // The 32-byte Ed25519 public key the endpoint signs its keyings with.
    static constexpr uint8_t kSigningKeyOption = 0x20;

    // flags()
    static constexpr uint8_t kAcceptsAncillary = 0x01;
    static constexpr uint8_t kHasStaticKeys = 0x02;
    static constexpr uint8_t kGroup2 = 0x04;
    static constexpr uint8_t kGroup5 = 0x08;
    static constexpr uint8_t kGroup14 = 0x10;
    static constexpr uint8_t kHasSigningKey = 0x20;

    static constexpr uint32_t kSigningKeyLength = 32;

    RtmfpCertificate() = default;
    ~RtmfpCertificate() override;

    // Resets, copies the bytes and reads the canonical part; a malformed
    // length, type or group number answers 0.
    int parse(const uint8_t* bytes, uint32_t length);
    void reset();

    // The static public key for group 2, 5 or 14, or null.
    const uint8_t* staticKey(int group, uint32_t* length) const;
    int supportsGroup(int group) const;
    // preferred when both support it, else the first of 14, 5, 2 both
    // support, else -1.
    int chooseGroup(const RtmfpCertificate* other, int preferred) const;
    // The 32-byte signing key, or null.
    const uint8_t* signingKey() const;

    const Blob* bytes() const { return bytes_; }
    uint32_t canonicalLength() const { return canonicalLength_; }
    // NUL-terminated, or null.
    const char* hostname() const;
    uint8_t flags() const { return flags_; }

private:
    struct KeySpan {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    static int groupSlot(int group);

    Ref<Blob> bytes_;
    uint32_t canonicalLength_ = 0;
    Ref<Blob> hostname_;
    KeySpan staticKeys_[3];
    KeySpan signingKey_;
    uint8_t flags_ = 0;
};

using Certificate = RtmfpCertificate;

// Walks an option list: calls visit(type, value, valueLength, offset of
// the option) for each option that has a type, visitMarker for markers; a
// visitor answering 0 stops the walk with 1. Answers 0 for a malformed
// option (a VLU or value running past the end).
struct OptionVisitor {
    virtual ~OptionVisitor() = default;
    virtual int option(uint64_t type, const uint8_t* value, uint32_t length, uint32_t offset) = 0;
    virtual int marker(uint32_t offset) {
        (void)offset;
        return 1;
    }
};
int walkOptions(const uint8_t* bytes, uint32_t length, OptionVisitor& visitor);

} // namespace rtmfp
