#include "player/net/rtmp/ChunkStreamState.h"

#include "bytes/ByteOrder.h"
#include "player/media/StreamMessage.h"

namespace player {

ChunkStreamState::~ChunkStreamState() {
    delete message;
}

uint32_t ChunkStreamState::timestampField() const {
    uint32_t field = get24(0);
    if (field != kExtendedMarker) return field;
    return bytes::loadBe32(extendedTimestamp);
}

void ChunkStreamState::setTimestampField(int32_t t) {
    if (t < int32_t(kExtendedMarker)) {
        put24(0, uint32_t(t) & 0xFFFFFF);
        for (uint8_t& b : extendedTimestamp) b = 0;
        return;
    }
    put24(0, kExtendedMarker);
    uint32_t u = uint32_t(t);
    extendedTimestamp[0] = uint8_t(u >> 24);
    extendedTimestamp[1] = uint8_t(u >> 16);
    extendedTimestamp[2] = uint8_t(u >> 8);
    extendedTimestamp[3] = uint8_t(u);
}

uint32_t ChunkStreamState::headerStreamId() const {
    return bytes::loadLe32(header + 7);
}

void ChunkStreamState::setHeaderStreamId(uint32_t id) {
    header[7] = uint8_t(id);
    header[8] = uint8_t(id >> 8);
    header[9] = uint8_t(id >> 16);
    header[10] = uint8_t(id >> 24);
}

void ChunkStreamState::setSource(ChunkSource fn, void* sourceUser) {
    CriticalSectionGuard guard(lock_);
    source = fn;
    user = sourceUser;
}

void ChunkStreamState::fetchMessage() {
    CriticalSectionGuard guard(lock_);
    message = source ? source(user, argument, &messageStreamId, &messageTimestamp) : nullptr;
}

} // namespace player
