#include "player/net/rtmfp/RtmfpInstance.h"

#include <cstring>
#include <initializer_list>

#include "bytes/ByteOrder.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp {

namespace {

// A chunk waiting in the startup session for a send opportunity.
class QueuedChunk : public RefObject {
public:
    Ref<SessionHandler> sender;
    uint32_t farSessionId = 0;
    int interfaceId = 0;
    int chunkType = 0;
    int echo = 0;
    int sendFlags = 0;
    NetAddress address;
    Blob bytes;
};

QueuedChunk* queuedAt(const IndexList& list, int32_t index) {
    return static_cast<QueuedChunk*>(static_cast<RefObject*>(list.at(index)));
}

// What is there of four little-endian bytes, zeros for the rest.
uint32_t readLittle32(const uint8_t* in, uint32_t available) {
    uint8_t padded[4] = {};
    for (uint32_t i = 0; i < 4 && i < available; ++i) padded[i] = in[i];
    return bytes::loadLe32(padded);
}

} // namespace

// ---- Startup session

StartupSession::StartupSession(RtmfpInstance& instance) : instance_(instance) {}

StartupSession::~StartupSession() = default;

SessionCrypto* StartupSession::cryptoKey(uint32_t, int) {
    return instance_.crypto()->defaultSessionCrypto();
}

void StartupSession::queueChunk(int chunkType, const uint8_t* bytes, uint32_t length, uint32_t farSessionId,
                                int interfaceId, const NetAddress& address, int sendFlags, int echo,
                                SessionHandler* sender) {
    if (interfaceId < 0) {
        for (int32_t id = instance_.firstInterface(); id > 0; id = instance_.nextInterface(id))
            queueChunk(chunkType, bytes, length, farSessionId, id, address, sendFlags, echo, sender);
        return;
    }
    if (!instance_.hasInterface(interfaceId)) return;
    Ref<QueuedChunk> chunk = Ref<QueuedChunk>::adopt(new QueuedChunk);
    if (sender && sender != this) chunk->sender.reset(sender);
    chunk->farSessionId = farSessionId;
    chunk->interfaceId = interfaceId;
    chunk->chunkType = chunkType;
    chunk->echo = echo;
    chunk->sendFlags = sendFlags;
    chunk->address.assign(&address);
    if (length && !chunk->bytes.append(bytes, length)) return;
    queue_.add(chunk.give());
    instance_.scheduleSend(this, 3, interfaceId);
}

int StartupSession::onSendOpportunity(int interfaceId, int, int) {
    for (int32_t index = queue_.next(0); index > 0;) {
        QueuedChunk* chunk = queuedAt(queue_, index);
        int32_t following = queue_.next(index);
        if (chunk->interfaceId != interfaceId) {
            if (!instance_.hasInterface(chunk->interfaceId)) queue_.remove(index);
            index = following;
            continue;
        }
        Ref<QueuedChunk> keepChunk(chunk);
        queue_.remove(index);
        bool ok =
            instance_.beginPacket(RtmfpInstance::kSessionPacketLimit, chunk->sendFlags & kStartupPacket);
        if (ok && (chunk->sendFlags & kSendEcho)) instance_.setTimestampEcho(uint16_t(chunk->echo));
        if (ok && (chunk->sendFlags & kWholeChunk))
            ok = instance_.writeBytes(chunk->bytes.bytes(), chunk->bytes.length());
        else if (ok)
            ok = instance_.beginChunk(chunk->chunkType) &&
                 instance_.endChunkWith(chunk->bytes.bytes(), chunk->bytes.length());
        SessionHandler* sender = chunk->sender ? chunk->sender : this;
        if (ok && !(chunk->sendFlags & kNoActivity) && !(chunk->sendFlags & kStartupPacket))
            ok = sender->prepareHeader(false);
        ok = ok && instance_.finishPacket(sender->cryptoKey(chunk->farSessionId, 0), chunk->farSessionId);
        if (ok) instance_.sendFinished(chunk->address, interfaceId);
        if (instance_.isClosing() && isIdle()) instance_.closedCheck();
        if (!ok) return 0;
        return isIdle() ? 1 : 2;
    }
    return 0;
}

void StartupSession::onPacket(const NetAddress& from, uint32_t, int interfaceId) {
    // Handshake packets are startup packets (mode 3).
    if ((instance_.packetFlags() & 3) != 3) return;
    int type = 0;
    uint32_t length = 0;
    for (const uint8_t* chunk; (chunk = instance_.nextChunk(&type, &length)) != nullptr;) {
        const uint8_t* end = chunk + length;
        uint32_t first = 0, second = 0, third = 0;
        uint32_t used = 0;
        switch (type) {
        case RtmfpInstance::kInitiatorHello:
            if (!(used = decodeVluLength(chunk, &first, end))) return;
            if (!instance_.onInitiatorHello(chunk + used, first, chunk + used + first, length - used - first,
                                            from, interfaceId, false))
                return;
            break;
        case RtmfpInstance::kInitiatorKeying: {
            if (length < 4) return;
            const uint8_t* cookie = chunk + 4;
            if (!(used = decodeVluLength(cookie, &first, end))) return;
            cookie += used;
            const uint8_t* certificate = cookie + first;
            if (!(used = decodeVluLength(certificate, &second, end))) return;
            certificate += used;
            const uint8_t* component = certificate + second;
            if (!(used = decodeVluLength(component, &third, end))) return;
            component += used;
            const uint8_t* signature = component + third;
            uint32_t id = bytes::loadLe32(chunk);
            if (!instance_.onInitiatorKeying(chunk, length, id, cookie, first, certificate, second, component,
                                             third, signature, uint32_t(end - signature), from, interfaceId))
                return;
            break;
        }
        case RtmfpInstance::kResponderHello: {
            if (!(used = decodeVluLength(chunk, &first, end))) return;
            const uint8_t* tag = chunk + used;
            const uint8_t* cookie = tag + first;
            if (!(used = decodeVluLength(cookie, &second, end))) return;
            cookie += used;
            const uint8_t* certificate = cookie + second;
            instance_.onResponderHello(tag, first, cookie, second, certificate, uint32_t(end - certificate),
                                       from, interfaceId);
            break;
        }
        case RtmfpInstance::kRedirect: {
            if (!(used = decodeVluLength(chunk, &first, end))) return;
            const uint8_t* tag = chunk + used;
            // Each destination must be whole; more than the list can hold
            // are not read.
            NetAddress addresses[RtmfpInstance::kMaxRedirectAddresses];
            int count = 0;
            for (const uint8_t* at = tag + first; at < end;) {
                bool six = *at & 0x80;
                uint32_t size = six ? 19 : 7;
                if (uint32_t(end - at) < size) return;
                if (count < RtmfpInstance::kMaxRedirectAddresses) {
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
                    if (addresses[count].setSockaddr(reinterpret_cast<sockaddr*>(&raw))) ++count;
                }
                at += size;
            }
            if (!instance_.onRedirect(tag, first, from, addresses, count)) return;
            break;
        }
        default:
            break;
        }
    }
}

// ---- Instance

RtmfpInstance::RtmfpInstance(RtmfpPlatform* platform, RtmfpListener* listener, RtmfpCryptoAdapter* crypto,
                             FlowMetadataCodec* codec)
    : platform_(platform), listener_(listener), crypto_(crypto), cryptoHold_(crypto),
      codec_(codec ? codec : new FlowMetadataCodec(true)),
      codecHold_(codec ? Ref<FlowMetadataCodec>(codec) : Ref<FlowMetadataCodec>::adopt(codec_)),
      timers_(clockOf, this, timersChanged, this), startup_(*this) {
    if (!platform_ || !listener_ || !crypto_ || !crypto_->ready()) return;
    if (!crypto_->fillRandom(cookieSecret_, sizeof cookieSecret_) ||
        !crypto_->fillRandom(instanceTag_, sizeof instanceTag_))
        return;
    lastActivity_ = platform_->now() - 1;
    tickTimer_ = Ref<Timer>::adopt(scheduleTimer(1000, 1000, onTick, this, 0));
    idleTimer_ = Ref<Timer>::adopt(scheduleTimer(kIdleLimitMs, 5000, onIdle, this, 0));
    ready_ = tickTimer_ && idleTimer_;
}

RtmfpInstance::~RtmfpInstance() {
    if (ready_ && !closing_) close(2);
    setGroupCore(nullptr);
    for (Timer* timer : {tickTimer_.get(), idleTimer_.get()})
        if (timer) timer->cancel();
    openingFlows_.clear();
    // The send queues may still name the startup session, a member that
    // goes before the interfaces do.
    for (int32_t id = interfaces_.next(0); id > 0; id = interfaces_.next(id))
        for (int priority = 0; priority < RtmfpInterface::kPriorities; ++priority)
            interfaceOf(id)->queue(priority).clear();
    sessions_.clear();
    pendingWork_.clear();
    hostsec::wipe(cookieSecret_, sizeof cookieSecret_);
}

uint32_t RtmfpInstance::clockOf(void* instance) {
    return static_cast<RtmfpInstance*>(instance)->now();
}

int RtmfpInstance::addInterface(int kind) {
    if (closing_ || kind < 1 || kind > 3) return -1;
    int32_t id = interfaces_.append(new RtmfpInterface(kind));
    return id > 0 ? id : -1;
}

RtmfpInterface* RtmfpInstance::interfaceOf(int id) const {
    if (id <= 0 || !interfaces_.isValidIndex(id)) return nullptr;
    return static_cast<RtmfpInterface*>(static_cast<RefObject*>(interfaces_.at(id)));
}

bool RtmfpInstance::hasInterface(int id) const {
    return interfaceOf(id) != nullptr;
}

// ---- Receiving

void RtmfpInstance::receivePacket(const uint8_t* bytes, uint32_t length, const NetAddress& from,
                                  int interfaceId) {
    if (!bytes || length <= 3 || !ready_) return;
    uint32_t sessionId = readLittle32(bytes, length) ^ readLittle32(bytes + 4, length > 4 ? length - 4 : 0) ^
                         readLittle32(bytes + 8, length > 8 ? length - 8 : 0);
    SessionHandler* handler = nullptr;
    if (sessionId == 0)
        handler = &startup_;
    else if (sessionId <= 1)
        handler = nullptr;
    else if (sessionId <= 0x7FFFFFFF && sessions_.isValidIndex(int32_t(sessionId)))
        handler = static_cast<SessionHandler*>(static_cast<RefObject*>(sessions_.at(int32_t(sessionId))));
    if (!handler) return;
    Ref<SessionHandler> keepHandler(handler);
    uint32_t plain = kBufferSize;
    writing_ = false;
    if (!crypto_->decrypt(handler->cryptoKey(sessionId, 1), bytes + 4, length - 4, buffer_, &plain)) {
        handler->onUndecryptablePacket(from, interfaceId, bytes, length);
        return;
    }
    uint32_t at = 1;
    bool ok = plain >= 1;
    if (ok) packetFlags_ = buffer_[0];
    if (ok && (packetFlags_ & 0x08)) {
        ok = plain >= at + 2;
        if (ok) timestamp_ = bytes::loadBe16(buffer_ + at);
        at += 2;
    }
    if (ok && (packetFlags_ & 0x04)) {
        ok = plain >= at + 2;
        if (ok) timestampEcho_ = bytes::loadBe16(buffer_ + at);
        at += 2;
    }
    if (ok) {
        cursor_ = buffer_ + at;
        length_ = plain - at;
        chunkStart_ = 0;
        handler->onPacket(from, sessionId, interfaceId);
    }
}

const uint8_t* RtmfpInstance::nextChunk(int* type, uint32_t* length) {
    if (length_ - chunkStart_ < 3 || chunkStart_ > length_) {
        if (type) *type = 0;
        return nullptr;
    }
    const uint8_t* at = cursor_ + chunkStart_;
    uint32_t size = bytes::loadBe16(at + 1);
    if (type) *type = at[0];
    if (uint64_t(chunkStart_) + 3 + size > length_) {
        chunkStart_ = length_;
        return nullptr;
    }
    chunkStart_ += 3 + size;
    if (length) *length = size;
    return at + 3;
}

// ---- Writing

bool RtmfpInstance::beginPacket(uint32_t limit, bool startup) {
    packetFlags_ = startup ? 0x0B : 0x08;
    cursor_ = buffer_ + 8;
    length_ = 0;
    chunkStart_ = 0;
    writing_ = true;
    uint32_t most = kBufferSize - 8 - SessionCrypto::kMaxOverhead - 4;
    limit_ = startup ? kStartupLimit : limit;
    if (limit_ > most) limit_ = most;
    return true;
}

bool RtmfpInstance::writeBytes(const uint8_t* bytes, uint32_t count) {
    if (!writing_ || uint64_t(length_) + count > limit_ || (!bytes && count)) return false;
    if (count) std::memcpy(cursor_ + length_, bytes, count);
    length_ += count;
    return true;
}

bool RtmfpInstance::beginChunk(int type) {
    if (!writing_ || type < 0 || type > 255 || length_ + 3 > limit_) return false;
    chunkStart_ = length_;
    uint8_t header[3] = {uint8_t(type), 0, 0};
    return writeBytes(header, 3);
}

bool RtmfpInstance::endChunkWith(const uint8_t* bytes, uint32_t count) {
    if (!writeBytes(bytes, count)) return false;
    uint32_t size = length_ - chunkStart_ - 3;
    if (size > 0xFFFF) return false;
    cursor_[chunkStart_ + 1] = uint8_t(size >> 8);
    cursor_[chunkStart_ + 2] = uint8_t(size);
    return true;
}

bool RtmfpInstance::writeVluInChunk(uint64_t value) {
    uint8_t encoded[kMaxVluLength];
    return writeBytes(encoded, encodeVlu(value, encoded));
}

void RtmfpInstance::setTimestampEcho(uint16_t echo) {
    packetFlags_ |= 0x04;
    timestampEcho_ = echo;
}

bool RtmfpInstance::finishPacket(SessionCrypto* key, uint32_t farSessionId) {
    if (!writing_) return false;
    writing_ = false;
    uint8_t* start = cursor_;
    if (packetFlags_ & 0x04) {
        start -= 2;
        start[0] = uint8_t(timestampEcho_ >> 8);
        start[1] = uint8_t(timestampEcho_);
    }
    if (packetFlags_ & 0x08) {
        uint16_t stamp = uint16_t(now() / 4);
        start -= 2;
        start[0] = uint8_t(stamp >> 8);
        start[1] = uint8_t(stamp);
    }
    *--start = packetFlags_;
    uint32_t packetLength = uint32_t(cursor_ - start) + length_;
    outLength_ = kBufferSize - 4;
    if (!crypto_->encrypt(key, start, packetLength, outPacket_ + 4, &outLength_)) return false;
    uint8_t head[8] = {};
    std::memcpy(head, outPacket_ + 4, outLength_ < 8 ? outLength_ : 8);
    for (int i = 0; i < 4; ++i) outPacket_[i] = uint8_t(farSessionId >> (8 * i)) ^ head[i] ^ head[4 + i];
    return true;
}

const uint8_t* RtmfpInstance::finishedPacket(uint32_t* length) const {
    if (length) *length = outLength_ + 4;
    return outPacket_;
}

void RtmfpInstance::sendFinished(const NetAddress& to, int interfaceId) {
    RtmfpInterface* face = interfaceOf(interfaceId);
    if (!face || to.family() == 0) return;
    platform_->sendPacket(outPacket_, outLength_ + 4, to, face->kind());
}

// ---- Sending through interfaces

bool RtmfpInstance::scheduleSend(SessionHandler* handler, int priority, int interfaceId) {
    RtmfpInterface* face = interfaceOf(interfaceId);
    if (!handler || !face || priority < 0 || priority >= RtmfpInterface::kPriorities) return false;
    IndexList& queue = face->queue(priority);
    if (queue.indexOf(handler) < 0 && queue.append(handler) < 0) return false;
    platform_->wantWritable(face->kind());
    return true;
}

bool RtmfpInstance::onInterfaceWritable(int interfaceId) {
    RtmfpInterface* face = interfaceOf(interfaceId);
    if (!face) return false;
    Ref<RtmfpInterface> keepFace(face);
    int result = 0;
    bool sent = false;
    for (int priority = RtmfpInterface::kPriorities - 1; priority >= 0; --priority) {
        IndexList& queue = face->queue(priority);
        while (queue.count() > 0 && !sent) {
            int32_t index = queue.next(0);
            auto* handler = static_cast<SessionHandler*>(static_cast<RefObject*>(queue.at(index)));
            Ref<SessionHandler> keepHandler(handler);
            queue.remove(index);
            int answer = handler->onSendOpportunity(interfaceId, face->kind(), priority);
            if (answer == 2 && queue.indexOf(handler) < 0) queue.prepend(handler);
            if (answer == 2) {
                result = 2;
                sent = true;
            } else if (answer == 1) {
                sent = true;
            }
        }
        if (queue.count() > 0) result = 2;
    }
    if (result != 2 && sent) result = 1;
    if (result) lastActivity_ = now();
    return result == 2;
}

// ---- Timers and work

Timer* RtmfpInstance::scheduleTimer(uint32_t delay, int32_t period, TimerCallback callback, void* arg,
                                    int retainArg) {
    if (!callback) return nullptr;
    Ref<Timer> timer = Ref<Timer>::adopt(new CallbackTimer(callback, arg, retainArg));
    if (!timers_.scheduleRepeating(timer, delay, period)) return nullptr;
    return timer.give();
}

void RtmfpInstance::timersChanged(void* context) {
    auto* self = static_cast<RtmfpInstance*>(context);
    uint32_t next = 0;
    if (self->waiting_ && self->timers_.nextDeadline(&next) && timeBefore(next, self->wakeAt_)) {
        self->wakeAt_ = next;
        self->platform_->wake();
    }
}

int32_t RtmfpInstance::pollTimeout(bool waiting) {
    waiting_ = waiting;
    if (waiting) {
        uint32_t next = 0;
        wakeAt_ = timers_.nextDeadline(&next) ? next : now() + kMaxPollMs;
        int32_t distance = int32_t(wakeAt_ - now());
        if (distance > kMaxPollMs) wakeAt_ = now() + kMaxPollMs;
    }
    return timers_.timeUntilNext(kMaxPollMs);
}

void RtmfpInstance::runTimers() {
    waiting_ = false;
    timers_.fireDue();
}

void RtmfpInstance::onTick(Timer*, uint32_t, void* instance) {
    ++static_cast<RtmfpInstance*>(instance)->seconds_;
}

void RtmfpInstance::onIdle(Timer* timer, uint32_t now, void* instance) {
    auto* self = static_cast<RtmfpInstance*>(instance);
    uint32_t limit = self->lastActivity_ + kIdleLimitMs;
    // Not idle yet: look again when it would be; else the session whose
    // last packet is the oldest is pinged.
    if (timeBefore(now, limit)) {
        timer->setDeadline(limit);
        return;
    }
    RtmfpSession* oldest = nullptr;
    for (int32_t i = self->byAddress_.next(0); i > 0; i = self->byAddress_.next(i)) {
        auto* session = static_cast<RtmfpSession*>(static_cast<RefObject*>(self->byAddress_.at(i)));
        if (session->flags() & RtmfpSession::kDataOutstanding) continue;
        if (!oldest || timeBefore(session->lastSendTime(), oldest->lastSendTime())) oldest = session;
    }
    if (oldest) oldest->sendPing();
}

bool RtmfpInstance::postWork(RtmfpWork type, RefObject* object, bool keep) {
    if (object && keep) pendingWork_.append(object);
    return platform_->postWork(type, object);
}

void RtmfpInstance::doWork(RtmfpWork type, void* object) {
    // Only the handshake's work items carry a job.
    auto jobOf = [object] { return static_cast<HandshakeJob*>(static_cast<RefObject*>(object)); };
    switch (type) {
    case RtmfpWork::kRelease: {
        int32_t index = pendingWork_.indexOf(object);
        if (index > 0) pendingWork_.remove(index);
        break;
    }
    case RtmfpWork::kClosed:
        platform_->onClosed();
        break;
    case RtmfpWork::kComputeResponderKeying:
        computeResponderKeying(jobOf());
        break;
    case RtmfpWork::kAcceptInitiatorKeying:
        acceptInitiatorKeying(jobOf());
        break;
    case RtmfpWork::kAddressChanged:
        if (object) static_cast<RtmfpSession*>(static_cast<RefObject*>(object))->notifyAddressChange();
        break;
    case RtmfpWork::kSendFlowWritable:
        if (object) static_cast<RtmfpSendFlow*>(static_cast<RefObject*>(object))->deliverWritable();
        break;
    case RtmfpWork::kDeliverPending:
        if (object) static_cast<RtmfpRecvFlow*>(static_cast<RefObject*>(object))->deliverPending();
        break;
    case RtmfpWork::kBuildInitiatorKeying:
    case RtmfpWork::kSendInitiatorKeying:
    case RtmfpWork::kBuildResponderKeying:
    case RtmfpWork::kSendResponderKeying:
    case RtmfpWork::kVerifyResponderKeying:
    case RtmfpWork::kCompleteOpening:
    case RtmfpWork::kRebuildInitiatorKeying:
    case RtmfpWork::kResendInitiatorKeying: {
        HandshakeJob* job = jobOf();
        if (job && job->session)
            job->session->doWork(type, job);
        else
            postWork(RtmfpWork::kRelease, job, false);
        break;
    }
    }
}

// ---- Sessions

namespace {
RtmfpSession* sessionIn(const IndexList& list, int32_t index) {
    return static_cast<RtmfpSession*>(static_cast<RefObject*>(list.at(index)));
}
} // namespace

RtmfpSession* RtmfpInstance::newSession() {
    if (closing_ || !ready_) return nullptr;
    Ref<RtmfpSession> made = Ref<RtmfpSession>::adopt(new RtmfpSession(*this));
    int32_t id = sessions_.append(made);
    if (id <= 0) return nullptr;
    // The session list holds the session from here.
    RtmfpSession* session = made.give();
    session->setId(id);
    return session;
}

void RtmfpInstance::removeSession(int32_t id) {
    if (id > 1 && sessions_.isValidIndex(id)) sessions_.remove(id);
    closedCheck();
}

RtmfpSession* RtmfpInstance::sessionAt(int32_t id) const {
    if (id <= 1 || !sessions_.isValidIndex(id)) return nullptr;
    return sessionIn(sessions_, id);
}

Blob* RtmfpInstance::newTag(RtmfpSession* session) {
    uint8_t tag[16];
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!crypto_->fillRandom(tag, sizeof tag)) return nullptr;
        if (findOpeningByTag(tag, sizeof tag)) continue;
        openings_.append(session);
        return new Blob(tag, sizeof tag, 0);
    }
    return nullptr;
}

void RtmfpInstance::unregisterTag(RtmfpSession* session) {
    int32_t index = openings_.indexOf(session);
    if (index > 0) openings_.remove(index);
}

RtmfpSession* RtmfpInstance::findOpeningByTag(const uint8_t* tag, uint32_t length) const {
    for (int32_t i = openings_.next(0); i > 0; i = openings_.next(i)) {
        RtmfpSession* session = sessionIn(openings_, i);
        if (session->tag() && session->tag()->equalsBytes(tag, length)) return session;
    }
    return nullptr;
}

void RtmfpInstance::registerAddress(RtmfpSession* session) {
    RtmfpSession* bound = sessionForAddress(session->farAddress());
    if (bound == session) return;
    if (bound) unregisterAddress(bound);
    byAddress_.append(session);
}

void RtmfpInstance::unregisterAddress(RtmfpSession* session) {
    int32_t index = byAddress_.indexOf(session);
    if (index > 0) byAddress_.remove(index);
}

RtmfpSession* RtmfpInstance::sessionForAddress(const NetAddress& address) const {
    for (int32_t i = byAddress_.next(0); i > 0; i = byAddress_.next(i))
        if (sessionIn(byAddress_, i)->farAddress().equals(&address)) return sessionIn(byAddress_, i);
    return nullptr;
}

RtmfpSession* RtmfpInstance::openingTowards(const NetAddress& address) const {
    for (int32_t i = openings_.next(0); i > 0; i = openings_.next(i)) {
        RtmfpSession* session = sessionIn(openings_, i);
        if (session->matchesAddress(address)) return session;
    }
    return nullptr;
}

void RtmfpInstance::pingOpenSessions() {
    for (int32_t i = sessions_.next(0); i > 0; i = sessions_.next(i)) {
        RtmfpSession* session = sessionIn(sessions_, i);
        if (session->state() == RtmfpSession::kOpen) session->sendPing();
    }
}

// ---- Opening flows

bool RtmfpInstance::bindMetadata(const FlowMetadata* description, RtmfpSendFlow* flow) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!flow || !codec_ || !codec_->encode(description, &bytes, &length)) return false;
    bool ok = length <= RtmfpSendFlow::kMaxMetadataLength && flow->addOption(0, bytes, length);
    player::fixedAllocFree(bytes);
    return ok;
}

RtmfpSendFlow* RtmfpInstance::openFlowToEpd(const NetAddress* const* addresses, uint32_t addressCount,
                                            uint32_t openHint, const uint8_t* epd, uint32_t epdLength,
                                            const FlowMetadata* description, uint32_t option, int priority,
                                            void* userContext) {
    if (closing_ || !ready_ || (!addresses && addressCount) || (!epd && epdLength)) return nullptr;
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::adopt(new RtmfpSendFlow(
        this, userContext, epd && epdLength ? epd : nullptr, epdLength, nullptr, 0, option, priority));
    if (!bindMetadata(description, flow)) return nullptr;
    openingFlows_.append(flow);
    flow->open(addresses, addressCount, 0, openHint);
    if (!flow->markReported()) {
        removeOpeningFlow(flow);
        return nullptr;
    }
    return flow.give();
}

RtmfpSendFlow* RtmfpInstance::openFlow(const NetAddress* const* addresses, uint32_t addressCount,
                                       uint32_t openHint, const EndpointDiscriminator* target,
                                       const FlowMetadata* description, uint32_t option, int priority,
                                       void* userContext) {
    uint8_t* key = nullptr;
    uint32_t length = 0;
    if (target && !crypto_->encodeEndpointDescriptor(target, &key, &length)) return nullptr;
    RtmfpSendFlow* flow = openFlowToEpd(addresses, addressCount, openHint, key, length, description, option,
                                        priority, userContext);
    player::fixedAllocFree(key);
    return flow;
}

RtmfpSendFlow* RtmfpInstance::openFlowInSession(RtmfpSendFlow* existingFlow, const FlowMetadata* description,
                                                uint32_t option, int priority, void* userContext) {
    if (!existingFlow || existingFlow->instance() != this) return nullptr;
    return openFlowOnSession(existingFlow->session(), description, option, priority, userContext);
}

RtmfpSendFlow* RtmfpInstance::openFlowOnSession(RtmfpSession* session, const FlowMetadata* description,
                                                uint32_t option, int priority, void* userContext) {
    if (closing_ || !session || session->state() != RtmfpSession::kOpen ||
        sessionAt(session->nearSessionId()) != session)
        return nullptr;
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::adopt(
        new RtmfpSendFlow(this, userContext, nullptr, 0, nullptr, 0, option, priority));
    if (!bindMetadata(description, flow)) return nullptr;
    flow->attach(session);
    if (!flow->markReported()) return nullptr;
    return flow.give();
}

void RtmfpInstance::removeOpeningFlow(RtmfpSendFlow* flow) {
    int32_t index = openingFlows_.indexOf(flow);
    if (index > 0) openingFlows_.remove(index);
}

RtmfpSession* RtmfpInstance::findSessionFor(const Blob* peerKey, const IndexList* addresses) const {
    if (peerKey) {
        for (int32_t i = sessions_.next(0); i > 0; i = sessions_.next(i)) {
            RtmfpSession* session = sessionIn(sessions_, i);
            if (session->state() > RtmfpSession::kOpen || (session->flags() & RtmfpSession::kCloseStarted))
                continue;
            if ((session->discriminator() && session->discriminator()->equals(peerKey)) ||
                (session->farCertificate() &&
                 crypto_->identityMatches(peerKey->bytes(), peerKey->length(), session->farCertificate())))
                return session;
        }
        return nullptr;
    }
    for (int32_t i = addresses ? addresses->next(0) : 0; i > 0; i = addresses->next(i))
        if (RtmfpSession* session =
                sessionForAddress(*static_cast<NetAddress*>(static_cast<RefObject*>(addresses->at(i)))))
            return session;
    return nullptr;
}

void RtmfpInstance::onSessionOpened(RtmfpSession* session) {
    RetainingList waiting;
    waiting.appendAll(&openingFlows_);
    for (int32_t i = waiting.next(0); i > 0; i = waiting.next(i))
        static_cast<RtmfpSendFlow*>(static_cast<RefObject*>(waiting.at(i)))->onSessionOpened(session);
}

void RtmfpInstance::onSessionFailed(RtmfpSession* session) {
    RetainingList waiting;
    waiting.appendAll(&openingFlows_);
    for (int32_t i = waiting.next(0); i > 0; i = waiting.next(i))
        static_cast<RtmfpSendFlow*>(static_cast<RefObject*>(waiting.at(i)))->dropCandidate(session);
}

// ---- Closing

void RtmfpInstance::setGroupCore(GroupCoreHook* core) {
    groupCore_.reset(core);
}

void RtmfpInstance::close(int kind) {
    bool wasClosing = closing_;
    closing_ = true;
    if (groupCore_ && !wasClosing) groupCore_->closeAll();
    // Closing removes sessions from the list: walk a copy.
    RetainingList copy;
    copy.appendAll(&sessions_);
    for (int32_t i = copy.next(0); i > 0; i = copy.next(i)) sessionIn(copy, i)->close(kind);
    closedCheck();
}

void RtmfpInstance::closedCheck() {
    if (!closing_ || closedReported_ || sessions_.count() > 0 || !startup_.isIdle()) return;
    closedReported_ = true;
    postWork(RtmfpWork::kClosed, nullptr, false);
}

// ---- Responder: cookies and hellos

Ref<Blob> RtmfpInstance::cookieFor(const NetAddress& address, int age) {
    uint32_t epoch = seconds_ / kCookieEpochSeconds - uint32_t(age);
    Sha256 hash;
    uint8_t little[4];
    auto putLittle = [&little](uint32_t value) {
        for (int i = 0; i < 4; ++i) little[i] = uint8_t(value >> (8 * i));
    };
    putLittle(epoch);
    hash.update(little, 4);
    hash.update(address.addressBytes(), address.addressLength());
    putLittle(address.port());
    hash.update(little, 4);
    hash.update(cookieSecret_, sizeof cookieSecret_);
    uint8_t digest[kSha256Length];
    if (!hash.finish(digest)) return nullptr;
    Ref<Blob> cookie = Ref<Blob>::adopt(new Blob(digest, sizeof digest, 0));
    if (!cookie->append(instanceTag_, sizeof instanceTag_)) return nullptr;
    return cookie;
}

bool RtmfpInstance::isStaleCookie(const uint8_t* bytes, uint32_t length) const {
    return bytes && length == kSha256Length + kInstanceTagLength &&
           hostsec::constantTimeEquals(bytes + kSha256Length, instanceTag_, kInstanceTagLength);
}

bool RtmfpInstance::onInitiatorHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag,
                                     uint32_t tagLength, const NetAddress& from, int interfaceId,
                                     bool forwarded) {
    if (closing_) return false;
    if (forwarded && acceptMode == 0) return true;
    if (!crypto_->isOwnIdentity(epd, epdLength)) {
        if (!forwarded) listener_->onForeignHello(epd, epdLength, tag, tagLength, from, interfaceId);
        return true;
    }
    if (forwarded && acceptMode == 2) {
        sendRedirect(tag, tagLength, &from, interfaceId, nullptr, 0);
        return true;
    }
    Ref<Blob> cookie = cookieFor(from, 0);
    uint8_t* certificate = nullptr;
    uint32_t certificateLength = 0;
    Blob payload;
    bool ok = cookie && crypto_->copyOwnCertificate(&certificate, &certificateLength) &&
              appendVlu(tagLength, &payload) && payload.append(tag, tagLength) &&
              appendVlu(cookie->length(), &payload) && payload.appendBlob(cookie) &&
              payload.append(certificate, certificateLength);
    if (ok)
        startup_.queueChunk(kResponderHello, payload.bytes(), payload.length(), 0, interfaceId, from,
                            StartupSession::kStartupPacket, 0);
    player::fixedAllocFree(certificate);
    return ok;
}

void RtmfpInstance::sendRedirect(const uint8_t* tag, uint32_t tagLength, const NetAddress* toAddress,
                                 int interfaceId, const NetAddress* destinations, int count) {
    if (!toAddress || (!destinations && count)) return;
    Blob payload;
    bool ok = appendVlu(tagLength, &payload) && payload.append(tag, tagLength);
    for (int i = 0; ok && i < count; ++i) {
        const NetAddress& d = destinations[i];
        int family = d.family();
        if (family != 2 && family != 30) continue;
        uint8_t flag = uint8_t(d.origin() | (family == 30 ? 0x80 : 0));
        uint16_t port = d.port();
        uint8_t portBytes[2] = {uint8_t(port >> 8), uint8_t(port)};
        ok = payload.append(&flag, 1) && payload.append(d.addressBytes(), d.addressLength()) &&
             payload.append(portBytes, 2);
    }
    if (ok)
        startup_.queueChunk(kRedirect, payload.bytes(), payload.length(), 0, interfaceId, *toAddress,
                            StartupSession::kStartupPacket, 0);
}

void RtmfpInstance::onResponderHello(const uint8_t* tag, uint32_t tagLength, const uint8_t* cookie,
                                     uint32_t cookieLength, const uint8_t* certificate,
                                     uint32_t certificateLength, const NetAddress& from, int interfaceId) {
    RtmfpSession* opening = findOpeningByTag(tag, tagLength);
    if (opening)
        opening->onResponderHello(cookie, cookieLength, certificate, certificateLength, from, interfaceId);
    else
        listener_->onUnmatchedReply(tag, tagLength, from);
}

bool RtmfpInstance::onRedirect(const uint8_t* tag, uint32_t tagLength, const NetAddress& from,
                               const NetAddress* addresses, int count) {
    RtmfpSession* opening = findOpeningByTag(tag, tagLength);
    if (opening) return opening->onRedirect(from, addresses, count);
    listener_->onUnmatchedReply(tag, tagLength, from);
    return false;
}

bool RtmfpInstance::onInitiatorKeying(const uint8_t* chunk, uint32_t chunkLength, uint32_t initiatorSessionId,
                                      const uint8_t* cookie, uint32_t cookieLength,
                                      const uint8_t* certificate, uint32_t certificateLength,
                                      const uint8_t* component, uint32_t componentLength,
                                      const uint8_t* signature, uint32_t signatureLength,
                                      const NetAddress& from, int interfaceId) {
    if (closing_) return false;
    bool good = false;
    for (int age : {0, 1}) {
        Ref<Blob> expected = cookieFor(from, age);
        good = good || (expected && expected->length() == cookieLength &&
                        hostsec::constantTimeEquals(expected->bytes(), cookie, cookieLength));
    }
    if (!good) {
        if (isStaleCookie(cookie, cookieLength)) {
            Ref<Blob> fresh = cookieFor(from, 0);
            Blob payload;
            if (fresh && appendVlu(cookieLength, &payload) && payload.append(cookie, cookieLength) &&
                payload.appendBlob(fresh))
                startup_.queueChunk(kCookieChange, payload.bytes(), payload.length(), initiatorSessionId,
                                    interfaceId, from, StartupSession::kStartupPacket, 0);
        }
        return false;
    }
    RtmfpCertificate* handle = crypto_->parseCertificate(certificate, certificateLength);
    if (!handle || !crypto_->checkCertificate(handle, RtmfpCryptoAdapter::kAsInitiator, nullptr)) {
        crypto_->releaseCertificate(handle);
        return false;
    }
    if (RtmfpSession* bound = sessionForAddress(from)) {
        if (bound->onRepeatedInitiatorKeying(from, initiatorSessionId, component, componentLength, handle)) {
            crypto_->releaseCertificate(handle);
            return true;
        }
        if (!crypto_->certificatesEqual(handle, bound->farCertificate())) {
            crypto_->releaseCertificate(handle);
            return false;
        }
    }
    // The key agreement waits in the work queue: one per address and a
    // bounded number in all, so that a stream of keyings cannot hold the
    // network thread; the initiator's repetitions retry the ones dropped.
    bool busy = computing_.count() >= maxKeyingsInComputation;
    for (int32_t i = computing_.next(0); !busy && i > 0; i = computing_.next(i))
        busy = static_cast<HandshakeJob*>(static_cast<RefObject*>(computing_.at(i)))->address.equals(&from);
    if (busy) {
        crypto_->releaseCertificate(handle);
        return true;
    }
    Ref<HandshakeJob> reply = Ref<HandshakeJob>::adopt(new HandshakeJob);
    reply->crypto = crypto_;
    reply->initiatorSessionId = initiatorSessionId;
    reply->certificate = handle;
    reply->keyComponent.append(component, componentLength);
    reply->signedPart.append(chunk, chunkLength - signatureLength);
    reply->signature.append(signature, signatureLength);
    reply->address.assign(&from);
    reply->interfaceId = interfaceId;
    computing_.append(reply);
    postWork(RtmfpWork::kComputeResponderKeying, reply, true);
    return true;
}

void RtmfpInstance::endComputation(HandshakeJob* reply) {
    int32_t index = computing_.indexOf(reply);
    if (index > 0) computing_.remove(index);
}

void RtmfpInstance::computeResponderKeying(HandshakeJob* reply) {
    endComputation(reply);
    uint8_t* component = nullptr;
    uint32_t length = 0;
    bool ok =
        !closing_ &&
        crypto_->checkCertificate(reply->certificate, RtmfpCryptoAdapter::kAsInitiator, nullptr) &&
        crypto_->verifySignature(reply->certificate, reply->signedPart.bytes(), reply->signedPart.length(),
                                 reply->signature.bytes(), reply->signature.length()) &&
        crypto_->makeResponderKeying(reply->certificate, reply->keyComponent.bytes(),
                                     reply->keyComponent.length(), &reply->keys, &component, &length);
    if (ok) {
        reply->responderComponent.append(component, length);
        player::fixedAllocFree(component);
    }
    postWork(ok ? RtmfpWork::kAcceptInitiatorKeying : RtmfpWork::kRelease, reply, false);
}

void RtmfpInstance::acceptInitiatorKeying(HandshakeJob* reply) {
    bool ok = !closing_;
    if (ok) {
        if (RtmfpSession* bound = sessionForAddress(reply->address)) {
            if (bound->onRepeatedInitiatorKeying(reply->address, reply->initiatorSessionId,
                                                 reply->keyComponent.bytes(), reply->keyComponent.length(),
                                                 reply->certificate) ||
                !crypto_->certificatesEqual(reply->certificate, bound->farCertificate()))
                ok = false;
            else
                bound->close(RtmfpSession::kAbort);
        }
    }
    RtmfpSession* opening = ok ? openingTowards(reply->address) : nullptr;
    Ref<RtmfpSession> keepOpening(opening);
    if (opening) {
        // Simultaneous open: of two endpoints opening to each other, the one
        // whose certificate sorts first keeps its own opening and the other
        // accepts; both accepting would leave two half sessions.
        bool samePeer = opening->state() == RtmfpSession::kKeying &&
                        crypto_->certificatesEqual(reply->certificate, opening->farCertificate());
        if (samePeer && crypto_->compareCertificates(reply->certificate) < 0) ok = false;
        if (!samePeer || !ok) {
            keepOpening.reset();
            opening = nullptr;
        }
    }
    if (ok) {
        RtmfpSession* session = newSession();
        if (session) session->acceptInitiator(reply);
        if (opening) opening->close(RtmfpSession::kAbort);
    }
    postWork(RtmfpWork::kRelease, reply, false);
}

} // namespace rtmfp
