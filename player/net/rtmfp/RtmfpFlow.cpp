#include "player/net/rtmfp/RtmfpFlow.h"

#include <sys/socket.h>

#include <cstring>

#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp {

RtmfpFlow::RtmfpFlow(RtmfpInstance* instance)
    : instance_(instance), listener_(instance->listener()), meter_(instance->now()) {}

RtmfpFlow::~RtmfpFlow() {
    setSession(nullptr);
}

void RtmfpFlow::setSession(RtmfpSession* session) {
    if (session == session_) return;
    // The old session may go only once the new one is held.
    Ref<RtmfpSession> old = std::move(session_);
    session_.reset(session);
}

uint32_t RtmfpFlow::now() const {
    return instance_->now();
}

bool RtmfpFlow::setListener(RtmfpListener* listener) {
    if (!listener) return false;
    listener_ = listener;
    return true;
}

double RtmfpFlow::sendRate() const {
    return meter_.rate(now());
}

void RtmfpFlow::countBytes(uint64_t bytes, uint64_t good, uint64_t bad, uint32_t at) {
    uint32_t elapsed = at - meter_.windowStart();
    if (elapsed > meter_.window()) {
        // The quality window closes with what it measured.
        previousQuality_ = elapsed > 2 * uint64_t(meter_.window()) ? instantaneousQuality() : qualityAt(at);
        goodCount_ = badCount_ = 0;
    }
    meter_.add(bytes, at);
    totalBytes_ += bytes;
    goodCount_ += good;
    badCount_ += bad;
}

double RtmfpFlow::quality() const {
    return qualityAt(now());
}

double RtmfpFlow::qualityAt(uint32_t at) const {
    double measured = badCount_ == 0 ? 1.0 : double(goodCount_) / double(goodCount_ + badCount_);
    uint32_t elapsed = at - meter_.windowStart();
    if (elapsed == 0) elapsed = 1;
    double w = meter_.window();
    if (elapsed > 2 * uint64_t(meter_.window())) return instantaneousQuality();
    if (elapsed > meter_.window()) {
        double d = (2 * w - elapsed) / w;
        return instantaneousQuality() * (1 - d) + measured * d;
    }
    double d = elapsed / w;
    return previousQuality_ * (1 - d) + measured * d;
}

bool RtmfpFlow::farAddress(void* destination, uint32_t* inoutLength) const {
    if (!session_ || !inoutLength || !destination) return false;
    const NetAddress& address = session_->farAddress();
    uint32_t size = address.sockaddrLength();
    if (!address.family() || *inoutLength < size) return false;
    socklen_t length = socklen_t(*inoutLength);
    if (!address.copySockaddr(static_cast<sockaddr*>(destination), &length)) return false;
    *inoutLength = uint32_t(length);
    return true;
}

void RtmfpFlow::setSessionTimeout(uint32_t ms) {
    if (session_) session_->setNoAckTimeout(ms);
}

void RtmfpFlow::setSessionKeepalive(uint32_t ms) {
    if (session_) session_->setKeepalivePeriod(ms);
}

uint32_t RtmfpFlow::sessionRoundTrip() const {
    return session_ ? uint32_t(session_->smoothedRtt()) : 0;
}

uint32_t RtmfpFlow::sessionRetransmitTimeout() const {
    return session_ ? uint32_t(session_->retransmitTimeout()) : 0;
}

int RtmfpFlow::nearNonce(uint8_t* destination, uint32_t capacity) const {
    if (!session_ || !session_->sessionCrypto()) return 0;
    if (!destination) return 32;
    return instance_->crypto()->copyNearNonce(destination, capacity, session_->sessionCrypto());
}

int RtmfpFlow::farNonce(uint8_t* destination, uint32_t capacity) const {
    if (!session_ || !session_->sessionCrypto()) return 0;
    if (!destination) return 32;
    return instance_->crypto()->copyFarNonce(destination, capacity, session_->sessionCrypto());
}

RtmfpCertificate* RtmfpFlow::farIdentity() const {
    if (!session_ || !session_->farCertificate()) return nullptr;
    return instance_->crypto()->copyCertificate(session_->farCertificate());
}

} // namespace rtmfp
