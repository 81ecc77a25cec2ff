// The component over the platform's H.264 decoder (the decoder table's
// hardware row): the display context's session decodes the stream's AVC
// units, each picture is copied into a frame of the stream's host in
// presentation order. Units are outside input: a sequence header the
// platform refuses or a unit before any is a decode error, never a crash.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "player/stream/MediaComponent.h"

namespace player {

class PlatformVideoSession;

namespace VantelVideo {

class PlatformVideoDecoder : public PlainCountedComponent {
public:
    // Pictures decoded ahead at most (the session's reordering delay).
    static constexpr size_t kMaxHeld = 16;

    explicit PlatformVideoDecoder(std::unique_ptr<PlatformVideoSession> session);
    ~PlatformVideoDecoder() override;

    bool queryCapabilities(int32_t reserved, MediaCapabilities& caps) override;
    bool configure(const DecoderConfig& format, ComponentOpenInfo& info) override;
    bool push(DecodeUnit* unit, int32_t allowReorder) override;
    void endOfStream() override;
    void flushTo(int32_t ms) override;
    bool getFrame(int32_t ms, DecodedFrame& frame, bool force) override;
    void releaseFrame(DecodedFrame& frame) override;
    void videoSize(int32_t* width, int32_t* height) override;
    bool describe(std::string& out) override;

    int32_t decodedCount() const { return decodedCount_; }
    int32_t failedUnits() const { return failedUnits_; }

private:
    void takePictures();
    void giveBack(DecodedFrame& frame);

    std::unique_ptr<PlatformVideoSession> session_;
    DecoderConfig format_;
    std::deque<DecodedFrame> ready_;
    int32_t minOutputTime_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t decodedCount_ = 0;
    int32_t failedUnits_ = 0;
};

} // namespace VantelVideo
} // namespace player
