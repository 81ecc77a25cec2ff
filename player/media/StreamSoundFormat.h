// What the stream-sound player works out from an audio message: the rate it
// plays at, the samples of one message block, a block's duration, how much
// to speed up to catch up, and the transform trailer the local microphone
// loopback appends.
#pragma once

#include <cstdint>

#include "player/media/SoundXform.h"

namespace player {

class StreamMessage;

namespace streamsound {

// Nellymoser 8 kHz and G.711: 8,000 Hz; Nellymoser 16 kHz and Speex:
// 16,000 Hz; the others by the rate code.
int outputRate(int format);
// Samples in the block of a message of `payloadBytes` bytes after the format
// byte; `current` is kept for MP3 and AAC, whose decoder sets it. An ADPCM
// message's frames are counted from its bytes (`payload`) when given.
int samplesPerBlock(int format, int payloadBytes, int current, const uint8_t* payload = nullptr);
// The frames an ADPCM packet holds: a 2-bit code size, then blocks of
// 4,096 frames, each starting with a 16-bit sample and a 6-bit index a
// channel (at most two seconds at 44.1 kHz).
int32_t adpcmFrames(const uint8_t* payload, int32_t length, int32_t channels);
inline int durationMs(int samples, int rate) {
    return rate > 0 ? int(int64_t(samples) * 1000 / rate) : 0;
}
// The catch-up speed for `bufferedMs` against `targetMs`: 0 (none) up to
// 1.2 x target, else 16, 32, 64 or 128 by how far the buffer is over.
int catchUpSpeed(int bufferedMs, int targetMs);

// The PCM format a voice message is turned into when transcoding is on:
// 16-bit mono at 22,050 Hz (10) for Nellymoser 16 kHz and Speex, at
// 11,025 Hz (6) for Nellymoser 8 kHz and G.711; -1 for the other codecs.
int transcodedFormat(int format);
// The samples `n` decoded samples of `format` stretch to at the rate of
// transcodedFormat, for a payload of `payloadBytes` bytes.
int transcodedSamples(int format, int payloadBytes, int n);
// Resamples `n` samples into `m` by linear interpolation (the ends kept).
void stretchLinear(const int16_t* in, int n, int16_t* out, int m);

// The transform the local microphone loopback put at the end of a message
// (stream id 0xFFFFFF, filler to a multiple of 4, then the five int32 of a
// SoundXform in the machine's order). Only messages the loopback marked, and
// that hold the format byte, the filler and the 20 bytes, count; their 20
// bytes are cut off. False, and nothing changed, otherwise.
bool takeTransformTrailer(StreamMessage& message, SoundXform* out);

} // namespace streamsound
} // namespace player
