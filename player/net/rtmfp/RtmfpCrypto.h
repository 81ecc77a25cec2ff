// The crypto object of an instance: the endpoint's certificate and identity,
// its Ed25519 signing key, the keying exchange (ephemeral or static
// Diffie–Hellman over groups 2, 5 and 14, session keys by HMAC-SHA-256, AES
// in CBC mode, HMAC and session sequence numbers on packets), the default
// keys of handshake packets, signatures, certificate checks with server
// pins, and the digests and random bytes the rest of the library uses.
//
// The endpoint requires HMAC and sequence numbers in both directions and
// prefers group 14; far ends that refuse them fail the keying. The default
// key only obscures handshake packets: it is public (every endpoint uses
// the same one) and protects nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/UInt256.h"
#include "player/net/p2p/crypto/RandomSource.h"
#include "player/net/rtmfp/EndpointDiscriminator.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/SessionCrypto.h"

namespace player {
struct ConfigSettings;
}

namespace rtmfp {

// The administrator's choices for the crypto object.
struct RtmfpCryptoSettings {
    static constexpr uint32_t kDefaultKeyLength = 16;
    // The built-in default key: the same on every endpoint.
    static const char kBuiltInDefaultKey[kDefaultKeyLength + 1];

    RtmfpCryptoSettings();
    // RTMFPDefaultSessionKey, RTMFPServerPin and RTMFPAllowUnpinnedServers
    // of the administrator file; a default key that is not 16 printable
    // ASCII characters and pins that do not read are left out.
    static RtmfpCryptoSettings fromConfig(const player::ConfigSettings& config);

    // 16 printable ASCII characters; 0 (and no change) for anything else.
    int setDefaultKey(const char* key);
    // "host:port" and the server's 64-digit peer id; 0 when either does not
    // read.
    int addServerPin(const char* hostPort, const char* peerIdText);
    // The pin of a server, or null.
    const uint8_t* pinFor(const char* hostPort) const;

    char defaultKey[kDefaultKeyLength + 1];
    bool allowUnpinnedServers = false;
    struct Pin {
        std::string hostPort;
        uint8_t peerId[32];
    };
    std::vector<Pin> pins;
};

class RtmfpCryptoAdapter : public RefObject {
public:
    // checkCertificate roles.
    static constexpr int kAsInitiator = 0; // the far end opened the session
    static constexpr int kAsResponder = 1; // this end opened it
    static constexpr uint8_t kEphemeralKeyOption = 0x0D;
    static constexpr uint8_t kStaticKeyInUseOption = 0x1D;
    static constexpr uint8_t kExtraRandomnessOption = 0x0E;
    static constexpr uint32_t kExtraRandomnessLength = 64;
    static constexpr uint32_t kStaticPrivateKeyLength = 16;

    // perSessionKeys 1: a certificate offering groups 2, 5 and 14 with a
    // fresh key pair per session; 0: one static group-2 key. Null random
    // makes a DefaultRandom, null settings the built-in ones. ready() tells
    // whether the keys could be made.
    RtmfpCryptoAdapter(int perSessionKeys, const char* hostname, RandomSource* random,
                       const RtmfpCryptoSettings* settings = nullptr);
    ~RtmfpCryptoAdapter() override;

    int ready() const { return ready_; }

    // A new block from fixedAllocAlloc in *bytes, freed by the caller with
    // fixedAllocFree; the session keys are retained for the caller.
    virtual int makeInitiatorKeying(const RtmfpCertificate* farCertificate, SessionCrypto** sessionCrypto,
                                    uint8_t** bytes, uint32_t* length);
    virtual int makeResponderKeying(const RtmfpCertificate* farCertificate, const uint8_t* initiatorComponent,
                                    uint32_t componentLength, SessionCrypto** sessionCrypto, uint8_t** bytes,
                                    uint32_t* length);

    virtual int completeInitiatorKeyAgreement(const RtmfpCertificate* farCertificate,
                                              const uint8_t* component, uint32_t length,
                                              SessionCrypto* session);
    virtual int copyNearNonce(uint8_t* buffer, uint32_t capacity, const SessionCrypto* session);
    virtual int copyFarNonce(uint8_t* buffer, uint32_t capacity, const SessionCrypto* session);
    virtual RtmfpCertificate* parseCertificate(const uint8_t* bytes, uint32_t length);
    virtual void releaseCertificate(RtmfpCertificate* certificate);
    virtual int copyOwnCertificate(uint8_t** bytes, uint32_t* length);
    // An Ed25519 signature (64 bytes) over data in a new fixedAllocAlloc
    // block.
    virtual int sign(const uint8_t* data, uint32_t length, uint8_t** signature, uint32_t* signatureLength);
    // 1 when signature is the far certificate's signing key's over data.
    virtual int verifySignature(const RtmfpCertificate* farCertificate, const uint8_t* data, uint32_t length,
                                const uint8_t* signature, uint32_t signatureLength);
    // A certificate is acceptable when it carries a signing key; a server
    // (reached by address, named serverHostPort "host:port") also when its
    // peer id is the pin configured for it, or when unpinned servers are
    // allowed and none is configured.
    virtual int checkCertificate(const RtmfpCertificate* certificate, int role, const char* serverHostPort);
    // True when a server reached by address is refused whatever it
    // presents: no pin names it and unpinned servers are not allowed.
    bool refusesUnpinned(const char* serverHostPort) const {
        return !settings_.allowUnpinnedServers && !settings_.pinFor(serverHostPort);
    }
    virtual SessionCrypto* defaultSessionCrypto();
    virtual void releaseIfNotDefault(SessionCrypto* session);
    // Null session: the default keys. *outLength is out's capacity on entry.
    virtual int encrypt(SessionCrypto* session, const uint8_t* plaintext, uint32_t length, uint8_t* out,
                        uint32_t* outLength);
    virtual int decrypt(SessionCrypto* session, const uint8_t* packet, uint32_t length, uint8_t* out,
                        uint32_t* outLength);
    virtual int sizeConstant() const { return 32; }
    virtual int compareCertificates(const RtmfpCertificate* farCertificate) const;
    virtual RtmfpCertificate* copyCertificate(const RtmfpCertificate* certificate);
    virtual int certificatesEqual(const RtmfpCertificate* a, const RtmfpCertificate* b) const;
    virtual int fillRandom(uint8_t* buffer, uint32_t count);
    virtual int hashSize() const { return 32; }
    virtual int computeSha256(const uint8_t* data, uint32_t length, uint8_t* out);
    virtual int computeHmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                  uint32_t length, uint8_t* out);
    virtual int encodeEndpointDescriptor(const EndpointDiscriminator* descriptor, uint8_t** bytes,
                                         uint32_t* length);
    virtual int makePeerIdOption(const RtmfpCertificate* certificate, uint8_t** bytes, uint32_t* length);
    virtual int isOwnIdentity(const uint8_t* descriptor, uint32_t length);
    virtual int identityMatches(const uint8_t* descriptor, uint32_t length,
                                const RtmfpCertificate* certificate);
    virtual int peerIdFromBytes(const uint8_t* data, uint32_t length, UInt256* id);
    virtual int ownGroupAddress(UInt256* address);

    virtual SessionCrypto* newSessionCrypto();

    const char* localPeerIdText() const { return identity_.peerIdText(); }
    const EndpointDiscriminator& identity() const { return identity_; }
    const RtmfpCertificate& certificate() const { return certificate_; }
    const RtmfpCryptoSettings& settings() const { return settings_; }

    // Negotiation settings copied into each new session.
    int preferredGroup = 14;
    int doublePrivateKey = 0;
    int hmacSendMode = 1;
    int hmacLength = 10;
    int hmacReceiveMode = 2;
    int sequenceSendMode = 1;
    int sequenceReceiveMode = 2;

private:
    SessionCrypto* newConfiguredSession();

    Ref<Blob> staticPrivateKey_;
    Ref<Blob> certificateBytes_;
    Ref<RandomSource> random_;
    Ref<SessionCrypto> defaultKeys_;
    EndpointDiscriminator identity_;
    RtmfpCertificate certificate_;
    hostsec::Ed25519Key signingKey_;
    RtmfpCryptoSettings settings_;
    int ready_ = 0;
};

// One class under both of its names.
using RtmfpCrypto = RtmfpCryptoAdapter;

} // namespace rtmfp
