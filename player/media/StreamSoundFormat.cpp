#include "player/media/StreamSoundFormat.h"

#include <algorithm>
#include <cstring>

#include "player/media/SoundDesc.h"
#include "player/media/StreamMessage.h"
#include "player/media/TimeScaleFilter.h"

namespace player::streamsound {

int outputRate(int format) {
    return TimeScaleFilter::streamRate(format);
}

int32_t adpcmFrames(const uint8_t* payload, int32_t length, int32_t channels) {
    if (!payload || length < 1 || channels < 1) return 0;
    const int64_t bits = (payload[0] >> 6) + 2;
    int64_t left = int64_t(length) * 8 - 2;
    const int64_t head = 22 * channels;
    const int64_t block = channels * (22 + 4095 * bits);
    int64_t frames = left / block * 4096;
    left %= block;
    if (left >= head) frames += 1 + (left - head) / (bits * channels);
    return int32_t(std::min<int64_t>(frames, 88200));
}

int samplesPerBlock(int format, int payloadBytes, int current, const uint8_t* payload) {
    int shift = 3 - ((format & soundformat::kRateMask) >> 2);
    switch (soundformat::codec(format)) {
    case soundformat::kPcmNative:
    case soundformat::kPcmLittleEndian:
        return payloadBytes > 0 ? payloadBytes / soundformat::bytesPerFrame(format) : 1024 >> shift;
    case soundformat::kAdpcm:
        // A packet holds whole blocks of 4,096 frames (the last one may be
        // short), whatever the rate.
        if (payload && payloadBytes > 0)
            return adpcmFrames(payload, payloadBytes, soundformat::isStereo(format) ? 2 : 1);
        return 2048 >> shift;
    case soundformat::kMp3:
    case soundformat::kAac:
        return current;
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser: {
        if (payloadBytes > 0) return payloadBytes / 64 * 256;
        int codec = soundformat::codec(format);
        if (codec == soundformat::kNellymoser16k) return 768;
        if (codec == soundformat::kNellymoser8k) return 256;
        int rate = soundformat::rate(format);
        int n = rate <= 11000 ? 256 : 512;
        if (rate > 20000) n *= 2;
        if (rate > 40000) n *= 2;
        return n;
    }
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
        return 160;
    case soundformat::kSpeex:
        return 640;
    default:
        return 1024;
    }
}

int catchUpSpeed(int bufferedMs, int targetMs) {
    if (int64_t(bufferedMs) * 5 <= int64_t(targetMs) * 6) return 0;
    if (bufferedMs > targetMs + 1200) return 16;
    if (bufferedMs > targetMs + 600) return 32;
    if (bufferedMs > targetMs + 300) return 64;
    return 128;
}

int transcodedFormat(int format) {
    switch (soundformat::codec(format)) {
    case soundformat::kNellymoser16k:
    case soundformat::kSpeex:
        return 10;
    case soundformat::kNellymoser8k:
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
        return 6;
    default:
        return -1;
    }
}

int transcodedSamples(int format, int payloadBytes, int n) {
    switch (soundformat::codec(format)) {
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
        return payloadBytes / 64 * 352;
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
        return int(int64_t(payloadBytes) * 11025 / 8000);
    case soundformat::kSpeex:
        return int(int64_t(n) * 22050 / 16000);
    default:
        return n;
    }
}

void stretchLinear(const int16_t* in, int n, int16_t* out, int m) {
    if (m <= 0) return;
    if (n <= 0) {
        std::memset(out, 0, size_t(m) * sizeof(int16_t));
        return;
    }
    if (n == 1 || m == 1) {
        for (int i = 0; i < m; ++i) out[i] = in[0];
        return;
    }
    // Output sample i sits at i * (n - 1) / (m - 1) of the input, in 16.16.
    for (int i = 0; i < m; ++i) {
        int64_t pos = (int64_t(i) * (n - 1) << 16) / (m - 1);
        int k = int(pos >> 16);
        int frac = int(pos & 0xFFFF);
        int a = in[k], b = k + 1 < n ? in[k + 1] : in[k];
        out[i] = int16_t(a + ((int64_t(b - a) * frac) >> 16));
    }
}

bool takeTransformTrailer(StreamMessage& message, SoundXform* out) {
    // A peer can send stream id 0xFFFFFF too: only what the loopback made
    // may set what the user hears.
    if (!(message.flags & StreamMessage::kLocalLoopback)) return false;
    if (message.streamId() != StreamMessage::kTransformStreamId) return false;
    uint32_t length = message.payloadLength();
    constexpr uint32_t kTrailer = 5 * sizeof(int32_t);
    // The format byte, at least one filler byte, the trailer; the filler
    // ends on a multiple of 4.
    if (length < 1 + 1 + kTrailer || (length - kTrailer) % 4 != 0) return false;
    int32_t v[5];
    std::memcpy(v, message.payload() + length - kTrailer, kTrailer);
    *out = SoundXform{v[0], v[1], v[2], v[3], v[4]};
    message.setPayloadLength(length - kTrailer);
    return true;
}

} // namespace player::streamsound
