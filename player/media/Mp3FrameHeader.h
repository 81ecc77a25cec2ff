// One MPEG audio frame header: what the sample-count check, the MP3
// decoder's setup and skipping, sound loading and the stream readers read
// from the four header bytes.
#pragma once

#include <cstdint>

namespace player {

struct Mp3FrameHeader {
    int frameLength = 0;     // in bits (bytes x 8)
    int samplesPerFrame = 0; // 384, 576 or 1,152
    int version = 0;         // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int rateIndex = 0;       // the header's sampling-frequency field
    int sampleRate = 0;      // Hz
    int channels = 0;        // 1 for single-channel mode, else 2
    float duration = 0;      // ms
};

// Reads the header at bytes[0..3]: 1 when they form a valid header (free
// format is not one), else 0 with the record zeroed.
int parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameHeader& header);

// The bytes of an ID3v2 tag at the start of the data (its header, body and
// footer), 0 when there is none, or -1 when the data ends before its header
// does.
int id3v2TagLength(const uint8_t* data, int length);

} // namespace player
