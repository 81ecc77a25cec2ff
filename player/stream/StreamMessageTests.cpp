#include "player/stream/StreamMessageTests.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/media/StreamMessage.h"

namespace player {

namespace {

int frameType(const StreamMessage* m) {
    return m->payloadLength() ? m->payload()[0] >> 4 : -1;
}

} // namespace

bool isAvc(const StreamMessage* m) {
    return m && m->mediaKind() == 1 && m->payloadLength() && (m->payload()[0] & 0x0F) == 7;
}

bool isAvcSequenceHeader(const StreamMessage* m) {
    return isAvc(m) && m->payloadLength() >= 2 && m->payload()[1] == 0 && frameType(m) != 5;
}

bool isAvcPacketType(const StreamMessage* m, int t) {
    if (!m || m->payloadLength() < 2 || (m->payload()[0] & 0x0F) != 7) return false;
    const int packet = m->payload()[1];
    return t == -1 ? packet == 0 || packet == 2 : packet == t;
}

bool isVideoCommandFrame(const StreamMessage* m) {
    return m && m->payloadLength() >= 2 && frameType(m) == 5;
}

bool isKeyFrame(const StreamMessage* m) {
    return m && frameType(m) == 1;
}

bool isStartMarker(const StreamMessage* m) {
    return m && m->mediaKind() == 1 && frameType(m) == 5 && m->timestamp() == 1;
}

int64_t presentationTime(const StreamMessage* m) {
    int64_t t = m->timestamp();
    if (isAvc(m) && m->payloadLength() >= 5) {
        const uint8_t* p = m->payload();
        t += bytes::signExtend24(bytes::loadBe24(p + 2));
    }
    return t;
}

void writeBigEndian(uint8_t* out, uint64_t value, int n) {
    // Only the low 32 bits are written; wider fields get zeros above them.
    bytes::storeBe(out, value & 0xFFFFFFFFu, n);
}

bool findInBuffer(const uint8_t* data, int32_t length, const char* text) {
    if (!data || length <= 0 || !text) return false;
    const size_t n = std::strlen(text);
    if (n == 0) return true;
    if (n > size_t(length)) return false;
    for (size_t i = 0; i + n <= size_t(length); ++i)
        if (std::memcmp(data + i, text, n) == 0) return true;
    return false;
}

} // namespace player
