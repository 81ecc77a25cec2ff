// What sending and receiving flows share: the instance and session they
// run on, the owner's context and the listener of their events, the byte
// rate and the delivery quality shown in statistics, and the session
// properties the host reads through a flow.
#pragma once

#include <cstdint>

#include "player/net/rtmfp/RateMeter.h"
#include "player/net/rtmfp/RtmfpPlatform.h"

namespace rtmfp {

class RtmfpCertificate;
class RtmfpInstance;
class RtmfpSession;

class RtmfpFlow : public RefObject {
public:
    explicit RtmfpFlow(RtmfpInstance* instance);
    ~RtmfpFlow() override;

    virtual bool isOpen() const { return false; }
    virtual void close() {}
    // Quality where no window was measured.
    virtual double instantaneousQuality() const { return 1.0; }
    // Tells the listener the session's address changed (open flows only).
    virtual void notify() = 0;

    RtmfpInstance* instance() const { return instance_; }
    RtmfpSession* session() const { return session_; }
    RtmfpListener* listener() const { return listener_; }
    // Null is refused.
    bool setListener(RtmfpListener* listener);
    int kind() const { return kind_; }
    void setKind(int kind) { kind_ = kind; }
    void* userContext() const { return userContext_; }
    void setUserContext(void* context) { userContext_ = context; }

    double sendRate() const;
    void countBytes(uint64_t bytes, uint64_t good, uint64_t bad, uint32_t now);
    // In 0..1 at now().
    double quality() const;
    double qualityAt(uint32_t now) const;
    void setQualityWindow(uint32_t ms) { meter_.setWindow(ms); }
    uint64_t totalBytes() const { return totalBytes_; }
    uint64_t goodCount() const { return goodCount_; }
    uint64_t badCount() const { return badCount_; }
    const RateMeter& meter() const { return meter_; }

    // Session properties; without a session 0, false or nothing.
    // The far socket address (16 bytes IPv4, 28 IPv6); false, copying
    // nothing, when *inoutLength is smaller.
    bool farAddress(void* destination, uint32_t* inoutLength) const;
    void setSessionTimeout(uint32_t ms);
    void setSessionKeepalive(uint32_t ms);
    uint32_t sessionRoundTrip() const;
    uint32_t sessionRetransmitTimeout() const;
    // Lengths; with a null destination only the length.
    int nearNonce(uint8_t* destination, uint32_t capacity) const;
    int farNonce(uint8_t* destination, uint32_t capacity) const;
    // A copy of the far certificate, released through the crypto object.
    RtmfpCertificate* farIdentity() const;

protected:
    // Keeps the session (retained) or drops it with null.
    void setSession(RtmfpSession* session);
    uint32_t now() const;

    RtmfpInstance* instance_;
    Ref<RtmfpSession> session_;
    int kind_ = 0;
    void* userContext_ = nullptr;
    RtmfpListener* listener_ = nullptr;

private:
    RateMeter meter_;
    uint64_t goodCount_ = 0;
    uint64_t badCount_ = 0;
    double previousQuality_ = 1.0;
    uint64_t totalBytes_ = 0;
};

} // namespace rtmfp
