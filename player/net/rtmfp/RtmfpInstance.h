// One endpoint of the protocol: its datagram interfaces with eight send
// queues each, the packet buffer that every packet is read from and written
// into, the receive path (session id unscrambling, decryption, header), the
// timers (the one-second tick and the idle timer), the work queue through
// the host, closing, and the startup session (session id 0) that sends and
// reads handshake chunks and answers hellos with this endpoint's cookie and
// certificate.
#pragma once

#include <cstdint>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/TimerList.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpPlatform.h"

namespace rtmfp {

class RtmfpInstance;
class RtmfpSession;
class RtmfpSendFlow;
class HandshakeJob;
class EndpointDiscriminator;
class FlowMetadata;
class FlowMetadataCodec;

// Whatever a session id names: the startup session or a session.
class SessionHandler : public RefObject {
public:
    // The keys of packets to or from this handler.
    virtual SessionCrypto* cryptoKey(uint32_t sessionId, int forDecrypt) = 0;
    virtual void onUndecryptablePacket(const NetAddress& from, int interfaceId, const uint8_t* bytes,
                                       uint32_t length) {
        (void)from, (void)interfaceId, (void)bytes, (void)length;
    }
    // The chunks are read through the instance's nextChunk.
    virtual void onPacket(const NetAddress& from, uint32_t sessionId, int interfaceId) = 0;
    // 0 nothing sent, 1 sent and nothing left, 2 sent and more queued.
    virtual int onSendOpportunity(int interfaceId, int interfaceKind, int priority) = 0;
    // forData: the packet carries user data.
    virtual bool prepareHeader(bool forData) {
        (void)forData;
        return true;
    }
};

// A list that holds a reference on each element it lists.
// The group core, a floor above: made by the first group join, kept by
// the instance and closed with it.
class GroupCoreHook : public RefObject {
public:
    virtual void closeAll() = 0;
};

class RetainingList : public IndexList {
public:
    RetainingList() : IndexList(retainObject, releaseObject) {}
};

class RtmfpInterface : public RefObject {
public:
    static constexpr int kPriorities = 8;
    explicit RtmfpInterface(int kind) : kind_(kind) {}
    int kind() const { return kind_; }
    IndexList& queue(int priority) { return queues_[priority]; }
    // An IHello goes out on this interface from this attempt on.
    int firstHelloAttempt = 0;

private:
    int kind_;
    RetainingList queues_[kPriorities];
};

class StartupSession : public SessionHandler {
public:
    // sendFlags
    static constexpr int kStartupPacket = 0x1;
    static constexpr int kWholeChunk = 0x2;
    static constexpr int kSendEcho = 0x4;
    static constexpr int kNoActivity = 0x8;

    explicit StartupSession(RtmfpInstance& instance);
    ~StartupSession() override;

    // One queued chunk per interface for an id below 0.
    // The sender's keys and header (a session's, or null for this one's).
    void queueChunk(int chunkType, const uint8_t* bytes, uint32_t length, uint32_t farSessionId,
                    int interfaceId, const NetAddress& address, int sendFlags, int echo,
                    SessionHandler* sender = nullptr);
    bool isIdle() const { return queue_.count() == 0; }

    SessionCrypto* cryptoKey(uint32_t sessionId, int forDecrypt) override;
    void onPacket(const NetAddress& from, uint32_t sessionId, int interfaceId) override;
    int onSendOpportunity(int interfaceId, int interfaceKind, int priority) override;

private:
    RtmfpInstance& instance_;
    ObjectList queue_;
};

class RtmfpInstance : public RefObject {
public:
    static constexpr uint32_t kBufferSize = 8192;
    static constexpr uint32_t kStartupLimit = 5000;
    // The plaintext budget of one session packet.
    static constexpr uint32_t kSessionPacketLimit = 1195;
    static constexpr int32_t kMaxPollMs = 5000;
    static constexpr uint32_t kCookieSecretLength = 64;
    static constexpr uint32_t kInstanceTagLength = 32;
    static constexpr uint32_t kCookieEpochSeconds = 75;
    static constexpr uint32_t kIdleLimitMs = 3600000;
    // Bounds of what a far end may make a receiving flow or a session hold
    // (settings).
    static constexpr int kDefaultMaxReceiveRanges = 1024;
    static constexpr int kDefaultMaxReceiveFlows = 1024;
    // Initiator keyings whose key agreement may be in computation at once
    // (one per address).
    static constexpr int kDefaultKeyingsInComputation = 64;
    // Chunk types.
    static constexpr int kInitiatorHello = 0x30;
    static constexpr int kInitiatorKeying = 0x38;
    static constexpr int kResponderHello = 0x70;
    static constexpr int kRedirect = 0x71;
    static constexpr int kResponderKeying = 0x78;
    static constexpr int kCookieChange = 0x79;
    static constexpr int kMaxRedirectAddresses = 64;

    // platform, listener and crypto must be given and the crypto ready, and
    // the instance's secrets must be drawn; otherwise ready() is 0 and the
    // host reports a failed connect.
    // Without a codec the instance makes its own, with group flows on.
    RtmfpInstance(RtmfpPlatform* platform, RtmfpListener* listener, RtmfpCryptoAdapter* crypto,
                  FlowMetadataCodec* codec = nullptr);
    ~RtmfpInstance() override;
    int ready() const { return ready_; }

    // The interface id (> 0), or -1.
    int addInterface(int kind);
    bool hasInterface(int id) const;
    RtmfpInterface* interfaceOf(int id) const;
    int32_t firstInterface() const { return interfaces_.next(0); }
    int32_t nextInterface(int32_t id) const { return interfaces_.next(id); }

    void receivePacket(const uint8_t* bytes, uint32_t length, const NetAddress& from, int interfaceId);
    // The next chunk's payload, or null at the end (type 0) or when the chunk
    // overruns the packet.
    const uint8_t* nextChunk(int* type, uint32_t* length);
    uint8_t packetFlags() const { return packetFlags_; }
    uint16_t timestamp() const { return timestamp_; }
    uint16_t timestampEcho() const { return timestampEcho_; }

    // The writer: flags and timestamp go in front when the packet is
    // finished; chunks are type, 16-bit length, payload.
    bool beginPacket(uint32_t limit, bool startup);
    bool writeBytes(const uint8_t* bytes, uint32_t count);
    bool beginChunk(int type);
    uint32_t chunkPayloadLength() const { return length_ - chunkStart_ - 3; }
    bool endChunkWith(const uint8_t* bytes, uint32_t count);
    bool writeVluInChunk(uint64_t value);
    void dropChunk() { length_ = chunkStart_; }
    void setTimestampEcho(uint16_t echo);
    void addPacketFlags(int flags) { packetFlags_ = uint8_t(packetFlags_ | flags); }
    // Encrypts with key and scrambles farSessionId into the first 4 bytes.
    bool finishPacket(SessionCrypto* key, uint32_t farSessionId);
    const uint8_t* finishedPacket(uint32_t* length) const;
    void sendFinished(const NetAddress& to, int interfaceId);

    bool scheduleSend(SessionHandler* handler, int priority, int interfaceId);
    // True while queued senders remain.
    bool onInterfaceWritable(int interfaceId);

    // Milliseconds until the earliest timer (at most 5,000); with waiting
    // set, an earlier timer made before runTimers wakes the host.
    int32_t pollTimeout(bool waiting);
    void runTimers();
    Timer* scheduleTimer(uint32_t delay, int32_t period, TimerCallback callback, void* arg, int retainArg);
    uint32_t now() { return platform_->now(); }
    uint32_t seconds() const { return seconds_; }

    // Keeps object (retained when keep) until its release work runs.
    bool postWork(RtmfpWork type, RefObject* object, bool keep);
    void doWork(RtmfpWork type, void* object);

    // Closing ends with the host's onClosed, once, from the work queue.
    void close(int kind);
    bool isClosing() const { return closing_; }
    void closedCheck();

    // Sessions: the id is the session's handle.
    RtmfpSession* newSession();
    void removeSession(int32_t id);
    RtmfpSession* sessionAt(int32_t id) const;
    int32_t sessionCount() const { return sessions_.count(); }
    int32_t firstSession() const { return sessions_.next(0); }
    int32_t nextSession(int32_t id) const { return sessions_.next(id); }
    // A fresh 16-byte tag for an opening session, registered for replies.
    Blob* newTag(RtmfpSession* session);
    void unregisterTag(RtmfpSession* session);
    RtmfpSession* findOpeningByTag(const uint8_t* tag, uint32_t length) const;
    void registerAddress(RtmfpSession* session);
    void unregisterAddress(RtmfpSession* session);
    RtmfpSession* sessionForAddress(const NetAddress& address) const;
    // Sessions opened by this end, for a far end's address.
    RtmfpSession* openingTowards(const NetAddress& address) const;
    void pingOpenSessions();
    const uint8_t* cookieSecret() const { return cookieSecret_; }

    // The responder's cookies: a digest of the epoch, the far address and
    // port and the cookie secret, then the instance tag; age 0 the current
    // epoch, 1 the previous one.
    Ref<Blob> cookieFor(const NetAddress& address, int age);
    bool isStaleCookie(const uint8_t* bytes, uint32_t length) const;
    bool onInitiatorHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                          const NetAddress& from, int interfaceId, bool forwarded);
    // A redirect chunk to toAddress naming destinations (their origin bits
    // kept); nothing is sent without an address or with a null list of a
    // non-zero count.
    void sendRedirect(const uint8_t* tag, uint32_t tagLength, const NetAddress* toAddress, int interfaceId,
                      const NetAddress* destinations, int count);
    void onResponderHello(const uint8_t* tag, uint32_t tagLength, const uint8_t* cookie,
                          uint32_t cookieLength, const uint8_t* certificate, uint32_t certificateLength,
                          const NetAddress& from, int interfaceId);
    bool onRedirect(const uint8_t* tag, uint32_t tagLength, const NetAddress& from,
                    const NetAddress* addresses, int count);
    // The signed part is the whole chunk before the signature.
    bool onInitiatorKeying(const uint8_t* chunk, uint32_t chunkLength, uint32_t initiatorSessionId,
                           const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate,
                           uint32_t certificateLength, const uint8_t* component, uint32_t componentLength,
                           const uint8_t* signature, uint32_t signatureLength, const NetAddress& from,
                           int interfaceId);
    // Bound of keyings in computation (a setting; 64 by default).
    int maxKeyingsInComputation = kDefaultKeyingsInComputation;

    // Opening flows: each answers the new flow (the caller's reference),
    // already reported, or null. addresses may be null only with count 0;
    // option is the flow's buffer capacity, description its metadata.
    RtmfpSendFlow* openFlow(const NetAddress* const* addresses, uint32_t addressCount, uint32_t openHint,
                            const EndpointDiscriminator* target, const FlowMetadata* description,
                            uint32_t option, int priority, void* userContext);
    RtmfpSendFlow* openFlowToEpd(const NetAddress* const* addresses, uint32_t addressCount, uint32_t openHint,
                                 const uint8_t* epd, uint32_t epdLength, const FlowMetadata* description,
                                 uint32_t option, int priority, void* userContext);
    RtmfpSendFlow* openFlowInSession(RtmfpSendFlow* existingFlow, const FlowMetadata* description,
                                     uint32_t option, int priority, void* userContext);
    // As openFlowInSession, in an open session itself.
    RtmfpSendFlow* openFlowOnSession(RtmfpSession* session, const FlowMetadata* description, uint32_t option,
                                     int priority, void* userContext);
    // The encoded description (at most 512 bytes) as the flow's metadata.
    bool bindMetadata(const FlowMetadata* description, RtmfpSendFlow* flow);
    void removeOpeningFlow(RtmfpSendFlow* flow);
    int32_t openingFlowCount() const { return openingFlows_.count(); }
    // An open or opening session for the peer key, else one bound to an
    // address of the list.
    RtmfpSession* findSessionFor(const Blob* peerKey, const IndexList* addresses) const;
    void onSessionOpened(RtmfpSession* session);
    void onSessionFailed(RtmfpSession* session);

    RtmfpListener* listener() const { return listener_; }
    FlowMetadataCodec* codec() const { return codec_; }
    // The listener of group-core flows; without one they are refused.
    RtmfpListener* groupListener = nullptr;
    GroupCoreHook* groupCore() const { return groupCore_; }
    // Retains the core; closing the instance closes it.
    void setGroupCore(GroupCoreHook* core);
    int maxReceiveRanges = kDefaultMaxReceiveRanges;
    int maxReceiveFlows = kDefaultMaxReceiveFlows;
    // Fragments receiving flows dropped for want of room.
    uint64_t droppedFragments = 0;
    int sessionsSendingTimeCritical = 0;
    int sessionsReceivingTimeCritical = 0;
    // Where multi-fragment messages are put together for delivery.
    Blob& reassemblyBuffer() { return reassembly_; }
    void clearPacketFlags(int flags) { packetFlags_ = uint8_t(packetFlags_ & ~flags); }
    uint32_t writtenLength() const { return length_; }
    void truncateTo(uint32_t length) {
        if (length >= chunkStart_ + 3 && length <= length_) length_ = length;
    }

    RtmfpPlatform* platform() const { return platform_; }
    RtmfpCryptoAdapter* crypto() const { return crypto_; }
    StartupSession& startupSession() { return startup_; }
    // Session time limits copied into new sessions; 0 restores the default.
    void setSessionTimeout(uint32_t ms) { sessionTimeout_ = ms ? ms : 120000; }
    void setPeerKeepalive(uint32_t ms) { peerKeepalive_ = ms ? ms : 3600000; }
    uint32_t sessionTimeout() const { return sessionTimeout_; }
    uint32_t peerKeepalive() const { return peerKeepalive_; }
    // 0 ignore forwarded hellos, 1 answer, 2 redirect forwarded ones.
    int acceptMode = 1;

private:
    static uint32_t clockOf(void* instance);
    static void timersChanged(void* instance);
    static void onTick(Timer* timer, uint32_t now, void* instance);
    static void onIdle(Timer* timer, uint32_t now, void* instance);
    void computeResponderKeying(HandshakeJob* reply);
    void acceptInitiatorKeying(HandshakeJob* reply);
    void endComputation(HandshakeJob* reply);

    RtmfpPlatform* platform_;
    RtmfpListener* listener_;
    RtmfpCryptoAdapter* crypto_;
    // Released after every other member: sessions and jobs that go with
    // them still hand certificates and keys back.
    Ref<RtmfpCryptoAdapter> cryptoHold_;
    FlowMetadataCodec* codec_ = nullptr;
    // Released after the sessions, whose flows hand metadata back to it.
    Ref<FlowMetadataCodec> codecHold_;
    ObjectList interfaces_;
    ObjectList sessions_;
    RetainingList openingFlows_;
    Blob reassembly_;
    // Registries (no references: sessions leave them when they clean up).
    IndexList openings_{nullptr, nullptr};
    IndexList byAddress_{nullptr, nullptr};
    IndexList computing_{nullptr, nullptr};
    SortedTimerList timers_;
    RetainingList pendingWork_;
    StartupSession startup_;
    uint8_t cookieSecret_[kCookieSecretLength] = {};
    uint8_t instanceTag_[kInstanceTagLength] = {};
    uint32_t seconds_ = 0;

    uint8_t packetFlags_ = 0;
    uint16_t timestamp_ = 0;
    uint16_t timestampEcho_ = 0;
    uint8_t buffer_[kBufferSize];
    uint8_t* cursor_ = buffer_;
    uint32_t length_ = 0;
    uint32_t limit_ = 0;
    uint32_t chunkStart_ = 0;
    bool writing_ = false;
    uint8_t outPacket_[kBufferSize];
    uint32_t outLength_ = 0;

    uint32_t sessionTimeout_ = 120000;
    uint32_t peerKeepalive_ = 3600000;
    bool closing_ = false;
    bool closedReported_ = false;
    bool waiting_ = false;
    uint32_t wakeAt_ = 0;
    uint32_t lastActivity_ = 0;
    Ref<GroupCoreHook> groupCore_;
    Ref<Timer> tickTimer_;
    Ref<Timer> idleTimer_;
    int ready_ = 0;
};

} // namespace rtmfp
