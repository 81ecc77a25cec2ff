#include "player/net/rtmfp/RtmfpSession.h"

#include <cstring>
#include <initializer_list>

#include "bytes/ByteOrder.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/Sha256.h"

namespace rtmfp {

namespace {

constexpr int kPing = 0x01;
constexpr int kCloseRequest = 0x0C;
constexpr int kForwardedHello = 0x0F;
constexpr int kPingReply = 0x41;
constexpr int kCloseAcknowledgement = 0x4C;
constexpr uint32_t kAddressCheckLength = 5 + kSha256Length;

Ref<Blob> copyBlob(const uint8_t* bytes, uint32_t length) {
    return Ref<Blob>::adopt(new Blob(bytes, length, 0));
}

bool blobEquals(const Blob* blob, const uint8_t* bytes, uint32_t length) {
    return blob && blob->length() == length &&
           (length == 0 || std::memcmp(blob->bytes(), bytes, length) == 0);
}

// The peer-id discriminator of a certificate, as bytes.
Ref<Blob> peerKeyOf(RtmfpCryptoAdapter* crypto, const RtmfpCertificate* certificate) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!crypto->makePeerIdOption(certificate, &bytes, &length) || !bytes) return nullptr;
    Ref<Blob> key = copyBlob(bytes, length);
    player::fixedAllocFree(bytes);
    return key;
}

// A timer's job for the hello and keying repetitions.
class RepeatJob : public RefObject {
public:
    Ref<RtmfpSession> session;
    NetAddress address;
    Blob* message = nullptr; // compared by identity, not retained
    uint32_t attempts = 0;
};

} // namespace

HandshakeJob::~HandshakeJob() {
    if (crypto) {
        crypto->releaseCertificate(certificate);
        crypto->releaseIfNotDefault(keys);
    }
}

RtmfpSession::RtmfpSession(RtmfpInstance& instance)
    : instance_(instance), inFlight_(retainObject, releaseObject, inFlightSize) {
    lastSendTime_ = instance.now() - 1;
    keepalivePeriod_ = instance.peerKeepalive();
    noAckTimeout_ = instance.sessionTimeout();
    lastTimeCriticalReverse_ = instance.now() - 1600;
}

RtmfpSession::~RtmfpSession() {
    for (Ref<Timer>* timer :
         {&openingTimer_, &idleTimer_, &keepaliveTimer_, &closeRepeatTimer_, &closeEndTimer_, &keyingTimer_})
        stopTimer(*timer);
    stopTransmissionTimers();
    instance_.crypto()->releaseCertificate(cryptoHandle_);
    instance_.crypto()->releaseIfNotDefault(sessionCrypto_);
}

SessionCrypto* RtmfpSession::cryptoKey(uint32_t, int) {
    return (flags_ & kKeyed) ? sessionCrypto_ : instance_.crypto()->defaultSessionCrypto();
}

void RtmfpSession::queue(int chunkType, const uint8_t* bytes, uint32_t length, bool startup) {
    instance_.startupSession().queueChunk(chunkType, bytes, length, farSessionId_, interfaceId_, farAddress_,
                                          startup ? StartupSession::kStartupPacket : 0, 0,
                                          startup ? nullptr : this);
}

// ---- Address and users

void RtmfpSession::setFarAddress(const NetAddress& address) {
    if (farAddress_.family() && farAddress_.equals(&address)) return;
    if (flags_ & kAddressRegistered) instance_.unregisterAddress(this);
    farAddress_.assign(&address);
    flags_ |= kAddressRegistered;
    if (state_ == kOpen) instance_.registerAddress(this);
    flags_ &= uint16_t(~kRoundTripValid);
}

void RtmfpSession::setInterface(int interfaceId) {
    if (interfaceId == interfaceId_) return;
    interfaceId_ = interfaceId;
    flags_ &= uint16_t(~kRoundTripValid);
    for (int priority = RtmfpInterface::kPriorities - 1; priority >= 0; --priority)
        instance_.scheduleSend(this, priority, interfaceId);
}

void RtmfpSession::addUser() {
    ++userCount_;
    stopTimer(idleTimer_);
}

void RtmfpSession::removeUser() {
    if (--userCount_ > 0) return;
    if (state_ == kOpen && !idleTimer_)
        idleTimer_ = Ref<Timer>::adopt(instance_.scheduleTimer(idleLinger_, 5000, onIdleTimer, this, 0));
    else if (state_ == kOpening)
        close(kAbort);
}

void RtmfpSession::onOpened() {
    stopTimer(idleTimer_);
    idleTimer_ = Ref<Timer>::adopt(instance_.scheduleTimer(idleLinger_, 5000, onIdleTimer, this, 0));
    stopTimer(keepaliveTimer_);
    keepaliveTimer_ =
        Ref<Timer>::adopt(instance_.scheduleTimer(keepalivePeriod_, 5000, onKeepaliveTimer, this, 0));
    // Flows waiting for a session to this far end attach now.
    instance_.onSessionOpened(this);
}

void RtmfpSession::onIdleTimer(Timer* timer, uint32_t, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (self->state_ == kOpen && self->userCount_ <= 0) {
        self->close(kOrderly);
        return;
    }
    if (timer == self->idleTimer_) stopTimer(self->idleTimer_);
}

void RtmfpSession::onKeepaliveTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (self->state_ != kOpen) {
        if (timer == self->keepaliveTimer_) stopTimer(self->keepaliveTimer_);
        return;
    }
    // While data waits for acknowledgement the session is not idle.
    uint32_t due = (self->retransmitTimer_ ? now : self->lastSendTime_) + self->keepalivePeriod_;
    if (timeBefore(now, due))
        timer->setDeadline(due);
    else
        self->sendPing();
}

void RtmfpSession::sendPing() {
    if (state_ != kOpen) return;
    queue(kPing, nullptr, 0, false);
    flags_ |= kPingOutstanding;
    // An unanswered ping counts as unacknowledged data: the far end that
    // never answers is given up after the session timeout.
    armRetransmitTimer();
}

// ---- Closing

void RtmfpSession::close(int kind) {
    if ((flags_ & kCloseStarted) && kind != kAbort) return;
    if (flags_ & kFinalCleanUp) return;
    flags_ |= kCloseStarted;
    Ref<RtmfpSession> keep(this);
    cleanUp(false);
    int was = state_;
    switch (kind) {
    case kAcknowledged:
        state_ = kClosed;
        break;
    case kRequestReceived:
        state_ = kCloseReceived;
        break;
    case kOrderly:
        state_ = kClosing;
        break;
    default:
        if (was <= kKeying) {
            state_ = kFailed;
        } else {
            if (was == kOpen || was == kClosing) queue(kCloseAcknowledgement, nullptr, 0, false);
            state_ = kClosed;
        }
        break;
    }
    stopTransmissionTimers();
    releaseFlows();
    if (was <= kKeying) instance_.onSessionFailed(this);
    stopTimer(closeRepeatTimer_);
    stopTimer(closeEndTimer_);
    stopTimer(keyingTimer_);
    stopTimer(openingTimer_);
    if (state_ == kCloseReceived) {
        closeEndTimer_ =
            Ref<Timer>::adopt(instance_.scheduleTimer(kCloseReceivedLingerMs, 0, onCloseEndTimer, this, 0));
    } else if (state_ == kClosing) {
        closeRepeatTimer_ = Ref<Timer>::adopt(
            instance_.scheduleTimer(0, int32_t(kCloseRepeatMs), onCloseRepeatTimer, this, 0));
        closeEndTimer_ =
            Ref<Timer>::adopt(instance_.scheduleTimer(closeTimeout_, 0, onCloseEndTimer, this, 0));
    } else {
        cleanUp(true);
    }
}

void RtmfpSession::onCloseRepeatTimer(Timer* timer, uint32_t, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (self->state_ == kClosing)
        self->queue(kCloseRequest, nullptr, 0, false);
    else if (timer == self->closeRepeatTimer_)
        stopTimer(self->closeRepeatTimer_);
}

void RtmfpSession::onCloseEndTimer(Timer*, uint32_t, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    Ref<RtmfpSession> keep(self);
    self->state_ = kClosed;
    self->cleanUp(true);
}

void RtmfpSession::cleanUp(bool final) {
    if (flags_ & kFinalCleanUp) return;
    stopTimer(idleTimer_);
    stopTimer(keepaliveTimer_);
    if (tag_) instance_.unregisterTag(this);
    if (flags_ & kAddressRegistered) instance_.unregisterAddress(this);
    if (!final) return;
    for (Ref<Timer>* timer : {&closeRepeatTimer_, &closeEndTimer_, &keyingTimer_, &openingTimer_})
        stopTimer(*timer);
    flags_ |= kFinalCleanUp;
    int32_t id = nearSessionId_;
    nearSessionId_ = 0;
    if (id) instance_.removeSession(id);
}

// ---- Packets

void RtmfpSession::onUndecryptablePacket(const NetAddress&, int, const uint8_t* bytes, uint32_t length) {
    if (state_ != kKeying) return;
    buffered_.add(copyBlob(bytes, length).give());
    while (buffered_.count() > kMaxBufferedPackets) buffered_.removeFirst();
}

bool RtmfpSession::matchesAddress(const NetAddress& address) const {
    if (state_ == kKeying) return farAddress_.equals(&address);
    for (int32_t i = candidates_.next(0); i > 0; i = candidates_.next(i))
        if (static_cast<NetAddress*>(static_cast<RefObject*>(candidates_.at(i)))->equals(&address))
            return true;
    return false;
}

void RtmfpSession::onPacket(const NetAddress& from, uint32_t, int interfaceId) {
    int mode = instance_.packetFlags() & 3;
    int type = 0;
    uint32_t length = 0;
    Ref<RtmfpSession> keep(this);
    if (mode == 3) {
        for (const uint8_t* chunk; (chunk = instance_.nextChunk(&type, &length)) != nullptr;) {
            if (type == RtmfpInstance::kResponderKeying)
                onResponderKeying(chunk, length);
            else if (type == RtmfpInstance::kCookieChange)
                onCookieChange(chunk, length);
        }
        return;
    }
    if (mode != ((flags_ & kInitiator) ? 2 : 1)) {
        return;
    }
    uint32_t now = instance_.now();
    measureRoundTrip(now);
    noteTimeCriticalReceived(now);
    uint32_t inFlightBefore = bytesInFlight();
    UserDataState userData;
    bool dataAccepted = false, ackAccepted = false;
    uint64_t highest = 0;
    bool clean = true;
    for (const uint8_t* chunk; clean && (chunk = instance_.nextChunk(&type, &length)) != nullptr;) {
        bool fromFarEnd = (flags_ & kKeyed) && interfaceId == interfaceId_ && farAddress_.equals(&from);
        bool open = state_ == kOpen;
        switch (type) {
        case kPing:
            // No answer once closing.
            if (!open)
                clean = false;
            else
                instance_.startupSession().queueChunk(kPingReply, chunk, length, farSessionId_, interfaceId_,
                                                      farAddress_, 0, 0, this);
            break;
        case kPingReply:
            flags_ &= uint16_t(~(kPingOutstanding | kDataOutstanding));
            if (!open) {
                clean = false;
            } else if (length > 0 && chunk[0] == 0 && verifyAddressCheck(chunk, length, from)) {
                setFarAddress(from);
                setInterface(interfaceId);
                instance_.postWork(RtmfpWork::kAddressChanged, this, true);
            }
            break;
        case kCloseRequest:
            if (!fromFarEnd) {
                clean = false;
            } else {
                close(kRequestReceived);
                queue(kCloseAcknowledgement, nullptr, 0, false);
            }
            break;
        case kCloseAcknowledgement:
            if (!fromFarEnd) {
                clean = false;
            } else {
                close(kAcknowledged);
                if (state_ != kClosed) {
                    state_ = kClosed;
                    cleanUp(true);
                }
            }
            break;
        case kForwardedHello:
            if (!open || !onForwardedHello(chunk, length)) clean = false;
            break;
        case 0x10:
            clean = open && onUserDataChunk(chunk, length, now, &userData);
            dataAccepted = dataAccepted || clean;
            break;
        case 0x11:
            clean = open && onNextUserDataChunk(chunk, length, now, &userData);
            dataAccepted = dataAccepted || clean;
            break;
        case 0x18:
            clean = open && onBufferProbe(chunk, length);
            break;
        case 0x50:
        case 0x51:
            clean = open && onAcknowledgementChunk(type, chunk, length, &highest);
            ackAccepted = ackAccepted || clean;
            break;
        case 0x5e:
            clean = open && onFlowException(chunk, length);
            break;
        default:
            if (!open && type != 0xFF) clean = false;
            break;
        }
        // Only the chunk right after a user-data chunk continues it.
        if (type != 0x10 && type != 0x11) userData.flow.reset();
    }
    userData.flow.reset();
    if (clean && state_ == kOpen && (flags_ & kAddressRegistered) &&
        (!farAddress_.equals(&from) || interfaceId != interfaceId_) &&
        instance_.seconds() > lastAddressCheckSent_) {
        lastAddressCheckSent_ = instance_.seconds();
        sendAddressCheck(from, interfaceId);
    }
    if (dataAccepted && state_ == kOpen) {
        // Every second data packet is acknowledged at once.
        if ((flags_ & kDataReceived) && !(flags_ & kAcknowledgeNow) && flowsToAcknowledge_.count() > 0) {
            flags_ |= kAcknowledgeNow;
            acknowledgeLater(nullptr);
        }
        flags_ |= kDataReceived;
    }
    if (ackAccepted && state_ == kOpen) {
        packetsSinceAck_ = 0;
        flags_ &= uint16_t(~kPingOutstanding);
        onAcknowledged(highest, inFlightBefore);
        flags_ &= uint16_t(~kDataOutstanding);
    }
}

bool RtmfpSession::onForwardedHello(const uint8_t* chunk, uint32_t length) {
    const uint8_t* end = chunk + length;
    uint32_t epdLength = 0;
    uint32_t used = decodeVluLength(chunk, &epdLength, end);
    if (!used) return false;
    const uint8_t* epd = chunk + used;
    const uint8_t* at = epd + epdLength;
    if (at >= end) return false;
    bool six = *at & 0x80;
    uint32_t size = six ? 19 : 7;
    if (uint32_t(end - at) < size) return false;
    sockaddr_storage raw{};
    if (six) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&raw);
        a->sin6_family = AF_INET6;
        std::memcpy(&a->sin6_addr, at + 1, 16);
        std::memcpy(&a->sin6_port, at + 17, 2);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&raw);
        a->sin_family = AF_INET;
        std::memcpy(&a->sin_addr, at + 1, 4);
        std::memcpy(&a->sin_port, at + 5, 2);
    }
    NetAddress reply;
    if (!reply.setSockaddr(reinterpret_cast<sockaddr*>(&raw))) return false;
    const uint8_t* tag = at + size;
    instance_.onInitiatorHello(epd, epdLength, tag, uint32_t(end - tag), reply, -1, true);
    return true;
}

bool RtmfpSession::addressCheckDigest(const uint8_t* head, const NetAddress& address, uint8_t* out) {
    Sha256 hash;
    sockaddr_storage raw{};
    socklen_t rawLength = sizeof raw;
    if (!address.copySockaddr(reinterpret_cast<sockaddr*>(&raw), &rawLength)) return false;
    return hash.update(head, 5) && hash.update(&raw, uint32_t(rawLength)) &&
           hash.update(instance_.cookieSecret(), RtmfpInstance::kCookieSecretLength) && hash.finish(out);
}

void RtmfpSession::sendAddressCheck(const NetAddress& candidate, int interfaceId) {
    uint8_t message[kAddressCheckLength] = {0};
    bytes::storeLe32(message + 1, instance_.seconds());
    if (!addressCheckDigest(message, candidate, message + 5)) return;
    instance_.startupSession().queueChunk(kPing, message, sizeof message, farSessionId_, interfaceId,
                                          candidate, 0, 0, this);
}

bool RtmfpSession::verifyAddressCheck(const uint8_t* reply, uint32_t length, const NetAddress& from) {
    if (length != kAddressCheckLength) return false;
    uint32_t counter = bytes::loadLe32(reply + 1);
    if (instance_.seconds() - counter > kAddressCheckMaxAge || counter <= lastAddressCheckAccepted_)
        return false;
    uint8_t digest[kSha256Length];
    if (!addressCheckDigest(reply, from, digest) ||
        !hostsec::constantTimeEquals(digest, reply + 5, kSha256Length))
        return false;
    lastAddressCheckAccepted_ = counter;
    return true;
}

// ---- The initiator's side

bool RtmfpSession::startOpening(const uint8_t* discriminator, uint32_t length) {
    if (state_ != kNew) return false;
    state_ = kOpening;
    flags_ |= kInitiator;
    tag_ = Ref<Blob>::adopt(instance_.newTag(this));
    if (!tag_) return false;
    if (discriminator) discriminator_ = copyBlob(discriminator, length);
    openingTimer_ = Ref<Timer>::adopt(instance_.scheduleTimer(kOpeningTimeoutMs, 0, onOpeningTimer, this, 0));
    return true;
}

void RtmfpSession::onOpeningTimer(Timer*, uint32_t, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (self->state_ <= kKeying) self->close(kAbort);
}

bool RtmfpSession::addCandidateAddress(const NetAddress& address, uint32_t delay) {
    if (state_ != kOpening || matchesAddress(address)) return false;
    auto* copy = new NetAddress;
    copy->assign(&address);
    candidates_.add(copy);
    Ref<RepeatJob> job = Ref<RepeatJob>::adopt(new RepeatJob);
    job->session.reset(this);
    job->address.assign(&address);
    // The timer holds the job and repeats until the session leaves opening.
    Ref<Timer> timer =
        Ref<Timer>::adopt(instance_.scheduleTimer(delay, int32_t(kHelloPeriodMs), onHelloTimer, job, 1));
    return true;
}

void RtmfpSession::onHelloTimer(Timer* timer, uint32_t now, void* context) {
    auto* job = static_cast<RepeatJob*>(context);
    RtmfpSession* self = job->session;
    if (self->state_ != kOpening) {
        timer->cancel();
        return;
    }
    Blob payload;
    if (self->discriminator_) {
        appendVlu(self->discriminator_->length(), &payload);
        payload.appendBlob(self->discriminator_);
    } else {
        appendVlu(0, &payload);
    }
    payload.appendBlob(self->tag_);
    RtmfpInstance& instance = self->instance_;
    for (int32_t id = instance.firstInterface(); id > 0; id = instance.nextInterface(id))
        if (uint32_t(instance.interfaceOf(id)->firstHelloAttempt) <= job->attempts)
            instance.startupSession().queueChunk(RtmfpInstance::kInitiatorHello, payload.bytes(),
                                                 payload.length(), 0, id, job->address,
                                                 StartupSession::kStartupPacket, 0, nullptr);
    ++job->attempts;
    timer->setDeadline(now + kHelloPeriodMs * job->attempts);
}

bool RtmfpSession::onRedirect(const NetAddress& from, const NetAddress* addresses, int count) {
    if (state_ != kOpening) return false;
    if (count == 0 && candidates_.count() < kMaxCandidates) addCandidateAddress(from, 0);
    for (int i = 0; i < count && candidates_.count() < kMaxCandidates; ++i)
        addCandidateAddress(addresses[i], 0);
    return true;
}

bool RtmfpSession::onResponderHello(const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate,
                                    uint32_t certificateLength, const NetAddress& from, int interfaceId) {
    if (state_ != kOpening) return false;
    RtmfpCryptoAdapter* crypto = instance_.crypto();
    RtmfpCertificate* handle = crypto->parseCertificate(certificate, certificateLength);
    if (!handle) return false;
    bool matched = true, byAncillary = false;
    if (discriminator_) {
        Ref<Blob> key = peerKeyOf(crypto, handle);
        matched = key && discriminator_->equals(key);
        if (!matched && crypto->identityMatches(discriminator_->bytes(), discriminator_->length(), handle))
            matched = byAncillary = true;
    }
    if (!matched) {
        crypto->releaseCertificate(handle);
        return false;
    }
    Ref<HandshakeJob> job = Ref<HandshakeJob>::adopt(new HandshakeJob);
    job->session.reset(this);
    job->crypto = crypto;
    job->address.assign(&from);
    job->interfaceId = interfaceId;
    job->cookie.append(cookie, cookieLength);
    job->certificate = handle;
    job->matchedByAncillary = byAncillary;
    instance_.postWork(RtmfpWork::kBuildInitiatorKeying, job, true);
    return true;
}

bool RtmfpSession::buildKeyingMessage(const Blob& cookie, const Blob& component, Blob& out) {
    uint8_t id[4];
    bytes::storeLe32(id, uint32_t(nearSessionId_));
    uint8_t* certificate = nullptr;
    uint32_t certificateLength = 0;
    bool ok = instance_.crypto()->copyOwnCertificate(&certificate, &certificateLength) && out.append(id, 4) &&
              appendVlu(cookie.length(), &out) && out.appendBlob(&cookie) &&
              appendVlu(certificateLength, &out) && out.append(certificate, certificateLength) &&
              appendVlu(component.length(), &out) && out.appendBlob(&component);
    player::fixedAllocFree(certificate);
    uint8_t* signature = nullptr;
    uint32_t signatureLength = 0;
    ok = ok && instance_.crypto()->sign(out.bytes(), out.length(), &signature, &signatureLength) &&
         out.append(signature, signatureLength);
    player::fixedAllocFree(signature);
    return ok;
}

// The server a session is opened to by address: the pin's "host:port".
static void serverName(const NetAddress& address, char* out) {
    address.toText(out, 0);
}

bool RtmfpSession::refusedForWantOfPin(const NetAddress& from) const {
    RtmfpCryptoAdapter* crypto = instance_.crypto();
    char name[NetAddress::kMaxTextLength + 1] = {};
    serverName(from, name);
    if (!crypto->refusesUnpinned(name)) return false;
    // Another of its addresses may still answer as the pinned server.
    for (int32_t i = candidates_.next(0); i > 0; i = candidates_.next(i)) {
        serverName(*static_cast<NetAddress*>(static_cast<RefObject*>(candidates_.at(i))), name);
        if (!crypto->refusesUnpinned(name)) return false;
    }
    return true;
}

void RtmfpSession::buildInitiatorKeying(HandshakeJob* job) {
    RtmfpCryptoAdapter* crypto = instance_.crypto();
    bool ok = state_ == kOpening && !sessionCrypto_;
    // A far end named by its peer id proves it by the certificate; one
    // reached by address is a server and needs its pin.
    bool namedByPeerId = false;
    if (discriminator_) {
        EndpointDiscriminator wanted;
        namedByPeerId = wanted.parse(discriminator_->bytes(), discriminator_->length()) && wanted.peerId();
    }
    char name[NetAddress::kMaxTextLength + 1] = {};
    if (!namedByPeerId) serverName(job->address, name);
    const bool accepted = crypto->checkCertificate(job->certificate, RtmfpCryptoAdapter::kAsResponder,
                                                   namedByPeerId ? nullptr : name);
    if (ok && !accepted && !namedByPeerId && refusedForWantOfPin(job->address)) {
        // No answer from any of its addresses can be taken: the opening
        // ends now, saying why, instead of at its timeout.
        instance_.postWork(RtmfpWork::kRelease, job, false);
        failure_ = kFailedUnpinnedServer;
        failedServer_ = name;
        close(kAbort);
        return;
    }
    ok = ok && accepted;
    uint8_t* component = nullptr;
    uint32_t componentLength = 0;
    ok = ok && crypto->makeInitiatorKeying(job->certificate, &job->keys, &component, &componentLength);
    if (ok) {
        job->keyComponent.append(component, componentLength);
        player::fixedAllocFree(component);
        ok = buildKeyingMessage(job->cookie, job->keyComponent, job->message);
    }
    instance_.postWork(ok ? RtmfpWork::kSendInitiatorKeying : RtmfpWork::kRelease, job, false);
}

void RtmfpSession::sendInitiatorKeying(HandshakeJob* job) {
    if (state_ != kOpening || !job->keys) return;
    setFarAddress(job->address);
    setInterface(job->interfaceId);
    nearKeyComponent_.reset();
    nearKeyComponent_ = copyBlob(job->keyComponent.bytes(), job->keyComponent.length());
    keyingMessage_.reset();
    keyingMessage_ = copyBlob(job->message.bytes(), job->message.length());
    instance_.crypto()->releaseCertificate(cryptoHandle_);
    cryptoHandle_ = job->certificate;
    job->certificate = nullptr;
    instance_.crypto()->releaseIfNotDefault(sessionCrypto_);
    sessionCrypto_ = job->keys;
    job->keys = nullptr;
    if (job->matchedByAncillary || !discriminator_) {
        discriminator_.reset();
        discriminator_ = peerKeyOf(instance_.crypto(), cryptoHandle_);
        if (job->matchedByAncillary) flags_ |= kMatchedByAncillary;
    }
    state_ = kKeying;
    startKeyingSender();
}

void RtmfpSession::startKeyingSender() {
    stopTimer(keyingTimer_);
    Ref<RepeatJob> job = Ref<RepeatJob>::adopt(new RepeatJob);
    job->session.reset(this);
    job->message = keyingMessage_;
    keyingTimer_ =
        Ref<Timer>::adopt(instance_.scheduleTimer(0, int32_t(kHelloPeriodMs), onKeyingTimer, job, 1));
}

void RtmfpSession::onKeyingTimer(Timer* timer, uint32_t now, void* context) {
    auto* job = static_cast<RepeatJob*>(context);
    RtmfpSession* self = job->session;
    if (self->state_ != kKeying || self->keyingMessage_ != job->message || !job->message) {
        timer->cancel();
        return;
    }
    self->instance_.startupSession().queueChunk(
        RtmfpInstance::kInitiatorKeying, job->message->bytes(), job->message->length(), 0, self->interfaceId_,
        self->farAddress_, StartupSession::kStartupPacket, 0, nullptr);
    ++job->attempts;
    timer->setDeadline(now + kHelloPeriodMs * job->attempts);
}

void RtmfpSession::onResponderKeying(const uint8_t* chunk, uint32_t length) {
    if (state_ != kKeying || length < 4) return;
    const uint8_t* end = chunk + length;
    uint32_t componentLength = 0;
    uint32_t used = decodeVluLength(chunk + 4, &componentLength, end);
    if (!used) return;
    const uint8_t* component = chunk + 4 + used;
    const uint8_t* signature = component + componentLength;
    farSessionId_ = bytes::loadLe32(chunk);
    Ref<HandshakeJob> job = Ref<HandshakeJob>::adopt(new HandshakeJob);
    job->session.reset(this);
    job->signedPart.append(chunk, uint32_t(signature - chunk));
    job->responderComponent.append(component, componentLength);
    job->signature.append(signature, uint32_t(end - signature));
    flags_ &= uint16_t(~kKeyingExpected);
    instance_.postWork(RtmfpWork::kVerifyResponderKeying, job, true);
}

void RtmfpSession::verifyResponderKeying(HandshakeJob* job) {
    RtmfpCryptoAdapter* crypto = instance_.crypto();
    bool ok = keyingVerified_;
    if (!ok && state_ == kKeying && nearKeyComponent_ && sessionCrypto_) {
        Blob signedPart;
        signedPart.appendBlob(&job->signedPart);
        signedPart.appendBlob(nearKeyComponent_);
        ok = crypto->verifySignature(cryptoHandle_, signedPart.bytes(), signedPart.length(),
                                     job->signature.bytes(), job->signature.length()) &&
             crypto->completeInitiatorKeyAgreement(cryptoHandle_, job->responderComponent.bytes(),
                                                   job->responderComponent.length(), sessionCrypto_);
        keyingVerified_ = ok;
    }
    instance_.postWork(ok ? RtmfpWork::kCompleteOpening : RtmfpWork::kRelease, job, false);
}

void RtmfpSession::completeOpening(HandshakeJob* job) {
    if (state_ != kKeying) return;
    farKeyComponent_.reset();
    farKeyComponent_ = copyBlob(job->responderComponent.bytes(), job->responderComponent.length());
    flags_ |= kKeyed;
    state_ = kOpen;
    stopTimer(keyingTimer_);
    stopTimer(openingTimer_);
    instance_.registerAddress(this);
    flags_ |= kAddressRegistered;
    if (tag_) instance_.unregisterTag(this);
    onOpened();
    // Packets the far end sent under the new keys before these were ready.
    RetainingList replay;
    replay.appendAll(&buffered_);
    buffered_.clear();
    for (int32_t i = replay.next(0); i > 0; i = replay.next(i)) {
        auto* packet = static_cast<Blob*>(static_cast<RefObject*>(replay.at(i)));
        instance_.receivePacket(packet->bytes(), packet->length(), farAddress_, interfaceId_);
    }
}

void RtmfpSession::onCookieChange(const uint8_t* chunk, uint32_t length) {
    if (state_ != kKeying || !(flags_ & kKeyingExpected) || !keyingMessage_ || keyingVerified_) return;
    const uint8_t* end = chunk + length;
    uint32_t oldLength = 0;
    uint32_t used = decodeVluLength(chunk, &oldLength, end);
    if (!used) return;
    const uint8_t* fresh = chunk + used + oldLength;
    flags_ &= uint16_t(~kKeyingExpected);
    keyingMessage_.reset();
    Ref<HandshakeJob> job = Ref<HandshakeJob>::adopt(new HandshakeJob);
    job->session.reset(this);
    job->cookie.append(fresh, uint32_t(end - fresh));
    instance_.postWork(RtmfpWork::kRebuildInitiatorKeying, job, true);
}

void RtmfpSession::rebuildInitiatorKeying(HandshakeJob* job) {
    bool ok = state_ == kKeying && !keyingVerified_ && !keyingMessage_ && nearKeyComponent_ &&
              !farKeyComponent_ && buildKeyingMessage(job->cookie, *nearKeyComponent_, job->message);
    instance_.postWork(ok ? RtmfpWork::kResendInitiatorKeying : RtmfpWork::kRelease, job, false);
}

void RtmfpSession::resendInitiatorKeying(HandshakeJob* job) {
    if (state_ != kKeying) return;
    keyingMessage_.reset();
    keyingMessage_ = copyBlob(job->message.bytes(), job->message.length());
    flags_ |= kKeyingExpected;
    startKeyingSender();
}

// ---- The responder's side

void RtmfpSession::acceptInitiator(HandshakeJob* reply) {
    RtmfpCryptoAdapter* crypto = instance_.crypto();
    Ref<Blob> key = peerKeyOf(crypto, reply->certificate);
    if (!key || state_ != kNew) return;
    reply->session.reset(this);
    state_ = kOpen;
    flags_ &= uint16_t(~kInitiator);
    farSessionId_ = reply->initiatorSessionId;
    setFarAddress(reply->address);
    interfaceId_ = reply->interfaceId;
    discriminator_ = std::move(key);
    nearKeyComponent_ = copyBlob(reply->responderComponent.bytes(), reply->responderComponent.length());
    farKeyComponent_ = copyBlob(reply->keyComponent.bytes(), reply->keyComponent.length());
    cryptoHandle_ = reply->certificate;
    reply->certificate = nullptr;
    sessionCrypto_ = reply->keys;
    reply->keys = nullptr;
    flags_ |= kKeyed;
    flags_ &= uint16_t(~kKeyingExpected);
    instance_.registerAddress(this);
    instance_.postWork(RtmfpWork::kBuildResponderKeying, reply, true);
    onOpened();
}

void RtmfpSession::buildResponderKeying(HandshakeJob* job) {
    uint8_t id[4];
    bytes::storeLe32(id, uint32_t(nearSessionId_));
    Blob signedPart;
    bool ok = nearKeyComponent_ && farKeyComponent_ && job->message.append(id, 4) &&
              appendVlu(nearKeyComponent_->length(), &job->message) &&
              job->message.appendBlob(nearKeyComponent_) && signedPart.appendBlob(&job->message) &&
              signedPart.appendBlob(farKeyComponent_);
    uint8_t* signature = nullptr;
    uint32_t signatureLength = 0;
    ok = ok &&
         instance_.crypto()->sign(signedPart.bytes(), signedPart.length(), &signature, &signatureLength) &&
         job->message.append(signature, signatureLength);
    player::fixedAllocFree(signature);
    instance_.postWork(ok ? RtmfpWork::kSendResponderKeying : RtmfpWork::kRelease, job, false);
}

void RtmfpSession::sendResponderKeying(HandshakeJob* job) {
    if (state_ != kOpen) return;
    keyingMessage_.reset();
    keyingMessage_ = copyBlob(job->message.bytes(), job->message.length());
    queue(RtmfpInstance::kResponderKeying, keyingMessage_->bytes(), keyingMessage_->length(), true);
}

bool RtmfpSession::onRepeatedInitiatorKeying(const NetAddress& address, uint32_t initiatorSessionId,
                                             const uint8_t* keyComponent, uint32_t length,
                                             const RtmfpCertificate* certificate) {
    if (state_ != kOpen || (flags_ & kInitiator) || (flags_ & kCloseStarted) ||
        initiatorSessionId != farSessionId_ || !blobEquals(farKeyComponent_, keyComponent, length) ||
        !farAddress_.equals(&address) || !instance_.crypto()->certificatesEqual(certificate, cryptoHandle_))
        return false;
    if (keyingMessage_)
        queue(RtmfpInstance::kResponderKeying, keyingMessage_->bytes(), keyingMessage_->length(), true);
    return true;
}

// ---- Work

void RtmfpSession::doWork(RtmfpWork type, HandshakeJob* job) {
    Ref<RtmfpSession> keep(this);
    switch (type) {
    case RtmfpWork::kBuildInitiatorKeying:
        buildInitiatorKeying(job);
        break;
    case RtmfpWork::kSendInitiatorKeying:
        sendInitiatorKeying(job);
        break;
    case RtmfpWork::kBuildResponderKeying:
        buildResponderKeying(job);
        break;
    case RtmfpWork::kSendResponderKeying:
        sendResponderKeying(job);
        break;
    case RtmfpWork::kVerifyResponderKeying:
        verifyResponderKeying(job);
        break;
    case RtmfpWork::kCompleteOpening:
        completeOpening(job);
        break;
    case RtmfpWork::kRebuildInitiatorKeying:
        rebuildInitiatorKeying(job);
        break;
    case RtmfpWork::kResendInitiatorKeying:
        resendInitiatorKeying(job);
        break;
    default:
        break;
    }
    // Each step ends its job unless it handed it on.
    if (type == RtmfpWork::kSendInitiatorKeying || type == RtmfpWork::kSendResponderKeying ||
        type == RtmfpWork::kCompleteOpening || type == RtmfpWork::kResendInitiatorKeying)
        instance_.postWork(RtmfpWork::kRelease, job, false);
}

} // namespace rtmfp
