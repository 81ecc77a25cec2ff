#include "player/net/rtmfp/SessionCrypto.h"

#include <cstring>
#include <initializer_list>

#include "bytes/ByteOrder.h"
#include "host/security/HostSecCrypto.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/DhGroupTable.h"

namespace rtmfp {

namespace {

constexpr uint32_t kBlock = 16;
// Numbers further than this behind the newest one are refused once a gap
// has been seen.
constexpr uint64_t kSequenceWindow = 32;

} // namespace

SessionCrypto::SessionCrypto() = default;

SessionCrypto::~SessionCrypto() {
    encryptCipher_.reset();
    decryptCipher_.reset();
    dh_.reset();
    sendMac_.reset();
    receiveMac_.reset();
    receivedSequences_.reset();
    nearComponent_.reset();
    farComponent_.reset();
    hostsec::wipe(nearNonce_, sizeof nearNonce_);
    hostsec::wipe(farNonce_, sizeof farNonce_);
}

AesCipher* SessionCrypto::newCipher() {
    return new AesCipher;
}

void SessionCrypto::configure(int hmacSendMode, int hmacReceiveMode, int hmacLength, int sequenceSendMode,
                              int sequenceReceiveMode) {
    hmacSendMode_ = hmacSendMode;
    hmacReceiveMode_ = hmacReceiveMode;
    // The far end's option reader takes 4 to 32 bytes.
    if (hmacLength == 0) hmacLength = 10;
    hmacLength = hmacLength < 4 ? 4 : hmacLength > 32 ? 32 : hmacLength;
    hmacLength_ = hmacSendMode == 2 ? 0 : hmacLength;
    sequenceSendMode_ = sequenceSendMode;
    sequenceReceiveMode_ = sequenceReceiveMode;
}

int SessionCrypto::setDefaultKey(const uint8_t* key) {
    if (!key) return 0;
    encryptCipher_.reset();
    decryptCipher_.reset();
    encryptCipher_ = Ref<AesCipher>::adopt(newCipher());
    decryptCipher_ = Ref<AesCipher>::adopt(newCipher());
    hmacSendMode_ = hmacReceiveMode_ = sequenceSendMode_ = sequenceReceiveMode_ = 0;
    hmacLength_ = receiveMacLength_ = 0;
    return encryptCipher_->setKey(key, 0, 0) && decryptCipher_->setKey(key, 0, 1);
}

int SessionCrypto::setKeyPair(int group, RandomSource* source, int doubleLength, const Blob* privateKey) {
    const DhGroup* row = findDhGroup(group);
    if (!row) return 0;
    dh_.reset();
    dh_ = Ref<DiffieHellman>::adopt(new DiffieHellman);
    int ok = dh_->setGenerator(row->generator) && dh_->setPrime(row->prime, row->primeLength);
    if (ok && privateKey)
        ok = dh_->setPrivateKey(privateKey->bytes(), privateKey->length());
    else if (ok)
        ok = dh_->generatePrivateKey(row->privateKeyLength * (doubleLength ? 2 : 1), source);
    ok = ok && dh_->publicKey(nullptr) != nullptr;
    if (!ok) {
        dh_.reset();
        return 0;
    }
    group_ = group;
    return 1;
}

const uint8_t* SessionCrypto::publicKey(uint32_t* length) {
    return dh_ ? dh_->publicKey(length) : nullptr;
}

void SessionCrypto::makeSendMac() {
    if (!sendMac_) sendMac_ = Ref<HmacSha256>::adopt(new HmacSha256);
}

void SessionCrypto::makeReceiveMac() {
    if (!receiveMac_) receiveMac_ = Ref<HmacSha256>::adopt(new HmacSha256);
}

int SessionCrypto::answerHmacOffer(uint8_t flags, uint32_t length) {
    if (length == 0 || !(flags & (kSendsOnRequest | kAlwaysSends))) {
        if (hmacReceiveMode_ == 2) return 0;
        length = 0;
    } else if (!(flags & kAlwaysSends) && hmacReceiveMode_ == 0) {
        length = 0;
    }
    receiveMacLength_ = int(length);
    if (hmacLength_ > 0) {
        if (hmacSendMode_ == 1 || (flags & kWillCheck)) {
            hmacSendMode_ = 1;
            makeSendMac();
        } else {
            hmacLength_ = 0;
            hmacSendMode_ = 2;
        }
    }
    if (receiveMacLength_ > 0) {
        hmacReceiveMode_ = 2;
        makeReceiveMac();
    }
    return 1;
}

int SessionCrypto::answerSequenceOffer(uint8_t flags) {
    bool offered = flags & (kSendsOnRequest | kAlwaysSends);
    if (!offered && sequenceReceiveMode_ == 2) return 0;
    if ((flags & kAlwaysSends) || ((flags & kSendsOnRequest) && sequenceReceiveMode_ >= 1)) {
        sequenceReceiveMode_ = 2;
        receivedSequences_.reset();
        receivedSequences_ = Ref<RangeSet>::adopt(new RangeSet);
    } else {
        sequenceReceiveMode_ = 0;
    }
    sequenceSendMode_ = sequenceSendMode_ == 1 || ((flags & kWillCheck) && sequenceSendMode_ != 2) ? 1 : 2;
    return 1;
}

int SessionCrypto::negotiateHmac(uint8_t flags, uint32_t length) {
    if (length == 0 && hmacReceiveMode_ == 2) return 0;
    receiveMacLength_ = int(length);
    if (hmacLength_ > 0) {
        if (hmacSendMode_ == 1 || (flags & kWillCheck)) {
            hmacSendMode_ = 1;
            makeSendMac();
        } else {
            hmacLength_ = 0;
        }
    }
    if (receiveMacLength_ > 0) {
        hmacReceiveMode_ = 2;
        makeReceiveMac();
    }
    return 1;
}

int SessionCrypto::negotiateSequenceNumbers(uint8_t flags) {
    if (!(flags & kAlwaysSends) && sequenceReceiveMode_ == 2) return 0;
    if (sequenceSendMode_ == 2 && (flags & kWillCheck)) return 0;
    if (flags & kAlwaysSends) {
        sequenceReceiveMode_ = 2;
        receivedSequences_.reset();
        receivedSequences_ = Ref<RangeSet>::adopt(new RangeSet);
    }
    sequenceSendMode_ = (flags & kWillCheck) || sequenceSendMode_ == 1 ? 1 : 2;
    return 1;
}

uint8_t SessionCrypto::hmacFlags() const {
    uint8_t f = (hmacReceiveMode_ == 1 || hmacReceiveMode_ == 2) ? kWillCheck : 0;
    if (hmacSendMode_ == 1)
        f |= kAlwaysSends;
    else if (hmacSendMode_ == 0)
        f |= kSendsOnRequest;
    return f;
}

uint8_t SessionCrypto::sequenceFlags() const {
    uint8_t f = (sequenceReceiveMode_ == 1 || sequenceReceiveMode_ == 2) ? kWillCheck : 0;
    if (sequenceSendMode_ == 1)
        f |= kAlwaysSends;
    else if (sequenceSendMode_ == 0)
        f |= kSendsOnRequest;
    return f;
}

int SessionCrypto::appendNegotiationOptions(Blob* out) const {
    uint8_t hmac[2] = {hmacFlags(), uint8_t(hmacLength_ & 0x7F)};
    uint8_t sequence = sequenceFlags();
    // Flags that offer sending carry the length the far end checks; flags
    // that do not, carry none.
    if (!(hmac[0] & (kSendsOnRequest | kAlwaysSends))) hmac[1] = 0;
    if (!out) return 0;
    uint32_t before = out->length();
    if (appendOption(kHmacOption, hmac, 2, out) && appendOption(kSequenceOption, &sequence, 1, out)) return 1;
    out->setLength(before);
    return 0;
}

void SessionCrypto::setNearComponent(const uint8_t* bytes, uint32_t length) {
    nearComponent_.reset();
    if (bytes) nearComponent_ = Ref<Blob>::adopt(new Blob(bytes, length, 0));
}

void SessionCrypto::setFarComponent(const uint8_t* bytes, uint32_t length) {
    farComponent_.reset();
    if (bytes) farComponent_ = Ref<Blob>::adopt(new Blob(bytes, length, 0));
}

int SessionCrypto::deriveKeys(const uint8_t* farPublicKey, uint32_t length, int keySize) {
    if (!dh_ || !nearComponent_ || !farComponent_ || keySize < 0 || keySize > 2) return 0;
    if (!dh_->computeSharedSecret(farPublicKey, length)) return 0;
    uint32_t sharedLength = 0;
    const uint8_t* shared = dh_->sharedSecret(&sharedLength);
    uint8_t a[kSha256Length], b[kSha256Length], encryptKey[kSha256Length], decryptKey[kSha256Length];
    uint8_t macKey[kSha256Length];
    const Blob& near = *nearComponent_;
    const Blob& far = *farComponent_;
    int ok = hmacSha256(far.bytes(), far.length(), near.bytes(), near.length(), a) &&
             hmacSha256(near.bytes(), near.length(), far.bytes(), far.length(), b) &&
             hmacSha256(shared, sharedLength, a, kSha256Length, encryptKey) &&
             hmacSha256(shared, sharedLength, b, kSha256Length, decryptKey);
    if (ok) {
        encryptCipher_.reset();
        decryptCipher_.reset();
        encryptCipher_ = Ref<AesCipher>::adopt(newCipher());
        decryptCipher_ = Ref<AesCipher>::adopt(newCipher());
        ok = encryptCipher_->setKey(encryptKey, keySize, 0) && decryptCipher_->setKey(decryptKey, keySize, 1);
    }
    if (ok && sendMac_)
        ok = hmacSha256(shared, sharedLength, encryptKey, kSha256Length, macKey) &&
             sendMac_->setKey(macKey, kSha256Length);
    if (ok && receiveMac_)
        ok = hmacSha256(shared, sharedLength, decryptKey, kSha256Length, macKey) &&
             receiveMac_->setKey(macKey, kSha256Length);
    ok = ok && hmacSha256(shared, sharedLength, near.bytes(), near.length(), nearNonce_) &&
         hmacSha256(shared, sharedLength, far.bytes(), far.length(), farNonce_);
    for (uint8_t* secret : {a, b, encryptKey, decryptKey, macKey}) hostsec::wipe(secret, kSha256Length);
    dh_.reset();
    nearComponent_.reset();
    farComponent_.reset();
    keyed_ = ok;
    return ok;
}

int SessionCrypto::encrypt(const uint8_t* packet, uint32_t length, uint8_t* out, uint32_t* outLength) {
    if (!encryptCipher_ || !out || !outLength || (!packet && length)) return 0;
    uint8_t sequence[kMaxVluLength];
    uint32_t sequenceLength = sequenceSendMode_ == 1 ? encodeVlu(nextSequence_, sequence) : 0;
    uint32_t prefix = sequenceLength + (hmacLength_ ? 0 : 2);
    uint64_t plain = uint64_t(prefix) + length;
    // An empty packet still fills one block: the receiver takes nothing
    // shorter.
    uint32_t padding = plain == 0 ? kBlock : uint32_t((kBlock - plain % kBlock) % kBlock);
    uint64_t total = plain + padding + uint32_t(hmacLength_);
    if (total > *outLength) return 0;
    std::memcpy(out, sequence, sequenceLength);
    if (length) std::memmove(out + prefix, packet, length);
    std::memset(out + prefix + length, 0xFF, padding);
    uint32_t cipherLength = uint32_t(plain + padding);
    if (!hmacLength_) {
        uint16_t sum = internetChecksum(out + prefix, length + padding);
        out[sequenceLength] = uint8_t(sum >> 8);
        out[sequenceLength + 1] = uint8_t(sum);
    }
    uint8_t chaining[kBlock] = {};
    if (!encryptCipher_->cbcEncrypt(chaining, out, cipherLength / kBlock, out)) return 0;
    if (hmacLength_) {
        uint8_t mac[kSha256Length];
        if (!sendMac_) return 0;
        sendMac_->restart();
        if (!sendMac_->update(out, cipherLength) || !sendMac_->finish(mac)) return 0;
        std::memcpy(out + cipherLength, mac, uint32_t(hmacLength_));
    }
    if (sequenceLength) ++nextSequence_;
    *outLength = uint32_t(total);
    return 1;
}

int SessionCrypto::decrypt(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) {
    if (!decryptCipher_ || !in || !out || !outLength) return 0;
    uint32_t macLength = receiveMac_ ? uint32_t(receiveMacLength_) : 0;
    if (length < macLength + kBlock || (length - macLength) % kBlock) return 0;
    uint32_t body = length - macLength;
    if (*outLength < body) return 0;
    if (macLength) {
        uint8_t mac[kSha256Length];
        receiveMac_->restart();
        if (!receiveMac_->update(in, body) || !receiveMac_->finish(mac) ||
            !hostsec::constantTimeEquals(mac, in + body, macLength))
            return 0;
    }
    uint8_t chaining[kBlock] = {};
    if (!decryptCipher_->cbcDecrypt(chaining, in, body / kBlock, out)) return 0;
    uint32_t at = 0;
    uint64_t sequence = 0;
    if (receivedSequences_) {
        at = decodeVlu(out, &sequence, out + body);
        if (!at || receivedSequences_->contains(sequence)) return 0;
    }
    if (!macLength) {
        if (body - at < 2) return 0;
        uint16_t stored = bytes::loadBe16(out + at);
        at += 2;
        if (internetChecksum(out + at, body - at) != stored) return 0;
    }
    if (receivedSequences_) {
        receivedSequences_->add(sequence);
        if (receivedSequences_->rangeCount() > 1) {
            uint64_t newest = receivedSequences_->highest();
            if (newest > kSequenceWindow) receivedSequences_->addRange(0, newest - kSequenceWindow - 1);
        }
    }
    std::memmove(out, out + at, body - at);
    *outLength = body - at;
    return 1;
}

} // namespace rtmfp
