// What an "rtmfp:" connection keeps for one stream that travels between
// peers: the stream played from a peer by its id (its flows open a session
// the server introduces), or a stream made for a peer's request (its flows
// answer the peer's flow, on that peer's session). The connection makes it
// and keeps it by the stream's id; the stream holds it too, as the flow
// link of its data channel, so that the channel never reads a freed link.
//
// The flows themselves are the connection's (network thread); the record
// carries what other threads read: whether the data flow can take
// messages, the session's nonces, and whether the far end went away.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "player/net/p2p/RefObject.h"
#include "player/net/peer/PeerStreamSettings.h"
#include "player/net/rtmp/PeerFlowLink.h"

namespace rtmfp {
class RtmfpRecvFlow;
class RtmfpSendFlow;
} // namespace rtmfp

namespace player {

class PeerStreamRecord : public PeerFlowLink {
public:
    explicit PeerStreamRecord(uint32_t streamId);
    ~PeerStreamRecord() override;

    // ---- PeerFlowLink (the data channel's send step)
    bool isReady() override { return ready_.load(); }
    RtmpStreamSink* stream() override { return nullptr; }
    bool flowFigures(PeerFlowFigures* out) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (!measured_) return false;
        *out = figures_;
        return true;
    }
    // A flow of the stream delivered a message of the media kind (0 audio,
    // 1 video, else data): its session's round trip and its delivery share
    // (network thread).
    void noteFlow(int mediaKind, double roundTripMs, double delivery) {
        std::lock_guard<std::mutex> hold(lock_);
        measured_ = true;
        figures_.roundTripMs = roundTripMs;
        if (mediaKind == 0) {
            figures_.hasAudio = true;
            figures_.audioDelivery = delivery;
        } else if (mediaKind == 1) {
            figures_.hasVideo = true;
            figures_.videoDelivery = delivery;
        }
    }

    uint32_t streamId() const { return streamId_; }
    void setReady(bool on) {
        ready_.store(on);
        if (on) opened_.store(true);
    }
    // The far end closed its flows, or refused the stream; reported once.
    void markPeerClosed() { peerClosed_.store(true); }
    bool peerClosed() const { return peerClosed_.load(); }
    bool takePeerClosedReport() { return peerClosed_.load() && !reported_.exchange(true); }
    // A stream played from a peer hears once that its flow to the peer
    // opened (also when the peer ended it since).
    void wantReadyReport() { readyWanted_.store(true); }
    bool takeReadyReport() { return readyWanted_.load() && opened_.load() && !readyReported_.exchange(true); }
    void setNonces(const std::string& nearText, const std::string& farText) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!nearNonce_.empty()) return;
        nearNonce_ = nearText;
        farNonce_ = farText;
    }
    std::string nonce(bool nearEnd) const {
        std::lock_guard<std::mutex> hold(lock_);
        return nearEnd ? nearNonce_ : farNonce_;
    }

    // ---- Network thread
    PeerTarget target;
    // The stream's sending flows by media kind (the connection's
    // references are in its flow table; these mirror them).
    rtmfp::RtmfpSendFlow* flows[4] = {nullptr, nullptr, nullptr, nullptr};
    // The peer's flow this stream was made for, or null.
    rtmfp::Ref<rtmfp::RtmfpRecvFlow> request;
    // The stream's flows are closed: nothing more opens for it.
    bool closed = false;
    // Counted among the connection's accepted peer streams.
    bool counted = false;

private:
    const uint32_t streamId_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> peerClosed_{false};
    std::atomic<bool> reported_{false};
    std::atomic<bool> opened_{false};
    std::atomic<bool> readyWanted_{false};
    std::atomic<bool> readyReported_{false};
    bool measured_ = false;
    PeerFlowFigures figures_;
    mutable std::mutex lock_;
    std::string nearNonce_;
    std::string farNonce_;
};

} // namespace player
