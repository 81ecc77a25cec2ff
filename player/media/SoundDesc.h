// The description of one sound: its format word, its encoded data and its
// length in frames. Every decoder is set up on one of these.
#pragma once

#include <cstdint>

namespace player {

// The format word: the content format's sound-format byte, extended.
namespace soundformat {
constexpr int kStereo = 0x1;
constexpr int k16Bit = 0x2;
constexpr int kRateMask = 0xC;
constexpr int kCodecMask = 0xFFF0;

constexpr int kPcmNative = 0x00;
constexpr int kAdpcm = 0x10;
constexpr int kMp3 = 0x20;
constexpr int kPcmLittleEndian = 0x30;
constexpr int kNellymoser16k = 0x40;
constexpr int kNellymoser8k = 0x50;
constexpr int kNellymoser = 0x60;
constexpr int kG711ALaw = 0x70;
constexpr int kG711MuLaw = 0x80;
constexpr int kAac = 0xA0;
constexpr int kSpeex = 0xB0;
constexpr int kGenerated = 0x100;

inline int codec(int format) {
    return format & kCodecMask;
}
inline bool isStereo(int format) {
    return (format & kStereo) != 0;
}
inline bool is16Bit(int format) {
    return (format & k16Bit) != 0;
}
inline int channels(int format) {
    return isStereo(format) ? 2 : 1;
}
// 5,512, 11,025, 22,050 or 44,100 Hz.
int rate(int format);
// (2 if 16-bit else 1) x (2 if stereo else 1).
inline int bytesPerFrame(int format) {
    return (is16Bit(format) ? 2 : 1) * channels(format);
}
} // namespace soundformat

struct SoundDesc {
    static constexpr int kNoLimit = 2147483647;

    int format = 0;
    // The buffer that holds the data; the mixer stops an owner's sounds when it goes away.
    const void* dataOwner = nullptr;
    // Frames of the sound (stream sounds: frames per block).
    int sampleCount = 0;
    const uint8_t* data = nullptr;
    int dataLength = 0;
    // MP3: the frames the encoder put in front (seek samples); streams: the latency.
    int latency = 0;
    bool complete = true;
    // A stream's packet: the data is one piece of a longer sound whose next
    // piece comes as another packet (an MP3 frame at its end is decoded
    // without waiting for it).
    bool packet = false;
    bool starved = false;
    // Stream sounds: frames per timeline frame; 0 otherwise.
    int samplesPerBlock = 0;
    uint8_t setupParameter = 0;
    double estimatedFrames = 0;
    // Set when the data may move (a buffer that grows while it loads); the MP3
    // decoder then follows it.
    bool dataMayMove = false;
    int limit = kNoLimit;

    SoundDesc() = default;
    explicit SoundDesc(int formatWord) { reset(formatWord); }

    // The given format, every other field back to its initial value.
    void reset(int formatWord);
    void setData(const uint8_t* bytes) { data = bytes; }
    // Computes the frames the data holds into estimatedFrames and lowers the
    // sample count to it (rounded to nearest) when the count is larger.
    void checkSampleCount();
};

// 1 for the formats whose samples `extract` can deliver.
bool isExtractableSoundFormat(int format);

} // namespace player
