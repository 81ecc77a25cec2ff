#include "player/net/rtmfp/RtmfpCrypto.h"

#include <cstring>
#include <initializer_list>

#include "player/foundation/ConfigSettings.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/DiffieHellman.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/DhGroupTable.h"

namespace rtmfp {

// ---- Settings

// Public by design: it only keeps handshake packets from reading as plain
// text, and every endpoint has it.
const char RtmfpCryptoSettings::kBuiltInDefaultKey[kDefaultKeyLength + 1] = "Nimbra p2p hello";

RtmfpCryptoSettings::RtmfpCryptoSettings() {
    std::memcpy(defaultKey, kBuiltInDefaultKey, sizeof defaultKey);
}

int RtmfpCryptoSettings::setDefaultKey(const char* key) {
    if (!key || std::strlen(key) != kDefaultKeyLength) return 0;
    for (uint32_t i = 0; i < kDefaultKeyLength; ++i)
        if (key[i] < 0x20 || key[i] > 0x7E) return 0;
    std::memcpy(defaultKey, key, sizeof defaultKey);
    return 1;
}

int RtmfpCryptoSettings::addServerPin(const char* hostPort, const char* peerIdText) {
    if (!hostPort || !*hostPort || !peerIdText || std::strlen(peerIdText) != 64) return 0;
    Blob id;
    if (!id.appendFromHex(peerIdText) || id.length() != 32) return 0;
    Pin pin;
    pin.hostPort = hostPort;
    std::memcpy(pin.peerId, id.bytes(), 32);
    pins.push_back(pin);
    return 1;
}

const uint8_t* RtmfpCryptoSettings::pinFor(const char* hostPort) const {
    if (!hostPort) return nullptr;
    for (const Pin& pin : pins)
        if (pin.hostPort == hostPort) return pin.peerId;
    return nullptr;
}

RtmfpCryptoSettings RtmfpCryptoSettings::fromConfig(const player::ConfigSettings& config) {
    RtmfpCryptoSettings settings;
    if (config.rtmfpDefaultSessionKey) settings.setDefaultKey(config.rtmfpDefaultSessionKey);
    settings.allowUnpinnedServers = config.rtmfpAllowUnpinnedServers != 0;
    for (const player::DomainListNode* node = config.rtmfpServerPins.head(); node; node = node->next) {
        std::string line = node->text.c_str();
        size_t space = line.find_first_of(" \t");
        if (space == std::string::npos) continue;
        size_t id = line.find_first_not_of(" \t", space);
        if (id == std::string::npos) continue;
        settings.addServerPin(line.substr(0, space).c_str(), line.substr(id).c_str());
    }
    return settings;
}

// ---- Keying options

namespace {

struct KeyingOptions {
    int64_t group = -1;
    const uint8_t* publicKey = nullptr;
    uint32_t publicKeyLength = 0;
    uint8_t hmacFlags = 0;
    uint32_t hmacLength = 0;
    uint8_t sequenceFlags = 0;
};

// The far end's key-component options: one group (from an ephemeral key or
// a static-key select), the HMAC and sequence-number negotiation; 0 for a
// second group, a group outside the table, a bad HMAC length or a malformed
// list.
int readKeyingOptions(const uint8_t* bytes, uint32_t length, KeyingOptions& out) {
    struct Reader : OptionVisitor {
        KeyingOptions& o;
        bool bad = false;
        explicit Reader(KeyingOptions& o) : o(o) {}
        int fail() {
            bad = true;
            return 0;
        }
        int option(uint64_t type, const uint8_t* value, uint32_t length, uint32_t) override {
            const uint8_t* end = value + length;
            if (type == RtmfpCryptoAdapter::kEphemeralKeyOption ||
                type == RtmfpCryptoAdapter::kStaticKeyInUseOption) {
                if (o.group != -1) return fail();
                uint64_t group = 0;
                uint32_t used = decodeVlu(value, &group, end);
                if (!used || !findDhGroup(int64_t(group > 0x7FFFFFFF ? 0 : group))) return fail();
                o.group = int64_t(group);
                if (type == RtmfpCryptoAdapter::kEphemeralKeyOption) {
                    o.publicKey = value + used;
                    o.publicKeyLength = length - used;
                }
            } else if (type == SessionCrypto::kHmacOption) {
                if (length < 1) return fail();
                uint64_t macLength = 0;
                if (!decodeVlu(value + 1, &macLength, end)) return fail();
                bool sends = value[0] & (SessionCrypto::kSendsOnRequest | SessionCrypto::kAlwaysSends);
                if (sends ? (macLength < 4 || macLength > 32) : macLength != 0) return fail();
                o.hmacFlags = value[0];
                o.hmacLength = uint32_t(macLength);
            } else if (type == SessionCrypto::kSequenceOption) {
                if (length < 1) return fail();
                o.sequenceFlags = value[0];
            }
            return 1;
        }
    } reader(out);
    return walkOptions(bytes, length, reader) && !reader.bad;
}

uint8_t* copyToBlock(const uint8_t* bytes, uint32_t length) {
    auto* block = static_cast<uint8_t*>(player::fixedAllocAlloc(1, length ? length : 1));
    if (block) {
        std::memset(block, 0, length ? length : 1);
        if (length) std::memcpy(block, bytes, length);
    }
    return block;
}

int handOut(const Blob& blob, uint8_t** bytes, uint32_t* length) {
    if (!bytes || !length) return 0;
    *bytes = copyToBlock(blob.bytes(), blob.length());
    *length = *bytes ? blob.length() : 0;
    return *bytes != nullptr;
}

int appendGroupOption(uint8_t type, int group, const uint8_t* key, uint32_t keyLength, Blob* out) {
    Blob value;
    return appendVlu(uint64_t(group), &value) && (!keyLength || value.append(key, keyLength)) &&
           appendOption(type, value.bytes(), value.length(), out);
}

int appendRandomOption(RandomSource* random, Blob* out) {
    uint8_t extra[RtmfpCryptoAdapter::kExtraRandomnessLength];
    return random->fill(extra, sizeof extra) &&
           appendOption(RtmfpCertificate::kExtraRandomnessOption, extra, sizeof extra, out);
}

} // namespace

// ---- Construction

RtmfpCryptoAdapter::RtmfpCryptoAdapter(int perSessionKeys, const char* hostname, RandomSource* random,
                                       const RtmfpCryptoSettings* settings)
    : random_(random ? Ref<RandomSource>(random) : Ref<RandomSource>::adopt(new DefaultRandom)),
      settings_(settings ? *settings : RtmfpCryptoSettings()) {
    if (!perSessionKeys) preferredGroup = 2;
    uint8_t seed[hostsec::Ed25519Key::kSeedLength];
    bool ok = random_->fill(seed, sizeof seed) && signingKey_.setSeed(seed, sizeof seed);
    hostsec::wipe(seed, sizeof seed);
    uint8_t signingPublic[hostsec::Ed25519Key::kPublicKeyLength];
    ok = ok && signingKey_.publicKey(signingPublic);

    Blob certificate;
    if (ok && perSessionKeys) {
        ok = appendOption(RtmfpCertificate::kAncillaryOption, nullptr, 0, &certificate) &&
             appendRandomOption(random_, &certificate);
        for (int group : {2, 5, 14})
            ok = ok && appendGroupOption(RtmfpCertificate::kGroupOption, group, nullptr, 0, &certificate);
    } else if (ok) {
        staticPrivateKey_ = Ref<Blob>::adopt(new Blob);
        ok = staticPrivateKey_->setLength(kStaticPrivateKeyLength) &&
             random_->fill(staticPrivateKey_->bytes(), kStaticPrivateKeyLength);
        const DhGroup* row = findDhGroup(2);
        DiffieHellman dh;
        uint32_t keyLength = 0;
        const uint8_t* key = nullptr;
        if (ok && dh.setGenerator(row->generator) && dh.setPrime(row->prime, row->primeLength) &&
            dh.setPrivateKey(staticPrivateKey_->bytes(), staticPrivateKey_->length()))
            key = dh.publicKey(&keyLength);
        ok = key && appendGroupOption(RtmfpCertificate::kStaticKeyOption, 2, key, keyLength, &certificate);
    }
    ok = ok &&
         appendOption(RtmfpCertificate::kSigningKeyOption, signingPublic, sizeof signingPublic, &certificate);
    if (ok && hostname)
        ok = appendOption(RtmfpCertificate::kHostnameOption, hostname, uint32_t(std::strlen(hostname)),
                          &certificate);
    if (ok) {
        certificateBytes_ = Ref<Blob>::adopt(new Blob(certificate.bytes(), certificate.length(), 0));
        ok = certificateBytes_->length() == certificate.length() &&
             certificate_.parse(certificateBytes_->bytes(), certificateBytes_->length()) &&
             identity_.setFromCertificate(&certificate_);
    }
    ready_ = ok;
}

RtmfpCryptoAdapter::~RtmfpCryptoAdapter() {
    if (staticPrivateKey_ && staticPrivateKey_->bytes())
        hostsec::wipe(staticPrivateKey_->bytes(), staticPrivateKey_->length());
}

SessionCrypto* RtmfpCryptoAdapter::newSessionCrypto() {
    return new SessionCrypto;
}

SessionCrypto* RtmfpCryptoAdapter::newConfiguredSession() {
    SessionCrypto* s = newSessionCrypto();
    s->configure(hmacSendMode, hmacReceiveMode, hmacLength, sequenceSendMode, sequenceReceiveMode);
    return s;
}

// ---- Keying

int RtmfpCryptoAdapter::makeInitiatorKeying(const RtmfpCertificate* farCertificate,
                                            SessionCrypto** sessionCrypto, uint8_t** bytes,
                                            uint32_t* length) {
    if (!ready_ || !farCertificate || !sessionCrypto || !bytes || !length) return 0;
    Ref<SessionCrypto> s = Ref<SessionCrypto>::adopt(newConfiguredSession());
    Blob component;
    int ok;
    if (!staticPrivateKey_) {
        int group = certificate_.chooseGroup(farCertificate, preferredGroup);
        uint32_t keyLength = 0;
        const uint8_t* key = nullptr;
        ok = group != -1 && s->setKeyPair(group, random_, doublePrivateKey, nullptr) &&
             (key = s->publicKey(&keyLength)) != nullptr &&
             appendGroupOption(kEphemeralKeyOption, group, key, keyLength, &component);
    } else {
        ok = farCertificate->supportsGroup(2) &&
             appendGroupOption(kStaticKeyInUseOption, 2, nullptr, 0, &component) &&
             appendRandomOption(random_, &component) && s->setKeyPair(2, nullptr, 0, staticPrivateKey_);
    }
    ok = ok && s->appendNegotiationOptions(&component) && handOut(component, bytes, length);
    if (!ok) return 0;
    s->setNearComponent(component.bytes(), component.length());
    *sessionCrypto = s.give();
    return 1;
}

int RtmfpCryptoAdapter::makeResponderKeying(const RtmfpCertificate* farCertificate,
                                            const uint8_t* initiatorComponent, uint32_t componentLength,
                                            SessionCrypto** sessionCrypto, uint8_t** bytes,
                                            uint32_t* length) {
    if (!ready_ || !farCertificate || !initiatorComponent || !sessionCrypto || !bytes || !length) return 0;
    KeyingOptions options;
    if (!readKeyingOptions(initiatorComponent, componentLength, options) || options.group == -1) return 0;
    int group = int(options.group);
    bool farStatic = farCertificate->flags() & RtmfpCertificate::kHasStaticKeys;
    if (!certificate_.supportsGroup(group) || !farCertificate->supportsGroup(group)) return 0;
    const uint8_t* farKey = options.publicKey;
    uint32_t farKeyLength = options.publicKeyLength;
    if (farStatic) farKey = farCertificate->staticKey(group, &farKeyLength);
    if (!farKey || farKeyLength == 0) return 0;

    Ref<SessionCrypto> s = Ref<SessionCrypto>::adopt(newConfiguredSession());
    s->setFarComponent(initiatorComponent, componentLength);
    Blob component;
    int ok = s->answerHmacOffer(options.hmacFlags, options.hmacLength) &&
             s->answerSequenceOffer(options.sequenceFlags) && s->appendNegotiationOptions(&component);
    if (ok && staticPrivateKey_) {
        ok = s->setKeyPair(group, nullptr, 0, staticPrivateKey_) && appendRandomOption(random_, &component);
    } else if (ok) {
        uint32_t keyLength = 0;
        const uint8_t* key = nullptr;
        ok = s->setKeyPair(group, random_, doublePrivateKey, nullptr) && (key = s->publicKey(&keyLength)) &&
             appendGroupOption(kEphemeralKeyOption, group, key, keyLength, &component);
    }
    if (ok) {
        s->setNearComponent(component.bytes(), component.length());
        ok = s->deriveKeys(farKey, farKeyLength, 0) && handOut(component, bytes, length);
    }
    if (!ok) return 0;
    *sessionCrypto = s.give();
    return 1;
}

int RtmfpCryptoAdapter::completeInitiatorKeyAgreement(const RtmfpCertificate* farCertificate,
                                                      const uint8_t* component, uint32_t length,
                                                      SessionCrypto* session) {
    if (!farCertificate || !session || (!component && length)) return 0;
    KeyingOptions options;
    if (!readKeyingOptions(component, length, options)) return 0;
    if (!session->negotiateHmac(options.hmacFlags, options.hmacLength) ||
        !session->negotiateSequenceNumbers(options.sequenceFlags))
        return 0;
    const uint8_t* farKey = nullptr;
    uint32_t farKeyLength = 0;
    if (farCertificate->flags() & RtmfpCertificate::kHasStaticKeys) {
        farKey = farCertificate->staticKey(session->group(), &farKeyLength);
    } else if (options.group == session->group()) {
        // A responder's key of another group than the one offered cannot
        // agree on a secret.
        farKey = options.publicKey;
        farKeyLength = options.publicKeyLength;
    }
    if (!farKey || farKeyLength == 0) return 0;
    session->setFarComponent(component, length);
    return session->deriveKeys(farKey, farKeyLength, 0);
}

// ---- Nonces and certificates

namespace {
int copyNonce(const uint8_t* nonce, uint8_t* buffer, uint32_t capacity) {
    if (!buffer) return int(SessionCrypto::kNonceLength);
    uint32_t count = capacity < SessionCrypto::kNonceLength ? capacity : SessionCrypto::kNonceLength;
    std::memcpy(buffer, nonce, count);
    return int(count);
}
} // namespace

int RtmfpCryptoAdapter::copyNearNonce(uint8_t* buffer, uint32_t capacity, const SessionCrypto* session) {
    return session ? copyNonce(session->nearNonce(), buffer, capacity) : 0;
}

int RtmfpCryptoAdapter::copyFarNonce(uint8_t* buffer, uint32_t capacity, const SessionCrypto* session) {
    return session ? copyNonce(session->farNonce(), buffer, capacity) : 0;
}

RtmfpCertificate* RtmfpCryptoAdapter::parseCertificate(const uint8_t* bytes, uint32_t length) {
    Ref<RtmfpCertificate> certificate = Ref<RtmfpCertificate>::adopt(new RtmfpCertificate);
    if (!certificate->parse(bytes, length)) return nullptr;
    return certificate.give();
}

void RtmfpCryptoAdapter::releaseCertificate(RtmfpCertificate* certificate) {
    // One of the profile's two release operations: the caller's reference
    // ends here (the adapter's own certificate is a member, never released).
    if (certificate && certificate != &certificate_) releaseObject(certificate);
}

int RtmfpCryptoAdapter::copyOwnCertificate(uint8_t** bytes, uint32_t* length) {
    if (!certificateBytes_) return 0;
    return handOut(*certificateBytes_, bytes, length);
}

int RtmfpCryptoAdapter::sign(const uint8_t* data, uint32_t length, uint8_t** signature,
                             uint32_t* signatureLength) {
    if (!signature || !signatureLength) return 0;
    *signature = nullptr;
    *signatureLength = 0;
    uint8_t bytes[hostsec::Ed25519Key::kSignatureLength];
    if (!ready_ || !signingKey_.sign(data, length, bytes)) return 0;
    *signature = copyToBlock(bytes, sizeof bytes);
    if (!*signature) return 0;
    *signatureLength = sizeof bytes;
    return 1;
}

int RtmfpCryptoAdapter::verifySignature(const RtmfpCertificate* farCertificate, const uint8_t* data,
                                        uint32_t length, const uint8_t* signature, uint32_t signatureLength) {
    const uint8_t* key = farCertificate ? farCertificate->signingKey() : nullptr;
    return key && hostsec::ed25519Verify(key, data, length, signature, signatureLength);
}

int RtmfpCryptoAdapter::checkCertificate(const RtmfpCertificate* certificate, int role,
                                         const char* serverHostPort) {
    (void)role;
    if (!certificate || !certificate->bytes() || !certificate->signingKey()) return 0;
    if (!serverHostPort) return 1;
    const uint8_t* pin = settings_.pinFor(serverHostPort);
    if (!pin) return settings_.allowUnpinnedServers ? 1 : 0;
    uint8_t id[kSha256Length];
    return sha256(certificate->bytes()->bytes(), certificate->canonicalLength(), id) &&
           hostsec::constantTimeEquals(id, pin, kSha256Length);
}

// ---- Packets

SessionCrypto* RtmfpCryptoAdapter::defaultSessionCrypto() {
    if (!defaultKeys_) {
        Ref<SessionCrypto> keys = Ref<SessionCrypto>::adopt(newSessionCrypto());
        if (!keys->setDefaultKey(reinterpret_cast<const uint8_t*>(settings_.defaultKey))) return nullptr;
        defaultKeys_ = std::move(keys);
    }
    return defaultKeys_;
}

void RtmfpCryptoAdapter::releaseIfNotDefault(SessionCrypto* session) {
    // The profile's other release operation: the default keys stay the
    // adapter's.
    if (session && session != defaultKeys_) releaseObject(session);
}

int RtmfpCryptoAdapter::encrypt(SessionCrypto* session, const uint8_t* plaintext, uint32_t length,
                                uint8_t* out, uint32_t* outLength) {
    if (!session) session = defaultSessionCrypto();
    return session && session->encrypt(plaintext, length, out, outLength);
}

int RtmfpCryptoAdapter::decrypt(SessionCrypto* session, const uint8_t* packet, uint32_t length, uint8_t* out,
                                uint32_t* outLength) {
    if (!session) session = defaultSessionCrypto();
    return session && session->decrypt(packet, length, out, outLength);
}

// ---- Comparisons, digests and identities

int RtmfpCryptoAdapter::compareCertificates(const RtmfpCertificate* farCertificate) const {
    if (!farCertificate || !farCertificate->bytes() || !certificateBytes_) return -1;
    return certificateBytes_->compare(farCertificate->bytes());
}

RtmfpCertificate* RtmfpCryptoAdapter::copyCertificate(const RtmfpCertificate* certificate) {
    if (!certificate || !certificate->bytes()) return nullptr;
    return parseCertificate(certificate->bytes()->bytes(), certificate->bytes()->length());
}

int RtmfpCryptoAdapter::certificatesEqual(const RtmfpCertificate* a, const RtmfpCertificate* b) const {
    return a && b && a->bytes() && b->bytes() && a->bytes()->equals(b->bytes());
}

int RtmfpCryptoAdapter::fillRandom(uint8_t* buffer, uint32_t count) {
    return (buffer || !count) && random_->fill(buffer, count);
}

int RtmfpCryptoAdapter::computeSha256(const uint8_t* data, uint32_t length, uint8_t* out) {
    return sha256(data, length, out);
}

int RtmfpCryptoAdapter::computeHmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                          uint32_t length, uint8_t* out) {
    return hmacSha256(key, keyLength, data, length, out);
}

int RtmfpCryptoAdapter::encodeEndpointDescriptor(const EndpointDiscriminator* descriptor, uint8_t** bytes,
                                                 uint32_t* length) {
    if (!bytes || !length) return 0;
    *bytes = nullptr;
    *length = 0;
    if (!descriptor) return 1;
    Blob encoded;
    return descriptor->encode(&encoded) && handOut(encoded, bytes, length);
}

int RtmfpCryptoAdapter::makePeerIdOption(const RtmfpCertificate* certificate, uint8_t** bytes,
                                         uint32_t* length) {
    if (!bytes || !length) return 0;
    *bytes = nullptr;
    *length = 0;
    if (!certificate) return 1;
    if (!certificate->bytes()) return 0;
    uint8_t id[kSha256Length];
    Blob option;
    return sha256(certificate->bytes()->bytes(), certificate->canonicalLength(), id) &&
           appendOption(EndpointDiscriminator::kPeerIdOption, id, sizeof id, &option) &&
           handOut(option, bytes, length);
}

int RtmfpCryptoAdapter::isOwnIdentity(const uint8_t* descriptor, uint32_t length) {
    return identityMatches(descriptor, length, &certificate_);
}

int RtmfpCryptoAdapter::identityMatches(const uint8_t* descriptor, uint32_t length,
                                        const RtmfpCertificate* certificate) {
    EndpointDiscriminator wanted, own;
    if (!wanted.parse(descriptor, length) || !own.setFromCertificate(certificate)) return 0;
    if (wanted.peerId()) return own.peerId() && wanted.peerId()->equals(own.peerId());
    bool hostRequired = wanted.hostname() != nullptr;
    if (hostRequired && (!certificate->hostname() || std::strcmp(certificate->hostname(), wanted.hostname())))
        return 0;
    if (wanted.ancillary() && wanted.ancillary()->length()) return own.ancillary() != nullptr;
    return hostRequired;
}

int RtmfpCryptoAdapter::peerIdFromBytes(const uint8_t* data, uint32_t length, UInt256* id) {
    if (!data || !id) return 0;
    uint8_t digest[kSha256Length];
    if (!sha256(data, length, digest)) return 0;
    UInt256::fromBytes(*id, digest);
    return 1;
}

int RtmfpCryptoAdapter::ownGroupAddress(UInt256* address) {
    uint8_t* option = nullptr;
    uint32_t length = 0;
    if (!makePeerIdOption(&certificate_, &option, &length) || !option) return 0;
    int ok = peerIdFromBytes(option, length, address);
    player::fixedAllocFree(option);
    return ok;
}

} // namespace rtmfp
