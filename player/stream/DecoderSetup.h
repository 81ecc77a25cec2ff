// The decoder configuration rules that read the stream's messages: the
// lookahead a buffer time gives, the audio format the first messages
// choose (with the gap unit when audio starts a little after the video),
// whether a decoder's capability lists cover the stream's codecs, the
// record an audio format byte describes, and how one message becomes a
// decode unit (its kind, frame class and codec class). The decode loop
// calls these with the stream's locks held.
#pragma once

#include <cstdint>

#include "player/stream/MediaComponent.h"

namespace player {

class StreamMessage;

namespace decodersetup {

// 0 without a buffer time; else b - 350 read unsigned, at most 2,000 and
// at least 100.
int32_t lookaheadForBufferTime(int32_t bufferTimeMs);

struct AudioChoice {
    // A format byte, 2048 for video only, 47 when the audio is all empty.
    int32_t format = VantelVideo::kNoCodec;
    // Audio starts within 300 ms after the video: a gap unit at this time
    // lets the decoder start without waiting for it (-1: none).
    int32_t gapUnitTimeMs = -1;
};
// The audio lane from its head (messages linked by next), the video lane's
// head or null.
AudioChoice detectAudioFormat(const StreamMessage* audioHead, const StreamMessage* videoHead);

// Audio is covered by its id, or (with video) by the id 0 through a
// separate audio decoder; the video id must be listed. Empty lists cover
// nothing.
bool matchCodecLists(const VantelVideo::MediaCapabilities& lists, int32_t videoCodec, int32_t audioCodec,
                     bool* separateAudio);

// Rate (bits 2-3), channels (bit 0) and sample size (bit 1) of a format byte.
void describeAudioFormat(int32_t formatByte, VantelVideo::ComponentOpenInfo& info);
// Back to the byte's low bits: 0, 4, 8 or 12 for the rate, 2 for two-byte
// samples, 1 for stereo.
int32_t formatBitsOf(const VantelVideo::ComponentOpenInfo& info);

// Codec 7, second byte 0, frame type other than 5.
bool isAvcSequenceHeader(const StreamMessage* message);
// The same length and bytes as the unit (no unit: equal).
bool sameBytes(const StreamMessage* message, const DecodeUnit* unit);
// First payload byte 0x50-0x5F.
bool isCommandFrame(const StreamMessage* message);

// The lane the feeder hands on from next: audio when the video lane is
// blocked or empty, or when audio is not blocked and comes earlier
// (unsigned times; equal times go to video); else video.
int chooseLane(const StreamMessage* audioHead, const StreamMessage* videoHead, bool audioBlocked,
               bool videoBlocked);

// A unit wrapping a copy of the message's payload, classified: audio with
// its codec class (2 for formats 10 and 13) or a gap unit when empty,
// video with the frame class of its frame type (sequence headers and AVC
// ends of sequence 4) and codec class 5 for AVC.
DecodeUnit* makeUnit(const StreamMessage* message);

} // namespace decodersetup
} // namespace player
