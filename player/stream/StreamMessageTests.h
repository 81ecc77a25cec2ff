// What the stream engine asks of a message: its codec, frame type and the
// AVC packet kinds, the start marker that opens a stream, the presentation
// time of an AVC frame; and two byte helpers.
#pragma once

#include <cstdint>

namespace player {

class StreamMessage;

// Video with a payload whose codec (the low nibble of byte 0) is 7.
bool isAvc(const StreamMessage* m);
// AVC, byte 1 is 0 and the frame type (high nibble) is not 5.
bool isAvcSequenceHeader(const StreamMessage* m);
// At least two bytes, codec 7 and byte 1 equal to t; -1 takes 0 and 2.
bool isAvcPacketType(const StreamMessage* m, int t);
// At least two bytes, the first of frame type 5 (0x50 to 0x5F).
bool isVideoCommandFrame(const StreamMessage* m);
bool isKeyFrame(const StreamMessage* m);
// Video of frame type 5 stamped exactly 1.
bool isStartMarker(const StreamMessage* m);
// The timestamp, plus an AVC frame's signed 24-bit composition offset.
int64_t presentationTime(const StreamMessage* m);
// The low n bytes of value, most significant first; 0 beyond 32 bits.
void writeBigEndian(uint8_t* out, uint64_t value, int n);
// The C string text occurs in the length bytes at data.
bool findInBuffer(const uint8_t* data, int32_t length, const char* text);

} // namespace player
