// One session's packet protection: the AES keys of both directions, the
// truncated HMAC or the 16-bit checksum, the session sequence numbers with
// their replay set, and the two nonces fixed at keying. Before keying it
// also holds this end's Diffie–Hellman key and both key components.
//
// Negotiation modes: a send mode is 0 (send when the far end asks), 1
// (always) or 2 (never); a receive mode is 0 (no preference), 1 (check what
// the far end offers) or 2 (required: a far end that will not send fails the
// keying). After keying, a receive mode of 2 means the check is on.
#pragma once

#include <cstdint>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/crypto/AesCipher.h"
#include "player/net/p2p/crypto/DiffieHellman.h"
#include "player/net/p2p/crypto/Sha256.h"

namespace rtmfp {

class SessionCrypto : public RefObject {
public:
    static constexpr uint8_t kHmacOption = 0x1A;
    static constexpr uint8_t kSequenceOption = 0x1E;
    // Flag bits of both negotiation options.
    static constexpr uint8_t kWillCheck = 0x01;
    static constexpr uint8_t kSendsOnRequest = 0x02;
    static constexpr uint8_t kAlwaysSends = 0x04;
    // Bytes encrypt may add to a packet: sequence number, checksum, padding
    // and the whole MAC.
    static constexpr uint32_t kMaxOverhead = 10 + 2 + 15 + 32;
    static constexpr uint32_t kNonceLength = 32;

    SessionCrypto();
    ~SessionCrypto() override;

    // A new AES cipher object (one per direction).
    virtual AesCipher* newCipher();

    // Modes and send length before negotiation (the send length becomes 0
    // for send mode 2 and 10 for a length of 0).
    void configure(int hmacSendMode, int hmacReceiveMode, int hmacLength, int sequenceSendMode,
                   int sequenceReceiveMode);
    // Both ciphers keyed with one 16-byte key, no MAC, no sequence numbers.
    int setDefaultKey(const uint8_t* key);
    // This end's key pair for a group of the table: a fresh private key from
    // source (doubled in length when asked), or the given one.
    int setKeyPair(int group, RandomSource* source, int doubleLength, const Blob* privateKey);
    // This end's public key, or null.
    const uint8_t* publicKey(uint32_t* length);

    // The responder's side: the initiator's HMAC flags and length and its
    // sequence flags decide this end's modes; 0 when they cannot meet.
    int answerHmacOffer(uint8_t flags, uint32_t length);
    int answerSequenceOffer(uint8_t flags);
    // The initiator's side, applying the responder's answers.
    int negotiateHmac(uint8_t flags, uint32_t length);
    int negotiateSequenceNumbers(uint8_t flags);
    // Options 0x1A and 0x1E for this end's current modes.
    int appendNegotiationOptions(Blob* out) const;

    void setNearComponent(const uint8_t* bytes, uint32_t length);
    void setFarComponent(const uint8_t* bytes, uint32_t length);

    // The shared secret with farPublicKey, then both ciphers, the MAC keys
    // and the nonces; the key pair and both components are dropped. keySize
    // 0 is AES-128 (1 and 2, 192 and 256 bits, are accepted).
    int deriveKeys(const uint8_t* farPublicKey, uint32_t length, int keySize);
    int computeSessionKeys(const uint8_t* farPublicKey, uint32_t length, int keySize) {
        return deriveKeys(farPublicKey, length, keySize);
    }

    // *outLength holds out's capacity on entry (at least length +
    // kMaxOverhead) and the protected length on return.
    int encrypt(const uint8_t* packet, uint32_t length, uint8_t* out, uint32_t* outLength);
    // *outLength holds out's capacity on entry (at least length) and the
    // plaintext's length on return: what follows the sequence number and
    // checksum, padding included. Refused: short or misaligned input, a MAC
    // or checksum that does not match, a replayed or too old number.
    int decrypt(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength);
    int sessionEncrypt(const uint8_t* packet, uint32_t length, uint8_t* out, uint32_t* outLength) {
        return encrypt(packet, length, out, outLength);
    }
    int sessionDecrypt(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) {
        return decrypt(in, length, out, outLength);
    }

    int group() const { return group_; }
    int hmacSendMode() const { return hmacSendMode_; }
    int hmacLength() const { return hmacLength_; }
    int hmacReceiveMode() const { return hmacReceiveMode_; }
    int receiveMacLength() const { return receiveMacLength_; }
    int sequenceSendMode() const { return sequenceSendMode_; }
    int sequenceReceiveMode() const { return sequenceReceiveMode_; }
    int checksSequences() const { return receivedSequences_ != nullptr; }
    uint64_t nextSequence() const { return nextSequence_; }
    int isKeyed() const { return keyed_; }
    const uint8_t* nearNonce() const { return nearNonce_; }
    const uint8_t* farNonce() const { return farNonce_; }

private:
    uint8_t hmacFlags() const;
    uint8_t sequenceFlags() const;
    void makeSendMac();
    void makeReceiveMac();

    Ref<AesCipher> encryptCipher_;
    Ref<AesCipher> decryptCipher_;
    Ref<DiffieHellman> dh_;
    int group_ = -1;
    Ref<HmacSha256> sendMac_;
    int hmacSendMode_ = 0;
    int hmacLength_ = 0;
    Ref<HmacSha256> receiveMac_;
    int hmacReceiveMode_ = 0;
    int receiveMacLength_ = 0;
    int sequenceSendMode_ = 0;
    uint64_t nextSequence_ = 0;
    int sequenceReceiveMode_ = 0;
    Ref<RangeSet> receivedSequences_;
    Ref<Blob> nearComponent_;
    Ref<Blob> farComponent_;
    uint8_t nearNonce_[kNonceLength] = {};
    uint8_t farNonce_[kNonceLength] = {};
    bool keyed_ = false;
};

} // namespace rtmfp
