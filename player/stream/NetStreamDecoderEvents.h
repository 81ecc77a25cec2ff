// A stream's decoder reports as its decode pipeline gives them, on the
// decoder's threads: each only stores a value the stream's next decode step
// reads (the feed-state report wakes the feeder). The stream owns it and
// hands it to the pipeline as the listener of its configuration.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/stream/MediaComponent.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamDecoderEvents final : public VantelVideo::DecoderEvents, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    void decodeKindChanged(int32_t, int32_t kind) override { pendingDecodeKind.store(kind); }
    void finished(int32_t) override { decodeFinished.store(true); }
    void videoSizeChanged(int32_t w, int32_t h) override {
        pendingWidth.store(w);
        pendingHeight.store(h);
    }
    void resync(int32_t, const uint32_t format[2]) override {
        resyncFormat[0].store(format[0]);
        resyncFormat[1].store(format[1]);
        resyncRequested.store(true);
    }
    void reinitRequired(int32_t, int32_t) override { reinitRequested.store(true); }
    void feedStateChanged() override;
    void releaseFrame() override { frameReleaseRequested.store(true); }
    void backBufferSeek() override { backBufferSeekRequested.store(true); }
    void firstFrame() override { firstFrameDecoded.store(true); }
    void setAudioReady() override { audioReady.store(true); }
    // Forgets every report (a new pipeline).
    void clear();

    std::atomic<int32_t> pendingDecodeKind{0};
    std::atomic<bool> decodeFinished{false};
    std::atomic<int32_t> pendingWidth{0};
    std::atomic<int32_t> pendingHeight{0};
    std::atomic<uint32_t> resyncFormat[2]{{0}, {0}};
    std::atomic<bool> resyncRequested{false};
    std::atomic<bool> reinitRequested{false};
    std::atomic<bool> frameReleaseRequested{false};
    std::atomic<bool> backBufferSeekRequested{false};
    std::atomic<bool> firstFrameDecoded{false};
    std::atomic<bool> audioReady{false};
};

} // namespace player
