// The platform's H.264 decoder as a display context hands it out: a
// hardware decoder whose session is opened from the stream's AVC decoder
// configuration record and decodes the stream's units into I420 pictures
// (the platform's decompression session underneath).
#pragma once

#include <cstdint>
#include <memory>

#include "host/avfoundation/DecompressionSession.h"
#include "player/media/VideoCodecHost.h"

namespace player {

class PlatformVideoSession : public HardwareVideoDecoder {
public:
    // The codec a display context offers this decoder for (AVC).
    static constexpr int32_t kCodec = 7;

    PlatformVideoSession();
    ~PlatformVideoSession() override;

    // A configuration record: the session opens (again) for it; false when
    // the platform refuses it.
    bool configure(const uint8_t* record, int32_t length);
    bool configured() const { return session_ != nullptr; }
    // One access unit (4-byte lengths before each NAL unit); false when
    // refused or before a configuration.
    bool decode(const uint8_t* unit, int32_t length, int32_t timeMs);
    void drain();
    void flush();
    bool nextPicture(hostav::DecompressedPicture& out);

    int32_t colourType() const override { return matrix_; }
    bool fullRange() const override { return fullRange_; }
    const char* description() const override { return hostav::DecompressionSession::kName; }

private:
    std::unique_ptr<hostav::DecompressionSession> session_;
    int32_t matrix_ = 0;
    bool fullRange_ = false;
};

} // namespace player
