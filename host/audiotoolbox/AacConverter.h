// Stand-in for the device's audio converter as the player uses it for AAC:
// made on the stream's configuration record (AudioSpecificConfig), it turns
// one raw AAC frame at a time into 44.1 kHz stereo 16-bit PCM, interleaved.
// Over libavcodec's AAC decoder and libswresample.
#pragma once

#include <cstdint>
#include <memory>

namespace hostaudiotoolbox {

class AacConverter {
public:
    static constexpr int32_t kOutputRate = 44100;
    static constexpr int32_t kOutputChannels = 2;

    // Null when the configuration record is refused.
    static std::unique_ptr<AacConverter> create(const uint8_t* config, int32_t length);
    ~AacConverter();
    AacConverter(const AacConverter&) = delete;
    AacConverter& operator=(const AacConverter&) = delete;

    // Decodes one raw frame into out (room for maxFrames frames); the frames
    // written, or -1 when the frame is refused. A frame may yield nothing
    // (the decoder's delay).
    int32_t convert(const uint8_t* frame, int32_t length, int16_t* out, int32_t maxFrames);

private:
    AacConverter() = default;
    struct State;
    State* state_ = nullptr;
};

} // namespace hostaudiotoolbox
